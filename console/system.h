// The platform services the engines rely on: files, the date and time of
// day, the environment and memory. Every file operation answers 0 or an error
// number in the DOS numbering the engines report as their status:
//   2 file not found, 3 path not found, 4 too many open files,
//   5 access denied, 19 write-protected, 29 write fault (also a full disk),
//   30 read fault; any other failure as a number that has no message, so
//   that it shows as "Unknown error - N".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace console {

// An open file of the operating system. Any value is a real file: a free
// engine slot has its own mark and never relies on a special descriptor.
using OsFile = int;

// The locks of LockFile: any number of shared holders or one exclusive.
enum class FileLock { kShared, kExclusive, kNone };
// LockFile's answer when another program holds a conflicting lock (the DOS
// number of a lock violation).
constexpr int kLockBusy = 33;

// The memory of the table engine's pool: zeroed, and released by its
// owner. The operating system's pool takes its pages from the system only
// as they are first touched, so that a large pool costs the memory used of
// it, not its size.
struct PoolRelease {
  size_t bytes = 0;
  void (*release)(uint8_t* memory, size_t bytes) = nullptr;
  void operator()(uint8_t* memory) const { release(memory, bytes); }
};
using PoolMemory = std::unique_ptr<uint8_t[], PoolRelease>;

// Pool memory of bytes zeroed bytes from the heap (for systems that are no
// operating system); empty when there is not that much.
PoolMemory HeapPoolMemory(size_t bytes);

// Which file an open file is: two open files are the same file when their
// identities are equal, whatever names led to them.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct Date {
  int year;   // e.g. 2026
  int month;  // 1..12
  int day;    // 1..31
};

// A moment of the UTC clock: its date, weekday and time of day.
struct UtcMoment {
  Date date;
  int weekday;  // 1 Monday .. 7 Sunday
  int hour;     // 0..23
  int minute;   // 0..59
  int second;   // 0..59 (60 in a leap second)
};

class System {
 public:
  virtual ~System() = default;

  // Opens an existing file for reading and writing, positioned at offset 0.
  // The name has been prepared by the engine's name rule (upper case); each
  // path component is matched against its directory without regard to case.
  // Only a plain file opens (or a link to one): a FIFO, a device or a
  // directory is 5, and no open or read ever waits for another program.
  virtual int OpenFile(const std::string& name, OsFile& file) = 0;
  // As OpenFile, for reading only: a file that cannot be written (access
  // denied, a read-only file system) can still be read this way.
  virtual int OpenFileForReading(const std::string& name, OsFile& file) = 0;
  // Creates a new empty file, or cuts an existing one (matched as above) to
  // zero length; opened for reading and writing.
  virtual int CreateFile(const std::string& name, OsFile& file) = 0;
  // Creates a file that must not exist yet: 80 when the name is taken by
  // anything, a symbolic link included (which is never followed).
  virtual int CreateNewFile(const std::string& name, OsFile& file) = 0;
  virtual int SeekFile(OsFile file, uint32_t offset) = 0;
  // Reads up to count bytes; done < count at the end of the file is no error.
  virtual int ReadFile(OsFile file, void* buffer, size_t count, size_t& done) = 0;
  // Writes all count bytes (a short write is 29); count 0 cuts the file at
  // the current position.
  virtual int WriteFile(OsFile file, const void* bytes, size_t count) = 0;
  virtual void CloseFile(OsFile file) = 0;
  // Hands the file's written data to the device (after a write-back).
  virtual int SyncFile(OsFile file) = 0;
  // Hands the directory that holds name (its entries: files created,
  // removed or renamed there) to the device.
  virtual int SyncDirectory(const std::string& name) = 0;
  // Syncs every one of files (as SyncFile) and, unless directory_of is
  // empty, the directory that holds that name (as SyncDirectory), all at
  // once, and returns when each has ended: 0 when all went through, else
  // the error of the first that failed, the files in their order before
  // the directory. A failing sync stops none of the others. For syncs that
  // need no order between them, so that they wait for the device together.
  virtual int SyncTogether(const std::vector<OsFile>& files, const std::string& directory_of) = 0;
  // The file's length in bytes.
  virtual int FileSize(OsFile file, uint64_t& size) = 0;
  // An advisory lock on the whole file, held by this open file until it is
  // closed or unlocked, whatever the access it was opened with. Never
  // waits: kLockBusy when another open file holds a lock that conflicts.
  virtual int LockFile(OsFile file, FileLock lock) = 0;
  // 1 a file, 2 only a directory, 0 nothing, negative the error negated.
  virtual int FileExists(const std::string& name) = 0;
  // The byte at the 1-based position, or the error number; a plain file
  // only, as OpenFile.
  virtual int ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) = 0;
  // Removes a file (names resolved as by OpenFile).
  virtual int RemoveFile(const std::string& name) = 0;
  // Renames from over to; the target replaces a case-insensitive match.
  // A symbolic link is renamed itself, never what it leads to.
  virtual int RenameFile(const std::string& from, const std::string& to) = 0;
  // The identity of the file an open file is (the file a link led to).
  virtual int IdentifyFile(OsFile file, FileIdentity& identity) = 0;
  // The names of every entry of the directory name ("" the current one),
  // "." and ".." left out, as the directory holds them.
  virtual int ListDirectory(const std::string& name, std::vector<std::string>& entries) = 0;
  // A number that neither this process nor any other can tell in advance:
  // for names that a planted file must not be able to take first.
  virtual uint64_t UniqueNumber() = 0;

  virtual Date Today() = 0;
  // Local time as "hh:mm:ss", 24-hour, leading zeros.
  virtual std::string TimeOfDay() = 0;
  // The present moment in UTC, from the system clock (whatever the local
  // zone, its half hours and its summer time).
  virtual UtcMoment UtcNow() = 0;
  // Milliseconds until the system clock next reaches a whole second, 1 to
  // 1000, rounded up: when the texts of TimeOfDay and UtcNow next change.
  virtual int MillisToNextSecond() = 0;
  // Milliseconds from an arbitrary fixed start; only differences matter.
  virtual int64_t MonotonicMillis() = 0;
  // Waits that long (a writer's change to end, for one).
  virtual void SleepMillis(int millis) = 0;

  virtual std::optional<std::string> EnvironmentValue(const std::string& name) = 0;

  // One contiguous zeroed block of kb × 1024 bytes, or an empty one.
  virtual PoolMemory AllocatePool(uint32_t kb) = 0;
  // The largest block, in KB, that AllocatePool may still hand out.
  virtual uint32_t LargestPoolKb() = 0;
  // The number of files the process may hold open, raised to wanted where
  // the platform allows.
  virtual int FileHandleLimit(int wanted) = 0;
};

// The operating system's services.
std::unique_ptr<System> MakeOsSystem();

}  // namespace console
