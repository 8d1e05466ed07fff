// The header values of the browse screen: which pair is open, its record
// count and last-update date.
#include "app/browser.h"
#include "app/header_text.h"

namespace app {

void Browser::PaintHeaderValues() {
  console_.SetColor(15, 1);
  console_.Locate(3, 12, 0);
  console_.Print(DisplayFileName(index_file_name_, "NDX"), false);
  console_.Locate(4, 12, 0);
  console_.Print(DisplayFileName(data_file_name_, "DBF"), false);
  console_.Locate(3, 46, 0);
  console_.Print(RecordCountText(record_count_), false);
  console_.Locate(4, 47, 0);
  console_.Print(last_update_, false);
  PaintFollowState();
  // A pair that cannot be changed says so for as long as it is open (the
  // frame painted for each pair clears the row).
  if (database_.read_only()) {
    console_.Locate(2, 72, 0);
    console_.Print("READ ONLY", false);
  }
}

}  // namespace app
