// F6: the deletion mark written at once, with the fields edited in the
// record, after the write-back a changed key needs.
#include <gtest/gtest.h>

#include "app/edit_test_util.h"

namespace app::testing {
namespace {

constexpr int kRecords = 30;
// Colour 31 on 1: bright white blinking on blue.
constexpr uint8_t kBlinking = 0x9F;

class DeleteMarkTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildSchedule(kRecords, 3);
    CreateIndex("TIMESKED", "SWSKED", "START", {}, true);
    order_ = TimeOrder(kRecords);
  }
  std::string Stored(int record) { return ReadImages(system_, "SWSKED").at(record - 1); }
  std::vector<int> order_;
};

TEST_F(DeleteMarkTest, F6TogglesTheMarkOnFileAndOnScreen) {
  console_.Keys(console::kDown, 2);
  console_.Key(console::kF6);
  console_.PushPause();  // 0: marked
  console_.Key(console::kDown);
  console_.PushPause();  // 1: moved off it
  console_.Key(console::kUp);
  console_.PushPause();  // 2: back on it
  console_.Key(console::kF6);
  console_.PushPause();  // 3: mark cleared
  console_.Key(console::kF6);
  const std::string before = Stored(order_[2]);
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 4u);
  const bool marked[] = {true, false, true, false};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const console::ScreenBuffer& screen = console_.IdleScreen(i);
    EXPECT_EQ(screen.RowText(25).substr(35, 7), marked[i] ? "DELETED" : "       ");
    if (marked[i]) {
      EXPECT_EQ(screen.At(25, 36).attribute, kBlinking);
    }
    // The cursor stays on the record.
    EXPECT_EQ(screen.At(i == 1 ? 11 : 10, 1).attribute, 0x70);
  }
  EXPECT_EQ(console_.beeps(), 0);
  // Pressed three times: marked on file.
  EXPECT_EQ(Stored(order_[2])[0], '*');
  EXPECT_EQ(Stored(order_[2]), "*" + before.substr(1));
}

// Another program reading the file while the browser waits for the next
// key already sees the mark: it is on the disk, not only in the cache.
TEST_F(DeleteMarkTest, TheMarkIsOnTheDiskBeforeTheNextKey) {
  console_.Key(console::kF6);
  console_.PushPause();
  std::string seen;
  console_.AtNextWait([&] {
    console::FaultSystem other;
    seen = ReadImages(other, "SWSKED").at(order_[0] - 1);
  });
  RunBrowser();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], '*');
}

TEST_F(DeleteMarkTest, FieldsEditedInTheRecordAreWrittenWithTheMark) {
  console_.Plain(console::kTab);
  console_.PushText("1111");
  console_.Key(console::kF6);
  console_.PushPause();
  RunBrowser();
  EXPECT_EQ(Stored(order_[0]).substr(0, 9), "*" + StartOf(order_[0]) + "1111");
  // The row shows the edit in the cursor row's colour, the cell highlighted.
  EXPECT_EQ(console_.IdleScreen(0).RowText(8).substr(6, 4), "1111");
  EXPECT_EQ(console_.IdleScreen(0).At(8, 7).attribute, 0x70);
}

TEST_F(DeleteMarkTest, AChangedKeyMovesItsEntriesBeforeTheMarkIsWritten) {
  console_.Keys(console::kDown, 2);
  console_.PushText("9999");
  console_.Key(console::kF6);
  console_.PushPause();  // 0: marked, still on row 3
  console_.Key(console::kDown);
  console_.PushPause();  // 1: the window refilled without it
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  EXPECT_EQ(console_.IdleScreen(0).RowText(25).substr(35, 7), "DELETED");
  EXPECT_EQ(console_.IdleScreen(1).RowText(10).substr(0, 4), StartOf(order_[3]));
  EXPECT_EQ(console_.IdleScreen(1).At(10, 1).attribute, 0x70);
  EXPECT_EQ(Stored(order_[2]).substr(0, 5), "*9999");
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "SWSKED"), std::vector<std::string>{});
}

TEST_F(DeleteMarkTest, ARefusedKeyLeavesTheMarkAsItWas) {
  const std::string taken = StartOf(order_[4]);
  console_.Key(console::kDown);
  console_.PushText(taken);
  console_.Key(console::kF6);
  console_.PushPause();
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(screen.RowText(25), db::Fit("ERROR: Duplicate key not allowed", 80));
  EXPECT_EQ(screen.RowText(9).substr(0, 4), taken);
  EXPECT_EQ(Stored(order_[1]).substr(0, 5), " " + StartOf(order_[1]));
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
}

}  // namespace
}  // namespace app::testing
