// StatusText: the message of a status code, looked up by its low 8 bits in
// one table scanned in order; the row with code 255 ends the table and
// carries the code's number in its last three positions.
#include <cstddef>

#include "table/status.h"

namespace table {
namespace {

struct MessageRow {
  uint8_t code;
  const char* text;
};

constexpr MessageRow kMessages[] = {
    {0, "No Error"},
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {15, "Invalid drive was specified"},
    {18, "No more files of this type"},
    {19, "Attempt to write on write-protected diskette"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {23, "Data error"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {80, "File already exists"},
    {100, "Internal Error - Too many segments requested"},
    {101, "Internal Error - Pool segments depleted"},
    {102, "Error in file name"},
    {103, "Erroneous file type"},
    {104, "Invalid file handle"},
    {105, "File not in proper state to perform request"},
    {106, "Error in field name"},
    {107, "No fields have been defined"},
    {108, "Too many fields have been defined"},
    {109, "Field name has already been used"},
    {110, "Error in field length"},
    {111, "Too many decimal places requested"},
    {112, "Total record length is too large for file type"},
    {113, "Erroneous record number or sector address"},
    {114, "Erroneous record string length"},
    {115, "File is not a valid DBF file"},
    {116, "Field number is not valid for file type"},
    {117, "Erroneous value requested for mode"},
    {118, "Internal Error - Bad buffer"},
    {119, "Field not found in database"},
    {120, "File is not a valid NDX file"},
    {121, "Key expression is too long"},
    {122, "Key not found in index"},
    {123, "End of index encountered"},
    {124, "Duplicate key not allowed"},
    {125, "Key or key length is too long or too short"},
    {126, "Insuffient memory"},
    {127, "Internal Error - Pool anchor damaged"},
    {128, "Pool has already been defined"},
    {129, "Internal Error - Stack overflow"},
    {130, "Internal Error - Stack underflow"},
    {131, "Expression compilation ended prematurely"},
    {132, "Quotation mark missing from literal"},
    {133, "Invalid field or function"},
    {134, "Invalid operator"},
    {135, "Missing left parenthesis"},
    {136, "Missing right parenthesis"},
    {137, "Data Type mismatch"},
    {138, "Missing function argument"},
    {139, "Expression macro corrupted"},
    {140, "Invalid string argument"},
    {141, "Divide overflow"},
    {142, "Illegal function or null string"},
    {143, "String space overflow"},
    {144, "String space overflow"},
    {145, "String space overflow"},
    {146, "String space overflow"},
    {147, "String space overflow or null argument"},
    {148, "Invalid date argument"},
    {149, "Invalid date format"},
    {255, "Unknown error -    "},
};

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
