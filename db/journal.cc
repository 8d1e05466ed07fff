/*
 * Turns the bytes a change is about to overwrite into one journal string and back, and undoes an
 * interrupted change from a journal left on disk. The encoder builds the body first, then a header
 * that covers it by length and checksum; the decoder checks that header before it reads the body.
 * Playback runs in fixed stages: read, decode, open and lock all the files, restore and sync them,
 * remove the journal. A failure while opening or locking therefore leaves the files as they were,
 * and one while restoring leaves the journal to be played again.
 */
#include "db/journal.h"

#include <memory>

#include "db/journal_format.h"
#include "table/byte_order.h"

namespace db {
namespace {

// The first is looked for among the system's answers; the second is what ReadWholeFile gives when
// a file is too large or a read comes up short.
constexpr int kFileNotFound = 2;
constexpr int kReadFault = 30;
// A journal holds a change's blocks; anything near this size is no journal
// of ours, and is not read into memory.
constexpr uint64_t kMaxJournalBytes = 64u << 20;

void AppendU16(std::string& out, uint16_t value) {
  uint8_t bytes[2];
  table::PutU16(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 2);
}

void AppendU32(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  table::PutU32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Reads the journal's bytes from a cursor over them; every read checks
// that the bytes are there.
class Reader {
 public:
  // Holds a reference, so the string has to outlive the reader.
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool U8(uint32_t& value) { return Take(1, value); }
  bool U16(uint32_t& value) { return Take(2, value); }
  bool U32(uint32_t& value) { return Take(4, value); }
  bool Bytes(uint32_t count, std::string& out) {
    // at_ never passes the size, so the subtraction cannot wrap. With 10 bytes and at_ at 8, a
    // count of 3 is refused (2 < 3), and at_ and out stay as they were.
    if (bytes_.size() - at_ < count) return false;
    out.assign(bytes_, at_, count);
    at_ += count;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  bool Take(size_t size, uint32_t& value) {
    if (bytes_.size() - at_ < size) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data() + at_);
    value = size == 1 ? p[0] : size == 2 ? table::GetU16(p) : table::GetU32(p);
    at_ += size;
    return true;
  }
  const std::string& bytes_;
  size_t at_ = 0;
};

// A name of a file beside the journal: no directory part, nothing that
// leads out of the directory.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // A zero byte would end the name early wherever the path is used as a C string, and a file
    // other than the one named could be opened.
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

// Keeps the slash, so that a name can be appended directly: "data/NAMES.JNL" gives "data/", and a
// bare "NAMES.JNL" gives an empty string.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The whole file at path, for reading; 0 or the error.
int ReadWholeFile(console::System& system, const std::string& path, std::string& bytes) {
  console::OsFile file = 0;
  if (const int error = system.OpenFileForReading(path, file)) return error;
  uint64_t size = 0;
  int error = system.FileSize(file, size);
  if (error == 0 && size > kMaxJournalBytes) error = kReadFault;
  if (error == 0) {
    bytes.assign(size, '\0');
    size_t done = 0;
    error = system.SeekFile(file, 0);
    if (error == 0) error = system.ReadFile(file, bytes.data(), bytes.size(), done);
    // A file that shrank after its size was taken would leave zeros at the end of bytes; that is
    // an error, not a shorter journal.
    if (error == 0 && done != size) error = kReadFault;
  }
  system.CloseFile(file);
  return error;
}

// The files a playback writes, open and locked; closed (and so unlocked)
// when it goes away.
class LockedFiles {
 public:
  explicit LockedFiles(console::System& system) : system_(system) {}
  LockedFiles(const LockedFiles&) = delete;
  LockedFiles& operator=(const LockedFiles&) = delete;
  ~LockedFiles() {
    for (const console::OsFile file : files_) system_.CloseFile(file);
  }
  // Takes over the descriptor: the destructor closes it, on early returns too.
  void Add(console::OsFile file) { files_.push_back(file); }

 private:
  console::System& system_;
  std::vector<console::OsFile> files_;
};

}  // namespace

std::string EncodeJournal(const std::vector<JournalFile>& files) {
  std::string body;
  for (const JournalFile& file : files) {
    // The length takes one byte, so a name has to be 1 to 255 bytes long; the decoder refuses an
    // empty one.
    body.push_back(static_cast<char>(file.name.size()));
    body += file.name;
    AppendU32(body, file.old_length);
    AppendU32(body, static_cast<uint32_t>(file.ranges.size()));
    for (const JournalFile::Range& range : file.ranges) {
      AppendU32(body, range.offset);
      AppendU16(body, static_cast<uint16_t>(range.bytes.size()));
      body += range.bytes;
    }
  }
  std::string out(journal::kSignature, journal::kSignatureSize);
  AppendU32(out, static_cast<uint32_t>(body.size()));
  AppendU32(out, journal::Checksum(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  AppendU16(out, static_cast<uint16_t>(files.size()));
  // The fields so far take 8 + 4 + 4 + 2 = 18 bytes, so 6 zeros bring the header to 24, where the
  // decoder expects the body.
  out.append(journal::kHeaderSize - out.size(), '\0');
  return out + body;
}

// After false, files may still hold the entries decoded before the failure, so callers use it only
// after true.
bool DecodeJournal(const std::string& bytes, std::vector<JournalFile>& files) {
  files.clear();
  if (bytes.size() < static_cast<size_t>(journal::kHeaderSize) ||
      bytes.compare(0, journal::kSignatureSize, journal::kSignature) != 0) {
    return false;
  }
  const auto* header = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t body_length = table::GetU32(header + journal::kBodyLength);
  // The length is compared first because the checksum runs over body_length bytes and would read
  // past the string if that were too large.
  if (body_length != bytes.size() - journal::kHeaderSize ||
      table::GetU32(header + journal::kChecksum) !=
          journal::Checksum(header + journal::kHeaderSize, body_length)) {
    return false;
  }
  const uint32_t file_count = table::GetU16(header + journal::kFileCount);
  const std::string body = bytes.substr(journal::kHeaderSize);
  Reader reader(body);
  for (uint32_t f = 0; f < file_count; ++f) {
    JournalFile file;
    uint32_t name_length = 0;
    uint32_t range_count = 0;
    if (!reader.U8(name_length) || !reader.Bytes(name_length, file.name) || !PlainName(file.name) ||
        !reader.U32(file.old_length) || !reader.U32(range_count)) {
      return false;
    }
    for (uint32_t r = 0; r < range_count; ++r) {
      JournalFile::Range range;
      uint32_t length = 0;
      // The offset is checked before the unsigned subtraction, which would otherwise wrap. With
      // old_length 1000 and offset 512, up to 488 bytes pass; 489 would reach past the old end.
      if (!reader.U32(range.offset) || !reader.U16(length) || length == 0 ||
          length > journal::kMaxRangeLength || range.offset > file.old_length ||
          file.old_length - range.offset < length || !reader.Bytes(length, range.bytes)) {
        return false;
      }
      file.ranges.push_back(std::move(range));
    }
    files.push_back(std::move(file));
  }
  // Bytes left over mean that the counts and the body disagree, so the journal is refused although
  // its checksum matched.
  return reader.AtEnd();
}

std::string JournalPathOf(const std::string& data_path) {
  const size_t slash = data_path.rfind('/');
  const size_t dot = data_path.rfind('.');
  // A dot in a directory name is no extension: "v1.2/NAMES" becomes "v1.2/NAMES.JNL", while
  // "v1.2/NAMES.DBF" loses its .DBF first.
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? data_path.substr(0, dot) : data_path) + journal::kExtension;
}

int PlayBackJournal(console::System& system, const std::string& journal_path, Recovery& outcome) {
  outcome = Recovery::kNone;
  if (system.FileExists(journal_path) != 1) return 0;
  std::string bytes;
  if (const int error = ReadWholeFile(system, journal_path, bytes)) {
    if (error == kFileNotFound) return 0;  // its writer has just finished
    // A journal that cannot be read may still be a complete one, so it is kept and reported, not
    // discarded.
    outcome = Recovery::kNotWritable;
    return error;
  }
  std::vector<JournalFile> files;
  if (!DecodeJournal(bytes, files)) {
    // Written only part way: its writer stopped before any file was
    // touched, which the complete journal's sync comes before.
    if (const int error = system.RemoveFile(journal_path)) {
      outcome = Recovery::kNotWritable;
      return error;
    }
    outcome = Recovery::kDiscarded;
    return system.SyncDirectory(journal_path);
  }

  const std::string directory = DirectoryOf(journal_path);
  LockedFiles locked(system);
  // The pointers lead into files, which must not change from here on.
  std::vector<std::pair<console::OsFile, const JournalFile*>> targets;
  for (const JournalFile& file : files) {
    console::OsFile os_file = 0;
    const int error = system.OpenFile(directory + file.name, os_file);
    // A file removed since has nothing to restore.
    if (error == kFileNotFound) continue;
    if (error != 0) {
      outcome = Recovery::kNotWritable;
      return error;
    }
    locked.Add(os_file);
    // All the files are locked before the first is written, so finding a later one busy returns
    // with nothing changed.
    if (const int lock = system.LockFile(os_file, console::FileLock::kExclusive)) {
      outcome = lock == console::kLockBusy ? Recovery::kBusy : Recovery::kNotWritable;
      return lock;
    }
    targets.emplace_back(os_file, &file);
  }
  // Every range back, each file cut to its old length, all on the device
  // before the journal goes: a stop part way plays the same journal again.
  for (const auto& [os_file, file] : targets) {
    int error = 0;
    for (const JournalFile::Range& range : file->ranges) {
      error = system.SeekFile(os_file, range.offset);
      if (error == 0) error = system.WriteFile(os_file, range.bytes.data(), range.bytes.size());
      if (error != 0) break;
    }
    uint64_t size = 0;
    if (error == 0) error = system.FileSize(os_file, size);
    // The ranges have already filled in what a cut removed; this takes off what the change added.
    // A file of 1000 bytes that grew to 1536 is cut at 1000 again.
    if (error == 0 && size > file->old_length) {
      error = system.SeekFile(os_file, file->old_length);
      if (error == 0) error = system.WriteFile(os_file, nullptr, 0);
    }
    if (error == 0) error = system.SyncFile(os_file);
    if (error != 0) {
      outcome = Recovery::kNotWritable;
      return error;
    }
  }
  // The locks are still held here, since locked closes the files when the function returns.
  // Another program that locks them first does not meet restored files beside a journal that still
  // stands.
  if (const int error = system.RemoveFile(journal_path)) {
    outcome = Recovery::kNotWritable;
    return error;
  }
  outcome = Recovery::kRolledBack;
  // The outcome stays kRolledBack even if this sync fails and its error is returned, as the files
  // are already restored.
  return system.SyncDirectory(journal_path);
}

}  // namespace db
