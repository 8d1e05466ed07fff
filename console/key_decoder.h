// Turns the bytes a terminal sends into KeyTexts. A pure function: it looks
// at the bytes waiting at the start of the input and answers a key, that it
// needs more bytes, or that the bytes are to be swallowed; the caller drops
// the bytes consumed and asks again.
//
// Covered: printable ASCII; UTF-8 characters that have a CP437 byte in
// 0x80-0xFF (others are dropped: a glyph of a control code, such as ← for
// 0x1B, never becomes that control key); control codes as themselves, with
// Backspace 127 or 8 -> 8; the escape sequences of xterm, VTE, tmux/screen,
// rxvt and the Linux console for F1-F12, arrows, Home/End in all forms, Ins,
// Del, PgUp/PgDn and Shift+Tab; these keys held with Shift, Ctrl or Alt give
// their PC scan codes (Ctrl+Left 115, Shift+F1 84, ...). A lone Esc is told from the start of a
// sequence by the Esc wait without a further byte. A sequence that is not recognised (or stops
// short) is swallowed whole; it never becomes Esc and letters. KeyInput (key_input.h) keeps what
// this decoder needs between keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// How long a lone Esc (or a sequence that stops short) waits for more,
// unless ESCDELAY says otherwise: a remote link may hold a sequence's tail
// back by some tens of milliseconds.
inline constexpr int kEscWaitMillis = 100;

enum class DecodeKind {
  kKey,        // key holds the KeyText; drop `consumed` bytes
  kNeedMore,   // the input may be the start of a key: wait for more bytes
  kSwallowed,  // drop `consumed` bytes, they make no key
};

struct DecodeResult {
  DecodeKind kind = DecodeKind::kNeedMore;
  std::string key;
  size_t consumed = 0;
  bool operator==(const DecodeResult&) const = default;
};

// Decodes the key at the start of input. quiet_millis is the time since the
// last byte of input arrived; from esc_wait_millis on, a lone Esc is the Esc
// key and a sequence that stops short is swallowed. Empty input needs more.
DecodeResult DecodeKey(std::string_view input, int64_t quiet_millis,
                       int esc_wait_millis = kEscWaitMillis);

}  // namespace console
