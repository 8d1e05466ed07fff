// Code page 437, the character set of every text the system holds, and its
// glyphs in Unicode. Only the terminal layer (and the text form of the
// screen for tests) converts; everything else keeps CP437 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The Unicode code point of the glyph a CP437 byte shows: 1-31 are the
// graphic glyphs (☺ ☻ ♥ ...), 0x7F is ⌂, 0xFF a no-break space; byte 0
// shows as a blank.
char32_t Cp437CodePoint(uint8_t byte);

// The UTF-8 bytes of Cp437CodePoint(byte).
std::string_view Cp437ToUtf8(uint8_t byte);

// All bytes of text as UTF-8.
std::string Cp437TextToUtf8(std::string_view text);

// The CP437 byte whose glyph is code_point, or nothing. Built from the same
// table, so CodePointToCp437(Cp437CodePoint(b)) == b for every b but 0
// (the blank answers 0x20).
std::optional<uint8_t> CodePointToCp437(char32_t code_point);

}  // namespace console
