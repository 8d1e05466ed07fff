/*
 * Keeps files as a map from name to bytes and hands out handles that are indexes into open_. An
 * open entry holds a name and a position, not the bytes, so each call by handle goes through Find,
 * which looks the name up again. Handles to one name therefore share its contents but move
 * separately, and removing or renaming a file makes its handles invalid while no file has the old
 * name.
 */
#include "fuzz/memory_system.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "table/status.h"

namespace fuzz {
namespace {

using table::kFileNotFound;
using table::kReadFault;
using table::kWriteFault;
// DOS's invalid handle, a number the engines have no message for: a handle
// the engine never opened is a fault of the engine, never of the file.
constexpr int kOsInvalidHandle = 6;

}  // namespace

std::string MemorySystem::File(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : it->second;
}

MemorySystem::Open* MemorySystem::Find(console::OsFile file) {
  if (file < 0 || static_cast<size_t>(file) >= open_.size()) return nullptr;
  Open& open = open_[file];
  // A closed entry has an empty name. The check of files_ also lets callers use files_[open->name]
  // without inserting a file by accident.
  if (open.name.empty() || !files_.count(open.name)) return nullptr;
  return &open;
}

int MemorySystem::OpenFile(const std::string& name, console::OsFile& file) {
  if (!files_.count(name)) return kFileNotFound;
  // Entries are only ever added, so a handle's number is not given out twice.
  open_.push_back({name, 0});
  file = static_cast<console::OsFile>(open_.size() - 1);
  return 0;
}

int MemorySystem::CreateFile(const std::string& name, console::OsFile& file) {
  files_[name].clear();
  return OpenFile(name, file);
}

int MemorySystem::FileSize(console::OsFile file, uint64_t& size) {
  Open* open = Find(file);
  if (open == nullptr) return 6;
  size = files_[open->name].size();
  return 0;
}

int MemorySystem::SeekFile(console::OsFile file, uint32_t offset) {
  Open* open = Find(file);
  if (!open) return kOsInvalidHandle;
  // Any offset is accepted, even past the end: a read there gives 0 bytes, a write fills the gap.
  open->position = offset;
  return 0;
}

int MemorySystem::ReadFile(console::OsFile file, void* buffer, size_t count, size_t& done) {
  done = 0;
  Open* open = Find(file);
  if (!open) return kOsInvalidHandle;
  const std::string& bytes = files_[open->name];
  if (open->position < bytes.size()) {
    done = std::min(count, bytes.size() - open->position);
    std::memcpy(buffer, bytes.data() + open->position, done);
    open->position += done;
  }
  return 0;
}

int MemorySystem::WriteFile(console::OsFile file, const void* bytes, size_t count) {
  Open* open = Find(file);
  if (!open) return kOsInvalidHandle;
  std::string& data = files_[open->name];
  // A write of no bytes cuts the file at the position, and never lengthens it: at position 10 a
  // file of 4 bytes keeps its 4.
  if (count == 0) {
    data.resize(std::min(open->position, data.size()));
    return 0;
  }
  if (open->position + count > kMaxFileBytes) return kWriteFault;
  // With 4 bytes, position 6 and count 2, the file grows to 8 and bytes 4 and 5 are zero.
  if (data.size() < open->position + count) data.resize(open->position + count, '\0');
  std::memcpy(data.data() + open->position, bytes, count);
  open->position += count;
  return 0;
}

void MemorySystem::CloseFile(console::OsFile file) {
  if (Find(file)) open_[file].name.clear();
}

int MemorySystem::ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) {
  auto it = files_.find(name);
  if (it == files_.end()) return kFileNotFound;
  // Positions count from 1, so 1 reads index 0 and the file's size reads its last byte.
  if (position < 1 || position > it->second.size()) return kReadFault;
  byte = static_cast<uint8_t>(it->second[position - 1]);
  return 0;
}

int MemorySystem::RemoveFile(const std::string& name) {
  return files_.erase(name) ? 0 : kFileNotFound;
}

int MemorySystem::RenameFile(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return kFileNotFound;
  // The bytes are taken out before the erase, so renaming a file to its own name keeps them;
  // another file already under the new name is replaced.
  std::string bytes = std::move(it->second);
  files_.erase(it);
  files_[to] = std::move(bytes);
  return 0;
}

int MemorySystem::IdentifyFile(console::OsFile file, console::FileIdentity& identity) {
  const Open* open = Find(file);
  if (open == nullptr) return kOsInvalidHandle;
  identity = {0, std::hash<std::string>()(open->name)};
  return 0;
}

int MemorySystem::ListDirectory(const std::string&, std::vector<std::string>& entries) {
  entries.clear();
  for (const auto& file : files_) entries.push_back(file.first);
  return 0;
}

std::unique_ptr<uint8_t[]> MemorySystem::AllocatePool(uint32_t kb) {
  if (kb > LargestPoolKb()) return nullptr;
  return std::make_unique<uint8_t[]>(size_t{kb} * 1024);
}

}  // namespace fuzz
