// For tests: a small model of an ANSI terminal that understands the bytes
// the console sends (cursor moves, SGR colours, clearing, cursor
// visibility, UTF-8 text), so a test can read back what was drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/ansi_writer.h"
#include "console/cp437.h"

namespace console::testing_terminal {

// Replays terminal output into a grid of cells: Feed walks the bytes once, moves a cursor and
// stores each character with the current attribute, while Control handles what follows an Esc and
// bracket. Position, colour and modes carry over from one Feed to the next, but a sequence or
// character cut off at the end of the bytes is refused, not kept for later. To follow growing
// output, feed all of it to a fresh model each time.
class ModelTerminal {
 public:
  ModelTerminal() { screen_.cells.Fill(Cell{' ', 0x07}); }

  // Interprets bytes; answers false on a byte sequence it does not know.
  bool Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return false;
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        if (j >= bytes.size()) return false;
        if (!Control(bytes.substr(i + 2, j - i - 2), bytes[j])) return false;
        i = j + 1;
      } else if (c == '\a') {
        ++bells_;
        ++i;
      } else if (c == '\r') {
        column_ = 1;
        ++i;
      } else if (c == '\n') {
        // The column stays, as on a terminal in raw mode; nothing scrolls, and text on rows past
        // the last is not stored.
        ++row_;
        ++i;
      } else if (c < 0x20) {
        return false;
      } else {
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + length > bytes.size()) return false;
        // The mask keeps the payload bits of the lead byte: for C3 A4, 0xC3 & 0x1F is 3, and 3 <<
        // 6 | 0x24 gives 0xE4 (ä).
        char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        auto byte = CodePointToCp437(code);
        if (!byte) return false;
        if (row_ >= 1 && row_ <= kRows && column_ >= 1 && column_ <= kColumns) {
          screen_.cells.Set(row_, column_, Cell{*byte, attribute_});
        }
        // The cursor stops at the last column instead of wrapping, so further text overwrites that
        // cell.
        if (column_ < kColumns) ++column_;
        i += length;
      }
    }
    return true;
  }

  const ShownScreen& screen() const { return screen_; }
  CursorView cursor() const { return CursorView{row_, column_, visible_}; }
  int bells() const { return bells_; }
  bool alternate_screen() const { return alternate_; }

 private:
  static std::vector<int> Numbers(std::string_view p) {
    // Starting with one zero means that an empty parameter string still has a first number to
    // read.
    std::vector<int> n(1, 0);
    for (char ch : p) {
      if (ch == ';') {
        n.push_back(0);
      } else if (ch >= '0' && ch <= '9') {
        n.back() = n.back() * 10 + (ch - '0');
      }
    }
    return n;
  }

  // Swaps bits 0 and 2, since ANSI has red in bit 0 and DOS has blue there: 1 becomes 4, and 3
  // becomes 6.
  static int DosColor(int ansi) { return (ansi & 2) | ((ansi & 1) << 2) | ((ansi & 4) >> 2); }

  bool Control(std::string_view p, char final) {
    if (!p.empty() && p[0] == '?') {
      const int mode = Numbers(p.substr(1))[0];
      if (final != 'h' && final != 'l') return false;
      if (mode == 25) visible_ = final == 'h';
      if (mode == 1049) alternate_ = final == 'h';
      // Mode 7 is accepted without effect; an unlisted mode fails the Feed.
      return mode == 25 || mode == 1049 || mode == 7;
    }
    const std::vector<int> n = Numbers(p);
    switch (final) {
      case 'H':
        row_ = n[0] ? n[0] : 1;
        column_ = n.size() > 1 && n[1] ? n[1] : 1;
        return true;
      case 'J':
        screen_.cells.Fill(Cell{' ', attribute_});
        return n[0] == 2;
      case 'm': {
        // Colours do not carry over from the previous sequence: one left out falls back to grey on
        // black.
        int fg = 7, bg = 0, blink = 0;
        for (int v : n) {
          if (v == 0) {
            fg = 7;
            bg = 0;
            blink = 0;
          } else if (v == 5) {
            blink = 0x80;
          } else if (v >= 30 && v <= 37) {
            fg = DosColor(v - 30);
          } else if (v >= 90 && v <= 97) {
            fg = 8 + DosColor(v - 90);
          } else if (v >= 40 && v <= 47) {
            bg = DosColor(v - 40);
          } else {
            return false;
          }
        }
        // For 0;97;44 fg is 15 and bg is 1, which gives 0x1F.
        attribute_ = static_cast<uint8_t>(blink | (bg << 4) | fg);
        return true;
      }
      default:
        return false;
    }
  }

  ShownScreen screen_;
  int row_ = 1;
  int column_ = 1;
  bool visible_ = true;
  bool alternate_ = false;
  uint8_t attribute_ = 0x07;
  int bells_ = 0;
};

}  // namespace console::testing_terminal
