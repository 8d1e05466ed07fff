#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace console {

void PrintTo(const DecodeResult& r, std::ostream* os) {
  static const char* const kKinds[] = {"key", "need more", "swallowed"};
  *os << kKinds[static_cast<int>(r.kind)] << " " << testing::PrintToString(r.key) << " consumed "
      << r.consumed;
}

namespace {

// A key that is settled without waiting (quiet_millis 0).
struct KeyCase {
  std::string_view bytes;
  std::string key;  // "" = swallowed
  size_t consumed;
};

std::string E(uint8_t scan) { return ExtendedKey(scan); }
std::string O(uint8_t code) { return OrdinaryKey(code); }

TEST(KeyDecoderTest, ByteSequencesGiveTheirKeys) {
  static const KeyCase kCases[] = {
      // ordinary keys
      {"a", "a", 1},
      {"Z", "Z", 1},
      {" ", " ", 1},
      {"~", "~", 1},
      {"\t", O(kTab), 1},
      {"\r", O(kEnter), 1},
      {"\n", O(kCtrlEnter), 1},
      {"\x7f", O(kBackspace), 1},
      {"\x08", O(kBackspace), 1},
      {"\x0f", O(15), 1},
      {"\x01", O(1), 1},
      {"ab", "a", 1},
      // F1-F4: xterm and VTE (SS3), older xterm (CSI n ~), Linux console
      {"\x1bOP", E(kF1), 3},
      {"\x1bOQ", E(kF2), 3},
      {"\x1bOR", E(kF3), 3},
      {"\x1bOS", E(kF4), 3},
      {"\x1b[11~", E(kF1), 5},
      {"\x1b[12~", E(kF2), 5},
      {"\x1b[13~", E(kF3), 5},
      {"\x1b[14~", E(kF4), 5},
      {"\x1b[[A", E(kF1), 4},
      {"\x1b[[B", E(kF2), 4},
      {"\x1b[[C", E(kF3), 4},
      {"\x1b[[D", E(kF4), 4},
      {"\x1b[[E", E(kF5), 4},
      {"\x1b[15~", E(kF5), 5},
      {"\x1b[17~", E(kF6), 5},
      {"\x1b[18~", E(kF7), 5},
      {"\x1b[19~", E(kF8), 5},
      {"\x1b[20~", E(kF9), 5},
      {"\x1b[21~", E(kF10), 5},
      {"\x1b[23~", E(kF11), 5},
      {"\x1b[24~", E(kF12), 5},
      // arrows, normal and application mode
      {"\x1b[A", E(kUp), 3},
      {"\x1b[B", E(kDown), 3},
      {"\x1b[C", E(kRight), 3},
      {"\x1b[D", E(kLeft), 3},
      {"\x1bOA", E(kUp), 3},
      {"\x1bOB", E(kDown), 3},
      {"\x1bOC", E(kRight), 3},
      {"\x1bOD", E(kLeft), 3},
      // Home and End in all their forms
      {"\x1b[H", E(kHome), 3},
      {"\x1b[F", E(kEnd), 3},
      {"\x1b[1~", E(kHome), 4},
      {"\x1b[4~", E(kEnd), 4},
      {"\x1bOH", E(kHome), 3},
      {"\x1bOF", E(kEnd), 3},
      {"\x1b[7~", E(kHome), 4},
      {"\x1b[8~", E(kEnd), 4},
      // Ins, Del, PgUp, PgDn
      {"\x1b[2~", E(kIns), 4},
      {"\x1b[3~", E(kDel), 4},
      {"\x1b[5~", E(kPgUp), 4},
      {"\x1b[6~", E(kPgDn), 4},
      // Ctrl combinations: xterm's modifier parameter, rxvt's forms
      {"\x1b[1;5D", E(kCtrlLeft), 6},
      {"\x1b[1;5C", E(kCtrlRight), 6},
      {"\x1bOd", E(kCtrlLeft), 3},
      {"\x1bOc", E(kCtrlRight), 3},
      {"\x1b[5;5~", E(kCtrlPgUp), 6},
      {"\x1b[6;5~", E(kCtrlPgDn), 6},
      {"\x1b[5^", E(kCtrlPgUp), 4},
      {"\x1b[6^", E(kCtrlPgDn), 4},
      {"\x1b[1;5H", E(kCtrlHome), 6},
      {"\x1b[1;5F", E(kCtrlEnd), 6},
      {"\x1b[1;6D", E(kCtrlLeft), 6},
      // Shift leaves the cursor keys as they are
      {"\x1b[1;2A", E(kUp), 6},
      {"\x1b[6;2~", E(kPgDn), 6},
      {"\x1b[d", E(kLeft), 3},
      {"\x1b[5$", E(kPgUp), 4},
      // Shift+Tab and modified character keys
      {"\x1b[Z", E(kShiftTab), 3},
      {"\x1b[27;5;13~", O(kCtrlEnter), 10},
      {"\x1b[13;5u", O(kCtrlEnter), 7},
      {"\x1b[9;2u", E(kShiftTab), 6},
      {"\x1b[97u", "a", 5},
      // the keypad in application mode
      {"\x1bOM", O(kEnter), 3},
      {"\x1bOp", "0", 3},
      {"\x1bOy", "9", 3},
      {"\x1bOk", "+", 3},
      // a sequence followed by more input consumes only itself
      {"\x1b[Ax", E(kUp), 3},
      // other modified keys give their PC scan codes
      {"\x1b[1;3D", E(155), 6},
      {"\x1b[1;9D", E(155), 6},
      {"\x1b[1;7D", E(155), 6},
      {"\x1b[1;5A", E(141), 6},
      {"\x1b[1;5B", E(145), 6},
      {"\x1b[1;2P", E(84), 6},
      {"\x1bO2P", E(84), 4},
      {"\x1b[1;5P", E(94), 6},
      {"\x1b[15;5~", E(98), 7},
      {"\x1b[21;3~", E(113), 7},
      {"\x1b[24;2~", E(136), 7},
      {"\x1b[3;5~", E(147), 6},
      {"\x1b[2;3~", E(162), 6},
      // Alt with a character has no code of its own: swallowed whole
      {"\x1bx", "", 2},
      {"\x1b\r", "", 2},
      {"\x1b\xc3\xa4", "", 3},
      {"\x1b\x1b[A", "", 4},
      {"\x1b\x1bOP", "", 4},
      // unknown sequences are swallowed whole
      {"\x1b[99~", "", 5},
      {"\x1b[E", "", 3},
      {"\x1b[I", "", 3},
      {"\x1b[?1;2c", "", 7},
      {"\x1b[<0;10;5M", "", 10},
      {"\x1b[200~", "", 6},
      {"\x1b[ q", "", 4},
      {"\x1b[?1;2$y", "", 8},
      {"\x1bOX", "", 3},
      {"\x1b[[Z", "", 4},
      {"\x1b[12345678901234567890~", "", 23},
      // a byte that cannot stand in a sequence ends it there
      {"\x1b[1\r", "", 3},
      // two Esc keys: the first is given at once
      {"\x1b\x1bx", O(kEsc), 1},
      // code 0 would look like an extended key
      {std::string_view("\0", 1), "", 1},
      // UTF-8: the CP437 byte where there is one in 0x80-0xFF
      {"\xc3\xa4", "\x84", 2},
      {"\xc3\x9c", "\x9a", 2},
      {"\xc3\x9f", "\xe1", 2},
      {"\xe2\x96\x91", "\xb0", 3},
      {"\xe2\x95\x94", "\xc9", 3},
      {"\xc2\xa0", "\xff", 2},
      {"\xc3\xa4x", "\x84", 2},
      // ... and never a control code: ← (0x1B), ☺ (0x01), ◘ (0x08), ⌂ (0x7F)
      {"\xe2\x86\x90", "", 3},
      {"\xe2\x98\xba", "", 3},
      {"\xe2\x97\x98", "", 3},
      {"\xe2\x8c\x82", "", 3},
      // characters outside CP437 and broken UTF-8 are dropped
      {"\xe2\x82\xac", "", 3},
      {"\xf0\x9f\x98\x80", "", 4},
      {"\x84", "", 1},
      {"\xff", "", 1},
      {"\xc0\x80", "", 1},
      {"\xe0\x83\xa4", "", 3},
      {"\xed\xa0\x80", "", 3},
      {"\xc3x", "", 1},
  };
  for (const KeyCase& c : kCases) {
    const DecodeResult r = DecodeKey(c.bytes, 0);
    const DecodeResult want{c.key.empty() ? DecodeKind::kSwallowed : DecodeKind::kKey, c.key,
                            c.consumed};
    EXPECT_EQ(r, want) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, ShortInputWaitsThenBecomesEscOrIsSwallowed) {
  struct Case {
    std::string_view bytes;
    std::string key_after_wait;  // "" = swallowed after the wait
    size_t consumed;
  };
  static const Case kCases[] = {
      {"\x1b", O(kEsc), 1},  {"\x1b\x1b", O(kEsc), 1}, {"\x1b[", "", 2},
      {"\x1bO", "", 2},      {"\x1b[1;5", "", 5},      {"\x1b[[", "", 3},
      {"\x1b\x1b[1", "", 4}, {"\x1b\xe2\x86", "", 3},  {"\xe2\x96", "", 2},
      {"\xc3", "", 1},
  };
  for (const Case& c : kCases) {
    const std::string shown = testing::PrintToString(std::string(c.bytes));
    const DecodeResult want{c.key_after_wait.empty() ? DecodeKind::kSwallowed : DecodeKind::kKey,
                            c.key_after_wait, c.consumed};
    // The default wait, and the waits ESCDELAY may ask for.
    for (const int wait : {kEscWaitMillis, 300, 1}) {
      EXPECT_EQ(DecodeKey(c.bytes, 0, wait).kind, DecodeKind::kNeedMore) << shown << wait;
      EXPECT_EQ(DecodeKey(c.bytes, wait - 1, wait).kind, DecodeKind::kNeedMore) << shown << wait;
      EXPECT_EQ(DecodeKey(c.bytes, wait, wait), want) << shown << wait;
    }
    EXPECT_EQ(DecodeKey(c.bytes, 0, 0), want) << shown;
  }
  EXPECT_EQ(DecodeKey("", 1000).kind, DecodeKind::kNeedMore);
}

TEST(KeyDecoderTest, AnOverlongSequenceIsSwallowedThroughItsEnd) {
  const std::string start = "\x1b[" + std::string(40, '1');
  EXPECT_EQ(DecodeKey(start, 0).kind, DecodeKind::kNeedMore);
  EXPECT_EQ(DecodeKey(start, kEscWaitMillis), (DecodeResult{DecodeKind::kSwallowed, "", 42}));
  // Complete, its parameters would make Home: too long to be a key.
  const std::string whole = "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18~x";
  EXPECT_EQ(DecodeKey(whole, 0), (DecodeResult{DecodeKind::kSwallowed, "", whole.size() - 1}));
}

// Keys decoded from input that arrives one byte per read, each settled when
// the terminal goes quiet after the last byte.
std::vector<std::string> KeysByteByByte(std::string_view input) {
  std::vector<std::string> keys;
  std::string waiting;
  size_t next = 0;
  while (next < input.size() || !waiting.empty()) {
    DecodeResult r = DecodeKey(waiting, 0);
    if (r.kind == DecodeKind::kNeedMore && next < input.size()) {
      waiting.push_back(input[next++]);
      continue;
    }
    if (r.kind == DecodeKind::kNeedMore) r = DecodeKey(waiting, kEscWaitMillis);
    if (r.kind == DecodeKind::kKey) keys.push_back(r.key);
    waiting.erase(0, r.consumed);
  }
  return keys;
}

TEST(KeyDecoderTest, InputSplitIntoSingleBytesGivesTheSameKeys) {
  static const struct {
    std::string_view bytes;
    std::vector<std::string> keys;
  } kCases[] = {
      {"a\x1b[Ab", {"a", E(kUp), "b"}},
      {"\x1b[1;5D\x1bOP", {E(kCtrlLeft), E(kF1)}},
      // the tail of a long sequence never comes through as typed keys
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18~x", {"x"}},
      {"\x1b[::;::14::::::;:::1:3:9::::;:::::\xba;n", {";", "n"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(KeysByteByByte(c.bytes), c.keys) << c.bytes;
}

// Decoding a stream key by key: nothing of an unknown sequence leaks out.
TEST(KeyDecoderTest, AStreamOfKeysDecodesInOrder) {
  std::string input = "x\x1b[1;3Py\x1b[A\x1b[99~\xe2\x86\x90z\x1bOP";
  std::vector<std::string> keys;
  while (!input.empty()) {
    const DecodeResult r = DecodeKey(input, kEscWaitMillis);
    ASSERT_NE(r.kind, DecodeKind::kNeedMore);
    ASSERT_GT(r.consumed, 0u);
    if (r.kind == DecodeKind::kKey) keys.push_back(r.key);
    input.erase(0, r.consumed);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"x", E(104), "y", E(kUp), "z", E(kF1)}));
}

// Any bytes at all, once the terminal is quiet, decode to keys and
// swallowed bytes with progress at every step; Esc comes only from an Esc
// byte that stood alone or before another Esc.
TEST(KeyDecoderTest, ArbitraryBytesAlwaysMakeProgress) {
  uint32_t seed = 2026;
  auto next = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 24;
  };
  static const char kPieces[] = "\x1b[O;0123456789~ABCDHFPZ^$@u\xc3\xa4\xe2\x86";
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    const int length = 1 + next() % 24;
    for (int i = 0; i < length; ++i) {
      input += next() % 4 ? kPieces[next() % (sizeof kPieces - 1)] : static_cast<char>(next());
    }
    std::string rest = input;
    while (!rest.empty()) {
      const DecodeResult r = DecodeKey(rest, kEscWaitMillis);
      ASSERT_NE(r.kind, DecodeKind::kNeedMore) << testing::PrintToString(input);
      ASSERT_GT(r.consumed, 0u) << testing::PrintToString(input);
      ASSERT_LE(r.consumed, rest.size()) << testing::PrintToString(input);
      if (r.key == O(kEsc)) {
        ASSERT_TRUE(rest.size() == 1 || rest[1] == '\x1b') << testing::PrintToString(input);
      }
      rest.erase(0, r.consumed);
    }
  }
}

}  // namespace
}  // namespace console
