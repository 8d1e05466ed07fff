/*
 * Checks the scripted console by playing the program's part: the script tests queue keys and
 * pauses, then read or wait and look at the stop flag and what was recorded. The order of calls
 * matters there, since asking for a key past the end of the script sets the flag for good. The
 * last tests cover the screen's UTF-8 text and the bytes of key texts.
 */
#include "console/memory_console.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace console {
namespace {

TEST(MemoryConsoleTest, HandsOutTheScriptThenRequestsAStop) {
  MemoryConsole con;
  con.PushKey(ExtendedKey(kF1));
  con.PushText("ab");
  con.PushKey(OrdinaryKey(kEsc));
  // The length is given because the key text starts with a zero byte, which would end a plain C
  // string.
  EXPECT_EQ(con.ReadKey(), std::string("\0;", 2));
  EXPECT_EQ(con.ReadKey(), "a");
  EXPECT_EQ(con.ReadKey(), "b");
  EXPECT_FALSE(con.StopRequested()) << "the last key must still be handled";
  EXPECT_EQ(con.ReadKey(), "\x1b");
  EXPECT_FALSE(con.StopRequested());
  // This fifth read finds the script empty, and that sets the flag; taking the last key did not.
  EXPECT_EQ(con.ReadKey(), "");
  EXPECT_TRUE(con.StopRequested());
}

TEST(MemoryConsoleTest, WaitingWithAnEmptyScriptRequestsAStop) {
  MemoryConsole con;
  con.WaitForKey(1000);
  EXPECT_TRUE(con.StopRequested());
  EXPECT_EQ(con.waits(), std::vector<int>{1000});
}

TEST(MemoryConsoleTest, APauseHoldsTheNextKeysBackUntilTheProgramWaits) {
  MemoryConsole con;
  con.PushKey(ExtendedKey(kCtrlPgDn));
  con.PushPause();
  con.PushKey(ExtendedKey(kUp));
  EXPECT_EQ(con.ReadKey(), ExtendedKey(kCtrlPgDn));
  // A loop looking at the keyboard without waiting sees nothing.
  EXPECT_EQ(con.ReadKey(), "");
  EXPECT_EQ(con.ReadKey(), "");
  EXPECT_FALSE(con.StopRequested());
  con.WaitForKey(250);
  EXPECT_EQ(con.ReadKey(), ExtendedKey(kUp));
  EXPECT_EQ(con.pending(), 0u);
}

TEST(MemoryConsoleTest, RecordsBeepsFlushesRestoreAndTheLinesAfterExit) {
  MemoryConsole con;
  con.Beep();
  con.Beep();
  con.Flush();
  con.Restore();
  con.WriteAfterExit("Bye \x84");
  EXPECT_EQ(con.beeps(), 2);
  EXPECT_EQ(con.flushes(), 1);
  EXPECT_EQ(con.restores(), 1);
  EXPECT_EQ(con.lines_after_exit(), std::vector<std::string>{"Bye \x84"});
  EXPECT_FALSE(con.HungUp());
  con.SetHungUp();
  EXPECT_TRUE(con.HungUp());
  con.RequestStop();
  EXPECT_TRUE(con.StopRequested());
}

TEST(MemoryConsoleTest, ScreenTextShowsCp437Glyphs) {
  MemoryConsole con;
  con.PrintAt(1, 1, 0x17, std::string("\xC9\xCD\xBB \x84\xB0\x1B", 7));
  con.PrintAt(1, 2, 0x17, std::string("\0x", 2));
  const std::string text = con.ScreenText();
  const std::string first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first.substr(0, first.find_last_not_of(' ') + 1), "╔═╗ ä░←");
  // Byte 0 shows as a blank. The text lands in the second line, so PrintAt takes the column before
  // the row.
  EXPECT_EQ(text.substr(text.find('\n') + 1, 2), " x");
  // Starts at 1 because 25 lines are joined by 24 newlines.
  int lines = 1;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 25);
}

TEST(KeysTest, ExtendedKeyIsCodeZeroAndTheScanCode) {
  EXPECT_EQ(ExtendedKey(kF1), std::string("\0;", 2));
  EXPECT_EQ(ExtendedKey(kCtrlPgUp), std::string("\0\x84", 2));
  EXPECT_EQ(OrdinaryKey(kEnter), "\r");
}

}  // namespace
}  // namespace console
