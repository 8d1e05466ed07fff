/*
 * Opens a data file together with its indexes and changes records so that the data and the index
 * entries move together or not at all. Opening first finishes or rolls back what an interrupted
 * program left, then opens the files and, for writing, locks them all and notes their size and
 * first bytes. A change is checked against those notes, written through the table engine into a
 * change held by the journal system, and then committed. What prevents writing, but not reading,
 * is kept as a read-only reason instead of failing the open, and later changes are refused with
 * it. After a failed write the files are closed, the held change is dropped and they are opened
 * anew.
 */
#include "db/database.h"

#include <utility>

#include "console/file_directory.h"
#include "db/file_switch.h"
#include "db/journal.h"
#include "table/data_file_scan.h"

namespace db {
namespace {

constexpr int16_t kOpenBuffered = table::kOpenExisting | table::kBufferedAccess;
// Header bytes compared before a change: a data file's version, date and
// record count; an index's root, block count and key sizes.
constexpr size_t kHeadBytes = 12;
// How long a reader or writer waits for another program's change to end.
constexpr int kChangeWaitMillis = 3000;
constexpr int kWaitStepMillis = 5;

// A data file and the two indexes that are opened beside it when they exist, even if the caller
// does not name them, so that they follow its changes.
struct KeptPair {
  const char* data;
  const char* indexes[2];
};
constexpr KeptPair kKeptPairs[] = {
    {"SWSKED.DBF", {"TIMESKED.NDX", "SWSKED.NDX"}},
    {"DXSHOWS.DBF", {"TIMEDX.NDX", "DXSHOWS.NDX"}},
};

// Blanks removed on both sides.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string StatusMessage(table::StatusCode status) {
  table::HostString text;
  table::StatusText(status, text);
  return text;
}

// The name of the file at path after the engine's name rule, and its
// directory (absolute, with a final "/"); false when either cannot be had.
bool ResolveName(const std::string& start_directory, const std::string& path,
                 const char* default_extension, std::string& directory, std::string& name) {
  std::string given;
  directory = console::ResolvedDirectoryOf(start_directory, path, given);
  return !directory.empty() && table::ParseFileName(given, default_extension, name) == 0;
}

// The recovery of the journal at journal_path: false, with the reason,
// when it is left unplayed.
bool RecoverJournal(console::System& files, const std::string& journal_path,
                    const std::string& data_name, std::vector<std::string>& notices,
                    std::string& reason) {
  // Only a busy journal is tried again, every 5 ms until 3000 ms have passed; the other outcomes
  // end the loop at once.
  const int64_t start = files.MonotonicMillis();
  for (;;) {
    Recovery outcome = Recovery::kNone;
    const int error = PlayBackJournal(files, journal_path, outcome);
    switch (outcome) {
      case Recovery::kNone:
      case Recovery::kDiscarded:
        return true;
      case Recovery::kRolledBack:
        notices.push_back("An interrupted change of " + data_name +
                          " was rolled back from its journal.");
        return true;
      case Recovery::kBusy:
        // Another program's change is going on: it ends within moments.
        if (files.MonotonicMillis() - start < kChangeWaitMillis) {
          files.SleepMillis(kWaitStepMillis);
          continue;
        }
        [[fallthrough]];
      case Recovery::kNotWritable:
        // Reached directly or after the wait has run out. An error of 0 has no status text, so the
        // reason then says that the journal is in use. The caller gets the reason both here and as
        // the last notice.
        reason = data_name + " needs recovery (" +
                 (error != 0 ? StatusMessage(static_cast<table::StatusCode>(error))
                             : std::string("its journal is in use")) +
                 "): it is read as it is.";
        notices.push_back(reason);
        return false;
    }
  }
}

}  // namespace

// The comparison is exact, so data_name must be the name after the engine's name rule, not the
// path as typed. Other data files get an empty list.
std::vector<std::string> KeptIndexesOf(const std::string& data_name) {
  for (const KeptPair& pair : kKeptPairs) {
    if (data_name == pair.data) return {pair.indexes[0], pair.indexes[1]};
  }
  return {};
}

Database::Database(JournalSystem& files, table::TableEngine& tables,
                   expr::ExpressionEngine& expressions, std::string start_directory)
    : files_(files),
      tables_(tables),
      expressions_(expressions),
      start_directory_(std::move(start_directory)) {}

// Failures while closing are lost here; a caller that needs to know of them calls Close first.
Database::~Database() { CloseFiles(); }

// An ok outcome does not mean that changes are possible: a file that is locked elsewhere or cannot
// be written, or an index that does not match, leaves the database open with a read-only reason.
Outcome Database::Open(const std::string& data_path, const std::vector<std::string>& index_paths,
                       Access access, const std::vector<std::string>& also_kept) {
  access_ = access;
  also_kept_ = also_kept;
  data_path_ = data_path;
  index_paths_ = index_paths;
  // Takes over what RecoverDirectory gathered before this open and empties it, so that a later
  // open does not report it again.
  read_only_reason_ = std::exchange(early_reason_, "");
  notices_ = std::exchange(early_notices_, {});
  if (!ResolveName(start_directory_, data_path, ".DBF", directory_, data_name_)) {
    std::string ignored;
    // The name could not be resolved, so the directory is tried once more just for its error code.
    // With no error there, the file name itself is at fault.
    const int error = console::EnterDirectoryOf(start_directory_, data_path, ignored);
    return {error != 0 ? static_cast<table::StatusCode>(error) : table::kFileNameError, data_path,
            ""};
  }
  journal_path_ = directory_ + JournalPathOf(data_name_);
  if (!RecoverFileSwitch(files_, directory_, notices_) && read_only_reason_.empty()) {
    // Relies on a failed recovery having added its explanation as the last notice. A reason from
    // before the open is kept in preference to it.
    read_only_reason_ = notices_.back();
  }
  Recover();
  Outcome opened = OpenFiles();
  if (opened.ok() && access_ == Access::kWrite) opened = LockFiles();
  if (!opened.ok()) return opened;
  // A change cut short between the recovery and the locks: its journal is
  // played back while this process holds the files, so it waits for the
  // next open.
  if (locked_ && files_.FileExists(journal_path_) == 1) {
    // Closing comes first so that data and indexes are read again after the playback. This is done
    // once; the second result stands as it is.
    CloseFiles();
    Recover();
    opened = OpenFiles();
    // No test of the access is needed here: locked_ was true, and that happens only when opened
    // for writing.
    if (opened.ok()) opened = LockFiles();
    return opened;
  }
  return {};
}

// A recovery that fails does not stop the open; it only makes the database read-only.
void Database::Recover() {
  std::string reason;
  if (!RecoverJournal(files_, journal_path_, data_name_, notices_, reason)) {
    read_only_reason_ = reason;
  }
}

std::string MissingRecordsNote(console::System& files, const std::string& name,
                               const std::string& shown) {
  table::DataFileScan scan;
  // Empty when the scan fails or nothing is missing. With a count of 100 in the header and 97
  // whole records in the file, the note says that 3 of its 100 records are missing.
  if (table::ScanDataFile(files, name, scan) != 0 || scan.whole_records >= scan.record_count) {
    return "";
  }
  return shown + " is missing " + std::to_string(scan.record_count - scan.whole_records) +
         " of its " + std::to_string(scan.record_count) + " records: run swdb repair " + shown;
}

// Meant to run before Open, which takes over the reason and the notices. Repeated calls add up
// their notices, while a later failure replaces the earlier reason.
void Database::RecoverDirectory(const std::string& path) {
  std::vector<std::string> notices;
  if (!RecoverDirectoryOf(files_, start_directory_, path, notices)) early_reason_ = notices.back();
  early_notices_.insert(early_notices_.end(), notices.begin(), notices.end());
}

bool RecoverDirectoryOf(console::System& files, const std::string& start_directory,
                        const std::string& path, std::vector<std::string>& notices) {
  std::string name;
  const std::string directory = console::ResolvedDirectoryOf(start_directory, path, name);
  // A directory that cannot be resolved counts as success, since there is nothing to recover in
  // it; the open that follows reports the error.
  return directory.empty() || RecoverFileSwitch(files, directory, notices);
}

bool RecoverDatabase(console::System& files, const std::string& start_directory,
                     const std::string& data_path, std::vector<std::string>& notices) {
  std::string directory;
  std::string name;
  if (!ResolveName(start_directory, data_path, ".DBF", directory, name)) return true;
  // Not passed on, because RecoverJournal also adds the reason to notices.
  std::string reason;
  return RecoverJournal(files, directory + JournalPathOf(name), name, notices, reason);
}

// Joins the directory as the caller typed it with the engine's form of the name: data/x with a
// data_name_ of X.DBF gives data/X.DBF, fit for a command line in a message.
std::string Database::ShownName() const {
  const size_t slash = data_path_.rfind('/');
  return (slash == std::string::npos ? "" : data_path_.substr(0, slash + 1)) + data_name_;
}

Outcome Database::OpenFiles() {
  // Forgets the entries without closing their handles, so files opened earlier must have been
  // closed before this call. After a failure, what was opened so far stays open for CloseFiles.
  indexes_.clear();
  std::string name;
  if (const int error = console::EnterDirectoryOf(start_directory_, data_path_, name)) {
    return {static_cast<table::StatusCode>(error), data_path_, ""};
  }
  table::StatusCode status = 0;
  int16_t file_type = 0;
  tables_.OpenDataFile(data_handle_, status, name, file_type, kOpenBuffered);
  if (status != 0) {
    data_handle_ = 0;
    const std::string note = status == table::kNotDataFile
                                 ? MissingRecordsNote(files_, directory_ + data_name_, ShownName())
                                 : "";
    return {status, data_path_, note};
  }

  // The named indexes first, then the kept ones not named already: one
  // file opened twice would get its entries moved twice through two caches.
  struct Wanted {
    std::string path;
    bool named;
  };
  std::vector<Wanted> wanted;
  std::vector<std::string> identities;
  // Two spellings of one file resolve to the same directory and name, and the first one wins; as
  // the caller's indexes come first, a kept index that was also named counts as named. A path that
  // cannot be resolved is added all the same, so that opening it reports the error.
  const auto add = [&](const std::string& path, bool named) {
    std::string directory;
    std::string prepared;
    if (ResolveName(start_directory_, path, ".NDX", directory, prepared)) {
      for (const std::string& identity : identities) {
        if (identity == directory + prepared) return;
      }
      identities.push_back(directory + prepared);
    }
    wanted.push_back({path, named});
  };
  for (const std::string& path : index_paths_) add(path, true);
  for (const std::string& kept : KeptIndexesOf(data_name_)) {
    // A kept index that does not exist is simply left out, whereas one from also_kept_ is tried in
    // any case and makes the database read-only when it cannot be opened.
    if (files_.FileExists(directory_ + kept) == 1) add(directory_ + kept, false);
  }
  for (const std::string& path : also_kept_) add(path, false);

  for (const Wanted& want : wanted) {
    IndexInfo index;
    index.path = want.path;
    index.named = want.named;
    std::string directory;
    const bool resolved = ResolveName(start_directory_, want.path, ".NDX", directory, index.name);
    int error = console::EnterDirectoryOf(start_directory_, want.path, name);
    if (error == 0) {
      tables_.OpenIndex(index.handle, status, name, index.index_type, index.unique,
                        index.key_expression, index.key_length, index.key_type, kOpenBuffered);
    } else {
      status = static_cast<table::StatusCode>(error);
    }
    if (status != 0) {
      // The caller asked for this index, so the open fails. One that was added here only blocks
      // changes, since it would fall behind the data.
      if (want.named) return {status, want.path, ""};
      read_only_reason_ = index.name + " cannot be opened (" + StatusMessage(status) +
                          "), so it could not follow changes.";
      continue;
    }
    index.key_expression = Trimmed(index.key_expression);
    table::HostString result_type;
    expressions_.CompileExpression(data_handle_, status, index.key_expression, index.compiled_key,
                                   result_type);
    index.compile_status = status;
    // An empty compiled key marks an index that cannot follow changes. It stays open for reading,
    // but the database becomes read-only.
    if (status != 0 || result_type == "E") index.compiled_key.clear();
    if (index.compiled_key.empty() && read_only_reason_.empty()) {
      read_only_reason_ = index.name + " does not match " + data_name_ + ".";
    }
    if (resolved && directory != directory_ && access_ == Access::kWrite &&
        read_only_reason_.empty()) {
      read_only_reason_ = index.name + " is not in the directory of " + data_name_ +
                          ", where the journal of a change is kept.";
    }
    indexes_.push_back(std::move(index));
  }
  return {};
}

// The data file comes first, then the indexes in their order. ApplyChange pairs its new snapshots
// with tracked_ by position.
std::vector<Database::Tracked> Database::TrackedFiles() {
  std::vector<Tracked> files;
  files.push_back({data_handle_, data_name_, tables_.pool().SlotFile(data_handle_), {}});
  for (const IndexInfo& index : indexes_) {
    files.push_back({index.handle, index.name, tables_.pool().SlotFile(index.handle), {}});
  }
  return files;
}

// Locks all files or none. A file that is busy or not writable gives a read-only reason and an ok
// outcome, while a failed snapshot is returned as an error with locked_ still false.
Outcome Database::LockFiles() {
  locked_ = false;
  tracked_.clear();
  if (read_only()) return {};
  std::vector<Tracked> files = TrackedFiles();
  for (const Tracked& file : files) {
    table::StatusCode status = 0;
    int16_t cannot_write = table::kFalse;
    tables_.GetFileAccess(file.handle, status, cannot_write);
    if (status == 0 && cannot_write != table::kFalse) {
      read_only_reason_ = file.path + " cannot be written here.";
      break;
    }
    const int error = files_.LockFile(file.os_file, console::FileLock::kExclusive);
    if (error != 0) {
      read_only_reason_ = error == console::kLockBusy
                              ? file.path + " is being used by another program."
                              : file.path + " cannot be locked (" +
                                    StatusMessage(static_cast<table::StatusCode>(error)) + ").";
      break;
    }
  }
  if (read_only()) {
    // Gives back the locks taken before the file that failed, so that a database open only for
    // reading does not block other programs.
    for (const Tracked& file : files) files_.LockFile(file.os_file, console::FileLock::kNone);
    return {};
  }
  for (Tracked& file : files) {
    files_.Track(file.os_file, file.path);
    // Taken while the locks are held; this is the state that CheckUnchanged compares with.
    if (const int error = TakeSnapshot(file, file.seen)) {
      return {static_cast<table::StatusCode>(error), file.path, ""};
    }
  }
  tracked_ = std::move(files);
  locked_ = true;
  return {};
}

int Database::TakeSnapshot(Tracked& file, Snapshot& snapshot) {
  if (const int error = files_.FileSize(file.os_file, snapshot.length)) return error;
  snapshot.head.assign(kHeadBytes, '\0');
  size_t done = 0;
  int error = files_.SeekFile(file.os_file, 0);
  if (error == 0) error = files_.ReadFile(file.os_file, snapshot.head.data(), kHeadBytes, done);
  // A file shorter than 12 bytes gives a shorter head, and an empty file an empty one, so growth
  // from nothing also shows as a difference.
  snapshot.head.resize(done);
  return error;
}

Outcome Database::CheckUnchanged() {
  for (Tracked& file : tracked_) {
    Snapshot now;
    if (const int error = TakeSnapshot(file, now)) {
      return {static_cast<table::StatusCode>(error), file.path, ""};
    }
    if (now.length != file.seen.length || now.head != file.seen.head) {
      // Status 0 because no engine error occurred; the message carries the refusal.
      return {0, file.path, file.path + " was changed by another program: open it again to go on."};
    }
  }
  return {};
}

// Drops the statuses of the closes. Handles are reset, so a second call finds nothing to close.
void Database::CloseFiles() {
  for (IndexInfo& index : indexes_) {
    table::StatusCode status = 0;
    if (index.handle != 0) tables_.CloseIndex(index.handle, status);
  }
  indexes_.clear();
  if (data_handle_ != 0) {
    table::StatusCode status = 0;
    tables_.CloseDataFile(data_handle_, status, table::kCloseStopOnHeaderFailure);
    data_handle_ = 0;
  }
  tracked_.clear();
  locked_ = false;
}

// Goes on closing after a failure, so that no handle stays open, and returns the first failure
// met, indexes before data.
Outcome Database::Close() {
  Outcome first;
  for (IndexInfo& index : indexes_) {
    table::StatusCode status = 0;
    if (index.handle != 0) tables_.CloseIndex(index.handle, status);
    if (status != 0 && first.ok()) first = {status, index.path, ""};
  }
  indexes_.clear();
  if (data_handle_ != 0) {
    table::StatusCode status = 0;
    tables_.CloseDataFile(data_handle_, status, table::kCloseStopOnHeaderFailure);
    if (status != 0 && first.ok()) first = {status, data_path_, ""};
    data_handle_ = 0;
  }
  tracked_.clear();
  locked_ = false;
  return first;
}

Outcome Database::ReopenAfterFailure(const Outcome& failure) {
  // The engine's closes write what it still holds into the change, which
  // is then dropped with the rest of it.
  if (!files_.change_open()) files_.BeginChange();
  // Must run between BeginChange and Abandon: outside a change the closes would write the engine's
  // buffers into the real files.
  CloseFiles();
  files_.Abandon();
  const std::string reason = read_only_reason_;
  Outcome opened = OpenFiles();
  // When a read-only reason is already set, as after a journal left behind, LockFiles takes no
  // locks and the files are open for reading only.
  if (opened.ok() && access_ == Access::kWrite) opened = LockFiles();
  if (!opened.ok()) return opened;
  if (read_only_reason_.empty()) read_only_reason_ = reason;
  // The caller sees why the change failed; only a failed reopening takes the place of that cause.
  return failure;
}

Outcome Database::SetDeleted(table::RecordNumber record, bool deleted) {
  table::StatusCode status = 0;
  table::HostString image;
  tables_.ReadRecord(data_handle_, status, record, image);
  if (status != 0) return {status, data_path_, ""};
  // The first byte of a record is its deletion mark. Setting the mark it already has gives an
  // equal image, and ApplyChange then writes nothing.
  image[0] = deleted ? '*' : ' ';
  return ApplyChange(record, image);
}

// Record 0 appends new_image; another number replaces that record. The new number and the names of
// the moved indexes are handed out only after the commit, so on failure record keeps its value and
// the list is empty.
Outcome Database::ApplyChange(table::RecordNumber& record, const table::HostString& new_image,
                              std::vector<std::string>* moved_indexes) {
  if (moved_indexes) moved_indexes->clear();
  // Step 1: the refusals.
  if (read_only()) {
    return {0, data_path_, "Changes are refused: " + read_only_reason_};
  }
  if (Outcome unchanged = CheckUnchanged(); !unchanged.ok()) return unchanged;
  table::StatusCode status = 0;
  table::HostString old_image;
  const bool append = record == 0;
  table::RecordNumber number = record;
  if (append) {
    table::RecordNumber count = 0;
    int16_t file_type = 0, memo = 0, fields = 0, length = 0;
    table::HostString date;
    tables_.GetFileInfo(data_handle_, status, file_type, memo, count, fields, length, date);
    // The number the new record will get, needed for its keys before it is written: with 120
    // records it is 121.
    number = count + 1;
  } else {
    tables_.ReadRecord(data_handle_, status, number, old_image);
  }
  if (status != 0) return {status, data_path_, ""};

  struct KeyMove {
    // Points into indexes_, which ReopenAfterFailure empties, so the moves must not be used after
    // that call.
    const IndexInfo* index;
    table::HostString old_key;
    table::HostString new_key;
  };
  std::vector<KeyMove> moves;
  // All keys are worked out before anything is written, so a failing expression returns with
  // nothing to undo.
  for (const IndexInfo& index : indexes_) {
    if (index.compiled_key.empty()) continue;
    KeyMove move{&index, "", ""};
    if (!append) {
      expressions_.EvaluateExpression(status, index.compiled_key, number, old_image, move.old_key);
    }
    if (status == 0) {
      expressions_.EvaluateExpression(status, index.compiled_key, number, new_image, move.new_key);
    }
    if (status != 0) return {status, index.path, ""};
    // An append adds an entry to each of these indexes; a replacement touches only those whose key
    // differs.
    if (append || move.old_key != move.new_key) moves.push_back(std::move(move));
  }
  for (const KeyMove& move : moves) {
    if (move.index->unique == 0) continue;
    // The seek gets a copy, so that the key added later is the one computed above.
    table::HostString key = move.new_key;
    table::RecordNumber holder = 0;
    tables_.SeekKey(move.index->handle, status, key, holder, table::SeekEqual);
    // Finding the key under the record's own number is no clash. Not found and end of index both
    // mean that the key is free.
    if (status == 0 && holder != number) return {table::kDuplicateKey, move.index->path, ""};
    if (status != 0 && status != table::kKeyNotFound && status != table::kEndOfIndex) {
      return {status, move.index->path, ""};
    }
  }
  if (!append && new_image == old_image) return {};

  // Step 2: the change, held back by the journal system.
  files_.BeginChange();
  // Stays ok until the first failure; the later steps test it and are skipped, so the first cause
  // is the one reported.
  Outcome failed;
  // The engine is asked to append with 0, not with the number expected above.
  table::RecordNumber written = append ? 0 : number;
  tables_.WriteRecord(data_handle_, status, written, new_image);
  if (status != 0) failed = {status, data_path_, ""};
  // The engine refuses an append that would write over records lying past
  // the header's count.
  if (append && status == table::kErroneousRecordNumber) {
    table::DataFileScan scan;
    // With a count of 100 and 103 whole records the message speaks of 3 records past the count. If
    // the scan finds none, the plain status stands.
    if (table::ScanDataFile(files_, directory_ + data_name_, scan) == 0 &&
        scan.whole_records > scan.record_count) {
      const std::string shown = ShownName();
      failed.message = shown + " holds " + std::to_string(scan.whole_records - scan.record_count) +
                       " records past its count: run swdb repair " + shown + " first";
    }
  }
  for (const KeyMove& move : moves) {
    if (!failed.ok()) break;
    if (!append) {
      // The old entry is found by key and record number together, as other records may share the
      // key.
      tables_.DeleteKey(move.index->handle, status, move.old_key, number);
      // A missing old entry is mended by the new one.
      if (status == table::kKeyNotFound) status = 0;
    }
    if (status == 0) tables_.AddKey(move.index->handle, status, move.new_key, number);
    if (status != 0) failed = {status, move.index->path, ""};
  }
  if (failed.ok()) {
    // Brings what the engine still buffers into the held change; without it the commit could miss
    // the last writes. Indexes without a move have nothing new to flush.
    tables_.FlushFile(data_handle_, status);
    if (status != 0) failed = {status, data_path_, ""};
  }
  for (const KeyMove& move : moves) {
    if (!failed.ok()) break;
    tables_.FlushFile(move.index->handle, status);
    if (status != 0) failed = {status, move.index->path, ""};
  }
  // What the files will hold once the change is made, read from the change
  // itself, so that no read after the commit can fail it.
  std::vector<Snapshot> after(tracked_.size());
  for (size_t i = 0; i < tracked_.size() && failed.ok(); ++i) {
    if (const int error = TakeSnapshot(tracked_[i], after[i])) {
      failed = {static_cast<table::StatusCode>(error), tracked_[i].path, ""};
    }
  }
  if (!failed.ok()) return ReopenAfterFailure(failed);

  // Step 3.
  JournalSystem::Failure failure = JournalSystem::Failure::kNone;
  // Up to here the files themselves are untouched. When the commit leaves its journal behind, the
  // reason is set before the reopening, so that no further change is made on top of it.
  if (const int error = files_.Commit(journal_path_, failure)) {
    failed = {static_cast<table::StatusCode>(error), data_path_, ""};
    // Refused or rolled back, the files are as before: the status says why.
    if (failure == JournalSystem::Failure::kJournalLeft) {
      read_only_reason_ = data_name_ + " needs recovery: open it again to roll back the change.";
      failed.message =
          "The change failed (" + StatusMessage(failed.status) + ") and " + read_only_reason_;
    }
    return ReopenAfterFailure(failed);
  }
  // Makes the new state the one to compare with. Otherwise the next change would take this one,
  // for example a record count gone from 120 to 121, for another program's work.
  for (size_t i = 0; i < tracked_.size(); ++i) tracked_[i].seen = std::move(after[i]);
  record = number;
  if (moved_indexes) {
    for (const KeyMove& move : moves) moved_indexes->push_back(move.index->name);
  }
  return {};
}

}  // namespace db
