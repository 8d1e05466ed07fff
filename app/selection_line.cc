// The selection line of row 2, and the count of the records a selection
// holds.
#include "app/selection_line.h"

#include "app/browser.h"
#include "app/header_text.h"
#include "app/on_air_selection.h"
#include "db/record_pass.h"
#include "db/text_util.h"

namespace app {

namespace {

constexpr int kTextWidth = kSelectionLastColumn;
constexpr char kCutMark[] = "...";

}  // namespace

std::string SelectionLineText(const std::string& what, double selected, double total) {
  const std::string of = " of " + db::Trim(RecordCountText(total)) + " selected";
  const std::string count = (selected < 1 ? "none" : db::Trim(RecordCountText(selected))) + of;
  // Two blanks at least between what and its count.
  const int room = kTextWidth - static_cast<int>(count.size()) - 2;
  std::string shown = what;
  if (static_cast<int>(shown.size()) > room) {
    shown = shown.substr(0, static_cast<size_t>(std::max(0, room - 3))) + kCutMark;
  }
  return db::Fit(shown, kTextWidth - static_cast<int>(count.size())) + count;
}

bool Browser::SelectionInForce() const { return on_air_.active() || !selection_code_.empty(); }

void Browser::PaintSelectionLine() {
  console_.ScrollRect(kSelectionRow, 1, kSelectionRow, kSelectionLastColumn, 0,
                      console::ScrollDirection::kUp);
  if (!SelectionInForce()) return;
  console_.Locate(kSelectionRow, 1, 0);
  console_.SetColor(15, 1);
  const std::string what = on_air_.active() ? OnAirText(on_air_.now.minute) : selection_text_;
  console_.Print(SelectionLineText(what, selected_count_, record_count_), false);
}

void Browser::CountSelection(const std::vector<bool>* selected) {
  selected_count_ = 0;
  if (selected) {
    for (size_t record = 1; record < selected->size() && record <= record_count_; ++record) {
      if ((*selected)[record]) ++selected_count_;
    }
  } else if (SelectionInForce()) {
    // Every record in record order: one pass, without the index. A stop
    // request (a signal) ends it, as it ends a fill.
    // A read that fails ends the count where it is.
    (void)db::VisitRecordsInOrder(tables_, data_handle_,
                                  [this](double record, std::string_view image) {
                                    if (record > record_count_ || console_.StopRequested()) {
                                      return false;
                                    }
                                    if (ImageSelected(record, image)) ++selected_count_;
                                    return true;
                                  });
  }
  PaintSelectionLine();
}

void Browser::AdjustSelectionCount(double record, const std::string& before,
                                   const std::string& after) {
  if (!SelectionInForce()) return;
  if (!before.empty() && ImageSelected(record, before)) --selected_count_;
  if (ImageSelected(record, after)) ++selected_count_;
  PaintSelectionLine();
}

}  // namespace app
