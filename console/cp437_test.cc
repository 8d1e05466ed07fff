/*
 * Checks the CP437 tables from both sides: chosen bytes against their expected UTF-8, and
 * whole-range loops for the properties the reverse lookup relies on. Code points without a byte
 * and the conversion of a short text complete it.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Cp437Test, GlyphsOfChosenBytes) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  static const Case kCases[] = {
      {0x00, " "}, {0x01, "☺"},      {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0A, "◙"},
      {0x0D, "♪"}, {0x10, "►"},      {0x11, "◄"}, {0x1A, "→"}, {0x1B, "←"}, {0x1E, "▲"},
      {0x1F, "▼"}, {0x20, " "},      {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
      {0x84, "ä"}, {0x94, "ö"},      {0x9E, "₧"}, {0xA8, "¿"}, {0xB0, "░"}, {0xB1, "▒"},
      {0xB2, "▓"}, {0xB3, "│"},      {0xBA, "║"}, {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"},
      {0xDB, "█"}, {0xDC, "▄"},      {0xDF, "▀"}, {0xE1, "ß"}, {0xE3, "π"}, {0xF8, "°"},
      {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << static_cast<int>(c.byte);
  }
}

TEST(Cp437Test, EveryByteButZeroRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    const auto back = CodePointToCp437(Cp437CodePoint(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  // Bytes 0 and 0x20 show the same blank; the lookup must answer the latter.
  EXPECT_EQ(CodePointToCp437(U' '), 0x20);
}

TEST(Cp437Test, EveryByteShowsAsOneVisibleGlyph) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp437CodePoint(static_cast<uint8_t>(b));
    // The second range covers DEL and the C1 controls. It stops below 0xA0 because byte 0xFF shows
    // as the no-break space.
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << b << " shows as a control code";
  }
  // Starts at 1 because byte 0 shares its blank with 0x20.
  for (int b = 1; b < 256; ++b) {
    for (int other = b + 1; other < 256; ++other) {
      ASSERT_NE(Cp437CodePoint(static_cast<uint8_t>(b)),
                Cp437CodePoint(static_cast<uint8_t>(other)))
          << b << " and " << other << " share a glyph";
    }
  }
}

TEST(Cp437Test, CodePointsOutsideTheTableHaveNoByte) {
  // This code point falls between table entries, so the search finds a larger one that must be
  // refused. The last one below lies above every entry and runs off the end.
  EXPECT_FALSE(CodePointToCp437(U'€').has_value());
  EXPECT_FALSE(CodePointToCp437(U'\x1b').has_value());
  EXPECT_FALSE(CodePointToCp437(U'\x7f').has_value());
  EXPECT_FALSE(CodePointToCp437(U'😀').has_value());
}

TEST(Cp437Test, TextConversion) {
  // The literal is split because \xE1 followed directly by e would be read as one longer hex
  // escape. The length counts all seven bytes.
  EXPECT_EQ(Cp437TextToUtf8(std::string("Gr\x81\xE1"
                                        "e \x10",
                                        7)),
            "Grüße ►");
}

}  // namespace
}  // namespace console
