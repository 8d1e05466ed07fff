// CharClassTable: one byte of class bits for each character code; the
// token reader decides by these bits alone. Codes 0-31 and 127-255 have no
// bits.
//
//   bit   meaning                          characters
//   0x80  continues an identifier          A-Z a-z 0-9 : _
//   0x40  digit                            0-9
//   0x20  lower-case letter (cleared to    a-z
//         upper-case it)
//   0x10  starts an operator               # ( ) * + , - . / < = >
//   0x08  printable, no letter or digit    blank to ~ except letters, digits
//   0x04  upper-case letter                A-Z
#pragma once

#include <array>
#include <cstdint>

namespace expr {

constexpr uint8_t kIdentifierChar = 0x80;
constexpr uint8_t kDigitChar = 0x40;
constexpr uint8_t kLowerChar = 0x20;
constexpr uint8_t kOperatorChar = 0x10;
constexpr uint8_t kPunctuationChar = 0x08;
constexpr uint8_t kUpperChar = 0x04;

extern const std::array<uint8_t, 256> kCharClassTable;

inline uint8_t CharClass(char c) { return kCharClassTable[static_cast<uint8_t>(c)]; }
inline bool IsLetter(char c) { return (CharClass(c) & (kUpperChar | kLowerChar)) != 0; }
inline bool IsDigitChar(char c) { return (CharClass(c) & kDigitChar) != 0; }
inline bool IsLowerChar(char c) { return (CharClass(c) & kLowerChar) != 0; }
// A letter in upper case; any other character unchanged.
inline char UpperCased(char c) { return IsLowerChar(c) ? static_cast<char>(c & ~0x20) : c; }
// A letter in lower case; any other character unchanged.
inline char LowerCased(char c) {
  return (CharClass(c) & kUpperChar) != 0 ? static_cast<char>(c | 0x20) : c;
}

}  // namespace expr
