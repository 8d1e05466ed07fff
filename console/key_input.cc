/*
 * Buffers the terminal's bytes, decodes them with DecodeKey and recognises the late tail of a
 * sequence that the wait cut in two. While a head is remembered, Next tries the waiting bytes as
 * its tail first; otherwise it decodes them on their own. A head is remembered only when the wait
 * settled everything waiting, and the next bytes extend it, finish it or cause it to be forgotten.
 */
#include "console/key_input.h"

#include <utility>

namespace console {
namespace {

constexpr char kEscByte = '\x1b';

DecodeResult Dropped(size_t consumed) { return {DecodeKind::kSwallowed, "", consumed}; }

// Whether the wait alone settled all of bytes: before any wait (whatever
// the wait is, 0 included) they would still need more.
bool SettledByTheWait(std::string_view bytes, const DecodeResult& settled) {
  // Decoding again with quiet 0 and wait 1 asks for the state before any wait, even if the real
  // wait is 0. Two Esc bytes settle with only one consumed, so the sizes differ and no head is
  // remembered.
  return settled.kind != DecodeKind::kNeedMore && settled.consumed == bytes.size() &&
         DecodeKey(bytes, 0, 1).kind == DecodeKind::kNeedMore;
}

}  // namespace

int EscWaitFromEnvironment(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return kEscWaitMillis;
  int millis = 0;
  for (const char* c = escdelay; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kEscWaitMillis;
    millis = millis * 10 + (*c - '0');
    // Checked at each digit, so millis is at most 10000 before the next multiplication and cannot
    // overflow.
    if (millis > kMaxEscWaitMillis) return kEscWaitMillis;
  }
  return millis;
}

void KeyInput::Add(std::string_view bytes, int64_t now_millis) {
  if (bytes.empty()) return;
  if (waiting_.empty()) {
    first_arrival_ = now_millis;
    first_chunk_ = bytes.size();
  }
  waiting_.append(bytes);
  last_arrival_ = now_millis;
}

DecodeResult KeyInput::Next(int64_t now_millis) {
  if (waiting_.empty()) return {};
  if (!given_up_.empty()) {
    DecodeResult tail;
    if (TakeTail(now_millis, tail)) return tail;
    given_up_.clear();
  }
  const DecodeResult result = DecodeKey(waiting_, now_millis - last_arrival_, wait_millis_);
  if (result.kind == DecodeKind::kNeedMore) return result;
  if (waiting_[0] == kEscByte && SettledByTheWait(waiting_, result)) {
    GiveUp(waiting_, result.kind == DecodeKind::kKey, now_millis);
  }
  waiting_.erase(0, result.consumed);
  first_chunk_ = first_chunk_ > result.consumed ? first_chunk_ - result.consumed : 0;
  return result;
}

bool KeyInput::TakeTail(int64_t now_millis, DecodeResult& result) {
  if (given_up_as_esc_) {
    // An Esc head has no time limit; arriving together is what tells a tail from typing.
    if ((waiting_[0] != '[' && waiting_[0] != 'O') || first_chunk_ < 2) return false;
  } else if (first_arrival_ - given_up_at_ > wait_millis_) {
    return false;
  }
  // Head ESC [ 1 with "5~x" waiting: 5 bytes consumed, 3 of them the head, so 2 are dropped and
  // "x" stays.
  const std::string joined = given_up_ + waiting_;
  const DecodeResult whole = DecodeKey(joined, now_millis - last_arrival_, wait_millis_);
  if (whole.kind == DecodeKind::kNeedMore) {
    result = whole;
    return true;
  }
  const size_t head = given_up_.size();
  // The first waiting byte cannot stand in the head's sequence.
  if (whole.consumed <= head) return false;
  const bool stopped_short = SettledByTheWait(joined, whole);
  // After an Esc only a key's sequence is a tail; "[" and what follows it
  // otherwise are typed.
  if (given_up_as_esc_ && whole.kind != DecodeKind::kKey && !stopped_short) return false;
  const size_t tail = whole.consumed - head;
  if (stopped_short) {
    // The longer head gets a fresh time limit and no longer follows the Esc rule.
    GiveUp(joined, false, now_millis);
  } else {
    given_up_.clear();
  }
  waiting_.erase(0, tail);
  first_chunk_ = 0;
  result = Dropped(tail);
  return true;
}

void KeyInput::GiveUp(std::string head, bool as_esc, int64_t now_millis) {
  given_up_ = std::move(head);
  given_up_as_esc_ = as_esc;
  given_up_at_ = now_millis;
}

}  // namespace console
