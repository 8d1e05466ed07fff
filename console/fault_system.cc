/*
 * Stands in front of another System and changes chosen answers. Opens, reads, writes, syncs and
 * renames each raise a counter and are checked against faults planned for that count; a struck
 * call returns its error without reaching the base, and other calls go on to it. Clock,
 * environment, unique number and pool queries use a value set by the test where there is one and
 * fall back to the base. A position is tracked for each handle so that a full disk can be
 * simulated.
 */
#include "console/fault_system.h"

#include <algorithm>
#include <csignal>
#include <utility>

namespace console {

FaultSystem::FaultSystem(std::unique_ptr<System> base) : base_(std::move(base)) {}

void FaultSystem::SetToday(const Date& date) { today_ = date; }

void FaultSystem::SetTimeOfDay(const std::string& text) { time_of_day_ = text; }

void FaultSystem::SetUtcNow(const UtcMoment& moment) { utc_now_ = moment; }

void FaultSystem::SetMillisToNextSecond(int millis) { millis_to_next_second_ = millis; }

void FaultSystem::SetEnvironment(const std::string& name, std::optional<std::string> value) {
  environment_[name] = std::move(value);
}

// nth is made absolute by adding the calls so far: after 3 reads, FailRead(2, 30) stores call 5.
// An nth below 1 names a call already past and never strikes.
void FaultSystem::FailRead(int nth, int error) {
  read_faults_.push_back({read_calls_ + nth, error});
}

void FaultSystem::FailWrite(int nth, int error) {
  write_faults_.push_back({write_calls_ + nth, error});
}

void FaultSystem::FailOpen(int nth, int error) {
  open_faults_.push_back({open_calls_ + nth, error});
}

void FaultSystem::FailSync(int nth, int error) {
  sync_faults_.push_back({sync_calls_ + nth, error});
}

// Holds one pending kill, so a later call replaces the earlier one. 0 means none, because the
// counter is raised before it is compared and is then at least 1.
void FaultSystem::KillAtWrite(int nth) { kill_at_write_ = write_calls_ + nth; }

void FaultSystem::FailRename(int nth, int error) {
  rename_faults_.push_back({rename_calls_ + nth, error});
}

void FaultSystem::KillAtRename(int nth) { kill_at_rename_ = rename_calls_ + nth; }

void FaultSystem::SetUniqueNumbers(std::vector<uint64_t> numbers) {
  unique_numbers_ = std::move(numbers);
  // Reversed so that UniqueNumber can take from the back and still answer in the given order: {7,
  // 3} is kept as {3, 7}, and 7 goes out first.
  std::reverse(unique_numbers_.begin(), unique_numbers_.end());
}

void FaultSystem::SetDiskFull(bool full) { disk_full_ = full; }

void FaultSystem::LimitPool(uint32_t kb) { pool_limit_kb_ = kb; }

// Removes the first match only. A second fault set for the same call stays in the list and never
// strikes, since the counter has moved on.
int FaultSystem::TakeFault(std::vector<Fault>& faults, int call) {
  const auto it =
      std::find_if(faults.begin(), faults.end(), [call](const Fault& f) { return f.call == call; });
  if (it == faults.end()) return 0;
  const int error = it->error;
  faults.erase(it);
  return error;
}

// The four ways to open share this path and one counter, which rises even when a fault strikes.
// The member pointer still dispatches virtually, so the base's own override runs. On a fault, file
// is left as it was.
int FaultSystem::Open(OpenCall call, const std::string& name, OsFile& file) {
  if (const int error = TakeFault(open_faults_, ++open_calls_)) return error;
  const int error = (base_.get()->*call)(name, file);
  if (error == 0) {
    open_.insert(file);
    positions_[file] = 0;
  }
  return error;
}

int FaultSystem::OpenFile(const std::string& name, OsFile& file) {
  return Open(&System::OpenFile, name, file);
}

int FaultSystem::OpenFileForReading(const std::string& name, OsFile& file) {
  return Open(&System::OpenFileForReading, name, file);
}

int FaultSystem::CreateFile(const std::string& name, OsFile& file) {
  return Open(&System::CreateFile, name, file);
}

int FaultSystem::CreateNewFile(const std::string& name, OsFile& file) {
  return Open(&System::CreateNewFile, name, file);
}

int FaultSystem::SeekFile(OsFile file, uint32_t offset) {
  const int error = base_->SeekFile(file, offset);
  // A failed seek leaves the tracked position alone.
  if (error == 0) positions_[file] = offset;
  return error;
}

int FaultSystem::ReadFile(OsFile file, void* buffer, size_t count, size_t& done) {
  ++read_calls_;
  if (const int error = TakeFault(read_faults_, read_calls_)) {
    // Clears the count so that a caller cannot mistake an old value for bytes read.
    done = 0;
    return error;
  }
  const int error = base_->ReadFile(file, buffer, count, done);
  // Added whatever the error, so bytes moved before a failure still advance the position.
  positions_[file] += done;
  return error;
}

int FaultSystem::WriteFile(OsFile file, const void* bytes, size_t count) {
  ++write_calls_;
  // Comes before the fault check and the base call, so nothing of this write reaches the file.
  // SIGKILL cannot be caught, so no cleanup runs either.
  if (kill_at_write_ == write_calls_) raise(SIGKILL);
  if (const int error = TakeFault(write_faults_, write_calls_)) return error;
  uint64_t& position = positions_[file];
  if (disk_full_ && count > 0) {
    uint64_t size = 0;
    // With size 100 and position 90, 10 bytes end at 100 and pass, while 11 would end at 101 and
    // fail. If the size cannot be read, the write goes on to the base.
    if (base_->FileSize(file, size) == 0 && position + count > size) return 29;
  }
  const int error = base_->WriteFile(file, bytes, count);
  if (error == 0) position += count;
  return error;
}

void FaultSystem::CloseFile(OsFile file) {
  // The records go with the handle, as the system may give the same number to a later open.
  open_.erase(file);
  positions_.erase(file);
  base_->CloseFile(file);
}

int FaultSystem::SyncFile(OsFile file) {
  // File and directory syncs share one counter and one fault list.
  if (const int error = TakeFault(sync_faults_, ++sync_calls_)) return error;
  return base_->SyncFile(file);
}

int FaultSystem::SyncDirectory(const std::string& name) {
  if (const int error = TakeFault(sync_faults_, ++sync_calls_)) return error;
  return base_->SyncDirectory(name);
}

// The syncs a fault strikes are left out of the call to the base, which
// makes the others; the first fault in the call's order is the answer,
// else the base's.
int FaultSystem::SyncTogether(const std::vector<OsFile>& files, const std::string& directory_of) {
  int first = 0;
  std::vector<OsFile> passed;
  for (const OsFile file : files) {
    const int error = TakeFault(sync_faults_, ++sync_calls_);
    if (error == 0) passed.push_back(file);
    if (first == 0) first = error;
  }
  std::string directory_passed;
  // An empty name means no directory to sync, so it takes no place in the count.
  if (!directory_of.empty()) {
    const int error = TakeFault(sync_faults_, ++sync_calls_);
    if (error == 0) directory_passed = directory_of;
    if (first == 0) first = error;
  }
  // When nothing is left to sync the base is not called at all.
  const int base = passed.empty() && directory_passed.empty()
                       ? 0
                       : base_->SyncTogether(passed, directory_passed);
  return first != 0 ? first : base;
}

int FaultSystem::FileSize(OsFile file, uint64_t& size) { return base_->FileSize(file, size); }

int FaultSystem::LockFile(OsFile file, FileLock lock) { return base_->LockFile(file, lock); }

int FaultSystem::FileExists(const std::string& name) { return base_->FileExists(name); }

int FaultSystem::ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) {
  return base_->ReadFileByte(name, position, byte);
}

int FaultSystem::RemoveFile(const std::string& name) { return base_->RemoveFile(name); }

int FaultSystem::RenameFile(const std::string& from, const std::string& to) {
  ++rename_calls_;
  // As with writes, the kill comes before the fault and the base call, so the old name still
  // stands.
  if (kill_at_rename_ == rename_calls_) raise(SIGKILL);
  if (const int error = TakeFault(rename_faults_, rename_calls_)) return error;
  return base_->RenameFile(from, to);
}

int FaultSystem::IdentifyFile(OsFile file, FileIdentity& identity) {
  return base_->IdentifyFile(file, identity);
}

int FaultSystem::ListDirectory(const std::string& name, std::vector<std::string>& entries) {
  return base_->ListDirectory(name, entries);
}

uint64_t FaultSystem::UniqueNumber() {
  if (unique_numbers_.empty()) return base_->UniqueNumber();
  const uint64_t number = unique_numbers_.back();
  unique_numbers_.pop_back();
  return number;
}

Date FaultSystem::Today() { return today_ ? *today_ : base_->Today(); }

std::string FaultSystem::TimeOfDay() { return time_of_day_ ? *time_of_day_ : base_->TimeOfDay(); }

UtcMoment FaultSystem::UtcNow() { return utc_now_ ? *utc_now_ : base_->UtcNow(); }

int FaultSystem::MillisToNextSecond() {
  return millis_to_next_second_ ? *millis_to_next_second_ : base_->MillisToNextSecond();
}

int64_t FaultSystem::MonotonicMillis() { return base_->MonotonicMillis(); }

void FaultSystem::SleepMillis(int millis) { base_->SleepMillis(millis); }

std::optional<std::string> FaultSystem::EnvironmentValue(const std::string& name) {
  // Looked up with find because operator[] would add an empty entry and hide the variable from
  // then on. An entry holding nullopt is returned as unset without asking the base.
  const auto it = environment_.find(name);
  if (it != environment_.end()) return it->second;
  return base_->EnvironmentValue(name);
}

PoolMemory FaultSystem::AllocatePool(uint32_t kb) {
  // A request equal to the limit passes; a larger one gets an empty PoolMemory.
  if (pool_limit_kb_ && kb > *pool_limit_kb_) return {};
  return base_->AllocatePool(kb);
}

uint32_t FaultSystem::LargestPoolKb() {
  const uint32_t largest = base_->LargestPoolKb();
  // A limit above what the base offers does not raise the answer.
  return pool_limit_kb_ ? std::min(largest, *pool_limit_kb_) : largest;
}

int FaultSystem::FileHandleLimit(int wanted) {
  last_handle_limit_wanted_ = wanted;
  return base_->FileHandleLimit(wanted);
}

}  // namespace console
