// F9 On the air now at a fixed UTC day and minute, the refill when the
// minute changes, and the selection line of row 2 for F3 and F9.
#include "app/on_air_selection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/browser_test_util.h"
#include "app/edit_test_util.h"
#include "app/selection_line.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

constexpr int kTuesday = 2;

// On Tuesday at 00:30 UTC; the comment says whether each is on the air.
const std::vector<FixtureBroadcast> kBroadcasts = {
    {"2300", "0100", 6000, "Cross Mo", "Mo"},     // on: started Monday
    {"2300", "0100", 6010, "Cross Tu", "Tu"},     // off: started Monday
    {"0000", "2400", 6020, "All day", ""},        // on
    {"2200", "2400", 6030, "To midnight", ""},    // off
    {"0030", "0100", 6040, "Starts now", "Tu"},   // on
    {"0000", "0030", 6050, "Just ended", ""},     // off
    {"0000", "0100", 6060, "Weekdays", "Mo-Fr"},  // on
    {"0000", "0100", 6070, "Weekend", "SaSu"},    // off
    {"0000", "0100", 6080, "Digits", "1245"},     // on
    {"0000", "0100", 6090, "Wrap", "We-Mo"},      // off
    {"0000", "0100", 6100, "List", "Mo,Tu"},      // on
    {"0000", "0100", 6110, "Irregular", "irr"},   // on
    {"0031", "0100", 6120, "Next minute", ""},    // on from 00:31
    {"1200", "1300", 6130, "Noon", ""},           // off
    {"0000", "0031", 6055, "Ends at 31", ""},     // on until 00:31
};

class OnAirTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildRealSchedule(kBroadcasts, {
                                       {"Tue", "1430", "Radio Prague", "DX Corner"},
                                       {"Tue", "1346", "Radio Romania Int.", "DX Club"},
                                       {"Tue", "1345", "Radio Habana Cuba", "DXers Unlimited"},
                                       {"Tue", "2330", "Voice of Korea", "Shortwave Feedback"},
                                       {"Mon", "1500", "Voice of America", "Wavescan"},
                                       {"Wed", "0100", "BBC World Service", "Digital Planet"},
                                   });
    SetUtc(0, 30);
  }
  void SetUtc(int hour, int minute) {
    system_.SetUtcNow({{2026, 12, 22}, kTuesday, hour, minute, 15});
  }
  // The stations of the grid rows with a record, top down.
  static std::vector<std::string> Stations(const console::ScreenBuffer& screen, int column,
                                           int width) {
    std::vector<std::string> stations;
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) {
      const std::string station = db::Trim(screen.RowText(row).substr(column - 1, width));
      if (!station.empty()) stations.push_back(station);
    }
    return stations;
  }
  static std::vector<std::string> SkedStations(const console::ScreenBuffer& screen) {
    return Stations(screen, 21, 24);
  }
  static std::string SelectionLine(const console::ScreenBuffer& screen) {
    return screen.RowText(kSelectionRow).substr(0, kSelectionLastColumn);
  }
  static int CursorRow(const console::ScreenBuffer& screen) {
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) {
      if (screen.At(row, 1).attribute == 0x70) return row - kFirstGridRow + 1;
    }
    return 0;
  }
};

TEST_F(OnAirTest, SelectsTheBroadcastsOnTheAirAtTheClocksMinute) {
  console_.Key(console::kF9);
  console_.PushPause();
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(SkedStations(screen),
            (std::vector<std::string>{"All day", "Ends at 31", "Weekdays", "Digits", "List",
                                      "Irregular", "Starts now", "Cross Mo"}));
  EXPECT_EQ(SelectionLine(screen), SelectionLineText("On the air now 00:30 UTC", 8, 15));
  EXPECT_EQ(CursorRow(screen), 1);
}

// Eight broadcasts on the air among a thousand: the fill walks some way,
// tests every record in record order, then finds the eight by their keys;
// the rows and their order are the walk's.
TEST_F(OnAirTest, AFewOnTheAirAmongManyComeInTheIndexOrder) {
  std::vector<FixtureBroadcast> many = kBroadcasts;
  for (int i = 0; i < 1000; ++i) {
    many.push_back({"1200", "1300", 7000.0 + i, "Noon " + std::to_string(i), ""});
  }
  BuildRealSchedule(many, {});
  console_.Key(console::kF9);
  console_.PushPause();
  console_.Keys(console::kDown, 8);
  console_.PushPause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(SkedStations(screen),
            (std::vector<std::string>{"All day", "Ends at 31", "Weekdays", "Digits", "List",
                                      "Irregular", "Starts now", "Cross Mo"}));
  EXPECT_EQ(SelectionLine(screen), SelectionLineText("On the air now 00:30 UTC", 8, 1015));
  // Down past the last row on the air finds no more.
  EXPECT_EQ(SkedStations(console_.IdleScreen(1)), SkedStations(screen));
  EXPECT_EQ(CursorRow(console_.IdleScreen(1)), 8);
}

TEST_F(OnAirTest, FollowsTheClockKeepingTheCursorRecord) {
  console_.Key(console::kF9);
  console_.Keys(console::kDown, 6);  // onto Starts now
  console_.PushPause();              // 0: at 00:30; the clock then moves on
  console_.AtNextWait([this] { SetUtc(0, 31); });
  console_.PushPause();  // 1: refilled under 00:31
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  EXPECT_EQ(CursorRow(console_.IdleScreen(0)), 7);
  const console::ScreenBuffer& moved = console_.IdleScreen(1);
  EXPECT_EQ(SkedStations(moved),
            (std::vector<std::string>{"All day", "Weekdays", "Digits", "List", "Irregular",
                                      "Starts now", "Next minute", "Cross Mo"}));
  EXPECT_EQ(CursorRow(moved), 6);
  EXPECT_TRUE(SelectionLine(moved).starts_with("On the air now 00:31 UTC"));
  EXPECT_TRUE(SelectionLine(moved).ends_with("8 of 15 selected"));
}

// The record under the cursor goes off the air: the cursor stays on its
// row, now the next record's.
TEST_F(OnAirTest, ACursorRecordThatGoesOffLeavesTheCursorOnItsRow) {
  console_.Key(console::kF9);
  console_.Key(console::kDown);  // onto Ends at 31
  console_.PushPause();
  console_.AtNextWait([this] { SetUtc(0, 31); });
  console_.PushPause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  const console::ScreenBuffer& moved = console_.IdleScreen(1);
  EXPECT_EQ(CursorRow(moved), 2);
  EXPECT_EQ(SkedStations(moved)[1], "Weekdays");
}

// While a field is being typed in the minute's refill waits; once the
// record is left it comes, and the edit is on file.
TEST_F(OnAirTest, AnEditBeingTypedDelaysTheRefill) {
  console_.Key(console::kF9);
  console_.Plain(console::kTab);
  console_.PushText("0045");  // STOP of All day
  console_.PushPause();       // 0
  console_.AtNextWait([this] { SetUtc(0, 31); });
  console_.PushPause();  // 1: the edit still in its cell
  console_.Key(console::kDown);
  console_.PushPause();  // 2: written, then refilled
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_TRUE(SelectionLine(console_.IdleScreen(1)).starts_with("On the air now 00:30"));
  EXPECT_EQ(console_.IdleScreen(1).RowText(kFirstGridRow).substr(6, 4), "0045");
  const console::ScreenBuffer& after = console_.IdleScreen(2);
  EXPECT_TRUE(SelectionLine(after).starts_with("On the air now 00:31"));
  // All day now stops at 00:45 and is still on; Ends at 31 is off.
  EXPECT_EQ(SkedStations(after)[0], "All day");
  EXPECT_EQ(SkedStations(after)[1], "Weekdays");
  EXPECT_EQ(ReadImages(system_, "SWSKED").at(2).substr(5, 4), "0045");
}

// A message on row 25 stays until the next key; the minute's refill waits
// for that key, then comes.
TEST_F(OnAirTest, AMessageShownDelaysTheRefillUntilTheNextKey) {
  console_.Key(console::kF9);
  console_.Key(console::kF7);
  console_.PushText("2500");
  console_.Plain(console::kEnter);
  console_.PushPause();  // 0: the message; the clock then moves on
  console_.AtNextWait([this] { SetUtc(0, 31); });
  console_.PushPause();  // 1: the message still
  console_.Key(console::kRight);
  console_.PushPause();  // 2: refilled
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  const std::string message = "No selected record at or after \"2500\"";
  EXPECT_TRUE(console_.IdleScreen(1).RowText(kStatusRow).starts_with(message));
  EXPECT_TRUE(SelectionLine(console_.IdleScreen(1)).starts_with("On the air now 00:30"));
  EXPECT_TRUE(console_.IdleScreen(2).RowText(kStatusRow).starts_with("Press F1 - Help."));
  EXPECT_TRUE(SelectionLine(console_.IdleScreen(2)).starts_with("On the air now 00:31"));
}

TEST_F(OnAirTest, F9AgainF3AndF10EndIt) {
  console_.Key(console::kF9);
  console_.PushPause();  // 0: on the air
  console_.Key(console::kF9);
  console_.PushPause();  // 1: all records
  console_.Key(console::kF9);
  console_.Key(console::kF3);
  console_.PushText("FREQ > 6100");
  console_.Plain(console::kEnter);
  console_.PushPause();  // 2: the F3 selection
  console_.Key(console::kF9);
  console_.Key(console::kF10);
  console_.PushPause();  // 3: the next pair, no selection
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 4u);
  EXPECT_EQ(SkedStations(console_.IdleScreen(0)).size(), 8u);
  EXPECT_EQ(SkedStations(console_.IdleScreen(1)).size(), 15u);
  EXPECT_EQ(SelectionLine(console_.IdleScreen(1)), std::string(60, ' '));
  EXPECT_EQ(SkedStations(console_.IdleScreen(2)),
            (std::vector<std::string>{"Irregular", "Next minute", "Noon"}));
  EXPECT_EQ(SelectionLine(console_.IdleScreen(2)), SelectionLineText("FREQ > 6100", 3, 15));
  EXPECT_EQ(SelectionLine(console_.IdleScreen(3)), std::string(60, ' '));
  EXPECT_EQ(console_.IdleScreen(3).RowText(3).substr(11, 10), "TIMEDX.NDX");
}

// Esc in the selection prompt cancels it: on the air now stays in force.
TEST_F(OnAirTest, ACancelledSelectionPromptKeepsIt) {
  console_.Key(console::kF9);
  console_.Key(console::kF3);
  console_.PushText("FREQ > 6100");
  console_.Plain(console::kEsc);
  console_.PushPause();
  RunBrowser();
  EXPECT_TRUE(SelectionLine(console_.IdleScreen(0)).starts_with("On the air now"));
  EXPECT_EQ(SkedStations(console_.IdleScreen(0)).size(), 8u);
}

// In the DX pairs: today's airings that started within the last hour or
// start later today.
TEST_F(OnAirTest, SelectsTodaysAiringsFromAnHourAgoOn) {
  SetUtc(14, 45);
  console_.Key(console::kF10);
  console_.Key(console::kF9);
  console_.PushPause();
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(Stations(screen, 11, 24),
            (std::vector<std::string>{"Radio Romania Int.", "Radio Prague", "Voice of Korea"}));
  EXPECT_TRUE(SelectionLine(screen).ends_with("3 of 6 selected"));
}

TEST_F(OnAirTest, RefusedOnAFileWithoutTheFields) {
  CreateDataFile("SWSKED", SkedFields(), {{{"0000", "2359", "X"}}});
  CreateIndex("TIMESKED", "SWSKED", "START");
  CreateIndex("SWSKED", "SWSKED", "STATION");
  console_.Key(console::kF9);
  console_.PushPause();
  RunBrowser();
  EXPECT_EQ(console_.IdleScreen(0).RowText(kStatusRow),
            db::Fit("F9 needs the fields START, STOP and DAYS, or DAY and START.", 80));
  EXPECT_EQ(SelectionLine(console_.IdleScreen(0)), std::string(60, ' '));
}

// The selection line of F3: the expression and its count, which follows
// the edits that take records into or out of it; none when nothing
// matches; READ ONLY stays beside it.
TEST_F(OnAirTest, SelectionLineOfAnExpression) {
  console_.Key(console::kF3);
  console_.PushText("FREQ >= 6100");
  console_.Plain(console::kEnter);
  console_.PushPause();  // 0
  console_.Plain(console::kTab);
  console_.Plain(console::kTab);
  console_.PushText("6000");  // List leaves the selection
  console_.Key(console::kDown);
  console_.PushPause();  // 1
  console_.Key(console::kF3);
  console_.Plain(console::kCtrlY);
  console_.PushText("FREQ > 99999");
  console_.Plain(console::kEnter);
  console_.PushPause();  // 2
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(SelectionLine(console_.IdleScreen(0)),
            db::Fit("FREQ >= 6100", 60 - 16) + "4 of 15 selected");
  EXPECT_TRUE(SelectionLine(console_.IdleScreen(1)).ends_with("  3 of 15 selected"));
  EXPECT_TRUE(SelectionLine(console_.IdleScreen(2)).ends_with("  none of 15 selected"));
  EXPECT_EQ(console_.IdleScreen(2).At(2, 1).attribute, 0x1F);
  EXPECT_EQ(console_.IdleScreen(2).At(2, 61).attribute, 0x17);
}

TEST_F(OnAirTest, SelectionLineBesideReadOnly) {
  const int held = open("SWSKED.DBF", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  console_.Key(console::kF9);
  console_.PushPause();
  RunBrowser();
  close(held);
  const std::string row = console_.IdleScreen(0).RowText(kSelectionRow);
  EXPECT_TRUE(row.starts_with("On the air now 00:30 UTC")) << row;
  EXPECT_EQ(row.substr(60, 11), std::string(11, ' '));
  EXPECT_EQ(row.substr(71, 9), "READ ONLY");
}

TEST(SelectionLineTextTest, CutsTheTextAndCountsAtTheRight) {
  static const struct {
    std::string what;
    double selected;
    double total;
    std::string text;
  } kCases[] = {
      {"START >= [0300] .AND. START <= [0600]", 401, 3275,
       "START >= [0300] .AND. START <= [0600]  401 of 3,275 selected"},
      {"X", 1234, 12957, db::Fit("X", 60 - 24) + "1,234 of 12,957 selected"},
      {"X", 0, 12957, db::Fit("X", 60 - 23) + "none of 12,957 selected"},
      {std::string(60, 'E'), 3, 30, std::string(60 - 16 - 2 - 3, 'E') + "...  3 of 30 selected"},
      {std::string(42, 'E'), 3, 30, std::string(42, 'E') + "  3 of 30 selected"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SelectionLineText(c.what, c.selected, c.total), c.text) << c.what;
    EXPECT_EQ(SelectionLineText(c.what, c.selected, c.total).size(), 60u);
  }
}

}  // namespace
}  // namespace app::testing
