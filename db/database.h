// The database layer: a data file opened together with every index that
// must follow it, the locks that keep other writers out, the journal, and
// the one routine through which every change of a record reaches the files.
//
// Locks (flock, whole file, held while the file is open): a writer holds an
// exclusive lock on the data file and on each of its indexes. A second
// writer is refused at open, and its database is opened for reading
// instead. Readers take no lock and are never refused; they only wait, at
// open, for a change in progress to end (its journal to go).
//
// A change (ApplyChange) runs in these steps; what a stop at each leaves:
//   1. Refusals: a read-only database, files changed by another program
//      since they were opened, a duplicate key of a unique index. Nothing
//      is written.
//   2. The record and every index entry it moves are written through the
//      engine, and the files flushed, into the journal system's held-back
//      writes (db/journal_system.h). Nothing reaches a file; a failure here
//      drops what was held and opens the files again, so that no block of
//      the change stays in the cache either.
//   3. Commit: the journal, then the files, then the journal removed. A
//      stop leaves the files as before (played back at the next open) or
//      as after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/journal_system.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"

namespace db {

enum class Access { kRead, kWrite };

// The indexes a data file keeps besides any its caller names: both indexes
// of the schedule's two pairs for SWSKED and DXSHOWS, none for any other
// (names as the engine's name rule makes them, extension included).
std::vector<std::string> KeptIndexesOf(const std::string& data_name);

// Plays back the journal a change of the data file at data_path (relative
// to start_directory) left cut short, waiting a few seconds for a change
// another program is making; notices gets what the user should be told.
// False when a journal is left that could not be played back here: the
// files are then read as they are, and must not be changed.
bool RecoverDatabase(console::System& files, const std::string& start_directory,
                     const std::string& data_path, std::vector<std::string>& notices);

// Completes or undoes a replacement of files (db/file_switch.h) that a
// killed run left in the directory of path (relative to start_directory),
// and removes the temporary files it left there; notices gets what the user
// should be told. False when a replacement is left that could not be
// completed here: the files are then read as they are, and must not be
// changed.
bool RecoverDirectoryOf(console::System& files, const std::string& start_directory,
                        const std::string& path, std::vector<std::string>& notices);

// For a data file that does not open as a data file: when its header is
// sound but counts more records than the file holds, the words that say
// so and point to swdb repair, naming it shown; "" otherwise. name is the
// file as the system takes it.
std::string MissingRecordsNote(console::System& files, const std::string& name,
                               const std::string& shown);

// An open index of the database.
struct IndexInfo {
  std::string path;  // as the caller named it, or its plain name when kept
  std::string name;  // its name in its directory, after the name rule
  table::FileHandle handle = 0;
  int16_t index_type = 0;
  int16_t unique = 0;
  table::HostString key_expression;  // blanks around it removed
  int16_t key_length = 0;
  table::HostString key_type;
  // "" when the key expression does not compile against the data file;
  // compile_status then tells whether the compiler refused it (or it
  // compiled to an expression that cannot be evaluated, kOk).
  table::HostString compiled_key;
  table::StatusCode compile_status = 0;
  bool named = false;  // named by the caller
};

// What a refused or failed open or change tells the user: status is the
// engine's code (or 0 for a refusal of the layer's own), path the file it
// concerns, message the layer's own text (empty: the status text says it).
struct Outcome {
  table::StatusCode status = 0;
  std::string path;
  std::string message;
  bool ok() const { return status == 0 && message.empty(); }
};

class Database {
 public:
  // files is the System the engines were built on; names are taken relative
  // to start_directory unless they are absolute.
  Database(JournalSystem& files, table::TableEngine& tables, expr::ExpressionEngine& expressions,
           std::string start_directory);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // RecoverDirectoryOf for the directory of path ahead of an open, for a
  // caller that must know which files are there before it opens any; the
  // next Open's notices() tell what it did.
  void RecoverDirectory(const std::string& path);

  // REQUIRES: not open. Opens the data file at data_path with the indexes
  // of index_paths (in that order, first in indexes()) and the indexes it
  // keeps (KeptIndexesOf) that exist beside it. A replacement of files and
  // a journal left by a change, both cut short, are completed or played
  // back first. A named index that cannot be
  // opened fails the open, with the data file and the indexes before it
  // left open for the caller to read or Close; a kept one, a
  // lock another program holds, a file that cannot be written or an index
  // whose key does not compile make the database read-only instead
  // (read_only_reason says why). notices() tells of a recovery.
  // also_kept names more indexes to keep as the kept ones are kept.
  Outcome Open(const std::string& data_path, const std::vector<std::string>& index_paths,
               Access access, const std::vector<std::string>& also_kept = {});
  // Closes every file; the first failure is reported.
  Outcome Close();

  bool is_open() const { return data_handle_ != 0; }
  bool read_only() const { return !read_only_reason_.empty(); }
  const std::string& read_only_reason() const { return read_only_reason_; }
  const std::vector<std::string>& notices() const { return notices_; }
  table::FileHandle data_handle() const { return data_handle_; }
  const std::string& data_path() const { return data_path_; }
  const std::vector<IndexInfo>& indexes() const { return indexes_; }

  // The one write path. Writes new_image as record (0 appends it, and
  // record then receives its number) with every index entry it moves, all
  // or nothing. moved_indexes, when given, receives the names (IndexInfo's
  // name) of the indexes whose entry moved, empty when nothing was written.
  // REQUIRES: open.
  Outcome ApplyChange(table::RecordNumber& record, const table::HostString& new_image,
                      std::vector<std::string>* moved_indexes = nullptr);
  // The deletion mark of record set or cleared through ApplyChange.
  Outcome SetDeleted(table::RecordNumber record, bool deleted);

 private:
  // What the layer last saw of a file: its length and header bytes.
  struct Snapshot {
    uint64_t length = 0;
    std::string head;
  };
  struct Tracked {
    table::FileHandle handle;
    std::string path;
    console::OsFile os_file;
    Snapshot seen;
  };

  Outcome OpenFiles();
  void CloseFiles();
  // The data file as the caller named its directory, with the name's
  // extension: for the messages that tell the user to run swdb repair.
  std::string ShownName() const;
  void Recover();

  // Takes the writer's locks, tracks the files and notes what they hold; a
  // lock another program holds makes the database read-only. Fails when a
  // file cannot be read.
  Outcome LockFiles();
  [[nodiscard]] int TakeSnapshot(Tracked& file, Snapshot& snapshot);
  // Step 1's test: the files as this layer last left them.
  Outcome CheckUnchanged();
  // After a failed change: what the cache holds is dropped and the files
  // opened again.
  Outcome ReopenAfterFailure(const Outcome& failure);
  std::vector<Tracked> TrackedFiles();

  JournalSystem& files_;
  table::TableEngine& tables_;
  expr::ExpressionEngine& expressions_;
  const std::string start_directory_;

  Access access_ = Access::kRead;
  std::string data_path_;
  std::vector<std::string> index_paths_;
  std::vector<std::string> also_kept_;
  std::string directory_;  // the data file's, absolute, with a final "/"
  std::string data_name_;  // after the name rule
  std::string journal_path_;
  table::FileHandle data_handle_ = 0;
  std::vector<IndexInfo> indexes_;
  std::vector<Tracked> tracked_;
  bool locked_ = false;
  std::string read_only_reason_;
  std::vector<std::string> notices_;
  // RecoverDirectory's, until the next Open.
  std::vector<std::string> early_notices_;
  std::string early_reason_;
};

}  // namespace db
