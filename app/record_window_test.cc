// The record window's row moves: rows keep browse order through any number
// of scrolls in either direction, and a clear empties every row.
#include "app/record_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// The record numbers of rows 1..16.
std::vector<double> Numbers(const RecordWindow& window) {
  std::vector<double> numbers;
  for (int row = 1; row <= kWindowRows; ++row) numbers.push_back(window.Row(row).record_number);
  return numbers;
}

// Rows 1..16 hold records first.. in order, each with its own image and key.
void ExpectRows(const RecordWindow& window, int first) {
  for (int row = 1; row <= kWindowRows; ++row) {
    const WindowRow& r = window.Row(row);
    const int n = first + row - 1;
    EXPECT_EQ(r.record_number, n) << row;
    EXPECT_EQ(r.record, " record " + std::to_string(n)) << row;
    EXPECT_EQ(r.key, "key" + std::to_string(n)) << row;
  }
}

void Fill(RecordWindow& window, int first) {
  for (int row = 1; row <= kWindowRows; ++row) {
    const int n = first + row - 1;
    window.Row(row) = {static_cast<double>(n), " record " + std::to_string(n),
                       "key" + std::to_string(n)};
  }
}

TEST(RecordWindowTest, PushesKeepTheRowsInOrderAcrossManyScrolls) {
  struct Case {
    int down;  // rows added at the bottom, then
    int up;    // rows added at the top
  };
  static const Case kCases[] = {{1, 0}, {0, 1}, {15, 0}, {16, 0}, {17, 3}, {40, 40}, {5, 21}};
  for (const Case& c : kCases) {
    RecordWindow window;
    Fill(window, 100);
    int first = 100;
    for (int i = 0; i < c.down; ++i) {
      const int n = first + kWindowRows;
      window.PushBottom(n, " record " + std::to_string(n), "key" + std::to_string(n));
      ++first;
    }
    for (int i = 0; i < c.up; ++i) {
      --first;
      window.PushTop(first, " record " + std::to_string(first), "key" + std::to_string(first));
    }
    SCOPED_TRACE(testing::Message() << "down " << c.down << " up " << c.up);
    ExpectRows(window, first);
  }
}

TEST(RecordWindowTest, ClearEmptiesEveryRowAfterScrolls) {
  RecordWindow window;
  Fill(window, 1);
  for (int i = 0; i < 5; ++i) window.PushBottom(17 + i, " x", "k");
  window.Clear();
  EXPECT_EQ(Numbers(window), std::vector<double>(kWindowRows, 0));
  for (int row = 1; row <= kWindowRows; ++row) {
    EXPECT_TRUE(window.Row(row).record.empty());
    EXPECT_TRUE(window.Row(row).key.empty());
  }
  // Filled again from row 1 on after the clear, the rows keep that order.
  Fill(window, 50);
  ExpectRows(window, 50);
}

// A row inserted anywhere, also after scrolls, pushes the rows below it
// down and row 16 out; removing it puts them back as they were.
TEST(RecordWindowTest, InsertAtAndRemoveAtUndoEachOther) {
  for (const int scrolls : {0, 5}) {
    for (const int row : {1, 7, kWindowRows}) {
      SCOPED_TRACE(std::to_string(scrolls) + " scrolls, row " + std::to_string(row));
      RecordWindow window;
      Fill(window, 1 - scrolls);
      for (int i = 0; i < scrolls; ++i) {
        window.PushBottom(17 - scrolls + i, " record " + std::to_string(17 - scrolls + i),
                          "key" + std::to_string(17 - scrolls + i));
      }
      const WindowRow out = window.InsertAt(row, {0, " new", ""});
      EXPECT_EQ(out.record_number, 16);
      EXPECT_EQ(window.Row(row).record, " new");
      for (int i = 1; i <= kWindowRows; ++i) {
        if (i == row) continue;
        EXPECT_EQ(window.Row(i).record_number, i < row ? i : i - 1) << i;
      }
      window.RemoveAt(row, out);
      ExpectRows(window, 1);
    }
  }
}

}  // namespace
}  // namespace app
