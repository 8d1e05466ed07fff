/*
 * Prints records as rows, either tab-separated or CSV, converting the stored CP437 text to UTF-8.
 * The form chosen at construction governs both the header and the rows, and the caller prints the
 * header first. A row is gathered in full before it is written, so a field that cannot be read
 * leaves no partial row on the output.
 */
#include "tools/record_printer.h"

#include "console/cp437.h"
#include "tools/swdb_text.h"

namespace tools {
namespace {

// RFC 4180: quoted only when it holds a comma, a quote or a line break.
std::string CsvValue(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (char c : utf8) {
    // A quote inside the value is doubled: a"b goes out as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

RecordPrinter::RecordPrinter(SwdbContext& context, table::FileHandle data, size_t field_count,
                             bool csv)
    : context_(context), data_(data), field_count_(field_count), csv_(csv) {}

void RecordPrinter::PrintHeader(const std::vector<FieldInfo>& fields) {
  if (!csv_) return;
  context_.out << "RECNO,DELETED";
  for (const FieldInfo& field : fields) {
    context_.out << "," << CsvValue(console::Cp437TextToUtf8(field.name));
  }
  context_.out << "\n";
}

table::StatusCode RecordPrinter::Print(table::RecordNumber record_number,
                                       const table::HostString& image) {
  std::string line = RecordNumberText(record_number);
  const char deletion = image.empty() ? ' ' : image[0];
  if (csv_) {
    // Only an asterisk counts as a mark in CSV; another deletion byte leaves the column empty.
    line += deletion == '*' ? ",*" : ",";
  } else {
    line += "\t" + console::Cp437TextToUtf8(std::string(1, deletion));
  }
  // The engine numbers fields from 1.
  for (size_t number = 1; number <= field_count_; ++number) {
    table::StatusCode status = 0;
    int16_t field_number = static_cast<int16_t>(number);
    table::HostString name;
    table::HostString value;
    context_.tables.GetField(data_, status, field_number, name, value, image);
    if (status != 0) return status;
    if (csv_) {
      line += "," + CsvValue(console::Cp437TextToUtf8(TrimRight(value)));
    } else {
      line += "\t" + console::Cp437TextToUtf8(value);
    }
  }
  context_.out << line << "\n";
  return 0;
}

}  // namespace tools
