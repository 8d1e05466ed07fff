// The table engine: dBASE data files (DBF) and index files (NDX) kept in
// 512-byte blocks of an engine-owned pool. Every operation takes its
// arguments as references to caller variables, handle first and status
// second, and writes the status on every return; nothing throws or prints.
#pragma once

#include <cstdint>
#include <vector>

#include "console/system.h"
#include "table/engine_pool.h"
#include "table/status.h"

namespace table {

// Modes of OpenDataFile and OpenIndex: a variant in the two low bits, with
// kBufferedAccess added for buffered access; any other value is
// kErroneousMode.
constexpr int16_t kOpenExisting = 0;
constexpr int16_t kCreateNew = 1;  // kFileExists when the file exists
constexpr int16_t kCreateReplacing = 2;
// Data files: create over the existing file without cutting it.
constexpr int16_t kCreateOver = 3;
// Indexes: open the existing index and empty it.
constexpr int16_t kOpenAndEmpty = 3;
constexpr int16_t kModeVariant = 3;  // the bits of the variant
constexpr int16_t kBufferedAccess = 4;
constexpr int16_t kLargestMode = kModeVariant | kBufferedAccess;

// Close modes of CloseDataFile; any value but these goes on as
// kCloseGoOnAfterHeaderFailure does.
constexpr int16_t kCloseStopOnHeaderFailure = 0;  // a failed header write ends the close
// The close goes on past a failed header write, which is then the status.
constexpr int16_t kCloseGoOnAfterHeaderFailure = 1;
constexpr int16_t kCloseWithoutHeader = 2;  // the header is not written

// One field as the expression compiler and the application see it.
struct FieldDescriptor {
  std::string name;    // upper case, at most 10 characters
  char type = 'C';     // C, N, L, D or M
  uint8_t length = 0;  // bytes in the record image
  uint8_t decimals = 0;
  uint16_t offset = 0;  // in the record image; the first field is at 1
};

class TableEngine {
 public:
  explicit TableEngine(console::System& system);
  TableEngine(const TableEngine&) = delete;
  TableEngine& operator=(const TableEngine&) = delete;
  ~TableEngine();

  // Data files.
  void OpenDataFile(FileHandle& handle, StatusCode& status, const HostString& name,
                    int16_t& file_type, const int16_t& mode);
  // close_mode is one of the close modes above.
  void CloseDataFile(FileHandle& handle, StatusCode& status, const int16_t& close_mode);
  void GetFileInfo(const FileHandle& handle, StatusCode& status, int16_t& file_type,
                   int16_t& memo_flag, RecordNumber& record_count, int16_t& field_count,
                   int16_t& record_length, HostString& last_update);
  void GetFieldInfo(const FileHandle& handle, StatusCode& status, int16_t& field_number,
                    HostString& field_name, HostString& type_letter, int16_t& length,
                    int16_t& decimals);
  void ReadRecord(const FileHandle& handle, StatusCode& status, const RecordNumber& record_number,
                  HostString& record_image);
  // The records from first on, as many whole ones as fit in capacity
  // bytes (at least one) and the header counts, into images one after the
  // other (count × the record length); count gets how many. For a pass
  // over the file in record order: the run is one read straight from the
  // file, past the cache, which would only give up what it holds for blocks
  // not wanted again; blocks the cache holds are copied from it, as they
  // may be newer than the file. 113 for a first record the file does not
  // have; after a failure images and count are undefined.
  void ReadRecordRun(const FileHandle& handle, StatusCode& status, const RecordNumber& first,
                     size_t capacity, HostString& images, int32_t& count);
  // Record number 0 (or count + 1) appends; the variable gets the number.
  void WriteRecord(const FileHandle& handle, StatusCode& status, RecordNumber& record_number,
                   const HostString& record_image);
  void GetField(const FileHandle& handle, StatusCode& status, int16_t& field_number,
                HostString& field_name, HostString& value, const HostString& record_image);
  void PutField(const FileHandle& handle, StatusCode& status, int16_t& field_number,
                HostString& field_name, const HostString& value, HostString& record_image);
  // Defines the next field of a file just created (105-112, 116).
  void DefineField(const FileHandle& handle, StatusCode& status, const HostString& field_name,
                   const HostString& type_letter, const int16_t& length, const int16_t& decimals);
  // Ends the field list: writes the header; the file is then open for
  // records.
  void EndDefinition(const FileHandle& handle, StatusCode& status);

  // Index files.
  void OpenIndex(FileHandle& handle, StatusCode& status, const HostString& name,
                 int16_t& index_type, int16_t& unique_flag, HostString& key_expression,
                 int16_t& key_length, HostString& key_type, const int16_t& mode);
  void CloseIndex(FileHandle& handle, StatusCode& status);
  void SeekKey(const FileHandle& handle, StatusCode& status, HostString& key,
               RecordNumber& record_number, const int16_t& operation);
  void AddKey(const FileHandle& handle, StatusCode& status, const HostString& key,
              const RecordNumber& record_number);
  void DeleteKey(const FileHandle& handle, StatusCode& status, const HostString& key,
                 const RecordNumber& record_number);

  // Either kind of file: writes back its dirty cache blocks, then its
  // changed header (a data file's record count and date; an index's root
  // and next free block), and hands the file to the device, without closing
  // it. 104 for a handle that is not open, 105 for a data file whose field
  // list is still being defined; a write that fails leaves what it could
  // not write cached and dirty for the next flush or the close.
  void FlushFile(const FileHandle& handle, StatusCode& status);

  // Either kind of file: read_only kTrue when it was opened for reading
  // only, because it could not be opened for writing (every change of it
  // then fails with kWriteProtected), else kFalse. kInvalidHandle for a
  // handle that is not open.
  void GetFileAccess(const FileHandle& handle, StatusCode& status, int16_t& read_only);

  // For the expression compiler: the fields of an open data file whose
  // field list is complete (104 for another handle, 105 while defining, or
  // the pool's code).
  StatusCode DescribeFields(FileHandle handle, std::vector<FieldDescriptor>& fields);

  EnginePool& pool() { return pool_; }
  console::System& system() { return system_; }

 private:
  console::System& system_;
  EnginePool pool_;
};

}  // namespace table
