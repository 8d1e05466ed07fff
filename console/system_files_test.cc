/*
 * Exercises the System object that MakeOsSystem returns against real files, real descriptors and
 * the real clock. A typical test puts files on disk under one spelling, asks System for them under
 * another, and then checks both the returned code and what is left on disk. Calls answer 0 for
 * success or a DOS error number: 2 file not found, 3 path not found, 5 access denied, 25 seek
 * error, 29 write fault, 80 file exists. A few tests change state that belongs to the whole
 * process, such as TZ, the descriptor limit or the alarm, and put it back before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "console/system.h"
#include "console/temp_dir_test_util.h"

namespace console {
namespace {

namespace fs = std::filesystem;

class SystemFilesTest : public testing::TempDirTest {
 protected:
  // Seeks to the start first, so the result does not depend on earlier transfers, and leaves the
  // position after the bytes read. It makes a single read of at most 4096 bytes, so it suits only
  // short test files. The checks are EXPECT because ASSERT needs a function returning void.
  std::string ReadAll(OsFile file) {
    std::string bytes(4096, '\0');
    size_t done = 0;
    EXPECT_EQ(system_->SeekFile(file, 0), 0);
    EXPECT_EQ(system_->ReadFile(file, bytes.data(), bytes.size(), done), 0);
    bytes.resize(done);
    return bytes;
  }

  // Counts the direct entries of the test directory, subdirectories included but not their
  // contents. The empty braces make the end iterator.
  int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), {})); }

  std::unique_ptr<System> system_ = MakeOsSystem();
};

// Both the directory and the file differ in case from the request, so matching only the last part
// would not pass.
TEST_F(SystemFilesTest, OpenMatchesEveryPartWithoutRegardToCase) {
  fs::create_directory(dir_ / "Sched");
  WriteBytes("Sched/swsked.dbf", "records");
  OsFile file = -1;
  ASSERT_EQ(system_->OpenFile(Path("SCHED/SWSKED.DBF"), file), 0);
  EXPECT_EQ(ReadAll(file), "records");
  system_->CloseFile(file);
}

// Each hex escape ends at the letter R or r, which is no hex digit, so each name starts with
// exactly one high byte.
TEST_F(SystemFilesTest, MatchesBytesAboveZAfterTheNameRuleTransform) {
  // 0xE4 has bit 5 cleared by the name rule and becomes 0xC4.
  WriteBytes("\xe4rger.dbf", "x");
  OsFile file = -1;
  ASSERT_EQ(system_->OpenFile(Path("\xc4RGER.DBF"), file), 0);
  system_->CloseFile(file);
}

// The three names differ only in case, and their contents tell which one was opened.
TEST_F(SystemFilesTest, ExactMatchComesFirst) {
  WriteBytes("a.dbf", "lower");
  WriteBytes("A.DBF", "upper");
  WriteBytes("A.dbf", "mixed");
  OsFile file = -1;
  ASSERT_EQ(system_->OpenFile(Path("A.dbf"), file), 0);
  EXPECT_EQ(ReadAll(file), "mixed");
  system_->CloseFile(file);
}

// The old contents are 18 bytes and the new ones 3, so a create that did not truncate would leave
// a tail. The entry count catches a second file made beside the old one under the requested
// spelling.
TEST_F(SystemFilesTest, CreateReplacesAMatchingEntryInsteadOfAddingOne) {
  WriteBytes("swsked.ndx", "old index contents");
  OsFile file = -1;
  ASSERT_EQ(system_->CreateFile(Path("SWSKED.NDX"), file), 0);
  ASSERT_EQ(system_->WriteFile(file, "new", 3), 0);
  system_->CloseFile(file);
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(FileBytes("swsked.ndx"), "new");
}

// The existing directory is found as data, but the last part matches nothing and so keeps the
// upper case it was asked for.
TEST_F(SystemFilesTest, CreateMakesANewNameAsGiven) {
  fs::create_directory(dir_ / "data");
  OsFile file = -1;
  ASSERT_EQ(system_->CreateFile(Path("DATA/NEW.DBF"), file), 0);
  system_->CloseFile(file);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "NEW.DBF"));
}

TEST_F(SystemFilesTest, MissingPartsGivePathOrFileNotFound) {
  WriteBytes("plain.dbf", "x");
  struct Case {
    std::string name;
    int open;
    int create;
  };
  // Only a missing last part gives 2 on open, and create then makes the file. A missing directory
  // part gives 3 for both calls, and so does PLAIN.DBF used as a directory: it is found, but it is
  // a file.
  const Case kCases[] = {
      {"MISSING.DBF", 2, 0},
      {"NODIR/X.DBF", 3, 3},
      {"NODIR/DEEPER/X.DBF", 3, 3},
      {"PLAIN.DBF/X.DBF", 3, 3},
  };
  for (const Case& c : kCases) {
    OsFile file = -1;
    // Open must come before create, since creating MISSING.DBF makes the name exist.
    EXPECT_EQ(system_->OpenFile(Path(c.name), file), c.open) << c.name;
    const int created = system_->CreateFile(Path(c.name), file);
    EXPECT_EQ(created, c.create) << c.name;
    if (created == 0) system_->CloseFile(file);
  }
}

TEST_F(SystemFilesTest, OpeningADirectoryIsAccessDenied) {
  fs::create_directory(dir_ / "sub");
  OsFile file = -1;
  // The name resolves to an existing directory, so the answer is 5 and not 2, and create must not
  // replace it.
  EXPECT_EQ(system_->OpenFile(Path("SUB"), file), 5);
  EXPECT_EQ(system_->CreateFile(Path("SUB"), file), 5);
}

TEST_F(SystemFilesTest, ReadOnlyFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  WriteBytes("ro.dbf", "x");
  // The mode is replaced, not added to, leaving 0400. Reading would be allowed; OpenFile is
  // refused because it wants to write as well.
  fs::permissions(dir_ / "ro.dbf", fs::perms::owner_read);
  OsFile file = -1;
  EXPECT_EQ(system_->OpenFile(Path("RO.DBF"), file), 5);
}

TEST_F(SystemFilesTest, FullDeviceIsWriteFault) {
  // No device opens as a file; the transfers still take any descriptor.
  const int file = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  // Linux fails each write to /dev/full with ENOSPC, which has to come out as 29.
  EXPECT_EQ(system_->WriteFile(file, "abc", 3), 29);
  close(file);
}

TEST_F(SystemFilesTest, SeekOnADeviceThatCannotSeekIsSeekError) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // A pipe has no file position, so lseek on it fails with ESPIPE; the expected answer is 25.
  EXPECT_EQ(system_->SeekFile(ends[0], 10), 25);
  close(ends[0]);
  close(ends[1]);
}

TEST_F(SystemFilesTest, ErrorWithoutDosNumberShowsAsUnknown) {
  // A bad descriptor has no DOS number: the code is one no message row
  // claims, below 256 and above every row.
  const int code = system_->SeekFile(-1, 10);
  EXPECT_GE(code, 150);
  EXPECT_LE(code, 254);
}

TEST_F(SystemFilesTest, ZeroByteWriteCutsAtTheCurrentPosition) {
  WriteBytes("cut.dbf", "0123456789");
  OsFile file = -1;
  ASSERT_EQ(system_->OpenFile(Path("CUT.DBF"), file), 0);
  ASSERT_EQ(system_->SeekFile(file, 4), 0);
  // A write of no bytes sets the file's length to the current position: after the seek to 4, bytes
  // 0 to 3 remain.
  ASSERT_EQ(system_->WriteFile(file, "", 0), 0);
  system_->CloseFile(file);
  EXPECT_EQ(FileBytes("cut.dbf"), "0123");
}

TEST_F(SystemFilesTest, ReadsAndWritesAtTheSeekPosition) {
  WriteBytes("rw.dbf", "0123456789");
  OsFile file = -1;
  ASSERT_EQ(system_->OpenFile(Path("RW.DBF"), file), 0);
  ASSERT_EQ(system_->SeekFile(file, 8), 0);
  char buffer[8] = {};
  // Starts at a value no read here can give, so the check below proves that ReadFile sets it.
  size_t done = 99;
  // Only two bytes are left after offset 8. A short read is still a success, and done tells the
  // real count.
  ASSERT_EQ(system_->ReadFile(file, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "89");
  // Two bytes past the end of the 10-byte file: the write at 12 leaves offsets 10 and 11 as zero
  // bytes.
  ASSERT_EQ(system_->SeekFile(file, 12), 0);
  ASSERT_EQ(system_->WriteFile(file, "AB", 2), 0);
  EXPECT_EQ(system_->SyncFile(file), 0);
  system_->CloseFile(file);
  // The length 14 is given because the literal holds zero bytes, at which the string would
  // otherwise end.
  EXPECT_EQ(FileBytes("rw.dbf"), std::string("0123456789\0\0AB", 14));
}

// Each transfer goes on where the one before it ended, a cut included, and
// two files keep their positions apart.
TEST_F(SystemFilesTest, TransfersGoOnWhereTheLastEnded) {
  WriteBytes("one.dbf", "0123456789");
  WriteBytes("two.dbf", "abcdefghij");
  OsFile one = -1, two = -1;
  ASSERT_EQ(system_->OpenFile(Path("ONE.DBF"), one), 0);
  ASSERT_EQ(system_->OpenFile(Path("TWO.DBF"), two), 0);
  char buffer[3] = {};
  size_t done = 0;
  ASSERT_EQ(system_->SeekFile(one, 2), 0);
  ASSERT_EQ(system_->SeekFile(two, 5), 0);
  // Reads of the two files alternate, so a position shared between them would show. File one goes
  // from 2 to 5 here and to 7 with its next read; file two goes from 5 to 8.
  ASSERT_EQ(system_->ReadFile(one, buffer, 3, done), 0);
  EXPECT_EQ(std::string(buffer, done), "234");
  ASSERT_EQ(system_->ReadFile(two, buffer, 3, done), 0);
  EXPECT_EQ(std::string(buffer, done), "fgh");
  ASSERT_EQ(system_->ReadFile(one, buffer, 2, done), 0);
  EXPECT_EQ(std::string(buffer, done), "56");
  ASSERT_EQ(system_->WriteFile(one, "XY", 2), 0);
  // The write of XY took file one from 7 to 9, so the cut falls at 9 and drops the last old byte.
  ASSERT_EQ(system_->WriteFile(one, "", 0), 0);
  ASSERT_EQ(system_->WriteFile(two, "Z", 1), 0);
  system_->CloseFile(one);
  system_->CloseFile(two);
  EXPECT_EQ(FileBytes("one.dbf"), "0123456XY");
  EXPECT_EQ(FileBytes("two.dbf"), "abcdefghZj");
}

// A file opened again starts at its beginning, whatever the descriptor
// held before.
TEST_F(SystemFilesTest, AReopenedFileStartsAtItsBeginning) {
  WriteBytes("again.dbf", "0123456789");
  // POSIX hands out the lowest free descriptor, so the second round will normally get the same
  // number again. A position remembered from the first round would be 4 and give "4567".
  for (int round = 0; round < 2; ++round) {
    OsFile file = -1;
    ASSERT_EQ(system_->OpenFile(Path("AGAIN.DBF"), file), 0);
    char buffer[4] = {};
    size_t done = 0;
    ASSERT_EQ(system_->ReadFile(file, buffer, 4, done), 0);
    EXPECT_EQ(std::string(buffer, done), "0123");
    system_->CloseFile(file);
  }
}

// The answer is 1 for a file, 2 for a directory and 0 for nothing found. A missing directory on
// the way is also plain 0, not an error number.
TEST_F(SystemFilesTest, FileExistsTellsFilesFromDirectories) {
  WriteBytes("utc.mem", "x");
  fs::create_directory(dir_ / "Folder");
  EXPECT_EQ(system_->FileExists(Path("UTC.MEM")), 1);
  EXPECT_EQ(system_->FileExists(Path("FOLDER")), 2);
  EXPECT_EQ(system_->FileExists(Path("NONE.MEM")), 0);
  EXPECT_EQ(system_->FileExists(Path("NODIR/UTC.MEM")), 0);
}

// Position 1 is the first byte, so in a 3-byte file 3 is the last valid one, and both 0 and 4 must
// fail. Those two checks leave the exact code open; a missing file must give 2.
TEST_F(SystemFilesTest, ReadFileByteCountsFromOne) {
  WriteBytes("utc.mem", "ABC");
  uint8_t byte = 0;
  ASSERT_EQ(system_->ReadFileByte(Path("UTC.MEM"), 1, byte), 0);
  EXPECT_EQ(byte, 'A');
  ASSERT_EQ(system_->ReadFileByte(Path("UTC.MEM"), 3, byte), 0);
  EXPECT_EQ(byte, 'C');
  EXPECT_NE(system_->ReadFileByte(Path("UTC.MEM"), 4, byte), 0);
  EXPECT_NE(system_->ReadFileByte(Path("UTC.MEM"), 0, byte), 0);
  EXPECT_EQ(system_->ReadFileByte(Path("NONE.MEM"), 1, byte), 2);
}

TEST_F(SystemFilesTest, RemoveAndRenameResolveNames) {
  WriteBytes("old.dbf", "data");
  WriteBytes("target.dbf", "replaced");
  // Renaming onto a taken name replaces that file: two entries become one, and it keeps the stored
  // spelling target.dbf.
  ASSERT_EQ(system_->RenameFile(Path("OLD.DBF"), Path("TARGET.DBF")), 0);
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(FileBytes("target.dbf"), "data");
  EXPECT_EQ(system_->RenameFile(Path("OLD.DBF"), Path("X.DBF")), 2);
  ASSERT_EQ(system_->RemoveFile(Path("TARGET.DBF")), 0);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(system_->RemoveFile(Path("TARGET.DBF")), 2);
}

TEST_F(SystemFilesTest, TimeOfDayIsTwentyFourHourWithLeadingZeros) {
  // The pattern must match the whole string, so it fixes the length at eight characters. It checks
  // the shape more than the range.
  EXPECT_TRUE(
      std::regex_match(system_->TimeOfDay(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
  const Date today = system_->Today();
  EXPECT_GE(today.year, 2000);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
}

// The wait reaches the system clock's next whole second, and not a
// millisecond later.
TEST_F(SystemFilesTest, MillisToNextSecondEndsAtTheNextWholeSecond) {
  using std::chrono::milliseconds;
  // Tries again when a second boundary falls between the two clock readings, because next would
  // then be the wrong target.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto before = std::chrono::system_clock::now();
    const int millis = system_->MillisToNextSecond();
    const auto after = std::chrono::system_clock::now();
    const auto next = std::chrono::floor<std::chrono::seconds>(before) + std::chrono::seconds(1);
    if (after >= next) continue;  // a second ended in between
    EXPECT_GE(millis, 1);
    EXPECT_LE(millis, 1000);
    // System read the clock somewhere between before and after, so the lower bound is taken from
    // after and the upper one from before. With 654.4 ms left the wait has to be rounded up to
    // 655: 654 would end too early, and 656 would be over a millisecond late.
    EXPECT_GE(after + milliseconds(millis), next);
    EXPECT_LT(before + milliseconds(millis), next + milliseconds(1));
    break;
  }
}

// The UTC clock is the system clock's, whatever zone TZ names: a zone of
// half hours and one west of UTC give the same moment.
TEST_F(SystemFilesTest, UtcNowIsTheSystemClocksUtcInEveryZone) {
  const char* saved = std::getenv("TZ");
  // Copied now because setenv may invalidate the pointer from getenv; afterwards saved serves only
  // to tell whether TZ was set.
  const std::string saved_zone = saved ? saved : "";
  // POSIX zone strings count westward, so IST-5:30 is ahead of UTC and EST5EDT behind it.
  for (const char* zone : {"UTC0", "IST-5:30", "EST5EDT,M3.2.0,M11.1.0"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto before =
          std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      const UtcMoment now = system_->UtcNow();
      const auto after = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      // Equal seconds on both sides prove that UtcNow was read within that same second, so the
      // fields can be compared exactly.
      if (before != after) continue;  // a second ended in between
      const auto day = std::chrono::floor<std::chrono::days>(before);
      const std::chrono::year_month_day date(day);
      const std::chrono::hh_mm_ss<std::chrono::seconds> time(before - day);
      EXPECT_EQ(now.date.year, static_cast<int>(date.year())) << zone;
      EXPECT_EQ(now.date.month, static_cast<int>(static_cast<unsigned>(date.month()))) << zone;
      EXPECT_EQ(now.date.day, static_cast<int>(static_cast<unsigned>(date.day()))) << zone;
      // Weekdays run from 1 for Monday to 7 for Sunday.
      EXPECT_EQ(now.weekday, static_cast<int>(std::chrono::weekday(day).iso_encoding())) << zone;
      EXPECT_EQ(now.hour, time.hours().count()) << zone;
      EXPECT_EQ(now.minute, time.minutes().count()) << zone;
      EXPECT_EQ(now.second, time.seconds().count()) << zone;
      break;
    }
  }
  // The checks in the loop are EXPECT, so a failure still reaches this restore. A variable that
  // was not set is removed again, not set to an empty value.
  if (saved) {
    setenv("TZ", saved_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library keeps its own copy of the zone, which must be read again for the tests that
  // follow.
  tzset();
}

TEST_F(SystemFilesTest, PoolMemoryIsZeroed) {
  auto pool = system_->AllocatePool(8);
  ASSERT_NE(pool, nullptr);
  // The pool size is given in KB, hence 8 * 1024 elements. ASSERT stops at the first one that is
  // not zero instead of reporting thousands.
  for (int i = 0; i < 8 * 1024; ++i) ASSERT_EQ(pool[i], 0);
  EXPECT_GE(system_->LargestPoolKb(), 64u);
}

TEST_F(SystemFilesTest, FileHandleLimitIsRaisedToTheWantedCount) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The soft limit cannot go above the hard one, so a low hard limit leaves no room for the test.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 64) GTEST_SKIP();
  rlimit lowered = saved;
  // Set below the 60 asked for, so the call has to raise the limit and cannot merely report it.
  lowered.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const int limit = system_->FileHandleLimit(60);
  rlimit now;
  getrlimit(RLIMIT_NOFILE, &now);
  // Restored before the checks because the limit holds for the whole process. Both the returned
  // count and the kernel's own value are then compared.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_GE(limit, 60);
  EXPECT_GE(now.rlim_cur, 60u);
}

// A name counts as taken if any entry matches it, in any case, links included. The dangling link
// matters most: a check that follows links would find nothing there, and a create through it would
// make the file nowhere.
TEST_F(SystemFilesTest, CreateNewFileRefusesEveryTakenName) {
  WriteBytes("TAKEN.DB$", "old");
  WriteBytes("victim", "precious");
  fs::create_symlink(dir_ / "victim", dir_ / "LINK.DB$");
  fs::create_symlink(dir_ / "nowhere", dir_ / "DANGLING.DB$");
  for (const char* name : {"TAKEN.DB$", "taken.db$", "LINK.DB$", "DANGLING.DB$"}) {
    OsFile file = -1;
    EXPECT_EQ(system_->CreateNewFile(Path(name), file), 80) << name;
  }
  EXPECT_EQ(FileBytes("victim"), "precious");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  OsFile file = -1;
  ASSERT_EQ(system_->CreateNewFile(Path("NEW.DB$"), file), 0);
  EXPECT_EQ(system_->WriteFile(file, "n", 1), 0);
  uint64_t size = 0;
  EXPECT_EQ(system_->FileSize(file, size), 0);
  EXPECT_EQ(size, 1u);
  // The argument is the path of a file in the directory, not of the directory itself.
  EXPECT_EQ(system_->SyncDirectory(Path("NEW.DB$")), 0);
  system_->CloseFile(file);
}

// Syncs made together answer the first failure in their order, the files
// before the directory; a directory that cannot be found is path not found.
TEST_F(SystemFilesTest, SyncTogetherAnswersTheFirstFailureInItsOrder) {
  WriteBytes("A.DBF", "a");
  WriteBytes("B.NDX", "b");
  OsFile a = -1;
  OsFile b = -1;
  ASSERT_EQ(system_->OpenFile(Path("A.DBF"), a), 0);
  ASSERT_EQ(system_->OpenFile(Path("B.NDX"), b), 0);
  const OsFile closed = -1;
  // Takes the code for a bad descriptor from SyncFile itself, so the table needs no fixed number
  // for it.
  const int bad = system_->SyncFile(closed);
  ASSERT_NE(bad, 0);
  const std::string missing = Path("NO/A.DBF");
  // The {closed} row with the missing directory expects bad, not 3, since files come first; with
  // good files the same directory gives 3. NEW.JNL does not exist, yet its row expects 0: only its
  // directory has to. A descriptor may also appear more than once.
  const struct {
    std::vector<OsFile> files;
    std::string directory_of;
    int expected;
  } cases[] = {
      {{}, "", 0},
      {{a}, "", 0},
      {{a, b}, Path("A.DBF"), 0},
      {{}, Path("NEW.JNL"), 0},
      {{a, b, a, b, a, b, a, b}, Path("B.NDX"), 0},
      {{a, closed, b}, Path("A.DBF"), bad},
      {{a, b, closed}, "", bad},
      {{a, b}, missing, 3},
      {{closed}, missing, bad},
      {{}, missing, 3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(system_->SyncTogether(cases[i].files, cases[i].directory_of), cases[i].expected)
        << "case " << i;
  }
  system_->CloseFile(a);
  system_->CloseFile(b);
}

TEST_F(SystemFilesTest, ExclusiveLockShutsOutEveryOtherOpenFile) {
  WriteBytes("SWSKED.DBF", "data");
  OsFile writer = -1;
  OsFile reader = -1;
  OsFile second = -1;
  ASSERT_EQ(system_->OpenFile(Path("SWSKED.DBF"), writer), 0);
  // The three opens in one process are separate holders, so they can stand in for separate
  // programs.
  ASSERT_EQ(system_->OpenFileForReading(Path("SWSKED.DBF"), reader), 0);
  ASSERT_EQ(system_->OpenFile(Path("SWSKED.DBF"), second), 0);
  ASSERT_EQ(system_->LockFile(writer, FileLock::kExclusive), 0);
  EXPECT_EQ(system_->LockFile(reader, FileLock::kShared), kLockBusy);
  EXPECT_EQ(system_->LockFile(second, FileLock::kExclusive), kLockBusy);
  // Closing another descriptor of the file keeps the lock (unlike fcntl).
  system_->CloseFile(second);
  // The reader is still shut out, which shows that the writer's lock outlived the close of second.
  EXPECT_EQ(system_->LockFile(reader, FileLock::kShared), kLockBusy);
  ASSERT_EQ(system_->LockFile(writer, FileLock::kNone), 0);
  EXPECT_EQ(system_->LockFile(reader, FileLock::kShared), 0);
  // The conflict works both ways: one shared holder keeps an exclusive lock out until it lets go.
  // Closing the reader below is enough for that, with no explicit unlock.
  EXPECT_EQ(system_->LockFile(writer, FileLock::kExclusive), kLockBusy);
  system_->CloseFile(reader);
  EXPECT_EQ(system_->LockFile(writer, FileLock::kExclusive), 0);
  system_->CloseFile(writer);
}

// A FIFO with no writer would block an open for reading, and one opened for
// writing blocks its first read; a device is no file of bytes either. Every
// way of opening a named file answers access denied at once instead. The
// alarm ends the test program should one of them wait.
TEST_F(SystemFilesTest, OnlyPlainFilesOpenAndNothingWaits) {
  ASSERT_EQ(mkfifo(Path("UTC.MEM").c_str(), 0644), 0);
  fs::create_directory(dir_ / "DIR.DBF");
  // Links are judged by what they lead to: these two reach devices and are refused, while LINK.DBF
  // reaches a plain file and opens.
  fs::create_symlink("/dev/null", dir_ / "NULL.DBF");
  fs::create_symlink("/dev/zero", dir_ / "ZERO.NDX");
  WriteBytes("PLAIN.DBF", "xyz");
  fs::create_symlink(dir_ / "PLAIN.DBF", dir_ / "LINK.DBF");
  alarm(10);
  for (const char* name : {"UTC.MEM", "DIR.DBF", "NULL.DBF", "ZERO.NDX"}) {
    OsFile file = -1;
    EXPECT_EQ(system_->OpenFile(Path(name), file), 5) << name;
    EXPECT_EQ(system_->OpenFileForReading(Path(name), file), 5) << name;
    uint8_t byte = 0;
    EXPECT_EQ(system_->ReadFileByte(Path(name), 1, byte), 5) << name;
  }
  // Cancels the pending alarm, which would otherwise end the program during some later test.
  alarm(0);
  for (const char* name : {"plain.dbf", "LINK.DBF"}) {
    OsFile file = -1;
    ASSERT_EQ(system_->OpenFileForReading(Path(name), file), 0) << name;
    EXPECT_EQ(ReadAll(file), "xyz");
    // The descriptor was opened for reading only, so a write must fail.
    EXPECT_NE(system_->WriteFile(file, "y", 1), 0);
    system_->CloseFile(file);
    ASSERT_EQ(system_->OpenFile(Path(name), file), 0) << name;
    // The open's no-wait flag is gone: the file's status flags are plain.
    EXPECT_EQ(fcntl(file, F_GETFL) & O_NONBLOCK, 0);
    system_->CloseFile(file);
    uint8_t byte = 0;
    EXPECT_EQ(system_->ReadFileByte(Path(name), 2, byte), 0);
    EXPECT_EQ(byte, 'y');
  }
}

TEST_F(SystemFilesTest, IdentityFollowsTheFileThroughLinksAndRenames) {
  WriteBytes("SWSKED.DBF", "data");
  // Has the same content as the first file, so identities that rested on content would wrongly be
  // equal.
  WriteBytes("OTHER.DBF", "data");
  fs::create_symlink(dir_ / "SWSKED.DBF", dir_ / "LINK.DBF");
  OsFile a = -1, b = -1, c = -1;
  ASSERT_EQ(system_->OpenFile(Path("SWSKED.DBF"), a), 0);
  ASSERT_EQ(system_->OpenFileForReading(Path("link.dbf"), b), 0);
  ASSERT_EQ(system_->OpenFile(Path("OTHER.DBF"), c), 0);
  FileIdentity first, second, third;
  ASSERT_EQ(system_->IdentifyFile(a, first), 0);
  ASSERT_EQ(system_->IdentifyFile(b, second), 0);
  ASSERT_EQ(system_->IdentifyFile(c, third), 0);
  EXPECT_TRUE(first == second);
  EXPECT_FALSE(first == third);
  // A rename keeps the file; the link is renamed itself.
  ASSERT_EQ(system_->RenameFile(Path("SWSKED.DBF"), Path("MOVED.DBF")), 0);
  // The link's target has just been renamed away, so the link now dangles; renaming it must not
  // depend on the target.
  ASSERT_EQ(system_->RenameFile(Path("LINK.DBF"), Path("LINK2.DBF")), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "LINK2.DBF"));
  OsFile moved = -1;
  ASSERT_EQ(system_->OpenFile(Path("MOVED.DBF"), moved), 0);
  FileIdentity after;
  ASSERT_EQ(system_->IdentifyFile(moved, after), 0);
  EXPECT_TRUE(after == first);
  for (const OsFile file : {a, b, c, moved}) system_->CloseFile(file);
}

TEST_F(SystemFilesTest, ListDirectoryGivesEveryEntryAsStored) {
  fs::create_directory(dir_ / "Sched");
  WriteBytes("Sched/swsked.dbf", "x");
  WriteBytes("Sched/TIMESKED.NDX", "x");
  fs::create_directory(dir_ / "Sched/sub");
  std::vector<std::string> entries;
  ASSERT_EQ(system_->ListDirectory(Path("SCHED"), entries), 0);
  // A directory has no fixed order. Sorting by byte value puts upper case first, and the result
  // also shows that subdirectories are listed while the dot entries are not.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"TIMESKED.NDX", "sub", "swsked.dbf"}));
  // Here the directory is itself the last part of the path, so its absence is 2 and not 3.
  EXPECT_EQ(system_->ListDirectory(Path("MISSING"), entries), 2);
  EXPECT_NE(system_->UniqueNumber(), system_->UniqueNumber());
}

}  // namespace
}  // namespace console
