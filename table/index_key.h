// Keys of an index: the three key forms, the search key built from a key
// text, their comparison and the key text SeekKey returns.
//
// Character keys are compared bytewise as unsigned bytes. Type-3 numeric
// keys are IEEE doubles ordered by value: sign first, then exponent, then
// mantissa from the most significant byte, reversed for negative values, so
// -0 sorts just below +0. Type-2 numeric keys are 6-byte packed decimals:
// byte 0 holds the sign in bit 7 and 63 + E in bits 0-6 for the value
// 0.d1d2...d10 * 10^E (byte 0 is 0 for zero), bytes 1-5 the ten digits, two
// per byte, high digit in the high half.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace table {

enum class KeyForm : uint8_t { kCharacter, kDouble, kPacked };

struct KeyLayout {
  KeyForm form = KeyForm::kCharacter;
  int key_length = 0;  // bytes of a key in an entry
  int text_width = 0;  // kPacked: characters of the key's text form
};

constexpr int kPackedSize = 6;

// A key being sought or inserted: its bytes, zeros after them up to the key
// length, and how many bytes take part in a character comparison. Bytes
// past the key length are never read, and left as they are.
struct SearchKey {
  std::array<uint8_t, 104> bytes;
  int length = 0;
};

// REQUIRES: layout.key_length <= 101. A character text longer than the key
// length is cut to it; the compare length is the text's length, or the key
// length when full_length is set. Numeric texts are converted to the key
// form.
SearchKey MakeSearchKey(const KeyLayout& layout, std::string_view text, bool full_length);

// The search key that matches the entry key exactly (its full length).
SearchKey SearchKeyOfEntry(const KeyLayout& layout, const uint8_t* entry_key);

// The eight bytes at p as one number, the first byte the most significant:
// such numbers order as their bytes do.
inline uint64_t OrderWord(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

// The eight bytes of an order word at p, the most significant first: the
// inverse of OrderWord.
inline void PutOrderWord(uint8_t* p, uint64_t word) {
  if (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(p, &word, sizeof word);
}

// <0, 0 or >0 as the first length bytes of a are below, equal to or above
// those of b, compared as unsigned bytes: the descents compare keys at
// every level. From eight bytes on they are compared eight at a time, the
// last eight bytes last; where the length is no multiple of eight, these
// overlap bytes already found equal, which decide nothing.
int CompareBytes(const uint8_t* a, const uint8_t* b, int length);

// <0, 0 or >0 as the search key is below, equal to or above the entry's
// key (character keys over the search key's compare length).
int CompareKey(const KeyLayout& layout, const SearchKey& key, const uint8_t* entry_key);

// A key as numbers that order as the key does: compared one after the
// other as unsigned numbers, the order words of two keys of a layout give
// CompareKey's order over the full key length, and equal words mean equal
// keys. A character key gives its bytes eight at a time, the last word
// zero-padded, the first byte most significant; a numeric key gives one
// word for its value. OrderWordCount words are written.
int OrderWordCount(const KeyLayout& layout);
void KeyOrderWords(const KeyLayout& layout, const uint8_t* entry_key, uint64_t* words);

// The entry's key as SeekKey returns it: key-length bytes, the number text
// of a double, or the packed decimal's text of exactly text_width
// characters.
std::string KeyText(const KeyLayout& layout, const uint8_t* entry_key);

// Scans a number text into a packed decimal: leading blanks and zeros are
// skipped, one "-" before any digit or point makes it negative, one "."
// marks the point, up to ten significant digits are kept, and an exponent
// ("E", a sign, digits) right after the digits scales them; anything else
// ends the number.
std::array<uint8_t, kPackedSize> TextToPacked(std::string_view text);

// "-" for a negative value, then the digits with a "." after the integer
// part (a "." and -E zeros first for values below 0.1), zeros after the
// stored digits, stopping at width characters.
std::string PackedToText(const uint8_t* packed, int width);

}  // namespace table
