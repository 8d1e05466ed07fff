// Seeded sessions of random keys over both data files, each with a unique
// index on START and an index on STATION that allows duplicates: whatever
// is typed, moved, refused, marked or switched, every index afterwards holds
// every record's key exactly once, in order.
#include <gtest/gtest.h>

#include <random>

#include "app/edit_test_util.h"

namespace app::testing {
namespace {

class EditSessionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildSchedule(60, 25);
    CreateIndex("TIMESKED", "SWSKED", "START", {}, true);
    CreateIndex("TIMEDX", "DXSHOWS", "START", {}, true);
  }
};

// A few characters, so that typed STARTs and STATIONs often meet ones
// already there, plus the characters the type checks refuse.
constexpr char kTyped[] = "0011223 9AB.-yNx";

const uint8_t kMoves[] = {
    console::kUp,       console::kDown, console::kPgUp, console::kPgDn,     console::kLeft,
    console::kRight,    console::kHome, console::kEnd,  console::kCtrlLeft, console::kCtrlRight,
    console::kShiftTab, console::kIns,  console::kDel,  console::kCtrlPgDn, console::kCtrlPgUp};

void PushRandomKeys(SessionConsole& console, uint32_t seed, int count) {
  std::mt19937 random(seed);
  const auto pick = [&random](int n) {
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random));
  };
  for (int i = 0; i < count; ++i) {
    const int kind = pick(100);
    if (kind < 45) {
      console.Plain(static_cast<uint8_t>(kTyped[pick(sizeof kTyped - 1)]));
    } else if (kind < 75) {
      // The scrolls to the ends are rare: they read keys of their own.
      uint8_t move = kMoves[pick(sizeof kMoves)];
      if ((move == console::kCtrlPgDn || move == console::kCtrlPgUp) && pick(4) != 0) {
        move = console::kDown;
      }
      console.Key(move);
    } else if (kind < 88) {
      const uint8_t plain[] = {console::kEnter, console::kCtrlEnter, console::kTab,
                               console::kBackspace};
      console.Plain(plain[pick(4)]);
    } else if (kind < 95) {
      console.Key(console::kF6);
    } else if (kind < 98) {
      console.Key(console::kF8);
    } else {
      console.Key(console::kF10);
    }
  }
  console.Plain(console::kEsc);
}

TEST_F(EditSessionTest, RandomKeysKeepEveryIndexRight) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    if (seed != 1) {
      TearDown();
      SetUp();
      console_ = SessionConsole();
    }
    const std::vector<std::string> before = ReadImages(system_, "SWSKED");
    PushRandomKeys(console_, seed, 4000);
    EXPECT_EQ(RunBrowser(), 0);
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "SWSKED"), std::vector<std::string>{});
    EXPECT_EQ(IndexFaults(system_, "DXSHOWS", "TIMEDX"), std::vector<std::string>{});
    EXPECT_EQ(IndexFaults(system_, "DXSHOWS", "DXSHOWS"), std::vector<std::string>{});
    // The session did edit: the check is not over untouched files.
    EXPECT_NE(ReadImages(system_, "SWSKED"), before);
  }
}

}  // namespace
}  // namespace app::testing
