/*
 * Replaces a set of files in one directory so that an interruption leaves a state that can be
 * finished or undone as a whole. New contents go into locked temporaries made by CreateTemporary;
 * Switch syncs them and renames them to their final names. With two or more files it first writes
 * a record of all names and file identities, and removes it last. Recovery reads that record,
 * compares the directory with it and rolls the set forward or back, then clears stray temporaries.
 * Lock comes before Switch, because it runs this recovery and takes the locks on the files to be
 * replaced.
 */
#include "db/file_switch.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/file_directory.h"
#include "db/journal_format.h"
#include "table/byte_order.h"
#include "table/status_codes.h"

namespace db {
namespace {

constexpr int kFileNotFound = 2;
constexpr int kFileExists = 80;
constexpr int kReadFault = 30;
// The most that the single length byte before each name in a record can say.
constexpr size_t kMaxNameLength = 255;
// The device and inode numbers, 8 bytes each.
constexpr size_t kIdentityBytes = 16;
// A record lists a few names; anything larger is no record of ours.
constexpr uint64_t kMaxRecordBytes = 1 << 16;
// ".$" and 16 hex digits after the final name.
constexpr size_t kTemporarySuffix = 18;
// How often CreateTemporary draws another name when one is taken.
constexpr int kNameAttempts = 8;
// How long a recovery waits for another program's switch to end.
constexpr int kSwitchWaitMillis = 3000;
// With 3000 ms to wait in all, a recovery sleeps at most about 600 times.
constexpr int kWaitStepMillis = 5;

std::string StatusMessage(int status) {
  table::HostString text;
  table::StatusText(static_cast<table::StatusCode>(status), text);
  return text;
}

// "A", "A and B", "A, B and C".
std::string NameList(const std::vector<SwitchEntry>& entries) {
  std::string list;
  for (size_t i = 0; i < entries.size(); ++i) {
    // With three entries, i = 1 adds ", " (2 is not 3) and i = 2 adds " and "; with two entries, i
    // = 1 is already the last.
    if (i > 0) list += i + 1 == entries.size() ? " and " : ", ";
    list += entries[i].final_name;
  }
  return list;
}

// Names from a record are joined directly to the directory, so a slash would lead outside it, and
// a zero byte would end the path early in a C call.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void AppendName(std::string& out, const std::string& name) {
  // The name must be at most 255 bytes long. A temporary or backup name is 18 bytes longer than
  // its final name, which leaves 237 for the final name.
  out.push_back(static_cast<char>(name.size()));
  out += name;
}

// The low half goes first: 0x0000000100000002 is stored as the 32-bit numbers 2 and then 1. GetU64
// reads the halves in the same order.
void AppendU64(std::string& out, uint64_t value) {
  uint8_t bytes[8];
  table::PutU32(bytes, static_cast<uint32_t>(value));
  table::PutU32(bytes + 4, static_cast<uint32_t>(value >> 32));
  out.append(reinterpret_cast<const char*>(bytes), 8);
}

uint64_t GetU64(const uint8_t* bytes) {
  // The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return uint64_t{table::GetU32(bytes)} | uint64_t{table::GetU32(bytes + 4)} << 32;
}

// Reads a name at at (its length byte first); false when it runs past the
// end. allow_empty for a backup name.
bool TakeName(const std::string& bytes, size_t& at, std::string& name, bool allow_empty) {
  if (at >= bytes.size()) return false;
  // The cast matters where char is signed: a length of 200 would otherwise come out as -56 and
  // turn into a huge size_t.
  const size_t length = static_cast<uint8_t>(bytes[at++]);
  // After the increment at is at most bytes.size(), so the subtraction cannot wrap; adding length
  // to at and comparing is not needed.
  if (bytes.size() - at < length) return false;
  name.assign(bytes, at, length);
  at += length;
  return (allow_empty && name.empty()) || PlainName(name);
}

// The whole file at path; 0 or the error.
int ReadWhole(console::System& files, console::OsFile file, std::string& bytes) {
  uint64_t size = 0;
  if (const int error = files.FileSize(file, size)) return error;
  // Checked before the buffer is allocated. 65536 bytes still pass; 65537 are a read error, which
  // makes the recovery leave the record where it is instead of removing it as one cut short.
  if (size > kMaxRecordBytes) return kReadFault;
  bytes.assign(size, '\0');
  size_t done = 0;
  int error = files.SeekFile(file, 0);
  if (error == 0) error = files.ReadFile(file, bytes.data(), bytes.size(), done);
  // A file that gives fewer bytes than its size counts as a failed read, so the decoder is not
  // handed the zero filling as if it were data.
  if (error == 0 && done != size) error = kReadFault;
  return error;
}

// The identity of the file that name leads to; 0, or the error (2 when
// there is none).
int IdentityOf(console::System& files, const std::string& name, console::FileIdentity& identity) {
  console::OsFile file = -1;
  if (const int error = files.OpenFileForReading(name, file)) return error;
  const int error = files.IdentifyFile(file, identity);
  files.CloseFile(file);
  return error;
}

// What the directory holds of one replacement.
struct EntryState {
  bool final_there = false;
  // Decided by identity, not by name: a rename keeps device and inode, so the file under the final
  // name is the new one exactly when it matches what was noted for the temporary.
  bool final_is_new = false;
  bool temporary_there = false;
  bool backup_there = false;
};

int Inspect(console::System& files, const std::string& directory, const SwitchEntry& entry,
            EntryState& state) {
  state = EntryState();
  console::FileIdentity identity;
  const int error = IdentityOf(files, directory + entry.final_name, identity);
  if (error != kFileNotFound) {
    state.final_there = files.FileExists(directory + entry.final_name) != 0;
    state.final_is_new = error == 0 && identity == entry.identity;
    // A final file that exists but cannot be opened or identified counts as there and not new. The
    // error is passed on only when FileExists says there is nothing under the name.
    if (error != 0 && !state.final_there) return error;
  }
  state.temporary_there = files.FileExists(directory + entry.temporary) == 1;
  state.backup_there = !entry.backup.empty() && files.FileExists(directory + entry.backup) == 1;
  return 0;
}

// Renames from to to, both in directory; a failure is noted in first.
void Rename(console::System& files, const std::string& directory, const std::string& from,
            const std::string& to, int& first) {
  if (first != 0) return;
  first = files.RenameFile(directory + from, directory + to);
}

void Remove(console::System& files, const std::string& directory, const std::string& name,
            int& first) {
  if (first != 0) return;
  first = files.RemoveFile(directory + name);
}

// Puts every new file in place: each old file still under its final name
// steps aside first. REQUIRES: every entry is in place or has its new file.
int RollForward(console::System& files, const std::string& directory,
                const std::vector<SwitchEntry>& entries, const std::vector<EntryState>& states) {
  int error = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const SwitchEntry& entry = entries[i];
    // Already moved by the interrupted run. Skipping it is what lets a roll forward be repeated
    // after it was itself interrupted.
    if (states[i].final_is_new) continue;
    // An old file already saved under the backup name is not overwritten; whatever stands under
    // the final name is then replaced by the next rename.
    if (states[i].final_there && !entry.backup.empty() && !states[i].backup_there) {
      Rename(files, directory, entry.final_name, entry.backup, error);
    }
    Rename(files, directory, entry.temporary, entry.final_name, error);
  }
  // The renames must be on disk before any old file is deleted; otherwise a crash could lose both
  // the old file and the new name.
  if (error == 0) error = files.SyncDirectory(directory + kSwitchRecordName);
  // The new set is complete under the real names: the old files go.
  for (const SwitchEntry& entry : entries) {
    // Asks the directory again instead of using states, because the loop above may have made this
    // backup after the states were taken.
    if (!entry.backup.empty() && files.FileExists(directory + entry.backup) == 1) {
      Remove(files, directory, entry.backup, error);
    }
  }
  return error;
}

// Puts every old file back and removes the new ones. REQUIRES: every old
// file is under its final name or its backup name.
int RollBack(console::System& files, const std::string& directory,
             const std::vector<SwitchEntry>& entries, const std::vector<EntryState>& states) {
  int error = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const SwitchEntry& entry = entries[i];
    const EntryState& state = states[i];
    if (state.backup_there) {
      // Over the new file when it is in place already.
      Rename(files, directory, entry.backup, entry.final_name, error);
    } else if (state.final_is_new) {
      // Resolve allows a roll back here only if the entry has no backup name, which means there
      // was no old file: removing the new one restores that.
      Remove(files, directory, entry.final_name, error);
    }
    if (state.temporary_there) Remove(files, directory, entry.temporary, error);
  }
  if (error == 0) error = files.SyncDirectory(directory + kSwitchRecordName);
  return error;
}

enum class Resolution { kRolledForward, kRolledBack, kFailed };

// Rolls the switch of entries forward when every new file is there, else
// back when every old one is; error receives what stopped it.
Resolution Resolve(console::System& files, const std::string& directory,
                   const std::vector<SwitchEntry>& entries, bool prefer_back, int& error) {
  // All entries are inspected before the first rename, so an error while looking leaves the
  // directory untouched.
  std::vector<EntryState> states(entries.size());
  bool can_forward = true;
  bool can_back = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    if ((error = Inspect(files, directory, entries[i], states[i]))) return Resolution::kFailed;
    const EntryState& state = states[i];
    if (!state.final_is_new && !state.temporary_there) can_forward = false;
    // The old file is lost if it is not under its backup name and the final name is empty or holds
    // the new file. An entry without a backup name never had an old file and so cannot prevent a
    // roll back.
    if (!entries[i].backup.empty() && !state.backup_there &&
        (!state.final_there || state.final_is_new)) {
      can_back = false;
    }
  }
  // Often both ways are open, as when A is replaced with its backup still there and B has only its
  // temporary. A recovery then finishes the set, while a Switch that failed passes prefer_back and
  // gets the old files.
  if (can_forward && !(prefer_back && can_back)) {
    error = RollForward(files, directory, entries, states);
    return error == 0 ? Resolution::kRolledForward : Resolution::kFailed;
  }
  if (can_back) {
    error = RollBack(files, directory, entries, states);
    return error == 0 ? Resolution::kRolledBack : Resolution::kFailed;
  }
  // Some new file and some old file are both missing, so neither set can be made whole; nothing
  // has been renamed.
  error = kFileNotFound;
  return Resolution::kFailed;
}

// Removes the record at path, which file holds open and locked, and syncs
// its directory.
int RemoveRecord(console::System& files, const std::string& path, console::OsFile file) {
  // The name goes while the lock is still held. Closing first would let a waiting program lock a
  // record that is already settled but still under its name.
  int error = files.RemoveFile(path);
  files.CloseFile(file);
  if (error == 0) error = files.SyncDirectory(path);
  return error;
}

// kNone means no record was found, kDone that it was settled and removed, kLeft that it still
// stands. Only kLeft makes RecoverFileSwitch return false.
enum class RecordOutcome { kNone, kDone, kLeft };

// Completes the switch whose record is at record_path; names receives the
// names of a record left, which must stay.
RecordOutcome RecoverRecord(console::System& files, const std::string& directory,
                            std::vector<std::string>& notices, std::vector<std::string>& names) {
  const std::string record_path = directory + kSwitchRecordName;
  // Taken once, outside the loop, so that all rounds share one limit even though each opens the
  // record afresh.
  const int64_t start = files.MonotonicMillis();
  for (;;) {
    if (files.FileExists(record_path) != 1) return RecordOutcome::kNone;
    console::OsFile file = -1;
    int error = files.OpenFileForReading(record_path, file);
    // The record vanished between the check and the opening; the next round sees that, or finds a
    // newer one.
    if (error == kFileNotFound) continue;
    // Marks that there is nothing to close on the failure path below.
    if (error != 0) file = -1;
    if (error == 0) error = files.LockFile(file, console::FileLock::kExclusive);
    if (error == console::kLockBusy) {
      // Another program is switching: its renames end within moments.
      files.CloseFile(file);
      if (files.MonotonicMillis() - start < kSwitchWaitMillis) {
        files.SleepMillis(kWaitStepMillis);
        continue;
      }
      notices.push_back("A replacement of files in " + directory +
                        " is going on in another program: the files are read as they are.");
      return RecordOutcome::kLeft;
    }
    // The record locked must still be the one under the name: its writer
    // may have removed it, and another switch made a new one, meanwhile.
    console::FileIdentity held;
    console::FileIdentity named;
    if (error == 0) error = files.IdentifyFile(file, held);
    if (error == 0) {
      const int named_error = IdentityOf(files, record_path, named);
      if (named_error == kFileNotFound || (named_error == 0 && !(held == named))) {
        files.CloseFile(file);
        continue;
      }
      error = named_error;
    }
    std::string bytes;
    if (error == 0) error = ReadWhole(files, file, bytes);
    std::vector<SwitchEntry> entries;
    if (error == 0 && !DecodeSwitchRecord(bytes, entries)) {
      // Cut short while it was written: no file was renamed yet, and its
      // temporaries go with the other leftovers.
      error = RemoveRecord(files, record_path, file);
      if (error == 0) return RecordOutcome::kDone;
      notices.push_back("A replacement of files in " + directory + " that was cut short left " +
                        kSwitchRecordName + ", which cannot be removed (" + StatusMessage(error) +
                        "): the files are read as they are.");
      return RecordOutcome::kLeft;
    }
    Resolution resolution = Resolution::kFailed;
    // The record is removed only after this has succeeded. As long as any step fails it stays, so
    // that a later recovery can try again from the state it finds.
    if (error == 0) resolution = Resolve(files, directory, entries, false, error);
    if (error == 0) {
      error = RemoveRecord(files, record_path, file);
    } else if (file >= 0) {
      files.CloseFile(file);
    }
    if (error == 0) {
      notices.push_back("An interrupted replacement of " + NameList(entries) +
                        (resolution == Resolution::kRolledForward
                             ? " was completed."
                             : " was undone: the old files are back."));
      return RecordOutcome::kDone;
    }
    // Backups have the same form of name as temporaries, so both are listed: RemoveLeftovers would
    // otherwise delete files the record still needs. An empty backup name does no harm, as it
    // matches no file.
    for (const SwitchEntry& entry : entries) {
      names.push_back(entry.temporary);
      names.push_back(entry.backup);
    }
    notices.push_back("An interrupted replacement of files in " + directory +
                      " could not be completed (" + StatusMessage(error) +
                      "): the files are read as they are.");
    return RecordOutcome::kLeft;
  }
}

// Removes the temporaries no run holds any more; keep names those of a
// record left.
void RemoveLeftovers(console::System& files, const std::string& directory,
                     const std::vector<std::string>& keep, std::vector<std::string>& notices) {
  std::vector<std::string> entries;
  // Clearing up is optional: without a listing nothing is removed and no notice is given.
  if (files.ListDirectory(directory, entries) != 0) return;
  int removed = 0;
  for (const std::string& name : entries) {
    // Matches on the form of the name alone, so it takes in forgotten backups as well as
    // temporaries.
    if (!IsSwitchTemporaryName(name) || std::count(keep.begin(), keep.end(), name) > 0) continue;
    console::OsFile file = -1;
    if (files.OpenFileForReading(directory + name, file) != 0) continue;
    // A run still going holds its temporaries locked.
    if (files.LockFile(file, console::FileLock::kExclusive) == 0 &&
        files.RemoveFile(directory + name) == 0) {
      ++removed;
    }
    files.CloseFile(file);
  }
  if (removed == 0) return;
  files.SyncDirectory(directory + kSwitchRecordName);
  notices.push_back(std::to_string(removed) +
                    (removed == 1 ? " temporary file" : " temporary files") +
                    " left by an interrupted run " + (removed == 1 ? "was" : "were") + " removed.");
}

// The current directory for "", where the journals are looked for.
std::string AbsoluteDirectory(std::string directory) {
  if (!directory.empty()) return directory;
  const std::string current = console::CurrentDirectory();
  return current.empty() ? "" : current + "/";
}

std::string Hex16(uint64_t number) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(16, '0');
  // Fills from the right, one hex digit for each 4 bits: 0x1F gives fourteen zeros and then "1F".
  // The fixed width and capital letters are what IsSwitchTemporaryName looks for.
  for (int i = 15; i >= 0; --i, number >>= 4) text[static_cast<size_t>(i)] = kDigits[number & 15];
  return text;
}

}  // namespace

// The body is built first because the header holds its length and checksum. The number of entries
// must fit 16 bits, and DecodeSwitchRecord must read the fields in the same order.
std::string EncodeSwitchRecord(const std::vector<SwitchEntry>& entries) {
  std::string body;
  for (const SwitchEntry& entry : entries) {
    AppendName(body, entry.final_name);
    AppendName(body, entry.temporary);
    AppendName(body, entry.backup);
    AppendU64(body, entry.identity.device);
    AppendU64(body, entry.identity.inode);
  }
  // Zero filled, so header bytes that no field covers have a fixed value.
  std::string bytes(kSwitchHeaderSize, '\0');
  auto* header = reinterpret_cast<uint8_t*>(bytes.data());
  std::memcpy(header, kSwitchSignature, kSwitchSignatureSize);
  table::PutU32(header + kSwitchBodyLength, static_cast<uint32_t>(body.size()));
  table::PutU32(header + kSwitchChecksum,
                journal::Checksum(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  table::PutU16(header + kSwitchCount, static_cast<uint16_t>(entries.size()));
  return bytes + body;
}

// Accepts a record only as a whole: on false, entries is empty, even if the first ones were read
// well.
bool DecodeSwitchRecord(const std::string& bytes, std::vector<SwitchEntry>& entries) {
  entries.clear();
  if (bytes.size() < static_cast<size_t>(kSwitchHeaderSize)) return false;
  const auto* header = reinterpret_cast<const uint8_t*>(bytes.data());
  if (std::memcmp(header, kSwitchSignature, kSwitchSignatureSize) != 0) return false;
  const uint32_t body_length = table::GetU32(header + kSwitchBodyLength);
  // An exact match, so both a record cut short and one with extra bytes fail. The size check above
  // keeps the subtraction from wrapping.
  if (bytes.size() - kSwitchHeaderSize != body_length) return false;
  const auto* body = header + kSwitchHeaderSize;
  if (journal::Checksum(body, body_length) != table::GetU32(header + kSwitchChecksum)) return false;
  const uint32_t count = table::GetU16(header + kSwitchCount);
  size_t at = kSwitchHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    SwitchEntry entry;
    if (!TakeName(bytes, at, entry.final_name, false) ||
        !TakeName(bytes, at, entry.temporary, false) || !TakeName(bytes, at, entry.backup, true) ||
        bytes.size() - at < kIdentityBytes) {
      entries.clear();
      return false;
    }
    const auto* identity = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    entry.identity = {GetU64(identity), GetU64(identity + 8)};
    at += kIdentityBytes;
    entries.push_back(std::move(entry));
  }
  // The checksum covers the body but not the count in the header. A count too small leaves bytes
  // over and is caught here; one too large runs past the end in the loop.
  if (at != bytes.size() || entries.empty()) {
    entries.clear();
    return false;
  }
  return true;
}

// In "A.DBF.$0123456789ABCDEF", 23 characters long, at is 5, where ".$" must stand. A name of
// exactly 18 characters is refused because no final name would precede the suffix.
bool IsSwitchTemporaryName(const std::string& name) {
  if (name.size() <= kTemporarySuffix) return false;
  const size_t at = name.size() - kTemporarySuffix;
  if (name.compare(at, 2, ".$") != 0) return false;
  return std::all_of(name.begin() + static_cast<long>(at) + 2, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The record comes first, because its temporaries may be the only copies of the new files; only
// then can the rest be told to be leftovers. True also when there was no record.
bool RecoverFileSwitch(console::System& files, const std::string& directory,
                       std::vector<std::string>& notices) {
  std::vector<std::string> keep;
  const RecordOutcome outcome = RecoverRecord(files, directory, notices, keep);
  RemoveLeftovers(files, directory, keep, notices);
  return outcome != RecordOutcome::kLeft;
}

FileSwitch::FileSwitch(console::System& files, std::string directory)
    : files_(files), directory_(AbsoluteDirectory(std::move(directory))) {}

FileSwitch::~FileSwitch() {
  for (Temporary& temporary : temporaries_) {
    // A switched temporary now lives under its final name, and its old name is no longer ours to
    // remove. The others are removed before closing, while their locks still hold.
    if (!temporary.switched) files_.RemoveFile(directory_ + temporary.name);
    files_.CloseFile(temporary.file);
  }
  ReleaseLocks();
}

void FileSwitch::ReleaseLocks() {
  for (const Held& held : locks_) files_.CloseFile(held.file);
  locks_.clear();
}

// Either all existing files end up locked or none: a failure halfway releases those already taken.
// Recovery runs before the locking because it may itself rename files under these names. The locks
// last until the next Lock or the destructor.
Outcome FileSwitch::Lock(const std::vector<std::string>& final_names) {
  ReleaseLocks();
  if (!RecoverFileSwitch(files_, directory_, notices_)) {
    return {0, directory_ + kSwitchRecordName,
            "an interrupted replacement could not be completed: nothing was replaced."};
  }
  // A change of a data file cut short is rolled back before the file is
  // replaced: its journal must never be played back onto the new file.
  for (const std::string& name : final_names) {
    // Only names ending in capital ".DBF" are checked for a journal; the length test keeps size()
    // - 4 from wrapping.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".DBF") != 0) continue;
    if (!RecoverDatabase(files_, directory_, name, notices_)) {
      return {0, name, name + " needs recovery first: nothing was replaced."};
    }
  }
  for (const std::string& name : final_names) {
    // A name with no file yet has nothing to lock.
    if (files_.FileExists(directory_ + name) == 0) continue;
    console::OsFile file = -1;
    int error = files_.OpenFileForReading(directory_ + name, file);
    if (error == 0) {
      // Listed before it is locked, so that ReleaseLocks closes it also when locking fails.
      locks_.push_back({name, file});
      error = files_.LockFile(file, console::FileLock::kExclusive);
    }
    if (error == console::kLockBusy) {
      ReleaseLocks();
      return {static_cast<table::StatusCode>(console::kLockBusy), name,
              name + " is being used by another program: nothing was replaced."};
    }
    if (error != 0) {
      ReleaseLocks();
      return {static_cast<table::StatusCode>(error), name, ""};
    }
  }
  return {};
}

// Used for temporaries and backups alike, so that a backup left behind is also found by
// RemoveLeftovers. Whether the name is free is for the caller to check.
std::string FileSwitch::NewName(const std::string& final_name) {
  return final_name + ".$" + Hex16(files_.UniqueNumber());
}

int FileSwitch::CreateTemporary(const std::string& final_name, std::string& temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = NewName(final_name);
    console::OsFile file = -1;
    int error = files_.CreateNewFile(directory_ + name, file);
    // Taken, by chance or by a file planted there.
    if (error == kFileExists) continue;
    if (error != 0) return error;
    Temporary made{name, file, {}, false};
    error = files_.LockFile(file, console::FileLock::kExclusive);
    // Noted while the file is still under its temporary name; after the renames this is the only
    // way to recognise it.
    if (error == 0) error = files_.IdentifyFile(file, made.identity);
    // Kept even when locking or identifying failed, so that the destructor removes and closes the
    // file.
    temporaries_.push_back(made);
    if (error != 0) return error;
    temporary = name;
    return 0;
  }
  return kFileExists;
}

// The handle stays owned by this object, which closes it in the destructor; -1 for a name it did
// not make.
console::OsFile FileSwitch::TemporaryFile(const std::string& temporary) const {
  for (const Temporary& made : temporaries_) {
    if (made.name == temporary) return made.file;
  }
  return -1;
}

// The pointer is for immediate use, since a later CreateTemporary may move the elements.
FileSwitch::Temporary* FileSwitch::Find(const std::string& name) {
  for (Temporary& made : temporaries_) {
    if (made.name == name) return &made;
  }
  return nullptr;
}

// A single rename leaves either the old or the new file under the name, so it needs neither record
// nor backup. Switch has already checked that the temporary is known.
Outcome FileSwitch::SwitchOne(const Replacement& replacement) {
  if (const int error = files_.RenameFile(directory_ + replacement.temporary,
                                          directory_ + replacement.final_name)) {
    return {static_cast<table::StatusCode>(error), replacement.temporary, ""};
  }
  Find(replacement.temporary)->switched = true;
  files_.SyncDirectory(directory_ + replacement.final_name);
  return {};
}

// Until step 3 no final name is touched, so an error in the first two steps leaves the old files
// as they were.
Outcome FileSwitch::Switch(const std::vector<Replacement>& replacements) {
  // Step 1.
  for (const Replacement& replacement : replacements) {
    const Temporary* made = Find(replacement.temporary);
    if (made == nullptr) return {table::kFileNotFound, replacement.temporary, ""};
    // Contents go to disk before any rename; otherwise a crash could leave a final name leading to
    // a file whose data was never written.
    if (const int error = files_.SyncFile(made->file)) {
      return {static_cast<table::StatusCode>(error), replacement.temporary, ""};
    }
  }
  if (replacements.empty()) return {};
  // Makes the names of the temporaries durable too, since a recovery has to find them by the names
  // in the record.
  if (const int error = files_.SyncDirectory(directory_ + replacements[0].temporary)) {
    return {static_cast<table::StatusCode>(error), replacements[0].temporary, ""};
  }
  if (replacements.size() == 1) return SwitchOne(replacements[0]);

  // Step 2.
  std::vector<SwitchEntry> entries;
  for (const Replacement& replacement : replacements) {
    SwitchEntry entry{replacement.final_name, replacement.temporary, "",
                      Find(replacement.temporary)->identity};
    // An empty backup name tells the recovery that there was no old file. Any answer but 0 counts
    // as a file, so that nothing is overwritten without a backup.
    if (files_.FileExists(directory_ + replacement.final_name) != 0) {
      do {
        entry.backup = NewName(replacement.final_name);
      } while (files_.FileExists(directory_ + entry.backup) != 0);
    }
    entries.push_back(std::move(entry));
  }
  const std::string record_path = directory_ + kSwitchRecordName;
  const std::string bytes = EncodeSwitchRecord(entries);
  console::OsFile record = -1;
  // Creating fails when the name exists, so the record also keeps two switches in one directory
  // from overlapping.
  int error = files_.CreateNewFile(record_path, record);
  if (error == kFileExists) {
    return {
        0, record_path,
        "another replacement of files in " + directory_ + " is going on: nothing was replaced."};
  }
  if (error == 0) {
    error = files_.LockFile(record, console::FileLock::kExclusive);
    if (error == 0) error = files_.WriteFile(record, bytes.data(), bytes.size());
    // The record and its name must be on disk before the first rename. This is why a recovery may
    // take an incomplete record to mean that nothing was renamed.
    if (error == 0) error = files_.SyncFile(record);
    if (error == 0) error = files_.SyncDirectory(record_path);
    if (error != 0) {
      files_.RemoveFile(record_path);
      files_.CloseFile(record);
    }
  }
  if (error != 0) return {static_cast<table::StatusCode>(error), record_path, ""};

  // Step 3.
  std::string failed;
  for (const SwitchEntry& entry : entries) {
    if (!entry.backup.empty()) {
      // The old file steps aside instead of being overwritten, so that it can be put back if a
      // later entry fails.
      error = files_.RenameFile(directory_ + entry.final_name, directory_ + entry.backup);
      if (error != 0) {
        failed = entry.final_name;
        break;
      }
    }
    error = files_.RenameFile(directory_ + entry.temporary, directory_ + entry.final_name);
    if (error != 0) {
      failed = entry.temporary;
      break;
    }
  }
  if (error != 0) {
    int undo = 0;
    // If the first entry was switched and the second failed, the first backup goes back over the
    // new file and the second temporary is removed. The error of the failed rename is kept in
    // error and returned, not that of the undoing.
    Resolve(files_, directory_, entries, true, undo);
    if (undo == 0) undo = RemoveRecord(files_, record_path, record);
    if (undo != 0) {
      notices_.push_back("The replacement of " + NameList(entries) + " could not be undone (" +
                         StatusMessage(undo) +
                         "): the next program to open the directory completes it.");
    }
    return {static_cast<table::StatusCode>(error), failed, ""};
  }
  // Marked only when the whole set is in place, so that the destructor leaves these names alone.
  for (const Replacement& replacement : replacements) Find(replacement.temporary)->switched = true;

  // Step 4: the new set is complete under the real names.
  files_.SyncDirectory(record_path);
  for (const SwitchEntry& entry : entries) {
    if (!entry.backup.empty()) files_.RemoveFile(directory_ + entry.backup);
  }
  // Last of all: if the run stops before this, a recovery finds every new file in place and only
  // has to delete the remaining backups and the record.
  RemoveRecord(files_, record_path, record);
  return {};
}

}  // namespace db
