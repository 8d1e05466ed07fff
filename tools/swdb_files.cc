/*
 * Opens, locks and closes the data files and indexes a command works on, and turns the table
 * engine's out-parameter calls into functions that return a status. Opening an existing file first
 * finishes interrupted work in its directory, then enters that directory, hands the engine the
 * name alone, and records the handle in an entry. CloseAll closes the entries and reports the
 * first failure; the destructor silently closes whatever is left. The OpenFiles calls report their
 * own failures under the path the user gave, so a caller only has to pass on the false.
 */
#include "tools/swdb_files.h"

#include "console/file_directory.h"
#include "db/database.h"

namespace tools {
namespace {

// OpenDataFile of the file at path, from inside its directory.
table::StatusCode OpenDataAt(SwdbContext& context, const std::string& path, int16_t mode,
                             table::FileHandle& handle) {
  std::string name;
  if (const int error = console::EnterDirectoryOf(context.start_directory, path, name);
      error != 0) {
    // An error from entering the directory comes back as a status, so OpenData and OpenIndex
    // report it just as they report the engine's own.
    return static_cast<table::StatusCode>(error);
  }
  table::StatusCode status = 0;
  int16_t file_type = 3;
  context.tables.OpenDataFile(handle, status, name, file_type, mode);
  return status;
}

// OpenIndex of the file at path, from inside its directory.
table::StatusCode OpenIndexAt(SwdbContext& context, const std::string& path, int16_t mode,
                              table::FileHandle& handle, IndexDescription& description) {
  std::string name;
  if (const int error = console::EnterDirectoryOf(context.start_directory, path, name);
      error != 0) {
    return static_cast<table::StatusCode>(error);
  }
  table::StatusCode status = 0;
  context.tables.OpenIndex(handle, status, name, description.index_type, description.unique_flag,
                           description.key_expression, description.key_length, description.key_type,
                           mode);
  return status;
}

}  // namespace

// A header key type of 0 means a character key; another value is a numeric key's text width. So
// key_type 0 with key_length 10 gives "C" and 10, while key_type 6 gives "N" and 6, whatever
// key_length says.
IndexDescription RebuildDescription(const table::IndexHeader& header) {
  IndexDescription description;
  description.index_type = static_cast<int16_t>(header.index_type);
  description.unique_flag = header.unique ? table::kTrue : table::kFalse;
  description.key_expression = header.expression;
  description.key_type.assign(1, header.key_type == 0 ? 'C' : 'N');
  description.key_length =
      static_cast<int16_t>(header.key_type == 0 ? header.key_length : header.key_type);
  return description;
}

table::StatusCode ReadFileInfo(table::TableEngine& tables, table::FileHandle handle,
                               FileInfo& info) {
  table::StatusCode status = 0;
  tables.GetFileInfo(handle, status, info.file_type, info.memo, info.record_count, info.field_count,
                     info.record_length, info.last_update);
  return status;
}

table::StatusCode ReadFieldInfo(table::TableEngine& tables, table::FileHandle handle,
                                int16_t& field_number, FieldInfo& field) {
  table::StatusCode status = 0;
  table::HostString letter;
  tables.GetFieldInfo(handle, status, field_number, field.name, letter, field.length,
                      field.decimals);
  field.type = letter.empty() ? ' ' : letter[0];
  return status;
}

// Fields are numbered from 1. If the header cannot be read, fields is left as it was; if a field
// fails, fields holds the ones before it.
table::StatusCode ReadFieldList(table::TableEngine& tables, table::FileHandle handle,
                                std::vector<FieldInfo>& fields) {
  FileInfo info;
  table::StatusCode status = ReadFileInfo(tables, handle, info);
  if (status != 0) return status;
  fields.clear();
  for (int16_t number = 1; number <= info.field_count; ++number) {
    // ReadFieldInfo takes the number by non-const reference, so it gets a copy and cannot disturb
    // the loop counter.
    int16_t field_number = number;
    FieldInfo field;
    status = ReadFieldInfo(tables, handle, field_number, field);
    if (status != 0) return status;
    fields.push_back(field);
  }
  return 0;
}

table::StatusCode ReadRecordCount(table::TableEngine& tables, table::FileHandle handle,
                                  table::RecordNumber& count) {
  FileInfo info;
  const table::StatusCode status = ReadFileInfo(tables, handle, info);
  // count is set even on failure, so the caller must look at the status before using it.
  count = info.record_count;
  return status;
}

// The loop ends once the engine has zeroed the handle, or after two tries. If the first try fails
// with 29 and the second succeeds, the handle is 0 but 29 is returned; a handle already 0 gives
// status 0 with no engine call.
table::StatusCode CloseFile(table::TableEngine& tables, table::FileHandle& handle, bool index) {
  table::StatusCode first = 0;
  for (int attempt = 0; attempt < 2 && handle != 0; ++attempt) {
    table::StatusCode status = 0;
    if (index) {
      tables.CloseIndex(handle, status);
    } else {
      const int16_t close_mode = table::kCloseStopOnHeaderFailure;
      tables.CloseDataFile(handle, status, close_mode);
    }
    if (first == 0) first = status;
  }
  return first;
}

OpenFiles::~OpenFiles() {
  for (Entry& entry : entries_) Close(entry);
}

void OpenFiles::RecoverDirectory(const std::string& path) {
  std::vector<std::string> notices;
  db::RecoverDirectoryOf(context_.system, context_.start_directory, path, notices);
  for (const std::string& notice : notices) context_.err << "swdb: " << notice << "\n";
}

// A create mode skips the recovery. The mask keeps only the open-or-create part of mode, so access
// bits such as kBufferedAccess do not disturb the test.
bool OpenFiles::OpenData(const std::string& path, int16_t mode, table::FileHandle& handle) {
  handle = 0;
  // A replacement of files and a change another program left cut short
  // are completed or rolled back first, and one in progress waited for,
  // so that the file is read whole.
  if ((mode & table::kModeVariant) == table::kOpenExisting) {
    RecoverDirectory(path);
    std::vector<std::string> notices;
    db::RecoverDatabase(context_.system, context_.start_directory, path, notices);
    for (const std::string& notice : notices) context_.err << "swdb: " << notice << "\n";
  }
  const table::StatusCode status = OpenDataAt(context_, path, mode, handle);
  if (status != 0) {
    context_.ReportStatus(path, status);
    std::string name;
    std::string prepared;
    // Only a file refused as no data file gets the extra note. When its directory or name cannot
    // be resolved the note is dropped, the status having been reported already.
    if (status == table::kNotDataFile &&
        console::EnterDirectoryOf(context_.start_directory, path, name) == 0 &&
        table::ParseFileName(name, ".DBF", prepared) == 0) {
      const std::string note = db::MissingRecordsNote(context_.system, prepared, path);
      if (!note.empty()) context_.err << "swdb: " << note << "\n";
    }
    return false;
  }
  // The entry keeps its own copy of the handle. CloseAll zeroes that copy and not the caller's, so
  // a caller must not use its handle afterwards.
  entries_.push_back({path, handle, false});
  return true;
}

bool OpenFiles::OpenIndex(const std::string& path, int16_t mode, table::FileHandle& handle,
                          IndexDescription& description) {
  handle = 0;
  if ((mode & table::kModeVariant) == table::kOpenExisting) RecoverDirectory(path);
  const table::StatusCode status = OpenIndexAt(context_, path, mode, handle, description);
  if (status != 0) {
    context_.ReportStatus(path, status);
    return false;
  }
  entries_.push_back({path, handle, true});
  return true;
}

bool OpenFiles::OpenIndexOf(table::FileHandle data, const std::string& path,
                            table::FileHandle& handle, IndexDescription& description,
                            table::HostString& compiled_key) {
  if (!OpenIndex(path, table::kOpenExisting | table::kBufferedAccess, handle, description))
    return false;
  table::StatusCode status = 0;
  table::HostString result_type;
  context_.expressions.CompileExpression(data, status, description.key_expression, compiled_key,
                                         result_type);
  // The index stays in entries_ although false is returned, so CloseAll or the destructor still
  // closes it.
  if (status != 0) {
    context_.ReportStatus(path, status);
    return false;
  }
  return true;
}

bool OpenFiles::LockForWriting(table::FileHandle handle, const std::string& path) {
  const int error = context_.system.LockFile(context_.tables.pool().SlotFile(handle),
                                             console::FileLock::kExclusive);
  if (error == 0) return true;
  if (error == console::kLockBusy) {
    context_.err << "swdb: " << path << ": the file is being used by another program\n";
  } else {
    context_.ReportStatus(path, static_cast<table::StatusCode>(error));
  }
  return false;
}

table::StatusCode OpenFiles::Close(Entry& entry) {
  const table::StatusCode status = CloseFile(context_.tables, entry.handle, entry.index);
  // A file that cannot be closed even on the second try is given up.
  entry.handle = 0;
  return status;
}

int OpenFiles::CloseAll() {
  int result = kExitOk;
  // The loop goes on after a failure so that no entry is skipped; a later failure gets no line of
  // its own.
  for (Entry& entry : entries_) {
    const table::StatusCode status = Close(entry);
    if (status != 0 && result == kExitOk) result = context_.ReportStatus(entry.path, status);
  }
  entries_.clear();
  return result;
}

}  // namespace tools
