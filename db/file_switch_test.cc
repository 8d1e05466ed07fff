/*
 * Drives the file switch and its recovery against a real temporary directory, and checks the
 * record's encoding and the temporary-name rule on plain values. Most directory tests run one
 * cycle: plant old files, run Replace, perhaps with a step that fails or kills, then compare the
 * whole directory with a map of names to bytes. Kills happen in a forked child, so that the parent
 * survives to run the recovery as the next program would. Faults are picked by the ordinal of a
 * write, sync or rename, so the cases depend on the order in which Replace and Switch work.
 */
#include "db/file_switch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "table/byte_order.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// Replace switches the files in this order, and the fault numbers below rest on it: with old files
// present, renames 1 and 2 belong to SWSKED.DBF, 3 and 4 to TIMESKED.NDX, 5 and 6 to SWSKED.NDX.
// Without old files each name takes one rename, three in all.
const std::vector<std::string> kNames = {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"};

class FileSwitchTest : public console::testing::TempDirTest {
 protected:
  // The slash is required: FileSwitch puts names directly after a directory that is either "" or
  // ends in "/".
  std::string Directory() const { return dir_.string() + "/"; }

  // Every entry of the directory with its bytes (a link as "-> target").
  std::map<std::string, std::string> Entries() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // The link test comes first because reading through a link would show the target's bytes and
      // hide that the entry is a link; a link to nothing has no bytes to read.
      entries[name] =
          entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : FileBytes(name);
    }
    return entries;
  }

  // The bytes carry the file's own name, so a file that lands under another's name is noticed as
  // well as a mix of old and new.
  void WriteOld() const {
    for (const std::string& name : kNames) WriteBytes(name, "old " + name);
  }
  std::map<std::string, std::string> Old() const {
    std::map<std::string, std::string> old;
    for (const std::string& name : kNames) old[name] = "old " + name;
    return old;
  }
  // Must spell the same bytes as Replace writes, or every comparison with the new set fails.
  std::map<std::string, std::string> New() const {
    std::map<std::string, std::string> made;
    for (const std::string& name : kNames) made[name] = "new contents of " + name;
    return made;
  }

  // Writes the new set under temporaries and switches it in: the outcome,
  // or a failure to write a temporary.
  Outcome Replace(console::System& files) {
    // Being local, the switch is destroyed before the caller looks at the directory: temporaries
    // not switched in are removed and the locks let go by then, on the early returns too.
    FileSwitch swap(files, Directory());
    Outcome locked = swap.Lock(kNames);
    if (!locked.ok()) return locked;
    std::vector<Replacement> replacements;
    for (const std::string& name : kNames) {
      std::string temporary;
      if (const int error = swap.CreateTemporary(name, temporary)) {
        return {static_cast<table::StatusCode>(error), name, ""};
      }
      // One write for each new file makes writes 1 to 3 the new files and write 4 the switch
      // record; splitting this write would shift the fault cases.
      const std::string bytes = "new contents of " + name;
      if (const int error =
              files.WriteFile(swap.TemporaryFile(temporary), bytes.data(), bytes.size())) {
        return {static_cast<table::StatusCode>(error), temporary, ""};
      }
      replacements.push_back({temporary, name});
    }
    return swap.Switch(replacements);
  }

  std::vector<std::string> Recover(console::System& files) {
    std::vector<std::string> notices;
    EXPECT_TRUE(RecoverFileSwitch(files, Directory(), notices));
    return notices;
  }

  // Serves the parent process; a child that is to be killed makes its own, so its kill setting
  // never reaches the recovery run here.
  console::FaultSystem files_;
};

TEST(SwitchRecordTest, BytesAsDocumented) {
  // The first entry has a backup and the second none, so both forms of the body are covered. The
  // entries take 70 and 47 bytes, which gives a body length of 117 and a record of 141 bytes.
  const std::vector<SwitchEntry> entries = {
      {"A.DBF", "A.DBF.$0000000000000001", "A.DBF.$0000000000000002", {0x0102, 0x0A0B0C0D0E0F}},
      {"B.NDX", "B.NDX.$00000000000000FF", "", {7, 8}}};
  const std::string bytes = EncodeSwitchRecord(entries);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_EQ(bytes.substr(0, 8), "SWBSWCH1");
  EXPECT_EQ(table::GetU32(b + 8), bytes.size() - 24);
  EXPECT_EQ(table::GetU16(b + 16), 2);
  EXPECT_EQ(bytes.substr(18, 6), std::string(6, '\0'));
  // The first entry: three names, each after its length, then the identity.
  EXPECT_EQ(bytes.substr(24, 6),
            "\x05"
            "A.DBF");
  // The first entry starts at 24: its length byte and five characters end at 29, so the
  // temporary's length is at 30. That name has 5 + 2 + 16 = 23 characters (31 to 53), which puts
  // the backup's length at 54 and the identity at 78.
  EXPECT_EQ(b[30], 23);
  EXPECT_EQ(b[54], 23);
  // The explicit length of 16 keeps the zero bytes, at the first of which a plain C string would
  // end. Little-endian order turns device 0x0102 into 02 01.
  EXPECT_EQ(bytes.substr(78, 16), std::string("\x02\x01\0\0\0\0\0\0"
                                              "\x0F\x0E\x0D\x0C\x0B\x0A\0\0",
                                              16));
  std::vector<SwitchEntry> decoded;
  ASSERT_TRUE(DecodeSwitchRecord(bytes, decoded));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].backup, "A.DBF.$0000000000000002");
  EXPECT_EQ(decoded[1].backup, "");
  EXPECT_TRUE(decoded[0].identity == entries[0].identity);
  EXPECT_TRUE(decoded[1].identity == entries[1].identity);
}

TEST(SwitchRecordTest, AnythingButACompleteRecordIsRefused) {
  const std::string bytes = EncodeSwitchRecord({{"A.DBF", "A.DBF.$0000000000000001", "", {1, 2}}});
  std::vector<SwitchEntry> decoded;
  // Covers each proper prefix, from no bytes at all to one byte short, as a kill during the
  // record's write could leave it. The entries must stay empty, so that a caller can't act on half
  // a list.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(DecodeSwitchRecord(bytes.substr(0, cut), decoded)) << cut;
    EXPECT_TRUE(decoded.empty());
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (at >= 18 && at < 24) continue;  // the zero bytes are not read
    std::string changed = bytes;
    // Flips one bit. The checksum covers the body alone, so a changed count, here 1 becoming 65,
    // has to be refused because the body does not hold that many entries.
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    EXPECT_FALSE(DecodeSwitchRecord(changed, decoded)) << at;
  }
  // A name that leads out of the directory, with a checksum to match.
  std::string outside = EncodeSwitchRecord({{"../A.DBF", "A.DBF.$0000000000000001", "", {1, 2}}});
  EXPECT_FALSE(DecodeSwitchRecord(outside, decoded));
}

TEST(SwitchRecordTest, TemporaryNames) {
  // Recovery deletes files by this form, so a looser match would cost the user a file. The refused
  // names each miss one part of it: no final name before ".$", 15 digits, lower-case digits,
  // another mark than "$", a character that is no hex digit, or no suffix of this form.
  static const struct {
    const char* name;
    bool temporary;
  } kCases[] = {
      {"SWSKED.DBF.$3F09A1C2D4E5B677", true},
      {"X.$0000000000000000", true},
      {".$0000000000000000", false},
      {"SWSKED.DBF.$3F09A1C2D4E5B67", false},
      {"SWSKED.DBF.$3f09a1c2d4e5b677", false},
      {"SWSKED.DBF.#3F09A1C2D4E5B677", false},
      {"SWSKED.DBF.$3F09A1C2D4E5B67G", false},
      {"SWSKED.DB$", false},
      {"TIMESKED.NDX.TMP", false},
      {"SWSKED.DBO", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsSwitchTemporaryName(c.name), c.temporary) << c.name;
}

TEST_F(FileSwitchTest, ReplacesTheWholeSetAndLeavesNothingElse) {
  // Without old files no backup is made and each final name is new, a separate path through the
  // switch.
  for (const bool old : {true, false}) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    if (old) WriteOld();
    // A file outside the set, which must come through untouched.
    WriteBytes("DXSHOWS.DBF", "other");
    ASSERT_TRUE(Replace(files_).ok());
    std::map<std::string, std::string> expected = New();
    expected["DXSHOWS.DBF"] = "other";
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(files_.open_files(), 0);
  }
}

TEST_F(FileSwitchTest, AFailedStepLeavesTheOldFiles) {
  // Each case sets one fault. Syncs 1 to 3 are the new files, 4 the directory and 5 the record;
  // writes 1 to 3 are the new files and 4 the record. A failure at rename 6 is the longest way
  // back: five renames are already done and have to be reversed.
  static const struct {
    const char* what;
    int rename;  // the failing rename, 0 none
    int sync;    // the failing sync, 0 none
    int write;   // the failing write, 0 none
  } kCases[] = {
      {"the first old file steps aside", 1, 0, 0},
      {"the first new file moves in", 2, 0, 0},
      {"the second old file steps aside", 3, 0, 0},
      {"the last new file moves in", 6, 0, 0},
      {"a new file is synced", 0, 2, 0},
      {"the directory is synced", 0, 4, 0},
      {"the record is synced", 0, 5, 0},
      {"the record is written", 0, 0, 4},
      {"a new file is written", 0, 0, 2},
  };
  for (const auto& c : kCases) {
    WriteOld();
    const auto before = Entries();
    if (c.rename) files_.FailRename(c.rename, table::kAccessDenied);
    if (c.sync) files_.FailSync(c.sync, table::kWriteFault);
    if (c.write) files_.FailWrite(c.write, table::kWriteFault);
    const Outcome outcome = Replace(files_);
    EXPECT_FALSE(outcome.ok()) << c.what;
    // Comparing whole directories also catches a temporary, backup or record left behind.
    EXPECT_EQ(Entries(), before) << c.what;
    EXPECT_EQ(files_.open_files(), 0) << c.what;
  }
}

// A kill at any write or rename of a switch, then the next program's
// recovery: under the real names every old file or every new one, and
// nothing else in the directory.
TEST_F(FileSwitchTest, AKillAtAnyStepLeavesTheOldOrTheNewSet) {
  for (const bool old : {true, false}) {
    for (const bool at_rename : {false, true}) {
      // Set once a recovery reports something. Without it the test could pass although no kill
      // ever left work for the recovery.
      bool rolled = false;
      // Has no upper bound: the loop ends at the first child that outlives its run because nth
      // lies past the last step. For renames over old files that is nth = 7, without old files nth
      // = 4.
      for (int nth = 1;; ++nth) {
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        if (old) WriteOld();
        const pid_t child = fork();
        if (child == 0) {
          console::FaultSystem files;
          if (at_rename) {
            files.KillAtRename(nth);
          } else {
            files.KillAtWrite(nth);
          }
          // _exit skips the exit handlers and the flushing of buffers that the child copied from
          // the test process at the fork.
          _exit(Replace(files).ok() ? 0 : 1);
        }
        int wait_status = 0;
        waitpid(child, &wait_status, 0);
        const bool killed = WIFSIGNALED(wait_status);
        if (!killed) {
          // A child that was not killed has to succeed, or an ordinary failure would pass for the
          // end of the steps.
          ASSERT_EQ(WEXITSTATUS(wait_status), 0);
        }
        const std::vector<std::string> notices = Recover(files_);
        if (!notices.empty()) rolled = true;
        const auto now = Entries();
        const std::string where = std::string(at_rename ? "rename " : "write ") +
                                  std::to_string(nth) + (old ? " over old files" : "");
        if (old) {
          EXPECT_TRUE(now == Old() || now == New()) << where;
        } else {
          // With no files to begin with, the old set is an empty directory.
          EXPECT_TRUE(now.empty() || now == New()) << where;
        }
        if (!killed) break;
      }
      EXPECT_TRUE(rolled);
    }
  }
}

TEST_F(FileSwitchTest, RecoveryTellsWhatItDid) {
  WriteOld();
  // Killed at the fourth rename: the first two files are new, the second
  // old file has stepped aside.
  const pid_t child = fork();
  if (child == 0) {
    console::FaultSystem files;
    files.KillAtRename(4);
    _exit(Replace(files).ok() ? 0 : 1);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ASSERT_TRUE(WIFSIGNALED(wait_status));
  // The state that makes recovery necessary: the name has no file at all, its old file being under
  // the backup name and its new one still under the temporary.
  EXPECT_FALSE(fs::exists(dir_ / "TIMESKED.NDX"));
  EXPECT_TRUE(fs::exists(dir_ / kSwitchRecordName));
  EXPECT_EQ(Recover(files_),
            std::vector<std::string>{"An interrupted replacement of SWSKED.DBF, "
                                     "TIMESKED.NDX and SWSKED.NDX was completed."});
  EXPECT_EQ(Entries(), New());
  // A second recovery has nothing to report, since the first removed the record along with the
  // backups.
  EXPECT_TRUE(Recover(files_).empty());
}

TEST_F(FileSwitchTest, AMissingNewFileRollsTheSwitchBack) {
  WriteOld();
  const pid_t child = fork();
  if (child == 0) {
    console::FaultSystem files;
    // Renames 1 and 2 are done by then, so the new SWSKED.DBF is already in place and undoing the
    // switch has to bring its old file back from the backup.
    files.KillAtRename(3);
    _exit(Replace(files).ok() ? 0 : 1);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ASSERT_TRUE(WIFSIGNALED(wait_status));
  // The new TIMESKED.NDX, not yet in place, is lost.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    // Backup names have the same form as temporaries, so the bytes must tell that this is the new
    // file.
    if (name.starts_with("TIMESKED.NDX.$") && FileBytes(name).starts_with("new")) {
      fs::remove(entry.path());
    }
  }
  EXPECT_EQ(Recover(files_),
            std::vector<std::string>{"An interrupted replacement of SWSKED.DBF, TIMESKED.NDX and "
                                     "SWSKED.NDX was undone: the old files are back."});
  EXPECT_EQ(Entries(), Old());
}

TEST_F(FileSwitchTest, ARecordCutShortIsRemovedWithTheTemporaries) {
  WriteOld();
  WriteBytes("SWSKED.DBF.$00000000000000AA", "new");
  // 30 bytes are the 24 of the header and 6 of the body: the length 10 and "SWSKE". The body is
  // shorter than the header says. The notice below counts the temporary alone, not the record.
  WriteBytes(
      kSwitchRecordName,
      EncodeSwitchRecord(
          {{"SWSKED.DBF", "SWSKED.DBF.$00000000000000AA", "SWSKED.DBF.$00000000000000AB", {1, 2}}})
          .substr(0, 30));
  EXPECT_EQ(Recover(files_),
            std::vector<std::string>{"1 temporary file left by an interrupted run was removed."});
  EXPECT_EQ(Entries(), Old());
}

TEST_F(FileSwitchTest, OnlyTemporariesNoRunHoldsAreRemoved) {
  WriteOld();
  // Locks before the leftovers are planted, because Lock runs the recovery itself and would remove
  // them first.
  FileSwitch live(files_, Directory());
  ASSERT_TRUE(live.Lock({"SWSKED.DBF"}).ok());
  std::string held;
  ASSERT_EQ(live.CreateTemporary("SWSKED.DBF", held), 0);
  WriteBytes("SWSKED.DBF.$0123456789ABCDEF", "left");
  WriteBytes("TIMESKED.NDX.$0123456789ABCDEF", "left");
  WriteBytes("SWSKED.DB$", "not ours");
  fs::create_symlink("/nonexistent-target", dir_ / "SWSKED.NDX.$0123456789ABCDEF");
  // Four names have the temporary form, but two are counted: the one held by live stays, and the
  // link to a missing target is not among those removed.
  EXPECT_EQ(Recover(files_),
            std::vector<std::string>{"2 temporary files left by an interrupted run were removed."});
  EXPECT_TRUE(fs::exists(dir_ / held));
  EXPECT_TRUE(fs::exists(dir_ / "SWSKED.DB$"));
  EXPECT_FALSE(fs::exists(dir_ / "SWSKED.DBF.$0123456789ABCDEF"));
}

TEST_F(FileSwitchTest, AFileInUseIsNotReplaced) {
  WriteOld();
  const auto before = Entries();
  console::OsFile other = -1;
  ASSERT_EQ(files_.OpenFile(Path("TIMESKED.NDX"), other), 0);
  // Taken in the same process as Replace, so the lock has to conflict between two open files and
  // not merely between processes. The file is the second of the set, so a refusal midway through
  // the names is covered.
  ASSERT_EQ(files_.LockFile(other, console::FileLock::kExclusive), 0);
  const Outcome outcome = Replace(files_);
  EXPECT_EQ(outcome.message,
            "TIMESKED.NDX is being used by another program: nothing was replaced.");
  files_.CloseFile(other);
  EXPECT_EQ(Entries(), before);
}

// Links planted at the names the switch will draw and at the final names
// lead outside the directory: nothing there changes, nothing is created
// there, and the new files are plain files under the real names.
TEST_F(FileSwitchTest, PlantedLinksAreNeverFollowed) {
  // Lies beside the test directory, not in it, so that Entries doesn't list it; the test removes
  // it itself at the end.
  const fs::path outside = dir_.string() + "-outside";
  fs::create_directory(outside);
  std::ofstream(outside / "victim", std::ios::binary) << "victim";
  // Each new file's first name is taken by a link to a file that does not
  // exist yet (a leftover of a victim's link is removed before anything is
  // created); the second name is free.
  files_.SetUniqueNumbers({1, 2, 3, 4, 5, 6});
  std::map<std::string, std::string> expected = New();
  for (size_t i = 0; i < kNames.size(); ++i) {
    char name[64];
    // Gives numbers 1, 3 and 5 for the three files. Each creation meets its link, draws again and
    // gets 2, 4 or 6. The link must survive as it was, hence its place in the expected entries.
    std::snprintf(name, sizeof name, "%s.$%016zX", kNames[i].c_str(), 2 * i + 1);
    const fs::path target = outside / ("missing" + std::to_string(i));
    fs::create_symlink(target, dir_ / name);
    expected[name] = "-> " + target.string();
    // Numbers 7, 9 and 11 lead to a file that exists. They are not added to the expected entries,
    // so these links must be gone afterwards while the victim keeps its bytes.
    std::snprintf(name, sizeof name, "%s.$%016zX", kNames[i].c_str(), 2 * i + 7);
    fs::create_symlink(outside / "victim", dir_ / name);
  }
  // A rename replaces the link itself and not what it points to, so both names must end as plain
  // files, whether the target exists or not.
  fs::create_symlink(outside / "victim", dir_ / "SWSKED.DBF");
  fs::create_symlink(outside / "missing", dir_ / "TIMESKED.NDX");
  const Outcome outcome = Replace(files_);
  EXPECT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(Entries(), expected);
  std::ifstream in(outside / "victim", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
  // The victim is the one entry allowed: a second would mean that a file was created through a
  // link to a missing target.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
  fs::remove_all(outside);
}

}  // namespace
}  // namespace db
