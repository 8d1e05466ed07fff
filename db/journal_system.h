// The files of a database as a change sees them: a System over another one
// that holds back every write to the files it tracks while a change is open,
// and serves their reads from what the change has written so far. Commit
// then makes the change in the files all at once, or not at all:
//
//   1. The bytes every held-back write will overwrite are read from the
//      files and written to a new journal, which is synced together with
//      its directory (one wait for both: neither needs the other first,
//      and the files are touched only once both are done). A stop before
//      this step ends leaves the files untouched and an incomplete journal
//      that is removed unread.
//   2. The held-back writes go to the files, which are then all synced
//      together. A stop here leaves a complete journal: whoever opens the
//      database next plays it back and the files are as before the change.
//   3. Once every file's sync has ended well, the journal is removed and
//      its directory synced: the change is made.
//
// A failure in step 2 or 3 plays the journal back at once; when even that
// fails, the journal stays for the next open. Outside a change every call
// goes straight to the other System.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "console/system.h"

namespace db {

class JournalSystem : public console::System {
 public:
  explicit JournalSystem(console::System& base) : base_(base) {}

  // Writes to file are held back during changes; name is its name in the
  // journal's directory.
  void Track(console::OsFile file, const std::string& name);
  // REQUIRES: no change is open.
  void Untrack(console::OsFile file);

  // REQUIRES: no change is open.
  void BeginChange();
  bool change_open() const { return change_open_; }
  // How Commit ended when it did not make the change.
  enum class Failure {
    kNone,
    kRefused,     // the journal could not be written: no file was touched
    kRolledBack,  // the files were touched and are as before again
    kJournalLeft  // the files may be half changed; the journal stays for recovery
  };
  // Ends the change: steps 1 to 3 above; 0 once the change is in the
  // files, else the first error and failure says what the files hold.
  int Commit(const std::string& journal_path, Failure& failure);
  // Ends the change without touching any file: every held-back write is
  // dropped.
  void Abandon();

  int OpenFile(const std::string& name, console::OsFile& file) override;
  int OpenFileForReading(const std::string& name, console::OsFile& file) override;
  int CreateFile(const std::string& name, console::OsFile& file) override;
  int CreateNewFile(const std::string& name, console::OsFile& file) override;
  int SeekFile(console::OsFile file, uint32_t offset) override;
  int ReadFile(console::OsFile file, void* buffer, size_t count, size_t& done) override;
  int WriteFile(console::OsFile file, const void* bytes, size_t count) override;
  void CloseFile(console::OsFile file) override;
  int SyncFile(console::OsFile file) override;
  int SyncDirectory(const std::string& name) override;
  int SyncTogether(const std::vector<console::OsFile>& files,
                   const std::string& directory_of) override;
  int FileSize(console::OsFile file, uint64_t& size) override;
  int LockFile(console::OsFile file, console::FileLock lock) override;
  int FileExists(const std::string& name) override;
  int ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) override;
  int RemoveFile(const std::string& name) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  int IdentifyFile(console::OsFile file, console::FileIdentity& identity) override;
  int ListDirectory(const std::string& name, std::vector<std::string>& entries) override;
  uint64_t UniqueNumber() override;
  console::Date Today() override;
  std::string TimeOfDay() override;
  console::UtcMoment UtcNow() override;
  int MillisToNextSecond() override;
  int64_t MonotonicMillis() override;
  void SleepMillis(int millis) override;
  std::optional<std::string> EnvironmentValue(const std::string& name) override;
  console::PoolMemory AllocatePool(uint32_t kb) override;
  uint32_t LargestPoolKb() override;
  int FileHandleLimit(int wanted) override;

 private:
  static constexpr uint64_t kPageSize = 512;
  using Page = std::array<uint8_t, kPageSize>;

  // A tracked file and what the open change has written to it.
  struct Tracked {
    std::string name;
    uint64_t position = 0;
    // Set by the change's first write.
    bool changed = false;
    uint64_t base_length = 0;        // the file's length when the change began
    uint64_t floor = 0;              // below it the file's own bytes still hold
    uint64_t length = 0;             // as the change leaves it
    std::map<uint64_t, Page> pages;  // pages written, by page number
    bool close_pending = false;
  };

  // t ready for the change's first write to it.
  int StartWriting(console::OsFile file, Tracked& t);
  // Page number of t, as the change sees it, made ready for writing.
  int HeldPage(console::OsFile file, Tracked& t, uint64_t number, Page*& page);
  int HeldRead(console::OsFile file, Tracked& t, uint8_t* buffer, size_t count, size_t& done);
  int HeldWrite(console::OsFile file, Tracked& t, const uint8_t* bytes, size_t count);
  // Step 2's writes for one file.
  int ApplyTo(console::OsFile file, const Tracked& t);
  // Ends the change: forgets what it held and closes the files closed
  // meanwhile.
  void EndChange();

  console::System& base_;
  std::map<console::OsFile, Tracked> tracked_;
  bool change_open_ = false;
};

}  // namespace db
