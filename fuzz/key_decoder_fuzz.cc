// Arbitrary terminal bytes through the key decoder, the way the terminal
// feeds it: the whole input at once, and the same input arriving one byte at
// a time, also through KeyInput with pauses between the bytes. Every answer
// must consume what it says it consumes, every key must be a well-formed
// KeyText, a quiet terminal must always settle the input, and splitting the
// input into single bytes without pauses must not change the keys.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/key_input.h"
#include "fuzz/require.h"

namespace {

using console::DecodeKey;
using console::DecodeKind;
using console::DecodeResult;

// Checks one answer for input and gives it back.
DecodeResult Checked(std::string_view input, int64_t quiet_millis) {
  DecodeResult result = DecodeKey(input, quiet_millis);
  switch (result.kind) {
    case DecodeKind::kKey:
      Require(result.consumed >= 1 && result.consumed <= input.size());
      Require(result.key.size() == 1 || (result.key.size() == 2 && result.key[0] == '\0'));
      break;
    case DecodeKind::kSwallowed:
      Require(result.consumed >= 1 && result.consumed <= input.size());
      Require(result.key.empty());
      break;
    case DecodeKind::kNeedMore:
      Require(result.consumed == 0 && result.key.empty());
      break;
  }
  return result;
}

// The keys of input when all of it is waiting, the terminal then going quiet.
std::vector<std::string> AllAtOnce(std::string_view input) {
  std::vector<std::string> keys;
  while (!input.empty()) {
    DecodeResult result = Checked(input, 0);
    if (result.kind == DecodeKind::kNeedMore) {
      result = Checked(input, console::kEscWaitMillis);
      Require(result.kind != DecodeKind::kNeedMore);
    }
    if (result.kind == DecodeKind::kKey) keys.push_back(result.key);
    input.remove_prefix(result.consumed);
  }
  return keys;
}

// The keys of input when its bytes arrive one by one without a pause.
std::vector<std::string> ByteByByte(std::string_view input) {
  std::vector<std::string> keys;
  std::string waiting;
  size_t next = 0;
  while (next < input.size() || !waiting.empty()) {
    DecodeResult result = Checked(waiting, 0);
    if (result.kind == DecodeKind::kNeedMore) {
      if (next < input.size()) {
        waiting.push_back(input[next++]);
        continue;
      }
      result = Checked(waiting, console::kEscWaitMillis);
      Require(result.kind != DecodeKind::kNeedMore);
    }
    if (result.kind == DecodeKind::kKey) keys.push_back(result.key);
    waiting.erase(0, result.consumed);
  }
  return keys;
}

// The keys of input through KeyInput, byte by byte, each byte arriving
// gap(byte) milliseconds after the one before it; the program asks for
// keys at each arrival and whenever the waiting bytes settle, and at the
// end the terminal goes quiet. Everything must be taken by then.
template <typename Gap>
std::vector<std::string> Arriving(std::string_view input, Gap gap) {
  console::KeyInput keys_in(console::kEscWaitMillis);
  std::vector<std::string> keys;
  int64_t now = 0;
  auto take = [&keys_in, &keys](int64_t at) {
    while (true) {
      const DecodeResult result = keys_in.Next(at);
      if (result.kind == DecodeKind::kNeedMore) {
        // Quiet for the whole wait, nothing still needs more.
        Require(keys_in.empty() || at < keys_in.SettleMillis());
        return;
      }
      Require(result.consumed >= 1);
      if (result.kind == DecodeKind::kKey) {
        Require(result.key.size() == 1 || (result.key.size() == 2 && result.key[0] == '\0'));
        keys.push_back(result.key);
      }
    }
  };
  auto advance = [&](int64_t to) {
    while (!keys_in.empty() && keys_in.SettleMillis() > now && keys_in.SettleMillis() <= to) {
      now = keys_in.SettleMillis();
      take(now);
    }
    now = to;
    take(now);
  };
  for (const char byte : input) {
    advance(now + gap(static_cast<unsigned char>(byte)));
    keys_in.Add(std::string_view(&byte, 1), now);
    take(now);
  }
  advance(now + console::kEscWaitMillis);
  Require(keys_in.empty());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> keys = AllAtOnce(input);
  Require(keys == ByteByByte(input));
  // Without a pause nothing is given up, and KeyInput is the decoder alone.
  Require(Arriving(input, [](unsigned char) { return 0; }) == keys);
  // Pauses of up to one and a half waits, before bytes chosen by their low
  // bits (Esc and "[" among the longest).
  Arriving(input, [](unsigned char byte) { return (byte & 3) * console::kEscWaitMillis / 2; });
  return 0;
}
