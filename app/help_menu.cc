// The help menu at the right of the grid, worked with the cursor keys and
// Enter or with the commands' own function keys, and the screen of editing
// and command keys.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/browser.h"
#include "console/keys.h"

namespace app {

namespace {

// The menu's entries; an empty text is a separator the cursor never rests
// on. Entry n stands on screen row n + 10.
constexpr int kMenuEntries = 10;
// HelpMenu paints the menu, then loops on WaitKey: cursor keys move menu_item_, Enter runs the
// marked entry through RunMenuEntry, and command keys such as F2 run theirs and close the menu.
// The entry number ties the parts together: counted from 1, it picks the text here, the screen row
// and the case in RunMenuEntry. PaintHelpMenu has to come first, as it sets the menu_left_ that
// MarkMenuItem paints by. On the way out quit_request_ tells whether the exit entry was chosen.
constexpr std::array<const char*, kMenuEntries> kMenuTexts = {
    " DISPLAY EDIT KEYS       ", "", " SELECT RECORDS TO EDIT  ", "", " MOVE CURRENT COLUMN     ",
    " DISPLAY DEFAULT COLUMNS ", "", " DELETE/UNDELETE RECORD  ", "", " EXIT SW DATABASE BROWSE"};
constexpr int kEditKeysEntry = 1;
constexpr int kSelectEntry = 3;
constexpr int kMoveColumnEntry = 5;
constexpr int kDefaultColumnsEntry = 6;
constexpr int kDeleteEntry = 8;
constexpr int kExitEntry = 10;

std::string MenuText(int entry) { return kMenuTexts[static_cast<size_t>(entry - 1)]; }

std::string Chars(int count, int code) {
  return std::string(static_cast<size_t>(count), static_cast<char>(code));
}

std::string Char(int code) { return std::string(1, static_cast<char>(code)); }

// The next text entry from entry in the direction (-1 up, 1 down), wrapping
// from the last entry to the first and back.
int StepEntry(int entry, int step) {
  // The step is taken before the test, so the cursor moves at least once: down from 1 passes the
  // separator 2 and stops at 3, down from 10 wraps to 1. The table must hold at least one text, or
  // the loop would not end.
  do {
    entry += step;
    if (entry < 1) entry = kMenuEntries;
    if (entry > kMenuEntries) entry = 1;
  } while (MenuText(entry).empty());
  return entry;
}

struct KeyLine {
  int row;
  int column;
  std::string key;
  const char* description;
};

}  // namespace

void Browser::HelpMenu() {
  PaintHelpMenu();
  menu_item_ = 1;
  bool leave = false;
  for (;;) {
    MarkMenuItem(true);
    esc_cancels_ = -1;
    WaitKey();
    esc_cancels_ = 0;
    if (ended_) return;
    // A key_text_ of one character is a plain key such as Esc or Enter; cursor and function keys
    // fall through to the switch.
    if (key_text_.size() == 1) {
      if (key_code_ == console::kEsc) break;
      if (key_code_ == console::kEnter) {
        // Only Enter on the exit entry sets leave; Esc and the function keys close the menu
        // without it.
        leave = menu_item_ == kExitEntry;
        if (RunMenuEntry(menu_item_)) break;
        console_.Beep();
      }
      continue;
    }
    int entry = 0;
    switch (key_code_) {
      case console::kUp:
        // The mark is taken off before menu_item_ changes, since MarkMenuItem paints whatever
        // entry menu_item_ names.
        MarkMenuItem(false);
        menu_item_ = StepEntry(menu_item_, -1);
        continue;
      case console::kDown:
        MarkMenuItem(false);
        menu_item_ = StepEntry(menu_item_, 1);
        continue;
      case console::kHome:
      case console::kEnd: {
        // Both ends of the table hold texts, so StepEntry is not needed; a separator put in either
        // place would get the mark.
        const int target = key_code_ == console::kHome ? 1 : kMenuEntries;
        if (menu_item_ == target) {
          console_.Beep();
        } else {
          MarkMenuItem(false);
          menu_item_ = target;
        }
        continue;
      }
      case console::kF2:
        entry = kEditKeysEntry;
        break;
      case console::kF3:
        entry = kSelectEntry;
        break;
      case console::kF4:
        entry = kMoveColumnEntry;
        break;
      case console::kF5:
        entry = kDefaultColumnsEntry;
        break;
      case console::kF6:
        entry = kDeleteEntry;
        break;
      case console::kF8:
        CursorRecordToTop();
        break;
      case console::kF9:
      case console::kF10:
        break;
      default:
        continue;
    }
    // F8, F9 and F10 leave entry at 0, so the menu closes without running one.
    if (entry != 0) RunMenuEntry(entry);
    break;
  }
  // The session may also end inside a command, after the test at the top of the loop;
  // quit_request_ is then left alone.
  if (ended_) return;
  quit_request_ = leave ? -1 : 0;
}

bool Browser::RunMenuEntry(int entry) {
  switch (entry) {
    case kEditKeysEntry:
      EditKeysScreen();
      return true;
    case kSelectEntry:
      // The mark goes and the window is painted again before the command starts, so that it does
      // not work beneath the open menu.
      MarkMenuItem(false);
      PaintWindow();
      SelectAndRefill();
      return true;
    case kMoveColumnEntry:
      MarkMenuItem(false);
      PaintWindow();
      MoveColumn();
      return true;
    case kDefaultColumnsEntry:
      RestoreDefaultColumns();
      return true;
    case kDeleteEntry:
      ToggleDeleted();
      return true;
    case kExitEntry:
      return true;
    default:
      return false;
  }
}

void Browser::PaintHelpMenu() {
  for (int entry = 1; entry <= kMenuEntries; ++entry) {
    const int length = static_cast<int>(MenuText(entry).size());
    // The longest text has 25 characters, so a smaller menu_width_ becomes 27 with its two
    // borders; the next 25 is not above 27 and changes nothing. That puts menu_left_ at 52.
    if (length > menu_width_) menu_width_ = length + 2;
  }
  menu_left_ = 79 - menu_width_;
  const int inner = menu_width_ - 2;
  console_.ScrollRect(8, menu_left_, 21, 80, 0, console::ScrollDirection::kUp);
  console_.SetColor(0, 7);
  const auto line = [this](int row, int column, const std::string& text) {
    console_.Locate(row, column, 0);
    console_.Print(text, false);
  };
  line(8, menu_left_, Char(201) + Chars(inner, 205) + Char(187));
  line(9, menu_left_, Char(186) + std::string(static_cast<size_t>(inner), ' ') + Char(186));
  line(10, menu_left_, Char(204) + Chars(inner, 205) + Char(185));
  for (int row = 11; row <= 20; ++row) {
    line(row, menu_left_, Char(186) + std::string(static_cast<size_t>(inner), ' ') + Char(186));
  }
  line(21, menu_left_, Char(200) + Chars(inner, 205) + Char(188));
  // Centred over the columns up to 73, halves rounded to the even column.
  line(9, menu_left_ + static_cast<int>(std::nearbyint((73 - menu_left_) / 2.0)), "HELP MENU");
  // Texts start one column inside the left border and leave the frame alone, while a separator
  // replaces its whole row, borders included.
  for (int entry = 1; entry <= kMenuEntries; ++entry) {
    if (MenuText(entry).empty()) {
      line(entry + 10, menu_left_, Char(199) + Chars(inner, 196) + Char(182));
    } else {
      line(entry + 10, menu_left_ + 1, MenuText(entry));
    }
  }
  status_mode_ = kModeHelpMenu;
  PaintStatusLine();
}

void Browser::MarkMenuItem(bool on) {
  if (on) {
    console_.SetColor(7, 1);
  } else {
    console_.SetColor(0, 7);
  }
  console_.Locate(menu_item_ + 10, menu_left_ + 1, 0);
  console_.Print(MenuText(menu_item_), false);
  console_.SetColor(7, 1);
}

void Browser::EditKeysScreen() {
  console_.ScrollRect(8, 1, 23, 80, 0, console::ScrollDirection::kUp);
  console_.SetColor(7, 1);
  console_.Locate(8, 1, 0);
  console_.Print(Chars(80, 220), false);
  for (int row = 9; row <= 22; ++row) {
    console_.Locate(row, 1, 0);
    console_.Print(Char(221), false);
    console_.Locate(row, 80, 0);
    console_.Print(Char(222), false);
  }
  console_.Locate(23, 1, 0);
  console_.Print(Chars(80, 223), false);

  const auto print_lines = [this](const std::vector<KeyLine>& lines) {
    // The description starts where the key text ends, so the trailing blanks of the key set its
    // column: 18 + 7, 15 + 10 and 8 + 17 all give 25.
    for (const KeyLine& key_line : lines) {
      console_.Locate(key_line.row, key_line.column, 0);
      console_.SetColor(15, 1);
      console_.Print(key_line.key, false);
      console_.SetColor(7, 1);
      console_.Print(key_line.description, false);
    }
  };
  print_lines({
      {9, 18, Char(27) + Char(26) + "     ", "Move cursor Left or Right one character."},
      {10, 15, "Home End  ", "Move cursor to Beginning or End of field."},
      {11, 18, Char(24) + Char(25) + "     ", "Move cursor Up or Down one field."},
      {12, 18, "Tab    ", "Move cursor to Next field."},
      {13, 15, "PgUp PgDn ", "Scroll screen Up or Down one page."},
      {14, 8, "Ctrl + PgUp PgDn ", "Scroll screen to Top or Bottom of file."},
      {15, 15, "Ctrl + " + Char(27) + Char(26) + " ", "Shift screen Left or Right one column."},
      {16, 15, "Del       ", "Delete character at cursor position."},
      {17, 15, "Ins       ", "Toggle Insert character On or Off."},
  });
  console_.Locate(18, 2, 0);
  console_.Print(Chars(78, 196), false);
  print_lines({
      {19, 5, "F1 - ", "Display HELP screen."},
      {20, 5, "F2 - ", "Display EDIT keys."},
      {21, 5, "F3 - ", "Select records to be edited."},
      {22, 5, "F4 - ", "Move current column."},
      {19, 44, "F5 - ", "Display default columns."},
      {20, 44, "F6 - ", "Delete/Undelete record."},
      {21, 44, "F10- ", "Change Database/Index."},
      {22, 44, "ESC- ", "Exit SW Browse."},
  });
  status_mode_ = kModeAnyKey;
  PaintStatusLine();
  // The key only ends the wait; nothing here looks at which one it was.
  WaitKey();
}

}  // namespace app
