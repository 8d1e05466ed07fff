// The rows in which swdb lists records (dump, now): the record number, the
// deletion byte and every field's stored text, separated by tabs; or CSV
// (RFC 4180) with a header row, the deletion mark as "*" or nothing and
// the values without their trailing blanks. Texts go out as UTF-8.
#pragma once

#include <vector>

#include "tools/swdb_context.h"
#include "tools/swdb_files.h"

namespace tools {

class RecordPrinter {
 public:
  // data is an open data file with field_count fields.
  RecordPrinter(SwdbContext& context, table::FileHandle data, size_t field_count, bool csv);

  // The CSV header row (nothing in the tab-separated form).
  void PrintHeader(const std::vector<FieldInfo>& fields);
  // One record's row; 0 or the status of the field that could not be read.
  table::StatusCode Print(table::RecordNumber record_number, const table::HostString& image);

 private:
  SwdbContext& context_;
  table::FileHandle data_;
  size_t field_count_;
  bool csv_;
};

}  // namespace tools
