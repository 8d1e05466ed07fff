/*
 * Stands between its callers and another system, base_, and makes the writes to several tracked
 * files take effect together. Between BeginChange and Commit or Abandon, writes to tracked files
 * are held in memory as pages, and reads and sizes of those files show the held state. Commit
 * saves the old bytes in a synced journal, writes the pages to the files, syncs them and removes
 * the journal; if that fails after the journal is written, it puts the old bytes back. Files that
 * are not tracked, and calls outside a change, go on to base_.
 */
#include "db/journal_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/journal.h"

namespace db {
namespace {

constexpr int kInvalidHandle = 6;
constexpr int kReadFault = 30;

}  // namespace

// Starts from a fresh state, since a descriptor number may be used again after a close. The name
// goes into the journal as it is, and DecodeJournal refuses one with a "/", so it must be the bare
// name of a file in the journal's directory.
void JournalSystem::Track(console::OsFile file, const std::string& name) {
  Tracked& t = tracked_[file];
  t = Tracked{};
  t.name = name;
}

// Forgets the file without closing it; writes held for it go with the entry.
void JournalSystem::Untrack(console::OsFile file) { tracked_.erase(file); }

void JournalSystem::BeginChange() { change_open_ = true; }

// Run by each held write, but the size is taken at the first one of a change. base_length then
// stays the old size, length follows the held writes, and floor marks how far the file's own bytes
// still count: it can fall but not rise.
int JournalSystem::StartWriting(console::OsFile file, Tracked& t) {
  if (t.changed) return 0;
  uint64_t size = 0;
  if (const int error = base_.FileSize(file, size)) return error;
  t.changed = true;
  t.base_length = t.floor = t.length = size;
  return 0;
}

// Gives the held copy of a page, making it from the file when there is none yet, so that a write
// of part of a page keeps the bytes around it.
int JournalSystem::HeldPage(console::OsFile file, Tracked& t, uint64_t number, Page*& page) {
  auto it = t.pages.find(number);
  if (it == t.pages.end()) {
    Page fresh{};
    const uint64_t start = number * kPageSize;
    // The file's own bytes, where the change has not cut them off.
    if (start < t.floor) {
      // With pages of 512 bytes and floor 1100, page 2 starts at 1024: 76 bytes come from the file
      // and the other 436 stay zero.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPageSize, t.floor - start));
      size_t done = 0;
      int error = base_.SeekFile(file, static_cast<uint32_t>(start));
      if (error == 0) error = base_.ReadFile(file, fresh.data(), want, done);
      if (error == 0 && done != want) error = kReadFault;
      if (error != 0) return error;
    }
    // Added after the read has succeeded, so a failed read leaves no half-filled page to be
    // committed.
    it = t.pages.emplace(number, fresh).first;
  }
  page = &it->second;
  return 0;
}

// Puts the held state together piece by piece: a held page first, else the file's own bytes below
// floor, else zeros. It stops at length, so a read across the end gives a short count and no
// error.
int JournalSystem::HeldRead(console::OsFile file, Tracked& t, uint8_t* buffer, size_t count,
                            size_t& done) {
  done = 0;
  while (done < count && t.position < t.length) {
    const uint64_t number = t.position / kPageSize;
    const uint64_t within = t.position % kPageSize;
    const size_t step = static_cast<size_t>(
        std::min<uint64_t>({count - done, kPageSize - within, t.length - t.position}));
    const auto it = t.pages.find(number);
    if (it != t.pages.end()) {
      std::memcpy(buffer + done, it->second.data() + within, step);
    } else if (t.position < t.floor) {
      // After a cut at 1100 and a write of 100 bytes at 1600, page 2 is not held. Reading 300
      // bytes from 1090 takes 10 from the file and sets 290 to zero, although the file itself
      // still has old bytes there.
      const size_t from_file = static_cast<size_t>(std::min<uint64_t>(step, t.floor - t.position));
      size_t got = 0;
      int error = base_.SeekFile(file, static_cast<uint32_t>(t.position));
      if (error == 0) error = base_.ReadFile(file, buffer + done, from_file, got);
      if (error != 0) return error;
      if (got != from_file) return kReadFault;
      std::memset(buffer + done + from_file, 0, step - from_file);
    } else {
      std::memset(buffer + done, 0, step);
    }
    done += step;
    t.position += step;
  }
  return 0;
}

// Holds a write in memory, at the position kept in t. A count of 0 cuts the file at that position,
// as it does in base_.WriteFile.
int JournalSystem::HeldWrite(console::OsFile file, Tracked& t, const uint8_t* bytes, size_t count) {
  if (const int error = StartWriting(file, t)) return error;
  if (count == 0) {
    // A cut: pages past it go, and the page it falls in keeps only what
    // comes before it.
    t.length = t.position;
    // Without this, bytes that were cut off would show again once a later write made the file
    // longer.
    t.floor = std::min(t.floor, t.position);
    const uint64_t keep = (t.position + kPageSize - 1) / kPageSize;
    // A cut at 1100 gives keep = 1611 / 512 = 3: pages 3 and up go, and page 2 is cleared from its
    // byte 76 on.
    t.pages.erase(t.pages.lower_bound(keep), t.pages.end());
    if (t.position % kPageSize != 0) {
      const auto it = t.pages.find(t.position / kPageSize);
      if (it != t.pages.end()) {
        std::fill(it->second.begin() + static_cast<long>(t.position % kPageSize), it->second.end(),
                  0);
      }
    }
    return 0;
  }
  size_t written = 0;
  while (written < count) {
    const uint64_t number = t.position / kPageSize;
    const uint64_t within = t.position % kPageSize;
    // A write of 100 bytes at 1000 puts 24 into page 1 and 76 into page 2.
    const size_t step =
        static_cast<size_t>(std::min<uint64_t>(count - written, kPageSize - within));
    Page* page = nullptr;
    if (const int error = HeldPage(file, t, number, page)) return error;
    std::memcpy(page->data() + within, bytes + written, step);
    written += step;
    t.position += step;
    t.length = std::max(t.length, t.position);
  }
  return 0;
}

// Brings the real file to the held state. Commit calls it after the journal is on the device,
// because a failure here can leave the file half written.
int JournalSystem::ApplyTo(console::OsFile file, const Tracked& t) {
  // A cut comes first, so that what the file held past it is gone before
  // the pages written after it are put back.
  if (t.floor < t.base_length) {
    // Cuts at floor, not at the new length: after a cut to 1100 and a write at 1600, old bytes
    // from 1100 to 1536 would otherwise remain where reads gave zeros.
    int error = base_.SeekFile(file, static_cast<uint32_t>(t.floor));
    if (error == 0) error = base_.WriteFile(file, nullptr, 0);
    if (error != 0) return error;
  }
  // Runs of pages that follow each other go in one transfer.
  std::vector<uint8_t> run;
  uint64_t run_start = 0;
  const auto flush = [&]() -> int {
    if (run.empty()) return 0;
    int error = base_.SeekFile(file, static_cast<uint32_t>(run_start));
    if (error == 0) error = base_.WriteFile(file, run.data(), run.size());
    run.clear();
    return error;
  };
  for (const auto& [number, page] : t.pages) {
    const uint64_t start = number * kPageSize;
    if (start >= t.length) break;
    // Pages 2, 3 and 5 go as two transfers: 1024 bytes at 1024, then page 5 at 2560.
    if (!run.empty() && run_start + run.size() != start) {
      if (const int error = flush()) return error;
    }
    if (run.empty()) run_start = start;
    // The last page is written up to the end of the file, not in full: with length 1700, page 3
    // gives 164 bytes.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kPageSize, t.length - start));
    run.insert(run.end(), page.begin(), page.begin() + static_cast<long>(size));
  }
  if (const int error = flush()) return error;
  uint64_t size = 0;
  if (const int error = base_.FileSize(file, size)) return error;
  if (t.length < size) {
    int error = base_.SeekFile(file, static_cast<uint32_t>(t.length));
    if (error == 0) error = base_.WriteFile(file, nullptr, 0);
    if (error != 0) return error;
  }
  return 0;
}

// Each way out ends the change. kRefused means that no tracked file was touched, kRolledBack that
// the old bytes are back, and kJournalLeft that undoing failed too, which leaves the rest to
// PlayBackJournal. The error returned is the one that stopped the commit, not one from the
// undoing.
int JournalSystem::Commit(const std::string& journal_path, Failure& failure) {
  failure = Failure::kNone;
  // Step 1: what every changed file holds where the change will write.
  std::vector<JournalFile> saved;
  std::vector<std::pair<console::OsFile, const Tracked*>> changed;
  for (const auto& held : tracked_) {
    // Named, not bound: the lambda below takes them.
    const console::OsFile file = held.first;
    const Tracked& t = held.second;
    if (!t.changed) continue;
    // The pointer leads into tracked_, which must keep its entries until EndChange. saved gets its
    // entry in the same pass, so saved[i] belongs to changed[i] when the change is undone.
    changed.emplace_back(file, &t);
    JournalFile entry;
    entry.name = t.name;
    entry.old_length = static_cast<uint32_t>(t.base_length);
    const auto save = [&](uint64_t number) -> int {
      const uint64_t start = number * kPageSize;
      // A page becomes one range, so a page must not be larger than journal::kMaxRangeLength, or
      // DecodeJournal would refuse the journal. The last page of the old file may be shorter.
      const size_t size = static_cast<size_t>(std::min<uint64_t>(kPageSize, t.base_length - start));
      JournalFile::Range range;
      range.offset = static_cast<uint32_t>(start);
      range.bytes.assign(size, '\0');
      size_t done = 0;
      int error = base_.SeekFile(file, range.offset);
      if (error == 0) error = base_.ReadFile(file, range.bytes.data(), size, done);
      if (error == 0 && done != size) error = kReadFault;
      entry.ranges.push_back(std::move(range));
      return error;
    };
    // The pages written, and those a cut removed, that the file held: the
    // written ones below the page the cut falls in, then every page from
    // there to the old end (found from the pages held, not by a walk over
    // every page of the file, which would cost a look-up per 512 bytes).
    const uint64_t old_pages = (t.base_length + kPageSize - 1) / kPageSize;
    // With an old length of 2000 cut to 1100, old_pages is 4 and first_cut 2: pages 2 and 3 are
    // saved, the latter with 464 bytes, besides those written below 2. Pages written past the old
    // end have nothing to save.
    const uint64_t first_cut = std::min(t.floor / kPageSize, old_pages);
    std::vector<uint64_t> numbers;
    for (auto it = t.pages.begin(); it != t.pages.end() && it->first < first_cut; ++it) {
      numbers.push_back(it->first);
    }
    for (uint64_t number = first_cut; number < old_pages; ++number) numbers.push_back(number);
    for (const uint64_t number : numbers) {
      if (const int error = save(number)) {
        failure = Failure::kRefused;
        EndChange();
        return error;
      }
    }
    saved.push_back(std::move(entry));
  }
  if (changed.empty()) {
    EndChange();
    return 0;
  }
  const std::string bytes = EncodeJournal(saved);
  console::OsFile journal = 0;
  int error = base_.CreateNewFile(journal_path, journal);
  if (error == 0) {
    error = base_.WriteFile(journal, bytes.data(), bytes.size());
    // The journal and its directory entry must be on the device before ApplyTo touches a file;
    // otherwise a crash could leave files half written with nothing to restore them from.
    if (error == 0) error = base_.SyncTogether({journal}, journal_path);
    base_.CloseFile(journal);
    // Done only when this call created the file, so a failed CreateNewFile does not remove a
    // journal that belongs to someone else.
    if (error != 0) base_.RemoveFile(journal_path);
  }
  if (error != 0) {
    failure = Failure::kRefused;
    EndChange();
    return error;
  }

  // Step 2, then step 3.
  std::vector<console::OsFile> files;
  for (const auto& [file, t] : changed) {
    files.push_back(file);
    error = ApplyTo(file, *t);
    if (error != 0) break;
  }
  // The new bytes must be on the device before the journal goes, for after that nothing can
  // restore the old ones.
  if (error == 0) error = base_.SyncTogether(files, "");
  if (error == 0) error = base_.RemoveFile(journal_path);
  if (error == 0) {
    // The change is made; a failed sync of the directory can at worst
    // bring the journal back after a crash, and its playback gives the
    // files as they were before, which is whole too.
    base_.SyncDirectory(journal_path);
    EndChange();
    return 0;
  }

  // The journal played back through the files' own descriptors (their
  // locks are this process's), the files synced, then the journal removed.
  int undo = 0;
  // All changed files are restored, including those ApplyTo did not reach; they merely get the
  // bytes they already hold.
  files.clear();
  for (size_t i = 0; i < changed.size() && undo == 0; ++i) {
    const console::OsFile file = changed[i].first;
    for (const JournalFile::Range& range : saved[i].ranges) {
      undo = base_.SeekFile(file, range.offset);
      if (undo == 0) undo = base_.WriteFile(file, range.bytes.data(), range.bytes.size());
      if (undo != 0) break;
    }
    uint64_t size = 0;
    if (undo == 0) undo = base_.FileSize(file, size);
    if (undo == 0 && size > saved[i].old_length) {
      undo = base_.SeekFile(file, saved[i].old_length);
      if (undo == 0) undo = base_.WriteFile(file, nullptr, 0);
    }
    files.push_back(file);
  }
  if (undo == 0) undo = base_.SyncTogether(files, "");
  // The commit may have failed in removing the journal, so it can be gone already; that does not
  // count as a failure to undo.
  if (undo == 0 && base_.FileExists(journal_path) == 1) undo = base_.RemoveFile(journal_path);
  if (undo == 0) base_.SyncDirectory(journal_path);
  failure = undo == 0 ? Failure::kRolledBack : Failure::kJournalLeft;
  EndChange();
  return error;
}

void JournalSystem::Abandon() { EndChange(); }

// Shared by Commit and Abandon: drops the held pages and carries out the closes put off meanwhile.
// With changed cleared, the next change measures the file afresh.
void JournalSystem::EndChange() {
  change_open_ = false;
  for (auto it = tracked_.begin(); it != tracked_.end();) {
    Tracked& t = it->second;
    if (t.close_pending) {
      base_.CloseFile(it->first);
      it = tracked_.erase(it);
      continue;
    }
    t.changed = false;
    t.pages.clear();
    ++it;
  }
}

// Calls that take a file's name go to base_ at once, even during a change, so Abandon does not
// undo a file created, removed or renamed.
int JournalSystem::OpenFile(const std::string& name, console::OsFile& file) {
  return base_.OpenFile(name, file);
}

int JournalSystem::OpenFileForReading(const std::string& name, console::OsFile& file) {
  return base_.OpenFileForReading(name, file);
}

int JournalSystem::CreateFile(const std::string& name, console::OsFile& file) {
  return base_.CreateFile(name, file);
}

int JournalSystem::CreateNewFile(const std::string& name, console::OsFile& file) {
  return base_.CreateNewFile(name, file);
}

// Both positions are set: an unchanged file is still read through base_, while held reads and
// writes go by the one in t.
int JournalSystem::SeekFile(console::OsFile file, uint32_t offset) {
  const auto it = tracked_.find(file);
  if (it != tracked_.end()) it->second.position = offset;
  return base_.SeekFile(file, offset);
}

int JournalSystem::ReadFile(console::OsFile file, void* buffer, size_t count, size_t& done) {
  const auto it = tracked_.find(file);
  if (it == tracked_.end()) return base_.ReadFile(file, buffer, count, done);
  Tracked& t = it->second;
  // A tracked file not yet written in this change has nothing held, so base_ can answer for it.
  if (change_open_ && t.changed) {
    return HeldRead(file, t, static_cast<uint8_t*>(buffer), count, done);
  }
  const int error = base_.ReadFile(file, buffer, count, done);
  // Kept in step with base_, so that a first held write without a seek lands where the read
  // stopped.
  t.position += done;
  return error;
}

int JournalSystem::WriteFile(console::OsFile file, const void* bytes, size_t count) {
  const auto it = tracked_.find(file);
  if (it == tracked_.end()) return base_.WriteFile(file, bytes, count);
  Tracked& t = it->second;
  if (change_open_) {
    // The caller has closed this file, though its descriptor stays open beneath until EndChange.
    if (t.close_pending) return kInvalidHandle;
    return HeldWrite(file, t, static_cast<const uint8_t*>(bytes), count);
  }
  const int error = base_.WriteFile(file, bytes, count);
  if (error == 0) t.position += count;
  return error;
}

void JournalSystem::CloseFile(console::OsFile file) {
  const auto it = tracked_.find(file);
  if (it != tracked_.end() && change_open_) {
    // What the change wrote to it is still to be committed or dropped.
    it->second.close_pending = true;
    return;
  }
  if (it != tracked_.end()) tracked_.erase(it);
  base_.CloseFile(file);
}

// Nothing held has reached the file yet; Commit does the syncing that counts.
int JournalSystem::SyncFile(console::OsFile file) {
  if (change_open_ && tracked_.count(file)) return 0;
  return base_.SyncFile(file);
}

int JournalSystem::SyncDirectory(const std::string& name) { return base_.SyncDirectory(name); }

int JournalSystem::SyncTogether(const std::vector<console::OsFile>& files,
                                const std::string& directory_of) {
  std::vector<console::OsFile> passed;
  for (const console::OsFile file : files) {
    if (!change_open_ || !tracked_.count(file)) passed.push_back(file);
  }
  // The directory is still synced when all the files were left out, as its entries are not held
  // back.
  if (passed.empty() && directory_of.empty()) return 0;
  return base_.SyncTogether(passed, directory_of);
}

int JournalSystem::FileSize(console::OsFile file, uint64_t& size) {
  const auto it = tracked_.find(file);
  // Gives the length as the held writes and cuts have made it, which may differ from the file's
  // size on disk.
  if (change_open_ && it != tracked_.end() && it->second.changed) {
    size = it->second.length;
    return 0;
  }
  return base_.FileSize(file, size);
}

// Locks take effect at once, change or no change; a close put off by CloseFile leaves the
// descriptor, and so its lock, in place until the change ends.
int JournalSystem::LockFile(console::OsFile file, console::FileLock lock) {
  return base_.LockFile(file, lock);
}

int JournalSystem::FileExists(const std::string& name) { return base_.FileExists(name); }

int JournalSystem::ReadFileByte(const std::string& name, uint32_t position, uint8_t& byte) {
  return base_.ReadFileByte(name, position, byte);
}

int JournalSystem::RemoveFile(const std::string& name) { return base_.RemoveFile(name); }

int JournalSystem::RenameFile(const std::string& from, const std::string& to) {
  return base_.RenameFile(from, to);
}

int JournalSystem::IdentifyFile(console::OsFile file, console::FileIdentity& identity) {
  return base_.IdentifyFile(file, identity);
}

int JournalSystem::ListDirectory(const std::string& name, std::vector<std::string>& entries) {
  return base_.ListDirectory(name, entries);
}

uint64_t JournalSystem::UniqueNumber() { return base_.UniqueNumber(); }

console::Date JournalSystem::Today() { return base_.Today(); }

std::string JournalSystem::TimeOfDay() { return base_.TimeOfDay(); }

console::UtcMoment JournalSystem::UtcNow() { return base_.UtcNow(); }

int JournalSystem::MillisToNextSecond() { return base_.MillisToNextSecond(); }

int64_t JournalSystem::MonotonicMillis() { return base_.MonotonicMillis(); }

void JournalSystem::SleepMillis(int millis) { base_.SleepMillis(millis); }

std::optional<std::string> JournalSystem::EnvironmentValue(const std::string& name) {
  return base_.EnvironmentValue(name);
}

console::PoolMemory JournalSystem::AllocatePool(uint32_t kb) { return base_.AllocatePool(kb); }

uint32_t JournalSystem::LargestPoolKb() { return base_.LargestPoolKb(); }

int JournalSystem::FileHandleLimit(int wanted) { return base_.FileHandleLimit(wanted); }

}  // namespace db
