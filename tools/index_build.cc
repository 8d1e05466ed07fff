/*
 * Builds an index by evaluating a compiled key expression against the records of an open data file
 * and handing each key with its record number to a table::IndexBuilder. BuildIndex enters the
 * target's directory, locks the target, has WriteIndexFile fill a temporary file and then switches
 * that file into place. WriteIndexFile creates and closes the index around the single pass in
 * AddEveryRecord. Failures travel up as table status codes until these two turn them into a report
 * and an exit code, so a caller only has to test the result.
 */
#include "tools/index_build.h"

#include "console/file_directory.h"
#include "db/file_switch.h"
#include "db/record_pass.h"
#include "table/index_builder.h"

namespace tools {

// An empty file still yields a key: with a record length of 40 and no records, the expression is
// evaluated as record 0 over 40 spaces. A failed read returns before evaluation, leaving key
// untouched.
table::StatusCode FirstRecordKey(SwdbContext& context, table::FileHandle data,
                                 const table::HostString& compiled_key, table::HostString& key) {
  FileInfo info;
  table::StatusCode status = ReadFileInfo(context.tables, data, info);
  if (status != 0) return status;
  table::HostString image(static_cast<size_t>(info.record_length), ' ');
  const table::RecordNumber first = info.record_count >= 1 ? 1 : 0;
  if (first == 1) context.tables.ReadRecord(data, status, first, image);
  if (status != 0) return status;
  context.expressions.EvaluateExpression(status, compiled_key, first, image, key);
  return status;
}

namespace {

// Silent when nothing was left out, so a build without duplicates writes nothing to err.
void ReportLeftOut(SwdbContext& context, const std::string& index_path, int64_t left_out) {
  if (left_out == 0) return;
  context.err << "swdb: " << index_path << ": " << left_out
              << (left_out == 1 ? " record" : " records") << " with a duplicate key left out\n";
}

// Builds the open, empty index from every record's key in one pass
// (table/index_builder.h); 0 or the failing status, with data_failed set
// when reading or evaluating a record failed. entries counts the keys
// written.
table::StatusCode AddEveryRecord(SwdbContext& context, table::FileHandle data,
                                 table::FileHandle index, const table::HostString& compiled_key,
                                 const IndexDescription& description, bool numeric,
                                 int64_t& left_out, int64_t& entries, bool& data_failed) {
  table::RecordNumber count = 0;
  table::StatusCode status = ReadRecordCount(context.tables, data, count);
  // data_failed tracks which file to blame at each moment. It is true while counting, reading or
  // evaluating, and false while the index side works, so every early return leaves the right value
  // behind.
  data_failed = true;
  if (status != 0) return status;
  table::IndexBuilder builder(context.tables, index, static_cast<size_t>(count));
  table::HostString key;
  // The visitor can only answer whether to go on, so its own error is kept here, apart from the
  // status of the pass itself.
  table::StatusCode failure = 0;
  status = db::VisitRecordsInOrder(
      context.tables, data, [&](table::RecordNumber record_number, std::string_view image) {
        context.expressions.EvaluateExpression(failure, compiled_key, record_number, image, key);
        if (failure != 0) return false;
        data_failed = false;
        // Only character keys are checked for length; with a key length of 10, a 9-byte key stops
        // the build with kBadKeyLength, reported against the index.
        if (!numeric && key.size() != static_cast<size_t>(description.key_length)) {
          failure = table::kBadKeyLength;
        } else {
          failure = builder.Add(key, record_number);
        }
        if (failure != 0) return false;
        // The next thing that can fail is reading the following record, so blame returns to the
        // data file.
        data_failed = true;
        return true;
      });
  if (status != 0) return status;
  if (failure != 0) return failure;
  // All records have been read, so a failure in Finish belongs to the index.
  data_failed = false;
  status = builder.Finish(left_out);
  // With 10 records and 2 left out, entries becomes 8.
  if (status == 0) entries = static_cast<int64_t>(count) - left_out;
  return status;
}

}  // namespace

// The caller should use entries only on kExitOk, since it is already set when a failing close
// turns the result into an error.
int WriteIndexFile(SwdbContext& context, table::FileHandle data, const std::string& data_path,
                   const std::string& index_path, const std::string& name,
                   const table::HostString& compiled_key, IndexDescription description,
                   int64_t& entries) {
  entries = 0;
  const bool numeric = description.key_type == "N";
  table::FileHandle index = 0;
  table::StatusCode status = 0;
  const int16_t mode = table::kCreateReplacing | table::kBufferedAccess;
  context.tables.OpenIndex(index, status, name, description.index_type, description.unique_flag,
                           description.key_expression, description.key_length, description.key_type,
                           mode);
  if (status != 0) return context.ReportStatus(index_path, status);

  bool data_failed = false;
  int64_t left_out = 0;
  status = AddEveryRecord(context, data, index, compiled_key, description, numeric, left_out,
                          entries, data_failed);
  // The index is closed even after a failed build, and the close status counts only if nothing
  // failed earlier, so the first error is the one reported.
  const table::StatusCode close_status = CloseFile(context.tables, index, true);
  if (status == 0) status = close_status;
  if (status != 0) return context.ReportStatus(data_failed ? data_path : index_path, status);
  ReportLeftOut(context, index_path, left_out);
  return kExitOk;
}

// The order matters: the directory must be entered before the engine opens the plain temporary
// name, and the lock must be held before the temporary is created.
int BuildIndex(SwdbContext& context, table::FileHandle data, const std::string& data_path,
               const std::string& index_path, const table::HostString& compiled_key,
               IndexDescription description, int64_t& entries) {
  entries = 0;
  std::string name;
  if (const int error = console::EnterDirectoryOf(context.start_directory, index_path, name);
      error != 0) {
    return context.ReportStatus(index_path, static_cast<table::StatusCode>(error));
  }
  std::string target;
  table::StatusCode status = table::ParseFileName(name, ".NDX", target);
  if (status != 0) return context.ReportStatus(index_path, status);
  const std::string directory =
      console::ResolvedDirectoryOf(context.start_directory, index_path, name);
  if (directory.empty()) return context.ReportStatus(index_path, table::kPathNotFound);

  // The new index is written under a temporary name beside the target and
  // takes its place in one rename. An index another program has open is
  // not replaced under it; the lock is held until the new index is in place.
  db::FileSwitch swap(context.system, directory);
  const db::Outcome locked = swap.Lock({target});
  // Notices are printed before the lock result is examined, so they appear even when locking
  // fails.
  for (const std::string& notice : swap.notices()) context.err << "swdb: " << notice << "\n";
  if (locked.status == console::kLockBusy) {
    return context.ReportFailure(index_path + ": the file is being used by another program");
  }
  if (!locked.ok()) {
    // A message from the lock step takes precedence over its bare status code.
    if (locked.message.empty()) return context.ReportStatus(index_path, locked.status);
    return context.ReportFailure(locked.message);
  }
  std::string temporary;
  if (const int error = swap.CreateTemporary(target, temporary)) {
    return context.ReportStatus(index_path, static_cast<table::StatusCode>(error));
  }
  // The current directory is the target's: the engine takes the plain name.
  if (const int built = WriteIndexFile(context, data, data_path, index_path, temporary,
                                       compiled_key, description, entries);
      built != kExitOk) {
    // Returning here skips the switch, so a failed build does not replace the existing target.
    return built;
  }
  const db::Outcome switched = swap.Switch({{temporary, target}});
  if (!switched.ok()) return context.ReportStatus(index_path, switched.status);
  return kExitOk;
}

void ReportIndexWritten(SwdbContext& context, const std::string& command,
                        const std::string& index_path, int64_t entries) {
  context.out << "swdb " << command << ": " << index_path << ": " << entries
              << (entries == 1 ? " entry" : " entries") << " written\n";
}

}  // namespace tools
