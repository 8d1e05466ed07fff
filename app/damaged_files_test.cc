// Sessions started in a directory whose files are damaged: the engine's
// message reaches the error line, the program goes on as it does for any
// file it cannot use (a pair that does not open gives way to the next pair
// at a key; a window that cannot be filled ends the program at a key), it
// always ends through its normal way out, and it writes nothing into the
// files it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "app/browser_test_util.h"
#include "db/text_util.h"
#include "table/byte_order.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Changes the bytes of name in place.
void Patch(const std::string& name, const std::function<void(uint8_t*, std::string&)>& change) {
  std::string bytes = ReadBytes(name);
  change(reinterpret_cast<uint8_t*>(bytes.data()), bytes);
  std::ofstream(name, std::ios::binary) << bytes;
}

// Points the first child pointer of TIMESKED's root (a branch: the index
// holds more keys than one node) at block.
void RootChildTo(uint16_t block) {
  Patch("TIMESKED.NDX", [block](uint8_t* b, std::string&) {
    const uint16_t root = table::GetU16(b);
    table::PutU16(b + root * 512 + 4, block);
  });
}

// What the session does after the first screen.
enum class Then {
  kNextPair,      // a key moves on to the second pair, which browses
  kEndsAfterKey,  // a key ends the program through the exit screen
  kBrowses,       // the first pair browses as if nothing were wrong
};

class DamagedFilesTest;

struct DamageCase {
  const char* name;
  std::function<void(DamagedFilesTest&)> damage;
  const char* error_line;  // row 25 of the first screen
  Then then;
};

class DamagedFilesTest : public DatabaseTest, public ::testing::WithParamInterface<DamageCase> {
 public:
  using DatabaseTest::CreateIndex;

 protected:
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(".")) {
      files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return files;
  }
};

TEST_P(DamagedFilesTest, ShowsTheMessageAndGoesOn) {
  const DamageCase& c = GetParam();
  BuildSchedule(100, 300);
  c.damage(*this);
  const auto before = Files();
  console_.PushPause();
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Key(console::kDown);
  console_.PushPause();

  EXPECT_EQ(RunBrowser(), 0);
  ASSERT_GE(console_.idle_count(), 1u);
  EXPECT_EQ(console_.IdleScreen(0).RowText(25), db::Fit(c.error_line, 80));
  switch (c.then) {
    case Then::kNextPair:
      ASSERT_GE(console_.idle_count(), 2u);
      EXPECT_EQ(console_.IdleScreen(1).RowText(3).substr(11, 10), "TIMEDX.NDX");
      EXPECT_EQ(console_.IdleScreen(1).RowText(25).substr(0, 16), "Press F1 - Help.");
      EXPECT_EQ(console_.pending(), 0u);
      break;
    case Then::kEndsAfterKey:
      EXPECT_EQ(console_.idle_count(), 1u);
      ASSERT_FALSE(console_.lines_after_exit().empty());
      EXPECT_EQ(console_.lines_after_exit()[0], "Browse SW Database");
      break;
    case Then::kBrowses:
      EXPECT_EQ(console_.IdleScreen(0).RowText(3).substr(11, 12), "TIMESKED.NDX");
      EXPECT_EQ(console_.pending(), 0u);
      break;
  }
  EXPECT_EQ(console_.restores(), 1);
  EXPECT_TRUE(Files() == before) << "the session wrote into the files";
}

// A cycle that the first window does not meet: the root's rightmost pointer
// leads back to the root, so the scroll to the bottom runs into it.
TEST_F(DamagedFilesTest, CycleMetWhileScrollingIsReportedAndTheBrowseGoesOn) {
  BuildSchedule(100, 3);
  Patch("TIMESKED.NDX", [](uint8_t* b, std::string&) {
    const uint16_t root = table::GetU16(b);
    uint8_t* node = b + root * 512;
    const int entry_size = table::GetU16(b + 18);
    table::PutU16(node + 4 + node[0] * entry_size, root);
  });
  const auto before = Files();
  console_.PushPause();
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  console_.Key(console::kUp);
  console_.PushPause();
  EXPECT_EQ(RunBrowser(), 0);
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(console_.IdleScreen(0).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(console_.IdleScreen(1).RowText(25), db::Fit("ERROR: File is not a valid NDX file", 80));
  EXPECT_EQ(console_.IdleScreen(2).RowText(25).substr(0, 16), "Press F1 - Help.");
  // The window keeps the records the scroll reached.
  EXPECT_NE(console_.IdleScreen(2).RowText(23), std::string(80, ' '));
  EXPECT_TRUE(Files() == before);
}

const DamageCase kDamages[] = {
    {"TruncatedHeader",
     [](DamagedFilesTest&) { Patch("SWSKED.DBF", [](uint8_t*, std::string& b) { b.resize(40); }); },
     "ERROR: File is not a valid DBF file", Then::kNextPair},
    {"RecordLengthThatDoesNotAddUp",
     [](DamagedFilesTest&) {
       Patch("SWSKED.DBF",
             [](uint8_t* b, std::string&) { table::PutU16(b + 10, table::GetU16(b + 10) + 5); });
     },
     "ERROR: File is not a valid DBF file", Then::kNextPair},
    {"RecordsCutOff",
     [](DamagedFilesTest&) {
       Patch("SWSKED.DBF", [](uint8_t*, std::string& b) { b.resize(b.size() - 500); });
     },
     "ERROR: SWSKED.DBF is missing 9 of its 100 records: run swdb repair SWSKED.DBF",
     Then::kNextPair},
    {"ZeroLengthDataFile", [](DamagedFilesTest&) { std::ofstream("SWSKED.DBF", std::ios::trunc); },
     "ERROR: File is not a valid DBF file", Then::kNextPair},
    {"ZeroLengthIndex", [](DamagedFilesTest&) { std::ofstream("TIMESKED.NDX", std::ios::trunc); },
     "ERROR: File is not a valid NDX file", Then::kNextPair},
    {"IndexWithACycle", [](DamagedFilesTest&) { RootChildTo(3); },
     "ERROR: File is not a valid NDX file", Then::kEndsAfterKey},
    {"IndexChildPastTheEnd", [](DamagedFilesTest&) { RootChildTo(40000); },
     "ERROR: File is not a valid NDX file", Then::kEndsAfterKey},
    {"IndexOfAnotherDataFile",
     [](DamagedFilesTest& t) { t.CreateIndex("TIMESKED", "DXSHOWS", "START"); },
     "Index file is out of sync with Database. Re-Index. Press any key to continue.",
     Then::kEndsAfterKey},
    {"ZeroLengthUtcMem", [](DamagedFilesTest&) { std::ofstream("UTC.MEM", std::ios::trunc); },
     "Press F1 - Help.                           F10- to change database.    ESC- Exit",
     Then::kBrowses},
};

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFilesTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace app::testing
