// The bytes the terminal has sent and not yet taken as keys, decoded with
// DecodeKey, and what the decoding must remember between keys. Pure: the
// caller gives the times, in milliseconds of one clock.
//
// A slow link (a remote session) can hold back the tail of an escape
// sequence for longer than the Esc wait. The wait then settles the head
// alone: a lone Esc becomes the Esc key, a head such as "ESC [ 1" is
// dropped. Its tail must still never come through as typed characters:
// - after a head was dropped, bytes that arrive within another wait and
//   continue it (its parameter bytes and final byte, as DecodeKey reads
//   the head and the tail together) are dropped with it; when they stop
//   short again, the next wait drops them and the rule holds once more;
// - after a lone Esc, a "[" or "O" that arrives together with further
//   bytes, making with the Esc a key's sequence (or its start, when the
//   rest is held back again), is that sequence's tail and is dropped. An
//   Esc that cancels a dialog so never lets the rest of an arrow key edit
//   the cell the browse returns to; "[" or "O" typed on its own is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/key_decoder.h"

namespace console {

// The Esc wait that ESCDELAY asks for (milliseconds, as curses programs
// read it): a whole number from 0 to kMaxEscWaitMillis, else (or unset)
// kEscWaitMillis.
inline constexpr int kMaxEscWaitMillis = 10000;
int EscWaitFromEnvironment(const char* escdelay);

class KeyInput {
 public:
  explicit KeyInput(int esc_wait_millis) : wait_millis_(esc_wait_millis) {}

  // Bytes read from the terminal at now_millis.
  void Add(std::string_view bytes, int64_t now_millis);

  // The next step at now_millis: a key (its bytes taken), bytes dropped, or
  // kNeedMore when nothing is waiting or the waiting bytes may still grow
  // into a key. Once the terminal has been quiet for the Esc wait, nothing
  // waiting needs more.
  DecodeResult Next(int64_t now_millis);

  bool empty() const { return waiting_.empty(); }
  // When the waiting bytes settle if no more come.
  int64_t SettleMillis() const { return last_arrival_ + wait_millis_; }
  int esc_wait_millis() const { return wait_millis_; }

 private:
  // The tail of the given-up head at the start of waiting_: dropped (or
  // kNeedMore while it may grow), or false when waiting_ does not continue
  // the head.
  bool TakeTail(int64_t now_millis, DecodeResult& result);
  // Remembers the waiting bytes, all settled by the wait, as a given-up head.
  void GiveUp(std::string head, bool as_esc, int64_t now_millis);

  int wait_millis_;
  std::string waiting_;
  int64_t last_arrival_ = 0;
  // When the bytes at the start of waiting_ arrived, and how many came then
  // (the "together" of the Esc rule).
  int64_t first_arrival_ = 0;
  size_t first_chunk_ = 0;
  // The head given up at the wait, whose tail may still come; empty when
  // none. It was given as the Esc key when given_up_as_esc_.
  std::string given_up_;
  bool given_up_as_esc_ = false;
  int64_t given_up_at_ = 0;
};

}  // namespace console
