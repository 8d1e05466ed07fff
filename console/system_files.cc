// console::System for the operating system: files through POSIX calls with
// DOS error numbers, names matched without regard to case, the local clock,
// the process environment and heap memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "console/system.h"

namespace console {
namespace {

// Codes for failures that have no DOS number start here, above every code
// with a message, so that they show as "Unknown error - N".
constexpr int kUnmappedBase = 150;
constexpr int kUnmappedLast = 254;

// Translates errno into the DOS numbering; writing tells a write fault from
// a read fault for device errors.
int DosError(int error, bool writing) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EROFS:
      return 19;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 21;
    case ESPIPE:
      return 25;
    case EMEDIUMTYPE:
      return 26;
    case EIO:
      return writing ? 29 : 30;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 29;
    default:
      return error + kUnmappedBase > kUnmappedLast ? kUnmappedLast : error + kUnmappedBase;
  }
}

// The name rule's own transform (blanks dropped, bit 5 cleared in every
// byte from 0x61 up), applied to both sides when names are compared.
std::string NameKey(const std::string& name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == ' ') continue;
    key.push_back(static_cast<char>(byte >= 0x61 ? byte & ~0x20 : byte));
  }
  return key;
}

std::string Join(const std::string& directory, const std::string& entry) {
  if (directory.empty()) return entry;
  if (directory.back() == '/') return directory + entry;
  return directory + "/" + entry;
}

// Finds the entry of directory that names part: the exact name when it
// exists, else the first entry (in byte order) whose key equals part's.
// Answers 0 with entry set, ENOENT when nothing matches, or the errno.
int FindEntry(const std::string& directory, const std::string& part, std::string& entry) {
  struct stat info;
  if (part == "." || part == ".." || lstat(Join(directory, part).c_str(), &info) == 0) {
    entry = part;
    return 0;
  }
  if (errno != ENOENT) return errno;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return errno;
  const std::string key = NameKey(part);
  bool found = false;
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    if (NameKey(name) == key && (!found || name < entry)) {
      entry = name;
      found = true;
    }
  }
  closedir(dir);
  return found ? 0 : ENOENT;
}

// The operating system's path for a name. Every directory part must exist
// (else 3); the last part is the matching entry when there is one (found),
// otherwise the part as given. Answers 0 or a DOS error number.
int ResolvePath(const std::string& name, std::string& path, bool& found) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end > start) parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  std::string directory = !name.empty() && name[0] == '/' ? "/" : "";
  found = false;
  if (parts.empty()) {
    path = directory;
    found = !directory.empty();
    return found ? 0 : 2;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string entry;
    const int error = FindEntry(directory, parts[i], entry);
    if (error == ENOENT || error == ENOTDIR) return 3;
    if (error != 0) return DosError(error, false);
    directory = Join(directory, entry);
  }
  std::string entry;
  const int error = FindEntry(directory, parts.back(), entry);
  if (error == ENOTDIR) return 3;
  if (error == ENOENT) {
    path = Join(directory, parts.back());
    return 0;
  }
  if (error != 0) return DosError(error, false);
  path = Join(directory, entry);
  found = true;
  return 0;
}

// Resolves a name that must exist: 3 for a missing directory part, 2 for a
// missing last part.
int ResolveExisting(const std::string& name, std::string& path) {
  bool found = false;
  const int error = ResolvePath(name, path, found);
  if (error != 0) return error;
  return found ? 0 : 2;
}

class OsSystem : public System {
 public:
  int OpenFile(const std::string& name, OsFile& file) override {
    std::string path;
    if (const int error = ResolveExisting(name, path)) return error;
    return OpenPlainFile(path, O_RDWR, file);
  }

  int OpenFileForReading(const std::string& name, OsFile& file) override {
    std::string path;
    if (const int error = ResolveExisting(name, path)) return error;
    return OpenPlainFile(path, O_RDONLY, file);
  }

  int CreateFile(const std::string& name, OsFile& file) override {
    std::string path;
    bool found = false;
    if (const int error = ResolvePath(name, path, found)) return error;
    return OpenPath(path, O_RDWR | O_CREAT | O_TRUNC, file);
  }

  int CreateNewFile(const std::string& name, OsFile& file) override {
    std::string path;
    bool found = false;
    if (const int error = ResolvePath(name, path, found)) return error;
    if (found) return 80;
    const int error = OpenPath(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, file);
    return error == DosError(EEXIST, false) ? 80 : error;
  }

  // The position of a file opened here is kept in the process and the
  // transfers name it (pread, pwrite), so that a seek costs no call into
  // the system: the cache reads and writes one block at a position, and a
  // seek of its own would double the calls.
  int SeekFile(OsFile file, uint32_t offset) override {
    if (int64_t* position = PositionOf(file)) {
      *position = offset;
      return 0;
    }
    if (lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0) return DosError(errno, false);
    return 0;
  }

  int ReadFile(OsFile file, void* buffer, size_t count, size_t& done) override {
    done = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    int64_t* position = PositionOf(file);
    while (done < count) {
      const ssize_t n = position
                            ? pread(file, bytes + done, count - done, static_cast<off_t>(*position))
                            : read(file, bytes + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosError(errno, false);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
      if (position) *position += n;
    }
    return 0;
  }

  int WriteFile(OsFile file, const void* bytes, size_t count) override {
    int64_t* position = PositionOf(file);
    if (count == 0) {
      const off_t at = position ? static_cast<off_t>(*position) : lseek(file, 0, SEEK_CUR);
      if (at < 0 || ftruncate(file, at) != 0) return DosError(errno, true);
      return 0;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < count) {
      const ssize_t n =
          position ? pwrite(file, data + written, count - written, static_cast<off_t>(*position))
                   : write(file, data + written, count - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosError(errno, true);
      }
      // A write that takes nothing is a full device.
      if (n == 0) return 29;
      written += static_cast<size_t>(n);
      if (position) *position += n;
    }
    return 0;
  }

  void CloseFile(OsFile file) override {
    if (int64_t* position = PositionOf(file)) *position = kNoPosition;
    close(file);
  }

  // The data and what reading it back needs (the length), not the times
  // of the last change: fdatasync skips writing those out.
  int SyncFile(OsFile file) override {
    if (fdatasync(file) != 0 && errno != EINVAL) return DosError(errno, true);
    return 0;
  }

  int SyncDirectory(const std::string& name) override {
    int directory = -1;
    if (const int error = OpenDirectoryOf(name, directory)) return error;
    const int result = SyncOpenDirectory(directory);
    close(directory);
    return result;
  }

  // Each sync but the first runs on a thread of its own, the first on this
  // one, and every thread is joined before the answer. Where no thread can
  // be started, that sync runs here, after the others have been started.
  int SyncTogether(const std::vector<OsFile>& files, const std::string& directory_of) override {
    const bool with_directory = !directory_of.empty();
    const size_t count = files.size() + (with_directory ? 1 : 0);
    // One result per sync, each written by its own thread only.
    std::vector<int> results(count, 0);
    int directory = -1;
    if (with_directory) results.back() = OpenDirectoryOf(directory_of, directory);
    const auto sync = [&](size_t i) {
      if (i < files.size()) {
        results[i] = SyncFile(files[i]);
      } else if (directory >= 0) {
        results[i] = SyncOpenDirectory(directory);
      }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(count);
    std::vector<size_t> here;
    for (size_t i = 1; i < count; ++i) {
      try {
        helpers.emplace_back(sync, i);
      } catch (const std::system_error&) {
        here.push_back(i);
      }
    }
    if (count > 0) sync(0);
    for (const size_t i : here) sync(i);
    for (std::thread& helper : helpers) helper.join();
    if (directory >= 0) close(directory);
    for (const int result : results) {
      if (result != 0) return result;
    }
    return 0;
  }

  int FileSize(OsFile file, uint64_t& size) override {
    struct stat info;
    if (fstat(file, &info) != 0) return DosError(errno, false);
    size = static_cast<uint64_t>(info.st_size);
    return 0;
  }

  // flock locks belong to the open file description, so they stay held
  // while the process opens and closes other descriptors of the same file,
  // and any access mode may take either kind.
  int LockFile(OsFile file, FileLock lock) override {
    const int operation = lock == FileLock::kNone        ? LOCK_UN
                          : lock == FileLock::kExclusive ? LOCK_EX | LOCK_NB
                                                         : LOCK_SH | LOCK_NB;
    while (flock(file, operation) != 0) {
      if (errno == EINTR) continue;
      return errno == EWOULDBLOCK ? kLockBusy : DosError(errno, false);
    }
    return 0;
  }

  int FileExists(const std::string& name) override {
    std::string path;
    bool found = false;
    const int error = ResolvePath(name, path, found);
    if (error == 2 || error == 3) return 0;
    if (error != 0) return -error;
    if (!found) return 0;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : -DosError(errno, false);
    return S_ISDIR(info.st_mode) ? 2 : 1;
  }

  int ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) override {
    std::string path;
    if (const int error = ResolveExisting(name, path)) return error;
    OsFile file = -1;
    if (const int error = OpenPlainFile(path, O_RDONLY, file)) return error;
    // Position 0 and positions past the end hold no byte: a read fault.
    int result = 30;
    if (position >= 1) {
      const ssize_t n = pread(file, &byte, 1, static_cast<off_t>(position - 1));
      if (n < 0) result = DosError(errno, false);
      if (n == 1) result = 0;
    }
    CloseFile(file);
    return result;
  }

  int RemoveFile(const std::string& name) override {
    std::string path;
    if (const int error = ResolveExisting(name, path)) return error;
    if (unlink(path.c_str()) != 0) return DosError(errno, true);
    return 0;
  }

  int RenameFile(const std::string& from, const std::string& to) override {
    std::string source;
    if (const int error = ResolveExisting(from, source)) return error;
    std::string target;
    bool found = false;
    if (const int error = ResolvePath(to, target, found)) return error;
    if (rename(source.c_str(), target.c_str()) != 0) return DosError(errno, true);
    return 0;
  }

  int IdentifyFile(OsFile file, FileIdentity& identity) override {
    struct stat info;
    if (fstat(file, &info) != 0) return DosError(errno, false);
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    return 0;
  }

  int ListDirectory(const std::string& name, std::vector<std::string>& entries) override {
    std::string path;
    if (!name.empty()) {
      if (const int error = ResolveExisting(name, path)) return error;
    }
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (dir == nullptr) return errno == ENOENT ? 3 : DosError(errno, false);
    entries.clear();
    while (const dirent* item = readdir(dir)) {
      const std::string entry = item->d_name;
      if (entry != "." && entry != "..") entries.push_back(entry);
    }
    closedir(dir);
    return 0;
  }

  uint64_t UniqueNumber() override {
    uint64_t number = 0;
    if (getrandom(&number, sizeof number, 0) == static_cast<ssize_t>(sizeof number)) return number;
    // Without the kernel's generator: the process, the clock and a count,
    // which no earlier run can have combined the same way.
    static uint64_t count = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(now.tv_sec) << 20) ^ ++count;
  }

  Date Today() override {
    const std::tm local = LocalNow();
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  std::string TimeOfDay() override {
    const std::tm local = LocalNow();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
  }

  UtcMoment UtcNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return UtcMoment{Date{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday},
                     utc.tm_wday == 0 ? 7 : utc.tm_wday, utc.tm_hour, utc.tm_min, utc.tm_sec};
  }

  int MillisToNextSecond() override {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    constexpr long kNanosPerMilli = 1000000;
    return static_cast<int>((1000000000L - now.tv_nsec + kNanosPerMilli - 1) / kNanosPerMilli);
  }

  int64_t MonotonicMillis() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  void SleepMillis(int millis) override {
    timespec wait{millis / 1000, (millis % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

  std::optional<std::string> EnvironmentValue(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  // Address space mapped afresh: the system gives each page, zeroed, when
  // it is first touched, so that the pool's untouched blocks cost nothing.
  PoolMemory AllocatePool(uint32_t kb) override {
    if (kb == 0 || kb > LargestPoolKb()) return {};
    const size_t bytes = size_t{kb} * 1024;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return {};
    return PoolMemory(static_cast<uint8_t*>(memory),
                      PoolRelease{bytes, [](uint8_t* pool, size_t size) { munmap(pool, size); }});
  }

  // The physical memory, or less when the process's address space or data
  // segment is limited.
  uint32_t LargestPoolKb() override {
    uint64_t bytes = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                     static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
      rlimit limit;
      if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
          limit.rlim_cur < bytes) {
        bytes = limit.rlim_cur;
      }
    }
    const uint64_t kb = bytes / 1024;
    return kb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kb);
  }

  int FileHandleLimit(int wanted) override {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    if (wanted > 0 && limit.rlim_cur < static_cast<rlim_t>(wanted)) {
      rlimit raised = limit;
      raised.rlim_cur = static_cast<rlim_t>(wanted);
      if (limit.rlim_max != RLIM_INFINITY && raised.rlim_cur > limit.rlim_max) {
        raised.rlim_cur = limit.rlim_max;
      }
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) {
      return INT_MAX;
    }
    return static_cast<int>(limit.rlim_cur);
  }

 private:
  int OpenPath(const std::string& path, int flags, OsFile& file) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return DosError(errno, false);
    if (static_cast<size_t>(fd) >= positions_.size()) {
      positions_.resize(static_cast<size_t>(fd) + 1, kNoPosition);
    }
    positions_[static_cast<size_t>(fd)] = 0;
    file = fd;
    return 0;
  }

  // Opens an existing file that must be a plain file (or a link to one). A
  // FIFO or a device would block the open or the reads, and a directory
  // holds no bytes: each is access denied, the answer for a file that
  // cannot be read. The open itself never waits (O_NONBLOCK), which is then
  // cleared: it means nothing for a plain file's transfers.
  int OpenPlainFile(const std::string& path, int flags, OsFile& file) {
    if (const int error = OpenPath(path, flags | O_NONBLOCK, file)) return error;
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
      CloseFile(file);
      return 5;
    }
    return 0;
  }

  // Opens the directory that holds name, for its sync.
  static int OpenDirectoryOf(const std::string& name, int& directory) {
    std::string path;
    bool found = false;
    if (const int error = ResolvePath(name, path, found)) return error;
    const size_t slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    directory = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return directory < 0 ? DosError(errno, false) : 0;
  }

  static int SyncOpenDirectory(int directory) {
    return fsync(directory) != 0 && errno != EINVAL ? DosError(errno, true) : 0;
  }

  static std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }

  static constexpr int64_t kNoPosition = -1;

  // The position of the open file, null for a descriptor not opened here.
  int64_t* PositionOf(OsFile file) {
    if (file < 0 || static_cast<size_t>(file) >= positions_.size()) return nullptr;
    int64_t& position = positions_[static_cast<size_t>(file)];
    return position == kNoPosition ? nullptr : &position;
  }

  // Per descriptor, the position of a file opened here; kNoPosition else.
  std::vector<int64_t> positions_;
};

}  // namespace

std::unique_ptr<System> MakeOsSystem() { return std::make_unique<OsSystem>(); }

PoolMemory HeapPoolMemory(size_t bytes) {
  uint8_t* memory = new (std::nothrow) uint8_t[bytes]();
  if (memory == nullptr) return {};
  return PoolMemory(memory, PoolRelease{bytes, [](uint8_t* pool, size_t) { delete[] pool; }});
}

}  // namespace console
