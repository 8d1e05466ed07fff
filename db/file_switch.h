// Replacing a set of files of one directory at once (an import, the sample
// database, a repair, a rebuilt index), so that a kill at any moment leaves
// under the real names either every old file or every new one, never some
// of each.
//
// The new files are written under temporary names beside their final ones
// (CreateTemporary): the final name, ".$" and 16 hex digits of
// System::UniqueNumber, as in SWSKED.DBF.$3F09A1C2D4E5B677. Each is created
// exclusively, never through a symbolic link, and held open and locked
// while the run lasts, so that no other run takes it for a leftover. The
// old files are locked first (Lock), so that a database another program
// has open is never replaced under it. Switch then runs these steps; what a
// kill at each leaves:
//   1. Every new file is synced, then the directory. A kill before step 2
//      is complete leaves the old files as they were, and temporaries that
//      the next program to open the directory removes.
//   2. The switch record SWITCH.REC (below) is written, synced, and the
//      directory synced. A record cut short is removed unread: no file had
//      been renamed yet.
//   3. For each replacement in turn, the old file (when there is one) is
//      renamed to its backup name (a name of the same form as a temporary),
//      then the new file to the final name. A kill here leaves a complete
//      record.
//   4. The directory is synced, the backups removed, then the record, and
//      the directory synced again. A kill here leaves the new files in place
//      and a complete record.
// Whoever opens the directory next (RecoverFileSwitch, run by
// db::Database::Open and by every swdb command) finds a complete record
// and rolls the switch forward: every new file not yet in place is renamed
// to its final name, then the backups and the record are removed. When a
// new file is missing (removed by hand), it rolls the switch back instead:
// the backups go back to the final names and the new files are removed.
// Either way the old files are removed only once the new set is complete
// under the real names. A single replacement needs no record: its one
// rename replaces the old file and completes the new set at once.
//
// The switch record. All numbers are little-endian (table/byte_order.h).
// Header (kSwitchHeaderSize bytes):
//   offset  size  meaning
//   0       8     signature "SWBSWCH1"
//   8       4     body length: the bytes after the header
//   12      4     checksum of the body (FNV-1a, 32 bits, as the journal's)
//   16      2     replacement count
//   18      6     zero
// Body, for each replacement in switch order:
//   0       1     length n of the final name (1 to 255)
//   1       n     the final name in the record's directory (no "/")
//   1+n     1     length t of the temporary name (1 to 255)
//   2+n     t     the temporary name
//   2+n+t   1     length b of the backup name (0: there was no old file)
//   3+n+t   b     the backup name
//   3+n+t+b 8     device of the new file (console::FileIdentity)
//   11+...  8     inode of the new file: the final name leads to the new
//                 file exactly when its identity is this one
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/system.h"
#include "db/database.h"

namespace db {

inline constexpr char kSwitchRecordName[] = "SWITCH.REC";
inline constexpr char kSwitchSignature[] = "SWBSWCH1";
constexpr int kSwitchSignatureSize = 8;
constexpr int kSwitchBodyLength = 8;
constexpr int kSwitchChecksum = 12;
constexpr int kSwitchCount = 16;
constexpr int kSwitchHeaderSize = 24;

// One new file and the name it takes, both in the switch's directory.
struct Replacement {
  std::string temporary;
  std::string final_name;
};

// A replacement as the switch record keeps it.
struct SwitchEntry {
  std::string final_name;
  std::string temporary;
  std::string backup;  // "" when there was no old file
  console::FileIdentity identity;
};

// The record's bytes, header first.
std::string EncodeSwitchRecord(const std::vector<SwitchEntry>& entries);
// The entries of a complete record; false for anything else.
bool DecodeSwitchRecord(const std::string& bytes, std::vector<SwitchEntry>& entries);

// Whether name has the form of a temporary or backup name of a switch.
bool IsSwitchTemporaryName(const std::string& name);

// Rolls forward (or back) the switch a killed run left in directory (""
// for the current one, else ending in "/"), waiting a few seconds for one
// another program is making, then removes the temporaries a killed run
// left there. notices gets what the user should be told. False when a
// switch is left that could not be completed here: the files are then read
// as they are, and must not be changed.
bool RecoverFileSwitch(console::System& files, const std::string& directory,
                       std::vector<std::string>& notices);

class FileSwitch {
 public:
  // directory as for RecoverFileSwitch; every name is taken in it.
  FileSwitch(console::System& files, std::string directory);
  FileSwitch(const FileSwitch&) = delete;
  FileSwitch& operator=(const FileSwitch&) = delete;
  // Removes the temporaries that were not switched in, and lets the locks
  // go.
  ~FileSwitch();

  // Completes what a killed run left in the directory (RecoverFileSwitch,
  // and the journal of each data file among final_names), then takes the
  // writer's exclusive lock on each of final_names that exists. A refusal
  // has a message (with status console::kLockBusy when a file is in use
  // by another program), a failure a status; nothing was changed then.
  Outcome Lock(const std::vector<std::string>& final_names);

  // Creates a new empty file for final_name under a temporary name, which
  // temporary receives; 0 or the system's error. The caller writes it
  // through TemporaryFile, or opens it by its name.
  int CreateTemporary(const std::string& final_name, std::string& temporary);
  // The open file of a temporary this switch created; -1 for another name.
  console::OsFile TemporaryFile(const std::string& temporary) const;

  // Puts each replacement's temporary in the place of its final name, in
  // the steps above. REQUIRES: every temporary came from CreateTemporary
  // and is closed by everything that wrote it. On a failure the old files
  // are under their names again (or, should even that fail, the record is
  // left for the next open to complete), and the outcome says what failed.
  Outcome Switch(const std::vector<Replacement>& replacements);

  // What Lock's recovery and Switch have to tell the user.
  const std::vector<std::string>& notices() const { return notices_; }

 private:
  struct Temporary {
    std::string name;
    console::OsFile file;
    console::FileIdentity identity;
    bool switched = false;
  };
  struct Held {
    std::string name;
    console::OsFile file;
  };

  Temporary* Find(const std::string& name);
  // A name of the form of a temporary for final_name that is not taken.
  std::string NewName(const std::string& final_name);
  Outcome SwitchOne(const Replacement& replacement);
  void ReleaseLocks();

  console::System& files_;
  const std::string directory_;
  std::vector<Held> locks_;
  std::vector<Temporary> temporaries_;
  std::vector<std::string> notices_;
};

}  // namespace db
