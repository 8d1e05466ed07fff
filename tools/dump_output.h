// The lines swdb dump prints, made in one buffer and written in large
// pieces. A line is the record number, the deletion byte and every field's
// bytes, tab-separated and as UTF-8, or in CSV form (RFC 4180) with a
// header line, the fields cut of their trailing blanks.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_engine.h"

namespace tools {

class DumpOutput {
 public:
  // fields as the data file describes them (DescribeFields): each line
  // shows the bytes at their offsets of the record image.
  DumpOutput(std::ostream& out, const std::vector<table::FieldDescriptor>& fields, bool csv);
  DumpOutput(const DumpOutput&) = delete;
  DumpOutput& operator=(const DumpOutput&) = delete;
  // Writes what is left in the buffer.
  ~DumpOutput();

  // The CSV header: RECNO, DELETED and the field names; nothing for tabs.
  void PrintHeader();
  // The line of one record. REQUIRES: image has the file's record length.
  void PrintRecord(table::RecordNumber record_number, std::string_view image);
  // Writes the buffer to the stream.
  void Flush();

 private:
  // CP437 bytes as UTF-8, in CSV form when csv_ is set.
  void AppendText(std::string_view cp437);

  std::ostream& out_;
  std::vector<table::FieldDescriptor> fields_;
  bool csv_;
  std::string buffer_;
};

}  // namespace tools
