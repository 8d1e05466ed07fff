// StatusText: the message of a status code, looked up by its low 8 bits in
// one table scanned in order: the rows of status_codes.h, then the row with
// code 255 that ends the table and carries the code's number in its last
// three positions.
#include <cstddef>

#include "table/status.h"

namespace table {
namespace {

struct MessageRow {
  uint8_t code;
  const char* text;
};

#define SWB_STATUS_ROW(name, number, text) {number, text},
constexpr MessageRow kMessages[] = {
    SWB_STATUS_CODES(SWB_STATUS_ROW)
    // Any other code.
    {255, "Unknown error -    "},
};
#undef SWB_STATUS_ROW

}  // namespace

void StatusText(const int16_t& code, HostString& text) {
  const uint8_t value = static_cast<uint8_t>(code);
  const MessageRow* row = kMessages;
  while (row->code != value && row->code != 255) ++row;
  text = row->text;
  if (row->code != 255) return;
  // The final row: units last, tens and hundreds before them only when the
  // value has them, so no leading zero is shown.
  const size_t end = text.size();
  text[end - 1] = static_cast<char>('0' + value % 10);
  if (value >= 10) text[end - 2] = static_cast<char>('0' + value / 10 % 10);
  if (value >= 100) text[end - 3] = static_cast<char>('0' + value / 100);
}

}  // namespace table
