#include "console/fault_system.h"

#include <algorithm>
#include <utility>

namespace console {

FaultSystem::FaultSystem(std::unique_ptr<System> base) : base_(std::move(base)) {}

void FaultSystem::SetToday(const Date& date) { today_ = date; }

void FaultSystem::SetTimeOfDay(const std::string& text) { time_of_day_ = text; }

void FaultSystem::SetEnvironment(const std::string& name, std::optional<std::string> value) {
  environment_[name] = std::move(value);
}

void FaultSystem::FailRead(int nth, int error) {
  read_faults_.push_back({read_calls_ + nth, error});
}

void FaultSystem::FailWrite(int nth, int error) {
  write_faults_.push_back({write_calls_ + nth, error});
}

void FaultSystem::FailOpen(int nth, int error) {
  open_faults_.push_back({open_calls_ + nth, error});
}

void FaultSystem::LimitPool(uint32_t kb) { pool_limit_kb_ = kb; }

int FaultSystem::TakeFault(std::vector<Fault>& faults, int call) {
  const auto it =
      std::find_if(faults.begin(), faults.end(), [call](const Fault& f) { return f.call == call; });
  if (it == faults.end()) return 0;
  const int error = it->error;
  faults.erase(it);
  return error;
}

int FaultSystem::OpenFile(const std::string& name, OsFile& file) {
  if (const int error = TakeFault(open_faults_, ++open_calls_)) return error;
  const int error = base_->OpenFile(name, file);
  if (error == 0) open_.insert(file);
  return error;
}

int FaultSystem::CreateFile(const std::string& name, OsFile& file) {
  if (const int error = TakeFault(open_faults_, ++open_calls_)) return error;
  const int error = base_->CreateFile(name, file);
  if (error == 0) open_.insert(file);
  return error;
}

int FaultSystem::SeekFile(OsFile file, uint32_t offset) { return base_->SeekFile(file, offset); }

int FaultSystem::ReadFile(OsFile file, void* buffer, size_t count, size_t& done) {
  ++read_calls_;
  if (const int error = TakeFault(read_faults_, read_calls_)) {
    done = 0;
    return error;
  }
  return base_->ReadFile(file, buffer, count, done);
}

int FaultSystem::WriteFile(OsFile file, const void* bytes, size_t count) {
  ++write_calls_;
  if (const int error = TakeFault(write_faults_, write_calls_)) return error;
  return base_->WriteFile(file, bytes, count);
}

void FaultSystem::CloseFile(OsFile file) {
  open_.erase(file);
  base_->CloseFile(file);
}

int FaultSystem::SyncFile(OsFile file) { return base_->SyncFile(file); }

int FaultSystem::FileExists(const std::string& name) { return base_->FileExists(name); }

int FaultSystem::ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) {
  return base_->ReadFileByte(name, position, byte);
}

int FaultSystem::RemoveFile(const std::string& name) { return base_->RemoveFile(name); }

int FaultSystem::RenameFile(const std::string& from, const std::string& to) {
  return base_->RenameFile(from, to);
}

Date FaultSystem::Today() { return today_ ? *today_ : base_->Today(); }

std::string FaultSystem::TimeOfDay() { return time_of_day_ ? *time_of_day_ : base_->TimeOfDay(); }

int64_t FaultSystem::MonotonicMillis() { return base_->MonotonicMillis(); }

std::optional<std::string> FaultSystem::EnvironmentValue(const std::string& name) {
  const auto it = environment_.find(name);
  if (it != environment_.end()) return it->second;
  return base_->EnvironmentValue(name);
}

std::unique_ptr<uint8_t[]> FaultSystem::AllocatePool(uint32_t kb) {
  if (pool_limit_kb_ && kb > *pool_limit_kb_) return nullptr;
  return base_->AllocatePool(kb);
}

uint32_t FaultSystem::LargestPoolKb() {
  const uint32_t largest = base_->LargestPoolKb();
  return pool_limit_kb_ ? std::min(largest, *pool_limit_kb_) : largest;
}

int FaultSystem::FileHandleLimit(int wanted) {
  last_handle_limit_wanted_ = wanted;
  return base_->FileHandleLimit(wanted);
}

}  // namespace console
