/*
 * Replays bytes arriving at chosen times through KeyInput and compares the keys that come out,
 * with simulated milliseconds instead of a real clock. KeysOf turns a list of arrivals into a list
 * of keys; one table test runs it with several waits, the other with the default wait after a lone
 * Esc. The last two tests check the settling time and the ESCDELAY parsing directly.
 */
#include "console/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace console {
namespace {

// KeysOf needs at least one arrival, and the arrivals in order of time.
struct Arrival {
  int64_t at_millis;
  std::string_view bytes;
};

// The keys taken when the bytes arrive at the given times and the program
// asks for keys every millisecond, before and after that millisecond's
// arrivals, until well after the last.
std::vector<std::string> KeysOf(const std::vector<Arrival>& arrivals, int wait_millis) {
  KeyInput input(wait_millis);
  std::vector<std::string> keys;
  auto take = [&](int64_t now) {
    while (true) {
      const DecodeResult r = input.Next(now);
      if (r.kind == DecodeKind::kNeedMore) return;
      if (r.kind == DecodeKind::kKey) keys.push_back(r.key);
    }
  };
  // The last byte settles one wait after it arrives, so three waits and 10 ms leave room to spare,
  // even with a wait of 0.
  const int64_t end = arrivals.back().at_millis + 3 * wait_millis + 10;
  size_t next = 0;
  for (int64_t now = 0; now <= end; ++now) {
    // Asking before the arrivals lets the wait end first when both fall on one millisecond. In
    // "tail as the wait ends" the head is given up at 100 and "5~" is then dropped; added first,
    // it would have completed F5.
    take(now);
    for (; next < arrivals.size() && arrivals[next].at_millis == now; ++next) {
      input.Add(arrivals[next].bytes, now);
    }
    take(now);
  }
  EXPECT_TRUE(input.empty());
  return keys;
}

std::string E(uint8_t scan) { return ExtendedKey(scan); }
std::string O(uint8_t code) { return OrdinaryKey(code); }

TEST(KeyInputTest, ASequenceSplitByASlowLinkTypesNothing) {
  // "Tail in two parts" step by step: ESC [ 1 is given up at 100, "5" joins it at 150, and the two
  // are given up again at 250. At 300 the "~" is within the new limit and is dropped, leaving "x".
  // In "after another wait" the tail comes 150 ms after the head was given up, more than the 100
  // allowed, so it is typed.
  static const struct {
    const char* what;
    int wait;
    std::vector<Arrival> arrivals;
    std::vector<std::string> keys;
  } kCases[] = {
      {"in time", 100, {{0, "\x1b[1"}, {60, "5~"}}, {E(kF5)}},
      {"tail as the wait ends", 100, {{0, "\x1b[1"}, {100, "5~"}}, {}},
      {"tail 150 ms on", 100, {{0, "\x1b[1"}, {150, "5~"}, {400, "x"}}, {"x"}},
      {"tail with a key", 100, {{0, "\x1b[1;5"}, {150, "Dx"}}, {"x"}},
      {"tail in two parts", 100, {{0, "\x1b[1"}, {150, "5"}, {300, "~x"}}, {"x"}},
      {"SS3 head", 100, {{0, "\x1bO"}, {180, "P"}}, {}},
      {"unknown sequence", 100, {{0, "\x1b[9"}, {150, "9~y"}}, {"y"}},
      {"after another wait it is typing", 100, {{0, "\x1b[1"}, {250, "5~"}}, {"5", "~"}},
      {"a byte that cannot continue it", 100, {{0, "\x1b[1"}, {150, "\x01"}}, {O(1)}},
      {"ESCDELAY 300 waits for the tail", 300, {{0, "\x1b[1"}, {150, "5~"}}, {E(kF5)}},
      {"ESCDELAY 300: Esc and x is Alt+x", 300, {{0, "\x1b"}, {250, "x"}}, {}},
      {"Esc and x", 100, {{0, "\x1b"}, {250, "x"}}, {O(kEsc), "x"}},
      {"ESCDELAY 0", 0, {{0, "\x1b"}, {1, "[A"}}, {O(kEsc)}},
  };
  for (const auto& c : kCases) EXPECT_EQ(KeysOf(c.arrivals, c.wait), c.keys) << c.what;
}

// A lone Esc cancels a dialog; the rest of the sequence it began, arriving
// later in one piece, must not edit the cell the browse comes back to.
TEST(KeyInputTest, AfterALoneEscTheTailOfAKeyIsDropped) {
  // Each way out of the Esc rule has a case: a "[" or "O" that came alone, another character in
  // front, and a complete sequence that makes no key. In "only the first tail" the first "[A" uses
  // up the remembered Esc, so the second is typed.
  static const struct {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<std::string> keys;
  } kCases[] = {
      {"arrow", {{0, "\x1b"}, {150, "[A"}, {300, "x"}}, {O(kEsc), "x"}},
      {"F1 much later", {{0, "\x1b"}, {3000, "OP"}}, {O(kEsc)}},
      {"tail and a key", {{0, "\x1b"}, {150, "[Ab"}}, {O(kEsc), "b"}},
      {"tail held back again",
       {{0, "\x1b"}, {150, "[1;5"}, {300, "D"}, {500, "y"}},
       {O(kEsc), "y"}},
      {"[ typed alone", {{0, "\x1b"}, {150, "["}, {250, "A"}}, {O(kEsc), "[", "A"}},
      {"O typed alone", {{0, "\x1b"}, {150, "O"}, {200, "P"}}, {O(kEsc), "O", "P"}},
      {"typing first", {{0, "\x1b"}, {150, "x[A"}}, {O(kEsc), "x", "[", "A"}},
      {"no key's sequence", {{0, "\x1b"}, {150, "[99~"}}, {O(kEsc), "[", "9", "9", "~"}},
      {"only the first tail", {{0, "\x1b"}, {150, "[A"}, {300, "[A"}}, {O(kEsc), "[", "A"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(KeysOf(c.arrivals, kEscWaitMillis), c.keys) << c.what;
}

TEST(KeyInputTest, SettlesOneWaitAfterTheLastByte) {
  KeyInput input(100);
  input.Add("\x1b", 10);
  input.Add("[", 30);
  EXPECT_EQ(input.SettleMillis(), 130);
  // Quiet time counts from the "[" at 30, not from the Esc at 10: 99 ms is too short, 100 ms
  // settles both bytes.
  EXPECT_EQ(input.Next(129).kind, DecodeKind::kNeedMore);
  EXPECT_EQ(input.Next(130), (DecodeResult{DecodeKind::kSwallowed, "", 2}));
  EXPECT_TRUE(input.empty());
}

TEST(KeyInputTest, EscDelayIsAWholeNumberOfMilliseconds) {
  static const struct {
    const char* value;
    int millis;
  } kCases[] = {
      {nullptr, kEscWaitMillis},
      {"", kEscWaitMillis},
      {"0", 0},
      {"25", 25},
      {"10000", 10000},
      {"10001", kEscWaitMillis},
      {"-5", kEscWaitMillis},
      {"12ms", kEscWaitMillis},
      {"99999999999999999999", kEscWaitMillis},
  };
  // The row of twenty nines is refused at its fifth digit, where 99999 passes the limit.
  for (const auto& c : kCases) {
    EXPECT_EQ(EscWaitFromEnvironment(c.value), c.millis) << (c.value ? c.value : "unset");
  }
}

}  // namespace
}  // namespace console
