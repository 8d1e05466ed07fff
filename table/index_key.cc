#include "table/index_key.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console/number_text.h"
#include "table/byte_order.h"

namespace table {
namespace {

constexpr int kPackedDigits = 10;
constexpr int kExponentBias = 63;
constexpr int kMaxExponent = 127 - kExponentBias;
constexpr int kMinExponent = 1 - kExponentBias;

// Maps a double's bits onto an unsigned value with the same order: positive
// values above negative ones, then exponent and mantissa, negative values
// reversed (so -0 lies just below +0).
uint64_t DoubleOrder(const uint8_t* bytes) {
  uint64_t bits = GetU64(bytes);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  return (bits & kSign) ? ~bits : (bits | kSign);
}

int PackedDigit(const uint8_t* p, int k) {
  if (k >= kPackedDigits) return 0;
  uint8_t pair = p[1 + k / 2];
  return (k % 2 == 0) ? (pair >> 4) : (pair & 0x0F);
}

// A packed decimal's value in a form that compares by value also when the
// bytes are not in their normal form (another writer's, or a damaged file):
// leading zero digits shifted out, each lowering the exponent by one, and
// no digits at all read as zero.
struct PackedValue {
  int sign = 0;  // -1, 0 or 1
  int exponent = 0;
  std::array<int, kPackedDigits> digits{};
};

PackedValue ValueOf(const uint8_t* p) {
  PackedValue value;
  if (p[0] == 0) return value;
  int first = 0;
  while (first < kPackedDigits && PackedDigit(p, first) == 0) ++first;
  if (first == kPackedDigits) return value;
  value.sign = (p[0] & 0x80) ? -1 : 1;
  value.exponent = (p[0] & 0x7F) - first;
  for (int k = first; k < kPackedDigits; ++k) value.digits[k - first] = PackedDigit(p, k);
  return value;
}

// The value of a packed decimal as a number of the same order: zero in
// the middle, a positive value above it by its exponent and then its ten
// digits (a mantissa from 0.1 up, so the exponent decides first), a
// negative value below it, mirrored. The digits keep their four bits each,
// so that a damaged one (10 to 15) orders as in a digit-by-digit
// comparison.
uint64_t PackedOrder(const uint8_t* p) {
  constexpr uint64_t kZero = uint64_t{1} << 63;
  // The exponent from -9 up, moved above 0, above the ten digits.
  constexpr int kExponentShift = 4 * kPackedDigits;
  constexpr int kExponentOffset = kPackedDigits;
  const PackedValue value = ValueOf(p);
  if (value.sign == 0) return kZero;
  uint64_t digits = 0;
  for (const int digit : value.digits) digits = digits << 4 | static_cast<uint64_t>(digit);
  const uint64_t magnitude =
      (static_cast<uint64_t>(value.exponent + kExponentOffset) << kExponentShift) | digits;
  return value.sign > 0 ? kZero + magnitude : kZero - magnitude;
}

int ComparePacked(const uint8_t* a, const uint8_t* b) {
  const uint64_t x = PackedOrder(a);
  const uint64_t y = PackedOrder(b);
  return (x > y) - (x < y);
}

}  // namespace

SearchKey MakeSearchKey(const KeyLayout& layout, std::string_view text, bool full_length) {
  SearchKey key;
  switch (layout.form) {
    case KeyForm::kCharacter: {
      size_t copied = std::min(text.size(), static_cast<size_t>(layout.key_length));
      std::memcpy(key.bytes.data(), text.data(), copied);
      std::memset(key.bytes.data() + copied, 0, layout.key_length - copied);
      key.length = full_length ? layout.key_length : static_cast<int>(copied);
      break;
    }
    case KeyForm::kDouble:
      PutDouble(key.bytes.data(), console::TextToNumber(text));
      key.length = 8;
      break;
    case KeyForm::kPacked: {
      auto packed = TextToPacked(text);
      std::memcpy(key.bytes.data(), packed.data(), kPackedSize);
      key.length = kPackedSize;
      break;
    }
  }
  return key;
}

SearchKey SearchKeyOfEntry(const KeyLayout& layout, const uint8_t* entry_key) {
  SearchKey key;
  std::memcpy(key.bytes.data(), entry_key, layout.key_length);
  key.length = layout.key_length;
  return key;
}

int CompareBytes(const uint8_t* a, const uint8_t* b, int length) {
  if (length < 8) {
    for (int k = 0; k < length; ++k) {
      if (a[k] != b[k]) return (a[k] > b[k]) - (a[k] < b[k]);
    }
    return 0;
  }
  for (int at = 0;; at += 8) {
    if (at > length - 8) at = length - 8;
    const uint64_t x = OrderWord(a + at);
    const uint64_t y = OrderWord(b + at);
    if (x != y) return (x > y) - (x < y);
    if (at == length - 8) return 0;
  }
}

int CompareKey(const KeyLayout& layout, const SearchKey& key, const uint8_t* entry_key) {
  switch (layout.form) {
    case KeyForm::kCharacter:
      return CompareBytes(key.bytes.data(), entry_key, key.length);
    case KeyForm::kDouble: {
      const uint64_t a = DoubleOrder(key.bytes.data());
      const uint64_t b = DoubleOrder(entry_key);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case KeyForm::kPacked:
      return ComparePacked(key.bytes.data(), entry_key);
  }
  return 0;
}

int OrderWordCount(const KeyLayout& layout) {
  return layout.form == KeyForm::kCharacter ? (layout.key_length + 7) / 8 : 1;
}

void KeyOrderWords(const KeyLayout& layout, const uint8_t* entry_key, uint64_t* words) {
  switch (layout.form) {
    case KeyForm::kCharacter: {
      int at = 0;
      for (; at + 8 <= layout.key_length; at += 8) *words++ = OrderWord(entry_key + at);
      if (at < layout.key_length) {
        uint8_t last[8] = {};
        std::memcpy(last, entry_key + at, layout.key_length - at);
        *words = OrderWord(last);
      }
      return;
    }
    case KeyForm::kDouble:
      *words = DoubleOrder(entry_key);
      return;
    case KeyForm::kPacked:
      *words = PackedOrder(entry_key);
      return;
  }
}

std::string KeyText(const KeyLayout& layout, const uint8_t* entry_key) {
  switch (layout.form) {
    case KeyForm::kCharacter:
      return std::string(reinterpret_cast<const char*>(entry_key), layout.key_length);
    case KeyForm::kDouble:
      return console::NumberToText(GetDouble(entry_key));
    case KeyForm::kPacked:
      return PackedToText(entry_key, layout.text_width);
  }
  return {};
}

std::array<uint8_t, kPackedSize> TextToPacked(std::string_view text) {
  std::array<uint8_t, kPackedSize> packed{};
  bool negative = false;
  bool signed_seen = false;
  bool point = false;
  bool digit_seen = false;
  int exponent = 0;
  int kept = 0;
  std::array<int, kPackedDigits> digits{};
  size_t at = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c == ' ') {
      if (digit_seen) break;
    } else if (c == '-') {
      if (signed_seen || digit_seen || point) break;
      negative = true;
      signed_seen = true;
    } else if (c == '.') {
      if (point) break;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit_seen = true;
      if (kept == 0 && c == '0') {
        if (point) --exponent;
        continue;
      }
      if (kept < kPackedDigits) digits[kept++] = c - '0';
      if (!point) ++exponent;
    } else {
      break;
    }
  }
  // The host's number text writes very large and very small values with an
  // exponent ("1.5E+20"); it scales the digits read.
  if (kept > 0 && at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    size_t p = at + 1;
    bool minus = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    int scale = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9' && scale < 1000; ++p) {
      scale = scale * 10 + (text[p] - '0');
    }
    exponent += minus ? -scale : scale;
  }
  if (kept == 0 || exponent < kMinExponent) return packed;
  if (exponent > kMaxExponent) {
    // Beyond the largest packed value: the largest one stands in for it.
    exponent = kMaxExponent;
    digits.fill(9);
  }
  packed[0] = static_cast<uint8_t>((negative ? 0x80 : 0) | (kExponentBias + exponent));
  for (int k = 0; k < kPackedDigits; ++k) {
    packed[1 + k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? digits[k] << 4 : digits[k]);
  }
  return packed;
}

std::string PackedToText(const uint8_t* packed, int width) {
  std::string text;
  if (width <= 0) return text;
  auto full = [&] { return static_cast<int>(text.size()) >= width; };
  bool zero = packed[0] == 0;
  int exponent = zero ? 1 : (packed[0] & 0x7F) - kExponentBias;
  auto digit = [&](int k) { return static_cast<char>('0' + (zero ? 0 : PackedDigit(packed, k))); };
  if (!zero && (packed[0] & 0x80)) text += '-';
  int k = 0;
  if (exponent >= 1) {
    for (; k < exponent && !full(); ++k) text += digit(k);
    if (!full()) text += '.';
  } else {
    if (!full()) text += '.';
    for (int z = 0; z < -exponent && !full(); ++z) text += '0';
  }
  for (; !full(); ++k) text += digit(k);
  return text;
}

}  // namespace table
