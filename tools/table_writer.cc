#include "tools/table_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tools/swdb_files.h"

namespace tools {
namespace {

constexpr int16_t kDataType3 = 3;
constexpr int16_t kIndexType3 = 3;

}  // namespace

TableWriter::TableWriter(table::TableEngine& tables, expr::ExpressionEngine& expressions)
    : tables_(tables), expressions_(expressions) {}

TableWriter::~TableWriter() { CloseQuietly(); }

table::StatusCode TableWriter::Create(const TableLayout& layout, const std::string& data_name,
                                      const std::vector<std::string>& index_names) {
  CloseQuietly();
  layout_ = &layout;
  records_written_ = 0;
  table::StatusCode status = 0;
  int16_t file_type = kDataType3;
  tables_.OpenDataFile(data_, status, data_name, file_type,
                       table::kCreateReplacing | table::kBufferedAccess);
  if (status != 0) {
    data_ = 0;
    return status;
  }
  record_length_ = 1;
  for (const FieldLayout& field : layout.fields) {
    tables_.DefineField(data_, status, field.name, std::string(1, field.type), field.length,
                        field.decimals);
    if (status != 0) break;
    record_length_ += static_cast<size_t>(field.length);
  }
  if (status == 0) tables_.EndDefinition(data_, status);
  if (status == 0) status = tables_.DescribeFields(data_, fields_);
  if (status != 0) {
    CloseQuietly();
    return status;
  }
  // Key lengths come from the key of a blank record: every key expression
  // of the layout has a fixed width.
  const table::HostString blank(record_length_, ' ');
  for (size_t i = 0; i < layout.indexes.size(); ++i) {
    Index index;
    table::HostString expression = layout.indexes[i].key_expression;
    table::HostString result_type;
    expressions_.CompileExpression(data_, status, expression, index.compiled_key, result_type);
    if (status != 0) break;
    table::HostString key;
    expressions_.EvaluateExpression(status, index.compiled_key, 1, blank, key);
    if (status != 0) break;
    int16_t index_type = kIndexType3;
    int16_t unique = table::kFalse;
    int16_t key_length = static_cast<int16_t>(key.size());
    table::HostString key_type = result_type;
    tables_.OpenIndex(index.handle, status, index_names[i], index_type, unique, expression,
                      key_length, key_type, table::kCreateReplacing | table::kBufferedAccess);
    if (status != 0) break;
    index.builder = std::make_unique<table::IndexBuilder>(tables_, index.handle);
    indexes_.push_back(std::move(index));
  }
  if (status != 0) CloseQuietly();
  return status;
}

void TableWriter::StartRecord() { record_.assign(record_length_, ' '); }

// The record image is the writer's own: a value goes straight to its
// field's bytes at the offset the engine describes, which is what PutField
// would copy there.
table::StatusCode TableWriter::PutText(int field, std::string_view text, bool& cut) {
  const table::FieldDescriptor& descriptor = fields_[static_cast<size_t>(field)];
  const size_t length = descriptor.length;
  cut = text.size() > length;
  const size_t kept = std::min(text.size(), length);
  char* value = record_.data() + descriptor.offset;
  std::memcpy(value, text.data(), kept);
  std::memset(value + kept, ' ', length - kept);
  return 0;
}

// The text of "%*.*f" (the field's length and decimals): std::to_chars in
// its fixed form writes the digits printf writes, without its formatting.
table::StatusCode TableWriter::PutNumber(int field, double value) {
  const table::FieldDescriptor& descriptor = fields_[static_cast<size_t>(field)];
  const size_t length = descriptor.length;
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, descriptor.decimals);
  const size_t size = static_cast<size_t>(written.ptr - text);
  if (!std::isfinite(value) || written.ec != std::errc() || size > length) {
    return table::kFieldLengthError;
  }
  char* number = record_.data() + descriptor.offset;
  std::memset(number, ' ', length - size);
  std::memcpy(number + length - size, text, size);
  return 0;
}

table::StatusCode TableWriter::Append() {
  table::StatusCode status = 0;
  table::RecordNumber record_number = 0;
  tables_.WriteRecord(data_, status, record_number, record_);
  if (status != 0) return status;
  records_written_ = record_number;
  for (const Index& index : indexes_) {
    expressions_.EvaluateExpression(status, index.compiled_key, record_number, record_, key_);
    if (status != 0) return status;
    if ((status = index.builder->Add(key_, record_number))) return status;
  }
  return 0;
}

table::StatusCode TableWriter::Close() { return CloseFiles(true); }

void TableWriter::CloseQuietly() { CloseFiles(false); }

table::StatusCode TableWriter::CloseFiles(bool reporting) {
  table::StatusCode first = 0;
  for (Index& index : indexes_) {
    // Each index is built while all went well before it; after a failure
    // the rest are closed as they are, to be given up.
    if (reporting && first == 0) {
      int64_t left_out = 0;
      first = index.builder->Finish(left_out);
    }
    table::StatusCode status = 0;
    tables_.CloseIndex(index.handle, status);
    if (first == 0) first = status;
  }
  indexes_.clear();
  if (data_ != 0) {
    table::StatusCode status = 0;
    if (reporting) {
      tables_.CloseDataFile(data_, status, table::kCloseStopOnHeaderFailure);
      if (first == 0) first = status;
    }
    // A close that stopped at a failed header write is done once more,
    // going on past it.
    if (!reporting || status != 0)
      tables_.CloseDataFile(data_, status, table::kCloseGoOnAfterHeaderFailure);
    data_ = 0;
  }
  return first;
}

}  // namespace tools
