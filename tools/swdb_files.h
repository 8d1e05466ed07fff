// Opening and closing the files a command names, each from inside its own
// directory (console/file_directory.h), and reading a data file's header and
// field descriptions.
#pragma once

#include <string>
#include <vector>

#include "table/index_header.h"
#include "tools/swdb_context.h"

namespace tools {

struct IndexDescription {
  int16_t index_type = 3;
  int16_t unique_flag = 0;
  table::HostString key_expression;
  int16_t key_length = 0;
  table::HostString key_type;
};

// The description a rebuilt index takes from the header of the old one:
// its layout, key expression, key type and unique flag, and as key length
// a character key's length or a numeric key's text width (which its header
// keeps in the key type).
IndexDescription RebuildDescription(const table::IndexHeader& header);

struct FieldInfo {
  table::HostString name;
  char type = 'C';
  int16_t length = 0;
  int16_t decimals = 0;
};

struct FileInfo {
  int16_t file_type = 0;
  int16_t memo = 0;
  table::RecordNumber record_count = 0;
  int16_t field_count = 0;
  int16_t record_length = 0;
  table::HostString last_update;
};

// GetFileInfo of an open data file.
table::StatusCode ReadFileInfo(table::TableEngine& tables, table::FileHandle handle,
                               FileInfo& info);
// GetFieldInfo of one field of an open data file: field_number names it,
// or with field_number 0 field.name does and field_number receives its
// number.
table::StatusCode ReadFieldInfo(table::TableEngine& tables, table::FileHandle handle,
                                int16_t& field_number, FieldInfo& field);
// The fields of an open data file, in their order.
table::StatusCode ReadFieldList(table::TableEngine& tables, table::FileHandle handle,
                                std::vector<FieldInfo>& fields);
// The number of records of an open data file.
table::StatusCode ReadRecordCount(table::TableEngine& tables, table::FileHandle handle,
                                  table::RecordNumber& count);

// Closes an open data file (close mode 0) or index. A close that fails
// keeps the handle and the blocks it could not write, so it is tried once
// more; the first failure is returned all the same.
table::StatusCode CloseFile(table::TableEngine& tables, table::FileHandle& handle, bool index);

// The files a command has open. Close reports the first close that fails;
// files still open when the object goes away (after an earlier failure)
// are closed without a report.
class OpenFiles {
 public:
  explicit OpenFiles(SwdbContext& context) : context_(context) {}
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles();

  // Opens the file at path with mode and remembers it; reports a failure
  // ("swdb: PATH: ..."). An existing file is opened only after what a
  // killed run left in its directory is completed (db/file_switch.h), and
  // a data file after its journal is played back. With an open mode
  // description receives the
  // index's description, with a create mode it describes the new index.
  bool OpenData(const std::string& path, int16_t mode, table::FileHandle& handle);
  bool OpenIndex(const std::string& path, int16_t mode, table::FileHandle& handle,
                 IndexDescription& description);
  // Opens the existing index at path as OpenIndex does and compiles its key
  // expression against the open data file into compiled_key. false, after
  // the report, when either fails: a key that does not compile there (an
  // index of another data file) would give the records an order, or keys,
  // that mean nothing.
  bool OpenIndexOf(table::FileHandle data, const std::string& path, table::FileHandle& handle,
                   IndexDescription& description, table::HostString& compiled_key);
  // Takes the exclusive lock of a writer on the open file at path, held
  // until it is closed; reports "being used by another program" when
  // another program holds it.
  bool LockForWriting(table::FileHandle handle, const std::string& path);
  // Closes every file (data files with close mode 0); kExitOk, or
  // kExitFailure after reporting the first failure.
  int CloseAll();

 private:
  struct Entry {
    std::string path;
    table::FileHandle handle;
    bool index;
  };
  table::StatusCode Close(Entry& entry);
  // Completes a replacement of files left cut short in the directory of
  // path (db::RecoverDirectoryOf), telling the user.
  void RecoverDirectory(const std::string& path);

  SwdbContext& context_;
  std::vector<Entry> entries_;
};

}  // namespace tools
