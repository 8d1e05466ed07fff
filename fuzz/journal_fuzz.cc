// Arbitrary bytes as the journal beside a data file. Playback either finds
// the journal incomplete and leaves every file as it was, or restores the
// ranges it names into the files of its own directory and nothing else;
// either way the journal is gone afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/journal.h"
#include "fuzz/memory_system.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file(1300, 'f');
  const std::string other(700, 'o');
  fuzz::MemorySystem system;
  system.SetFile("SWSKED.DBF", file);
  system.SetFile("OTHER.NDX", other);
  system.SetFile("SWSKED.JNL", bytes);

  std::vector<db::JournalFile> files;
  const bool whole = db::DecodeJournal(bytes, files);
  db::Recovery outcome = db::Recovery::kNone;
  const int error = db::PlayBackJournal(system, "SWSKED.JNL", outcome);
  Require(error == 0);
  Require(system.FileExists("SWSKED.JNL") == 0);
  if (!whole) {
    Require(outcome == db::Recovery::kDiscarded);
    Require(system.File("SWSKED.DBF") == file && system.File("OTHER.NDX") == other);
    return 0;
  }
  Require(outcome == db::Recovery::kRolledBack);
  // Only the files the journal names may change, each to at most its old
  // length, with the last range of each place winning.
  for (const auto& [name, original] :
       {std::pair<std::string, std::string>{"SWSKED.DBF", file}, {"OTHER.NDX", other}}) {
    std::string expected = original;
    for (const db::JournalFile& journal_file : files) {
      if (journal_file.name != name) continue;
      for (const db::JournalFile::Range& range : journal_file.ranges) {
        if (expected.size() < range.offset + range.bytes.size()) {
          expected.resize(range.offset + range.bytes.size(), '\0');
        }
        expected.replace(range.offset, range.bytes.size(), range.bytes);
      }
      if (expected.size() > journal_file.old_length) expected.resize(journal_file.old_length);
    }
    Require(system.File(name) == expected);
  }
  return 0;
}
