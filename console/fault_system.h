// A System for tests: forwards every operation to another System (normally
// the operating system's, working in a temporary directory) and lets a test
// fix the date and time of day, override environment variables, count file
// transfers and open files, make a chosen open, read or write fail, and
// limit the pool memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/system.h"

namespace console {

class FaultSystem : public System {
 public:
  // A kind of open, for the open faults.
  using OpenCall = int (System::*)(const std::string&, OsFile&);

  // Owns base; by default the operating system's services.
  explicit FaultSystem(std::unique_ptr<System> base = MakeOsSystem());

  // Today() answers date from now on.
  void SetToday(const Date& date);
  // TimeOfDay() answers text ("hh:mm:ss") from now on.
  void SetTimeOfDay(const std::string& text);
  // UtcNow() answers moment from now on.
  void SetUtcNow(const UtcMoment& moment);
  // MillisToNextSecond() answers millis from now on.
  void SetMillisToNextSecond(int millis);
  // EnvironmentValue(name) answers value; nullopt makes the variable unset
  // whatever the process environment holds.
  void SetEnvironment(const std::string& name, std::optional<std::string> value);
  // The nth ReadFile / WriteFile call from now (1 = the next one) fails with
  // error and transfers nothing. Several pending faults may be set.
  void FailRead(int nth, int error);
  void FailWrite(int nth, int error);
  // The nth sync from now fails with error: each SyncFile and
  // SyncDirectory call is one, and so is each file and the directory of a
  // SyncTogether call, counted in the order it names them.
  void FailSync(int nth, int error);
  // The nth WriteFile call from now kills the process before it writes
  // anything, as a power cut or kill -9 would stop it there.
  void KillAtWrite(int nth);
  // The nth RenameFile call from now fails with error and renames nothing.
  void FailRename(int nth, int error);
  // The nth RenameFile call from now kills the process before it renames.
  void KillAtRename(int nth);
  // UniqueNumber answers these numbers in turn before it asks the base.
  void SetUniqueNumbers(std::vector<uint64_t> numbers);
  // While full, a write that would make a file longer fails with 29 and
  // transfers nothing, as on a full disk; writes within a file go on.
  void SetDiskFull(bool full);
  // The nth OpenFile, OpenFileForReading, CreateFile or CreateNewFile call
  // from now fails with error.
  void FailOpen(int nth, int error);
  // AllocatePool refuses more than kb, and LargestPoolKb answers at most kb.
  void LimitPool(uint32_t kb);

  // ReadFile and WriteFile calls so far (failed ones included).
  int read_calls() const { return read_calls_; }
  int write_calls() const { return write_calls_; }
  // Syncs so far, counted as FailSync counts them (failed ones included).
  int sync_calls() const { return sync_calls_; }
  // RenameFile calls so far (failed ones included).
  int rename_calls() const { return rename_calls_; }
  // Files opened or created through this System and not closed yet.
  int open_files() const { return static_cast<int>(open_.size()); }
  // The wanted count of the last FileHandleLimit call, 0 before any.
  int last_handle_limit_wanted() const { return last_handle_limit_wanted_; }

  int OpenFile(const std::string& name, OsFile& file) override;
  int OpenFileForReading(const std::string& name, OsFile& file) override;
  int CreateFile(const std::string& name, OsFile& file) override;
  int CreateNewFile(const std::string& name, OsFile& file) override;
  int SeekFile(OsFile file, uint32_t offset) override;
  int ReadFile(OsFile file, void* buffer, size_t count, size_t& done) override;
  int WriteFile(OsFile file, const void* bytes, size_t count) override;
  void CloseFile(OsFile file) override;
  int SyncFile(OsFile file) override;
  int SyncDirectory(const std::string& name) override;
  int SyncTogether(const std::vector<OsFile>& files, const std::string& directory_of) override;
  int FileSize(OsFile file, uint64_t& size) override;
  int LockFile(OsFile file, FileLock lock) override;
  int FileExists(const std::string& name) override;
  int ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) override;
  int RemoveFile(const std::string& name) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  int IdentifyFile(OsFile file, FileIdentity& identity) override;
  int ListDirectory(const std::string& name, std::vector<std::string>& entries) override;
  uint64_t UniqueNumber() override;
  Date Today() override;
  std::string TimeOfDay() override;
  UtcMoment UtcNow() override;
  int MillisToNextSecond() override;
  int64_t MonotonicMillis() override;
  void SleepMillis(int millis) override;
  std::optional<std::string> EnvironmentValue(const std::string& name) override;
  PoolMemory AllocatePool(uint32_t kb) override;
  uint32_t LargestPoolKb() override;
  int FileHandleLimit(int wanted) override;

 private:
  struct Fault {
    int call;  // the call count at which it strikes
    int error;
  };
  int Open(OpenCall call, const std::string& name, OsFile& file);
  // The error of a fault set for call number call, or 0; removes it.
  static int TakeFault(std::vector<Fault>& faults, int call);

  std::unique_ptr<System> base_;
  std::optional<Date> today_;
  std::optional<std::string> time_of_day_;
  std::optional<UtcMoment> utc_now_;
  std::optional<int> millis_to_next_second_;
  std::map<std::string, std::optional<std::string>> environment_;
  std::vector<Fault> read_faults_;
  std::vector<Fault> write_faults_;
  std::vector<Fault> open_faults_;
  std::vector<Fault> sync_faults_;
  std::vector<Fault> rename_faults_;
  std::vector<uint64_t> unique_numbers_;
  int kill_at_write_ = 0;
  int kill_at_rename_ = 0;
  bool disk_full_ = false;
  // The position of each open file, as its last seek and transfers left it.
  std::map<OsFile, uint64_t> positions_;
  std::set<OsFile> open_;
  std::optional<uint32_t> pool_limit_kb_;
  int read_calls_ = 0;
  int write_calls_ = 0;
  int open_calls_ = 0;
  int sync_calls_ = 0;
  int rename_calls_ = 0;
  int last_handle_limit_wanted_ = 0;
};

}  // namespace console
