#include "tools/index_build.h"

#include "console/file_directory.h"

namespace tools {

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

// The temporary name an index is built under: the target's name with
// ".TMP" appended, in the same directory.
std::string TemporaryIndexName(const std::string& name) { return name + ".TMP"; }

void ReportLeftOut(SwdbContext& context, const std::string& index_path, int64_t left_out) {
  if (left_out == 0) return;
  context.err << "swdb: " << index_path << ": " << left_out
              << (left_out == 1 ? " record" : " records") << " with a duplicate key left out\n";
}

// Adds every record's key to the open index; 0 or the failing status, with
// data_failed set when reading or evaluating a record failed. entries
// counts the keys added.
table::StatusCode AddEveryRecord(SwdbContext& context, table::FileHandle data,
                                 table::FileHandle index, const table::HostString& compiled_key,
                                 const IndexDescription& description, bool numeric,
                                 int64_t& left_out, int64_t& entries, bool& data_failed) {
  table::RecordNumber count = 0;
  table::StatusCode status = ReadRecordCount(context.tables, data, count);
  data_failed = true;
  if (status != 0) return status;
  for (table::RecordNumber record_number = 1; record_number <= count; ++record_number) {
    data_failed = true;
    table::HostString image;
    context.tables.ReadRecord(data, status, record_number, image);
    if (status != 0) return status;
    table::HostString key;
    context.expressions.EvaluateExpression(status, compiled_key, record_number, image, key);
    if (status != 0) return status;
    data_failed = false;
    if (!numeric && key.size() != static_cast<size_t>(description.key_length))
      return table::kBadKeyLength;
    context.tables.AddKey(index, status, key, record_number);
    if (status == table::kDuplicateKey && description.unique_flag != 0) {
      ++left_out;
      continue;
    }
    if (status != 0) return status;
    ++entries;
  }
  data_failed = false;
  return 0;
}

}  // namespace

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
  std::string temporary;
  table::StatusCode status = table::ParseFileName(name, ".NDX", target);
  if (status == 0) status = table::ParseFileName(TemporaryIndexName(target), ".NDX", temporary);
  if (status != 0) return context.ReportStatus(index_path, status);

  // An index another program has open is not replaced under it; the lock
  // is held until the new index has taken the old one's place.
  console::OsFile old_index = -1;
  if (context.system.FileExists(target) == 1) {
    int error = context.system.OpenFileForReading(target, old_index);
    if (error == 0) error = context.system.LockFile(old_index, console::FileLock::kExclusive);
    if (error != 0) {
      if (old_index >= 0) context.system.CloseFile(old_index);
      if (error != console::kLockBusy) {
        return context.ReportStatus(index_path, static_cast<table::StatusCode>(error));
      }
      context.err << "swdb: " << index_path << ": the file is being used by another program\n";
      return kExitFailure;
    }
  }
  struct CloseAtEnd {
    console::System& system;
    console::OsFile file;
    ~CloseAtEnd() {
      if (file >= 0) system.CloseFile(file);
    }
  } close_old_index{context.system, old_index};

  const bool numeric = description.key_type == "N";
  table::FileHandle index = 0;
  const int16_t mode = table::kCreateReplacing | table::kBufferedAccess;
  context.tables.OpenIndex(index, status, temporary, description.index_type,
                           description.unique_flag, description.key_expression,
                           description.key_length, description.key_type, mode);
  if (status != 0) return context.ReportStatus(index_path, status);

  bool data_failed = false;
  int64_t left_out = 0;
  status = AddEveryRecord(context, data, index, compiled_key, description, numeric, left_out,
                          entries, data_failed);
  const table::StatusCode close_status = CloseFile(context.tables, index, true);
  if (status == 0) status = close_status;
  // The data file may live elsewhere; the temporary file is beside the target.
  const int error = console::EnterDirectoryOf(context.start_directory, index_path, name);
  if (status == 0) {
    status = static_cast<table::StatusCode>(
        error != 0 ? error : context.system.RenameFile(temporary, target));
  }
  if (status != 0) {
    if (error == 0) context.system.RemoveFile(temporary);
    return context.ReportStatus(data_failed ? data_path : index_path, status);
  }
  ReportLeftOut(context, index_path, left_out);
  return kExitOk;
}

void ReportIndexWritten(SwdbContext& context, const std::string& command,
                        const std::string& index_path, int64_t entries) {
  context.out << "swdb " << command << ": " << index_path << ": " << entries
              << (entries == 1 ? " entry" : " entries") << " written\n";
}

}  // namespace tools
