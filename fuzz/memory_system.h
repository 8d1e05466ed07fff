// A System whose files live in memory, for the fuzz targets: no disk, no
// descriptors left behind, and every run starts from the same state. Names
// are matched exactly (the engine's name rule has already upper-cased them).
// A file may not grow beyond kMaxFileBytes: a write past it fails as a full
// disk does (29), so that a hostile header cannot make a run eat memory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/system.h"

namespace fuzz {

class MemorySystem : public console::System {
 public:
  static constexpr size_t kMaxFileBytes = 4 << 20;

  // Puts a file of these bytes under name, replacing any.
  void SetFile(const std::string& name, std::string bytes) { files_[name] = std::move(bytes); }
  // The file's bytes; empty when there is no such file.
  std::string File(const std::string& name) const;

  int OpenFile(const std::string& name, console::OsFile& file) override;
  int OpenFileForReading(const std::string& name, console::OsFile& file) override {
    return OpenFile(name, file);
  }
  int CreateFile(const std::string& name, console::OsFile& file) override;
  int CreateNewFile(const std::string& name, console::OsFile& file) override {
    return files_.count(name) ? 80 : CreateFile(name, file);
  }
  int SeekFile(console::OsFile file, uint32_t offset) override;
  int ReadFile(console::OsFile file, void* buffer, size_t count, size_t& done) override;
  int WriteFile(console::OsFile file, const void* bytes, size_t count) override;
  void CloseFile(console::OsFile file) override;
  int SyncFile(console::OsFile) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
  int SyncTogether(const std::vector<console::OsFile>&, const std::string&) override { return 0; }
  int FileSize(console::OsFile file, uint64_t& size) override;
  // One process: every lock is granted.
  int LockFile(console::OsFile, console::FileLock) override { return 0; }
  int FileExists(const std::string& name) override { return files_.count(name) ? 1 : 0; }
  int ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) override;
  int RemoveFile(const std::string& name) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  // A file is known by its name here: a rename makes it another file.
  int IdentifyFile(console::OsFile file, console::FileIdentity& identity) override;
  // Every file, whatever directory is asked for (the targets use one).
  int ListDirectory(const std::string& name, std::vector<std::string>& entries) override;
  uint64_t UniqueNumber() override { return ++unique_numbers_; }

  console::Date Today() override { return {2026, 12, 22}; }
  std::string TimeOfDay() override { return "12:34:56"; }
  console::UtcMoment UtcNow() override { return {{2026, 12, 22}, 2, 11, 34, 56}; }
  int MillisToNextSecond() override { return 1000; }
  int64_t MonotonicMillis() override { return ++millis_; }
  void SleepMillis(int millis) override { millis_ += millis; }
  std::optional<std::string> EnvironmentValue(const std::string&) override { return std::nullopt; }

  console::PoolMemory AllocatePool(uint32_t kb) override;
  uint32_t LargestPoolKb() override { return 1024; }
  int FileHandleLimit(int wanted) override { return wanted; }

 private:
  struct Open {
    std::string name;  // empty once closed
    size_t position = 0;
  };
  // The open file behind a descriptor, or nullptr.
  Open* Find(console::OsFile file);

  std::map<std::string, std::string> files_;
  std::vector<Open> open_;
  int64_t millis_ = 0;
  uint64_t unique_numbers_ = 0;
};

}  // namespace fuzz
