/*
 * Converts between CP437 bytes and Unicode with tables worked out at compile time, so no set-up
 * call is needed before a lookup. kGlyphs, indexed by byte, is the one source. EncodeAll turns it
 * into ready UTF-8 for output, and BuildReverse sorts it by code point for the way back, so a
 * changed glyph reaches both directions. The functions at the end only read these constants.
 */
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace console {
namespace {

// The glyph of every CP437 byte, 16 to a line.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00: blank and the graphic glyphs of the control codes
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20: ASCII
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80: accented letters and currency
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 0xB0: shades and box pieces
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0: Greek letters and mathematical signs
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

// One glyph in UTF-8. Only the first size bytes count; Encode fills at most three, and the rest
// stay zero.
struct Utf8Glyph {
  char bytes[4] = {};
  uint8_t size = 0;
};

// Picks the UTF-8 length by range and spreads the bits over the bytes, six to each continuation
// byte. U+00C7 becomes C3 87, and U+2591 becomes E2 96 91. A code point from 0x10000 up would need
// a fourth byte, which the last branch does not produce.
constexpr Utf8Glyph Encode(char32_t c) {
  Utf8Glyph g;
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.size = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.size = 2;
  } else {
    // Every glyph of the table lies in the Basic Multilingual Plane.
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.size = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> EncodeAll() {
  std::array<Utf8Glyph, 256> all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = Encode(kGlyphs[i]);
  return all;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = EncodeAll();

// (code point, byte) pairs sorted by code point; the blank of byte 0 is left
// out so that a typed blank answers 0x20.
using ReverseTable = std::array<std::pair<char32_t, uint8_t>, 255>;

// Stores byte b at index b - 1 and then sorts. Pairs compare by code point first, and with byte 0
// left out no code point occurs twice, so the byte never decides the order. A glyph entered twice
// in kGlyphs would break the round trip for one of its bytes.
constexpr ReverseTable BuildReverse() {
  ReverseTable r{};
  for (int b = 1; b < 256; ++b) r[b - 1] = {kGlyphs[b], static_cast<uint8_t>(b)};
  std::sort(r.begin(), r.end());
  return r;
}

constexpr ReverseTable kReverse = BuildReverse();

}  // namespace

char32_t Cp437CodePoint(uint8_t byte) { return kGlyphs[byte]; }

std::string_view Cp437ToUtf8(uint8_t byte) {
  const Utf8Glyph& g = kUtf8[byte];
  // The view points into kUtf8 and so stays valid for the whole run. Its length comes from size,
  // not from a terminating zero.
  return std::string_view(g.bytes, g.size);
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  // A lower bound only: glyphs outside ASCII take two or three bytes, so the string may still
  // grow.
  out.reserve(text.size());
  // The cast makes a character such as 0x81 index 129 even where char is signed.
  for (char c : text) out += Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

std::optional<uint8_t> CodePointToCp437(char32_t code_point) {
  // The probe carries byte 0, lower than any stored byte, so it sorts just before a pair with the
  // same code point and the search lands on that pair if there is one.
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(),
                             std::pair<char32_t, uint8_t>{code_point, 0});
  // Without a match the search stops at the next larger code point or at the end, so both must be
  // ruled out.
  if (it == kReverse.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

}  // namespace console
