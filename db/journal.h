// Writing, reading and playing back the rollback journal of a change
// (db/journal_format.h gives its bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/system.h"

namespace db {

// One file's part of a journal: what the change is about to overwrite.
struct JournalFile {
  struct Range {
    uint32_t offset = 0;
    std::string bytes;  // 1 to 512 bytes, as they were before the change
  };
  std::string name;  // in the journal's directory
  uint32_t old_length = 0;
  std::vector<Range> ranges;
};

// The journal's bytes, header first.
std::string EncodeJournal(const std::vector<JournalFile>& files);
// The files of a complete journal; false for anything else (a journal cut
// short or damaged, or bytes that are no journal).
bool DecodeJournal(const std::string& bytes, std::vector<JournalFile>& files);

// The journal of the data file at data_path: its name with .JNL for the
// extension.
std::string JournalPathOf(const std::string& data_path);

// What PlayBackJournal did.
enum class Recovery {
  kNone,         // no journal
  kDiscarded,    // a journal that was never completed, removed: no file had been touched
  kRolledBack,   // the files are as they were before the interrupted change
  kBusy,         // another program holds the files: a change of its own is going on
  kNotWritable,  // the files cannot be written here: the journal is left for later
};

// Plays back the journal at journal_path, if there is one: restores the
// bytes it holds into the files it names (in its directory), each locked
// exclusively meanwhile, hands them to the device, then removes the
// journal. Answers 0 or the error that stopped it (the journal then stays
// for the next attempt).
int PlayBackJournal(console::System& system, const std::string& journal_path, Recovery& outcome);

}  // namespace db
