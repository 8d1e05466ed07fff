// Ctrl+N: a new row typed and left is appended with every index entry and
// shown in index order; left blank it is dropped and nothing is written;
// a duplicate key of a unique index or a failing write holds it open; a
// read-only pair refuses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

#include "app/browser_test_util.h"
#include "app/edit_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

class AddRecordTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildRealSchedule(
        {
            {"0000", "0100", 6070, "CFRX Toronto", ""},
            {"1430", "1530", 9410, "BBC World Service", "Mo-Fr"},
            {"1400", "1500", 7345, "Radio Prague", ""},
            {"1430", "1500", 5900, "Voice of America", ""},
            {"2200", "2400", 11700, "Voice of Turkey", ""},
        },
        {{"Tue", "1430", "Radio Prague", "DX Corner"}});
  }
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"}) {
      std::ifstream in(name, std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
  void ExpectIndexesRight() {
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "SWSKED"), std::vector<std::string>{});
  }
  // Typed into the cursor row: START, STOP, FREQ and STATION, Tab between.
  void TypeBroadcast(const std::string& start, const std::string& stop, const std::string& freq,
                     const std::string& station) {
    console_.PushText(start);
    console_.Plain(console::kTab);
    console_.PushText(stop);
    console_.Plain(console::kTab);
    console_.PushText(freq);
    console_.Plain(console::kTab);
    console_.PushText(station);
  }
  static std::vector<std::string> Stations(const console::ScreenBuffer& screen) {
    std::vector<std::string> stations;
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) {
      stations.push_back(db::Trim(screen.RowText(row).substr(20, 24)));
    }
    while (!stations.empty() && stations.back().empty()) stations.pop_back();
    return stations;
  }
  static int CursorRow(const console::ScreenBuffer& screen) {
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (screen.At(row, column).attribute == 0x70) return row - kFirstGridRow + 1;
      }
    }
    return 0;
  }
};

TEST_F(AddRecordTest, TypedAndLeftIsAppendedInIndexOrder) {
  console_.Keys(console::kDown, 2);
  console_.Plain(console::kCtrlN);
  console_.PushPause();  // 0: the new row on row 3
  // A column shift does not leave the new row (the cursor comes back one
  // column right of where it was).
  console_.Key(console::kCtrlRight);
  console_.Key(console::kCtrlLeft);
  console_.Key(console::kShiftTab);
  TypeBroadcast("1200", "1300", "9999", "Radio New");
  console_.Key(console::kDown);
  console_.PushPause();  // 1: appended, in its place, the cursor moved on
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  const console::ScreenBuffer& opened = console_.IdleScreen(0);
  EXPECT_EQ(Stations(opened),
            (std::vector<std::string>{"CFRX Toronto", "Radio Prague", "", "Voice of America",
                                      "BBC World Service", "Voice of Turkey"}));
  EXPECT_EQ(opened.At(kFirstGridRow + 2, 1).attribute, 0x70);
  EXPECT_EQ(opened.RowText(3).substr(45, 9), "        5");

  const console::ScreenBuffer& placed = console_.IdleScreen(1);
  EXPECT_EQ(Stations(placed),
            (std::vector<std::string>{"CFRX Toronto", "Radio New", "Radio Prague",
                                      "Voice of America", "BBC World Service", "Voice of Turkey"}));
  EXPECT_EQ(placed.RowText(kFirstGridRow + 1).substr(0, 20), "1200  1300   9999.0 ");
  EXPECT_EQ(CursorRow(placed), 3);
  EXPECT_EQ(placed.RowText(3).substr(45, 9), "        6");

  const std::vector<std::string> images = ReadImages(system_, "SWSKED");
  ASSERT_EQ(images.size(), 6u);
  EXPECT_EQ(images[5].substr(0, 29), " 12001300  9999.0Radio New   ");
  ExpectIndexesRight();
}

// A new row left blank goes, and the row it pushed out of a full window
// comes back: Down reaches the record that followed it, Up the one above.
TEST_F(AddRecordTest, LeftBlankIsDroppedAndNothingIsWritten) {
  BuildSchedule(40, 3);
  const std::map<std::string, std::string> before = Files();
  const std::vector<int> order = TimeOrder(40);
  console_.Keys(console::kDown, 15);
  console_.PushPause();  // 0: the cursor on row 16
  console_.Plain(console::kCtrlN);
  console_.PushPause();  // 1: the new row on row 16
  console_.Key(console::kDown);
  console_.PushPause();  // 2: dropped, on row 16's record again
  console_.Plain(console::kCtrlN);
  console_.Key(console::kUp);
  console_.PushPause();  // 3: dropped, on row 15
  console_.Key(console::kDown);
  console_.Key(console::kDown);
  console_.PushPause();  // 4: scrolled on to the 17th record
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 5u);
  const auto grid = [](const console::ScreenBuffer& screen) {
    std::string rows;
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) rows += screen.RowText(row) + "\n";
    return rows;
  };
  EXPECT_EQ(db::Trim(console_.IdleScreen(1).RowText(kLastGridRow)), "");
  EXPECT_EQ(grid(console_.IdleScreen(2)), grid(console_.IdleScreen(0)));
  EXPECT_EQ(CursorRow(console_.IdleScreen(2)), 16);
  EXPECT_EQ(CursorRow(console_.IdleScreen(3)), 15);
  EXPECT_EQ(console_.IdleScreen(4).RowText(kLastGridRow).substr(0, 4), StartOf(order[16]));
  EXPECT_EQ(Files(), before);
}

TEST_F(AddRecordTest, ADuplicateKeyOfAUniqueIndexHoldsTheNewRow) {
  CreateIndex("TIMESKED", "SWSKED", "START+STR(FREQ,8,1)", {}, true);
  const std::map<std::string, std::string> before = Files();
  console_.Plain(console::kCtrlN);
  TypeBroadcast("1430", "1600", "5900", "Same Key");
  console_.Key(console::kDown);
  console_.PushPause();              // 0: refused, held
  console_.Key(console::kShiftTab);  // back to FREQ, a new frequency
  console_.PushText("5901");
  console_.Key(console::kDown);
  console_.PushPause();  // 1: appended
  console_.AtNextWait([&] { EXPECT_EQ(Files(), before); });
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  const console::ScreenBuffer& held = console_.IdleScreen(0);
  EXPECT_EQ(held.RowText(kStatusRow), db::Fit("ERROR: Duplicate key not allowed", 80));
  EXPECT_EQ(held.RowText(kFirstGridRow).substr(0, 30), "1430  1600   5900.0 Same Key  ");
  EXPECT_EQ(CursorRow(held), 1);
  const std::vector<std::string> images = ReadImages(system_, "SWSKED");
  ASSERT_EQ(images.size(), 6u);
  EXPECT_EQ(images[5].substr(9, 8), "  5901.0");
  ExpectIndexesRight();
}

// A write that fails holds the new row as a refused key does; the next
// leave appends it, once.
TEST_F(AddRecordTest, AFailingWriteHoldsTheNewRowUntilItIsAppended) {
  const std::map<std::string, std::string> before = Files();
  console_.Plain(console::kCtrlN);
  TypeBroadcast("0300", "0400", "3300", "Retried");
  console_.PushPause();  // 0: the fault is armed here
  // One action at a time: the check at wait 1 is armed by the one at 0.
  console_.AtNextWait([&] {
    system_.FailWrite(1, table::kWriteFault);
    console_.AtNextWait([&] { EXPECT_EQ(Files(), before); });
  });
  console_.Key(console::kDown);
  console_.PushPause();  // 1: held
  console_.Key(console::kDown);
  console_.PushPause();  // 2: appended
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(console_.IdleScreen(1).RowText(kStatusRow), db::Fit("ERROR: Write fault", 80));
  EXPECT_EQ(CursorRow(console_.IdleScreen(1)), 1);
  const std::vector<std::string> images = ReadImages(system_, "SWSKED");
  ASSERT_EQ(images.size(), 6u);
  EXPECT_EQ(images[5].substr(1, 4), "0300");
  ExpectIndexesRight();
}

TEST_F(AddRecordTest, RefusedOnAReadOnlyPair) {
  const int held = open("SWSKED.DBF", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  console_.PushPause();
  console_.Plain(console::kCtrlN);
  console_.PushPause();
  RunBrowser();
  close(held);
  ASSERT_GE(console_.idle_count(), 2u);
  EXPECT_TRUE(
      console_.IdleScreen(1)
          .RowText(kStatusRow)
          .starts_with(
              "ERROR: This pair is read-only: SWSKED.DBF is being used by another program."));
  EXPECT_EQ(Stations(console_.IdleScreen(1)), Stations(console_.IdleScreen(0)));
}

// Esc gives a typed new record up, and the exit screen says so.
TEST_F(AddRecordTest, EscGivesUpATypedNewRecord) {
  const std::map<std::string, std::string> before = Files();
  console_.Plain(console::kCtrlN);
  console_.PushText("0500");
  console_.Plain(console::kEsc);
  RunBrowser();
  EXPECT_EQ(console_.lines_after_exit().at(3),
            "The new record was not added; every other change was written.");
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace app::testing
