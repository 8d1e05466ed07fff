/*
 * Exercises the change journal from its bytes up to whole commits: decoding and refusing journals,
 * playing them back into files, then commits in which chosen writes or syncs fail. ChangeOf
 * prepares a single-file commit: it writes the file, opens and tracks it, begins a change and
 * makes the held-back writes. The test then arms its fault, calls Commit, closes the file and
 * compares the bytes on disk. Faults are armed only after this preparation, so that Commit is what
 * meets them. Loops over faults build a new FaultSystem and JournalSystem each round, so nothing
 * armed in one round reaches the next.
 */
#include "db/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "db/journal_format.h"
#include "db/journal_system.h"

namespace db {
namespace {

// The first file has two ranges and a second file follows, so a decoder that loses its place shows
// up. The ranges keep within the old lengths: 512 + 512 = 1024 of 1300, and 1024 + 512 = 1536 of
// 2048.
std::vector<JournalFile> TwoFiles() {
  return {{"SWSKED.DBF", 1300, {{0, std::string(32, 'h')}, {512, std::string(512, 'r')}}},
          {"TIMESKED.NDX", 2048, {{1024, std::string(512, 'n')}}}};
}

TEST(JournalBytes, DecodeGivesBackWhatWasEncoded) {
  const std::string bytes = EncodeJournal(TwoFiles());
  // Spelled out here because the round trip alone would still pass if encoder and decoder changed
  // their signature together.
  EXPECT_EQ(bytes.compare(0, 8, "SWBJRNL1"), 0);
  std::vector<JournalFile> files;
  ASSERT_TRUE(DecodeJournal(bytes, files));
  // ASSERT rather than EXPECT, since the lines below index into the vector.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "SWSKED.DBF");
  EXPECT_EQ(files[0].old_length, 1300u);
  ASSERT_EQ(files[0].ranges.size(), 2u);
  EXPECT_EQ(files[0].ranges[1].offset, 512u);
  EXPECT_EQ(files[0].ranges[1].bytes, std::string(512, 'r'));
  EXPECT_EQ(files[1].ranges[0].bytes, std::string(512, 'n'));
}

// Every journal that is not whole and ours is refused, so that it is never
// played back into the files.
TEST(JournalBytes, RefusesEveryJournalThatIsNotWhole) {
  const std::string good = EncodeJournal(TwoFiles());
  std::string flipped = good;
  // Changes one bit and keeps the size, so a check of lengths alone could not refuse this case.
  flipped[good.size() - 3] ^= 1;
  std::string bad_signature = good;
  bad_signature[0] = 'X';
  // The one range, bytes 0 to 2 of 10, is valid, which leaves the name as the only reason to
  // refuse.
  const auto with_name = [](const std::string& name) {
    return EncodeJournal({{name, 10, {{0, "abc"}}}});
  };
  // The file is 600 bytes long. Offset 500 with 200 bytes ends at 700, past that length; offset 0
  // with 513 bytes stays inside it, so only the block limit can refuse that one.
  const auto with_range = [](uint32_t offset, uint32_t length) {
    return EncodeJournal({{"A.DBF", 600, {{offset, std::string(length, 'x')}}}});
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only part", good.substr(0, 10)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"a byte changed", flipped},
      {"another signature", bad_signature},
      {"a name with a directory", with_name("../SWSKED.DBF")},
      {"a name leading up", with_name("..")},
      {"an empty name", with_name("")},
      {"a range past the old length", with_range(500, 200)},
      {"a range longer than a block", with_range(0, 513)},
  };
  for (const auto& c : cases) {
    std::vector<JournalFile> files;
    EXPECT_FALSE(DecodeJournal(c.bytes, files)) << c.what;
  }
}

TEST(JournalBytes, JournalPathTakesThePlaceOfTheExtension) {
  EXPECT_EQ(JournalPathOf("/db/SWSKED.DBF"), "/db/SWSKED.JNL");
  // The dot in the directory's name must not be taken for the start of an extension.
  EXPECT_EQ(JournalPathOf("/d.b/SWSKED"), "/d.b/SWSKED.JNL");
}

class JournalFilesTest : public console::testing::TempDirTest {
 protected:
  // A.DBF of bytes, opened through journal and tracked, with a change open
  // and writes at (offset, bytes) made in it.
  console::OsFile ChangeOf(JournalSystem& journal, const std::string& bytes,
                           const std::vector<std::pair<uint32_t, std::string>>& writes) {
    WriteBytes("A.DBF", bytes);
    console::OsFile file = 0;
    // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(journal.OpenFile(Path("A.DBF"), file), 0);
    journal.Track(file, "A.DBF");
    journal.BeginChange();
    for (const auto& [offset, text] : writes) {
      // An empty text is still passed on as a write of 0 bytes, which cuts the file at offset;
      // tests use this to ask for a cut.
      EXPECT_EQ(journal.SeekFile(file, offset), 0);
      EXPECT_EQ(journal.WriteFile(file, text.data(), text.size()), 0);
    }
    return file;
  }

  // No test arms a fault in this one. Tests that need failures make their own, and can still play
  // a journal back through this one without meeting them.
  console::FaultSystem system_;
};

TEST_F(JournalFilesTest, PlaybackRestoresTheBytesAndTheLengthThenRemovesTheJournal) {
  // 608 bytes against an old length of 600: playback has to put back bytes 512 to 599 and also cut
  // off the 8 appended ones.
  WriteBytes("A.DBF", std::string(600, 'N') + "appended");
  WriteBytes("A.JNL", EncodeJournal({{"A.DBF", 600, {{512, std::string(88, 'o')}}}}));
  Recovery outcome = Recovery::kNone;
  EXPECT_EQ(PlayBackJournal(system_, Path("A.JNL"), outcome), 0);
  EXPECT_EQ(outcome, Recovery::kRolledBack);
  EXPECT_EQ(FileBytes("A.DBF"), std::string(512, 'N') + std::string(88, 'o'));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL"));
}

TEST_F(JournalFilesTest, AnIncompleteJournalIsRemovedWithoutTouchingAnyFile) {
  WriteBytes("A.DBF", "new bytes");
  // Played back, this journal would turn the file into "old", so the unchanged "new bytes" below
  // proves that it was not used.
  const std::string journal = EncodeJournal({{"A.DBF", 3, {{0, "old"}}}});
  WriteBytes("A.JNL", journal.substr(0, journal.size() - 2));
  Recovery outcome = Recovery::kNone;
  EXPECT_EQ(PlayBackJournal(system_, Path("A.JNL"), outcome), 0);
  EXPECT_EQ(outcome, Recovery::kDiscarded);
  EXPECT_EQ(FileBytes("A.DBF"), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL"));
}

TEST_F(JournalFilesTest, PlaybackWaitsForTheFilesLockedByAnotherWriter) {
  WriteBytes("A.DBF", "new");
  WriteBytes("A.JNL", EncodeJournal({{"A.DBF", 3, {{0, "old"}}}}));
  console::OsFile writer = 0;
  ASSERT_EQ(system_.OpenFile(Path("A.DBF"), writer), 0);
  ASSERT_EQ(system_.LockFile(writer, console::FileLock::kExclusive), 0);
  Recovery outcome = Recovery::kNone;
  // A busy file must leave the journal in place: the second call, after the writer has closed,
  // still finds it and restores "old".
  EXPECT_EQ(PlayBackJournal(system_, Path("A.JNL"), outcome), console::kLockBusy);
  EXPECT_EQ(outcome, Recovery::kBusy);
  EXPECT_EQ(FileBytes("A.DBF"), "new");
  system_.CloseFile(writer);
  EXPECT_EQ(PlayBackJournal(system_, Path("A.JNL"), outcome), 0);
  EXPECT_EQ(FileBytes("A.DBF"), "old");
}

// The journal system: reads see the change's own writes, the files see
// nothing of it until the commit.
TEST_F(JournalFilesTest, HeldWritesAreReadBackAndReachTheFileOnlyAtCommit) {
  JournalSystem journal(system_);
  // "XYZW" at 510 crosses a page boundary, two bytes in page 0 and two in page 1. "end" at 1200
  // starts past the old end of 1000, so the 200 bytes between must read as zeros.
  const console::OsFile file =
      ChangeOf(journal, std::string(1000, 'a'), {{510, "XYZW"}, {1200, "end"}});
  // Larger than the 1203 bytes the change leaves, so the read also shows where the file now ends.
  std::string back(1300, '?');
  size_t done = 0;
  ASSERT_EQ(journal.SeekFile(file, 0), 0);
  ASSERT_EQ(journal.ReadFile(file, back.data(), back.size(), done), 0);
  back.resize(done);
  const std::string expected =
      std::string(510, 'a') + "XYZW" + std::string(486, 'a') + std::string(200, '\0') + "end";
  EXPECT_EQ(back, expected);
  EXPECT_EQ(FileBytes("A.DBF"), std::string(1000, 'a'));
  JournalSystem::Failure failure = JournalSystem::Failure::kNone;
  ASSERT_EQ(journal.Commit(Path("A.JNL"), failure), 0);
  EXPECT_EQ(FileBytes("A.DBF"), expected);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL"));
  journal.CloseFile(file);
}

TEST_F(JournalFilesTest, ACutAndRegrowthReadsZerosWhereTheFileWasCut) {
  JournalSystem journal(system_);
  // After the cut at 100, the write at 600 grows the file to 601 bytes. Bytes 100 to 599 were 'a'
  // on disk and must not come back through the regrowth.
  const console::OsFile file = ChangeOf(journal, std::string(700, 'a'), {{100, ""}, {600, "z"}});
  JournalSystem::Failure failure = JournalSystem::Failure::kNone;
  ASSERT_EQ(journal.Commit(Path("A.JNL"), failure), 0);
  EXPECT_EQ(FileBytes("A.DBF"), std::string(100, 'a') + std::string(500, '\0') + "z");
  journal.CloseFile(file);
}

// A failure at any write or sync of the commit leaves the file as it was
// before or as the change makes it, never between, and no journal behind.
TEST_F(JournalFilesTest, EveryFailingWriteOrSyncOfACommitLeavesBeforeOrAfter) {
  const std::string before = std::string(1024, 'a');
  // 100 + 7 + 917 = 1024 bytes, then 4 more: the change both overwrites and grows, so a half-made
  // one differs from before as well as after.
  const std::string after = std::string(100, 'a') + "CHANGED" + std::string(917, 'a') + "TAIL";
  for (const bool sync : {false, true}) {
    // Runs past the last sync of a one-file commit (journal, directory, file, directory), so the
    // later rounds also cover a commit that no failing sync reaches.
    for (int nth = 1; nth <= 8; ++nth) {
      console::FaultSystem faults;
      JournalSystem journal(faults);
      const console::OsFile file = ChangeOf(journal, before, {{100, "CHANGED"}, {1024, "TAIL"}});
      if (sync) {
        faults.FailSync(nth, 29);
      } else {
        faults.FailWrite(nth, 29);
      }
      JournalSystem::Failure failure = JournalSystem::Failure::kNone;
      const int error = journal.Commit(Path("A.JNL"), failure);
      journal.CloseFile(file);
      const std::string now = FileBytes("A.DBF");
      EXPECT_TRUE(now == before || now == after) << "sync " << sync << " nth " << nth;
      // Checked both ways: an error with the new bytes in place is as wrong as a 0 with the old
      // ones.
      EXPECT_EQ(error == 0, now == after) << "sync " << sync << " nth " << nth;
      EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL")) << "sync " << sync << " nth " << nth;
    }
  }
}

// What the journal saves brings every kind of change back: the pages
// written, those past a cut (the file's own bytes and its length), and a
// growth. The file's sync fails, so that the commit plays the journal back.
TEST_F(JournalFilesTest, APlaybackUndoesWritesCutsAndGrowth) {
  std::string before;
  // The letters repeat every 26 bytes and 512 is no multiple of 26, so page 0 starts with 'a' and
  // page 1 with 's': a page restored in the wrong place is noticed.
  for (int i = 0; i < 2000; ++i) before.push_back(static_cast<char>('a' + i % 26));
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> writes;  // "" cuts there
  } cases[] = {
      {"writes in two pages", {{5, "XY"}, {1500, "Z"}}},
      {"a growth", {{1990, std::string(700, 'G')}}},
      {"a cut inside a page", {{700, ""}}},
      {"a cut at a page's start", {{1024, ""}}},
      {"a write, then a cut above it", {{3, "W"}, {1300, ""}}},
      {"a cut and regrowth", {{100, ""}, {1800, "R"}}},
      {"a cut at the end", {{2000, ""}}},
  };
  for (const auto& c : cases) {
    console::FaultSystem faults;
    JournalSystem journal(faults);
    const console::OsFile file = ChangeOf(journal, before, c.writes);
    // The journal's, its directory's, then the file's.
    faults.FailSync(3, 29);
    JournalSystem::Failure failure = JournalSystem::Failure::kNone;
    // The cut at 2000 changes no byte and no length, yet it too must reach the file's sync and
    // report its error.
    EXPECT_EQ(journal.Commit(Path("A.JNL"), failure), 29) << c.what;
    EXPECT_EQ(failure, JournalSystem::Failure::kRolledBack) << c.what;
    journal.CloseFile(file);
    EXPECT_EQ(FileBytes("A.DBF"), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL")) << c.what;
  }
}

// Two syncs failing, in the same call (the journal and its directory, or
// both files) or in different steps (the commit's and the playback's):
// once any journal left behind is played back, both files are as before or
// both as after, and only a commit that answered 0 leaves them as after.
TEST_F(JournalFilesTest, EveryTwoFailingSyncsLeaveBothFilesBeforeOrBothAfter) {
  const std::string before_a = std::string(700, 'a');
  const std::string before_b = std::string(1024, 'b');
  const std::string after_a = std::string(10, 'a') + "NEW" + std::string(687, 'a');
  const std::string after_b = std::string(600, 'b') + "KEY" + std::string(421, 'b');
  // Syncs of a commit that goes through: the journal and its directory,
  // both files, the directory; a playback adds both files and the
  // directory once more.
  constexpr int kSyncs = 8;
  // Takes each pair once. With both numbers above 5 the commit has ended before either sync is
  // reached, so those pairs must give the new bytes.
  for (int first = 1; first < kSyncs; ++first) {
    for (int second = first + 1; second <= kSyncs; ++second) {
      SCOPED_TRACE("syncs " + std::to_string(first) + " and " + std::to_string(second));
      WriteBytes("A.DBF", before_a);
      WriteBytes("B.NDX", before_b);
      console::FaultSystem faults;
      JournalSystem journal(faults);
      console::OsFile a = 0;
      console::OsFile b = 0;
      ASSERT_EQ(journal.OpenFile(Path("A.DBF"), a), 0);
      ASSERT_EQ(journal.OpenFile(Path("B.NDX"), b), 0);
      journal.Track(a, "A.DBF");
      journal.Track(b, "B.NDX");
      journal.BeginChange();
      ASSERT_EQ(journal.SeekFile(a, 10), 0);
      ASSERT_EQ(journal.WriteFile(a, "NEW", 3), 0);
      ASSERT_EQ(journal.SeekFile(b, 600), 0);
      ASSERT_EQ(journal.WriteFile(b, "KEY", 3), 0);
      faults.FailSync(first, 29);
      faults.FailSync(second, 29);
      JournalSystem::Failure failure = JournalSystem::Failure::kNone;
      const int error = journal.Commit(Path("A.JNL"), failure);
      journal.CloseFile(a);
      journal.CloseFile(b);
      const bool left = std::filesystem::exists(dir_ / "A.JNL");
      // The journal may stay only when Commit says so, since kJournalLeft is what tells the caller
      // that recovery is needed.
      EXPECT_EQ(left, failure == JournalSystem::Failure::kJournalLeft);
      if (left) {
        Recovery outcome = Recovery::kNone;
        // Goes through system_, not faults, where the second failing sync may still be waiting.
        EXPECT_EQ(PlayBackJournal(system_, Path("A.JNL"), outcome), 0);
        EXPECT_EQ(outcome, Recovery::kRolledBack);
      }
      // Both files are judged together: one as before and the other as after satisfies neither
      // flag.
      const bool now_before = FileBytes("A.DBF") == before_a && FileBytes("B.NDX") == before_b;
      const bool now_after = FileBytes("A.DBF") == after_a && FileBytes("B.NDX") == after_b;
      EXPECT_TRUE(now_before || now_after);
      EXPECT_EQ(error == 0, now_after);
      EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL"));
    }
  }
}

TEST_F(JournalFilesTest, AJournalThatCannotBeWrittenRefusesTheChange) {
  console::FaultSystem faults;
  JournalSystem journal(faults);
  const console::OsFile file = ChangeOf(journal, std::string(600, 'a'), {{600, "more"}});
  // The held-back write is already made and has not gone to the disk, so the full disk is first
  // met while Commit writes the journal.
  faults.SetDiskFull(true);
  JournalSystem::Failure failure = JournalSystem::Failure::kNone;
  EXPECT_EQ(journal.Commit(Path("A.JNL"), failure), 29);
  EXPECT_EQ(failure, JournalSystem::Failure::kRefused);
  journal.CloseFile(file);
  // Had the change reached the file, it would be 604 bytes long.
  EXPECT_EQ(FileBytes("A.DBF"), std::string(600, 'a'));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "A.JNL"));
}

}  // namespace
}  // namespace db
