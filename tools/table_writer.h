// Writes one data file of a TableLayout with all its indexes through the
// engines: the data file is created and its fields defined, each index is
// created from its key expression, and every appended record gets its
// entry in each index, keyed by the key expression compiled against the
// data file and evaluated on the record, exactly as the browser computes
// keys. The entries are collected as the records are appended and each
// index is built from them in one pass at the close (table/index_builder.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/expression_engine.h"
#include "table/index_builder.h"
#include "table/table_engine.h"
#include "tools/schedule_layout.h"

namespace tools {

class TableWriter {
 public:
  TableWriter(table::TableEngine& tables, expr::ExpressionEngine& expressions);
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;
  // Closes whatever is still open, without reports.
  ~TableWriter();

  // Creates (replacing) the data file data_name and one index per entry of
  // layout.indexes, named by index_names in the same order. The names are
  // given to the engine as they are. On a failure everything opened so far
  // is closed and the status says why.
  // REQUIRES: index_names.size() == layout.indexes.size().
  table::StatusCode Create(const TableLayout& layout, const std::string& data_name,
                           const std::vector<std::string>& index_names);

  // Starts a new record: every field blank.
  void StartRecord();
  // Puts text into a character field, left-aligned and blank-padded; a
  // longer text is cut to the field (cut is then true).
  // REQUIRES: a record started; field is a field of the layout (from 0).
  table::StatusCode PutText(int field, std::string_view text, bool& cut);
  // Puts a number into a numeric field, right-aligned with the field's
  // decimals (kFieldLengthError when it does not fit).
  // REQUIRES: as PutText.
  table::StatusCode PutNumber(int field, double value);
  // Appends the record and takes its key for every index.
  table::StatusCode Append();

  // Builds the indexes, then closes them and the data file; the first
  // failure is the result.
  table::StatusCode Close();

  table::RecordNumber records_written() const { return records_written_; }

 private:
  struct Index {
    table::FileHandle handle = 0;
    table::HostString compiled_key;
    std::unique_ptr<table::IndexBuilder> builder;
  };

  void CloseQuietly();
  // Closes the indexes and the data file; with reporting the data file's
  // header is written back and the first failure is the result.
  table::StatusCode CloseFiles(bool reporting);

  table::TableEngine& tables_;
  expr::ExpressionEngine& expressions_;
  const TableLayout* layout_ = nullptr;
  table::FileHandle data_ = 0;
  std::vector<table::FieldDescriptor> fields_;
  std::vector<Index> indexes_;
  size_t record_length_ = 0;
  table::HostString record_;
  table::HostString key_;
  table::RecordNumber records_written_ = 0;
};

}  // namespace tools
