/*
 * Tests that a tree built in one pass matches one grown key by key, and that a refused or failed
 * build does not change the index. The comparison test gives the same random keys to both indexes,
 * closes them so that buffered blocks reach the files, then compares leaf entries decoded from the
 * raw bytes. Another test pins the exact blocks of a small tree. The rest cover refused entries,
 * an index already holding a key, exhausted block numbers and a failed write.
 */
#include "table/index_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "table/byte_order.h"
#include "table/index_test_fixture.h"

namespace table {
namespace {

using IndexBuilderTest = IndexTest;

// The leaf entries of an index file in key order, each as its bytes after
// the child pointer (record number, key, padding), read from the file by
// its header and nodes alone.
std::vector<std::string> LeafEntries(const std::string& file, bool type3) {
  // Type 3 keeps its root at byte 0 and a two-byte entry size at 18; type 2 its root at byte 2 and
  // a one-byte entry size at 7.
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const int entry_size = type3 ? GetU16(bytes + 18) : bytes[7];
  const int child_width = type3 ? 4 : 2;
  const int first_entry = type3 ? 4 : 1;
  const uint16_t root = type3 ? GetU16(bytes + 0) : GetU16(bytes + 2);
  std::vector<std::string> entries;
  std::function<void(uint16_t)> walk = [&](uint16_t block) {
    const uint8_t* node = bytes + 512 * block;
    const int count = node[0];
    auto child = [&](int i) { return GetU16(node + first_entry + i * entry_size); };
    if (child(0) == 0) {
      for (int i = 0; i < count; ++i) {
        const uint8_t* entry = node + first_entry + i * entry_size + child_width;
        entries.emplace_back(reinterpret_cast<const char*>(entry), entry_size - child_width);
      }
      return;
    }
    // The pointer after the last entry is the rightmost child, hence <= count. Interior entries
    // are not collected, since they repeat the largest entry of a subtree.
    for (int i = 0; i <= count; ++i) walk(child(i));
  };
  walk(root);
  return entries;
}

// One set of keys for both ways of filling an index.
struct BuildCase {
  const char* name;
  int16_t index_type;
  int16_t key_length;  // the width of a numeric key's text for type 2
  bool numeric;
  bool unique;
  int count;
  std::function<std::string(std::mt19937&)> key;
};

std::string CharacterKey(std::mt19937& random, int distinct, int length) {
  char text[16];
  std::snprintf(text, sizeof text, "K%05d", static_cast<int>(random() % distinct));
  return Pad(text, length);
}

// Mostly multiples of 1/8 from -250 to 250, printed with six decimals. The special texts add
// extreme exponents, a negative zero and second spellings of one number, such as -12.5 beside
// -12.500000.
std::string NumberKey(std::mt19937& random) {
  static const char* const kSpecial[] = {"-0", "0", "1e300", "-1e-300", "-12.5", "3.25"};
  if (random() % 10 == 0) return kSpecial[random() % 6];
  return std::to_string((static_cast<int>(random() % 4001) - 2000) / 8.0);
}

// Several counts sit on capacity limits: a 12-byte key makes a 20-byte entry, 25 to a node, and an
// interior node has up to 26 children. Two levels hold at most 26 * 25 = 650 entries, so 651 need
// a third.
const BuildCase kCases[] = {
    {"empty", 3, 12, false, false, 0, [](std::mt19937& r) { return CharacterKey(r, 9, 12); }},
    {"one key", 3, 12, false, false, 1, [](std::mt19937& r) { return CharacterKey(r, 9, 12); }},
    {"one full leaf", 3, 12, false, false, 25,
     [](std::mt19937& r) { return CharacterKey(r, 9, 12); }},
    {"a leaf and one more", 3, 12, false, false, 26,
     [](std::mt19937& r) { return CharacterKey(r, 9, 12); }},
    {"three levels", 3, 12, false, false, 26 * 25 + 1,
     [](std::mt19937& r) { return CharacterKey(r, 200, 12); }},
    {"many duplicates", 3, 28, false, false, 3000,
     [](std::mt19937& r) { return CharacterKey(r, 40, 28); }},
    {"short keys", 3, 3, false, false, 900,
     [](std::mt19937& r) {
       // The middle byte can be zero and the last is 0x80 or above. Three key bytes also leave one
       // byte of padding in the 12-byte entry (4 + 4 + 3 + 1), which LeafEntries includes in the
       // comparison.
       return std::string(1, 'A' + r() % 26) + static_cast<char>(r() % 256) +
              static_cast<char>(0x80 + r() % 128);
     }},
    {"four keys a node", 3, 100, false, false, 700,
     [](std::mt19937& r) { return CharacterKey(r, 500, 100); }},
    {"unique", 3, 12, false, true, 2000, [](std::mt19937& r) { return CharacterKey(r, 300, 12); }},
    {"numeric", 3, 8, true, false, 1200, NumberKey},
    {"dBASE II", 2, 10, false, false, 1500,
     [](std::mt19937& r) { return CharacterKey(r, 150, 10); }},
    {"dBASE II numeric", 2, 10, true, false, 1100, NumberKey},
    {"dBASE II unique numeric", 2, 10, true, true, 1100, NumberKey},
};

// Built in one pass, an index holds the entries AddKey of the same keys one
// by one leaves, byte for byte and in the same order, with the same header
// from the key length on, in a tree the walker accepts.
TEST_F(IndexBuilderTest, EntriesEqualThoseAddedOneByOne) {
  for (const BuildCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FileHandle added = Create("ADDED.NDX", c.index_type, c.key_length, c.numeric, c.unique,
                              kCreateReplacing | kBufferedAccess);
    FileHandle built = Create("BUILT.NDX", c.index_type, c.key_length, c.numeric, c.unique,
                              kCreateReplacing | kBufferedAccess);
    IndexBuilder builder(engine_, built);
    std::mt19937 random(11);
    int64_t duplicates = 0;
    for (int n = 1; n <= c.count; ++n) {
      const std::string key = c.key(random);
      const StatusCode status = Add(added, key, n);
      if (status == kDuplicateKey) {
        ++duplicates;
      } else {
        ASSERT_EQ(status, 0) << n;
      }
      // The builder accepts a repeated key even in a unique index, because duplicates are dropped
      // only in Finish; left_out must then equal the refusals counted for the other index.
      ASSERT_EQ(builder.Add(key, n), 0) << n;
    }
    int64_t left_out = -1;
    ASSERT_EQ(builder.Finish(left_out), 0);
    EXPECT_EQ(left_out, duplicates);
    EXPECT_EQ(CheckGrown(built), "");
    EXPECT_EQ(Forward(built), Forward(added));
    EXPECT_EQ(Backward(built), Backward(added));
    Close(added);
    Close(built);
    const std::string one_by_one = FileBytes("ADDED.NDX");
    const std::string in_one_pass = FileBytes("BUILT.NDX");
    // Root and next free depend on how each tree grew, so the comparison starts after them; in
    // type 3 they are two four-byte fields, ending at byte 8.
    const size_t layout_from = c.index_type == 3 ? 8 : 6;
    EXPECT_EQ(in_one_pass.substr(layout_from, 512 - layout_from),
              one_by_one.substr(layout_from, 512 - layout_from));
    const bool type3 = c.index_type == 3;
    const std::vector<std::string> entries = LeafEntries(in_one_pass, type3);
    EXPECT_EQ(entries, LeafEntries(one_by_one, type3));
    EXPECT_EQ(entries.size(), static_cast<size_t>(c.count - duplicates));
  }
}

// A node of 100-byte keys (entry size 108) holds four entries; keys 1-10.
std::string Node100(const std::vector<std::pair<uint16_t, int>>& entries, uint16_t rightmost) {
  // Count in byte 0, entries from byte 4, each a four-byte child, a four-byte record number and
  // the key. Starting from zeros makes the comparison demand zeros in the unused rest of the block
  // too.
  std::string block(512, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  b[0] = static_cast<uint8_t>(entries.size());
  uint8_t* e = b + 4;
  for (auto [child, n] : entries) {
    PutU32(e, child);
    PutU32(e + 4, static_cast<uint32_t>(n));
    // Adding 10 keeps the numbers at two digits, KEY11 to KEY20, so that text order equals number
    // order.
    std::memcpy(e + 8, Pad("KEY" + std::to_string(10 + n), 100).data(), 100);
    e += 108;
  }
  PutU32(e, rightmost);
  return block;
}

// The leaves take the blocks from next free on, the entries spread evenly,
// and the root follows them; the empty root leaf of block 1 is left behind.
TEST_F(IndexBuilderTest, TreeIsWrittenBottomUpFromNextFree) {
  FileHandle h = Create("T.NDX", 3, 100, false, false, kCreateReplacing | kBufferedAccess);
  IndexBuilder builder(engine_, h);
  // Keys go in descending, so the ascending leaves expected below depend on the sort in Finish.
  for (int n = 10; n >= 1; --n)
    ASSERT_EQ(builder.Add(Pad("KEY" + std::to_string(10 + n), 100), n), 0);
  int64_t left_out = -1;
  ASSERT_EQ(builder.Finish(left_out), 0);
  Close(h);
  const std::string file = FileBytes("T.NDX");
  // Ten entries at four to a leaf need three leaves, spread 3, 3 and 4. With the header, the
  // abandoned block 1 and the new root that makes six blocks.
  ASSERT_EQ(file.size(), 6u * 512);
  const auto* header = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(GetU32(header + 0), 5u);
  EXPECT_EQ(GetU32(header + 4), 6u);
  EXPECT_EQ(file.substr(512, 512), std::string(512, '\0'));
  EXPECT_EQ(file.substr(2 * 512, 512), Node100({{0, 1}, {0, 2}, {0, 3}}, 0));
  EXPECT_EQ(file.substr(3 * 512, 512), Node100({{0, 4}, {0, 5}, {0, 6}}, 0));
  EXPECT_EQ(file.substr(4 * 512, 512), Node100({{0, 7}, {0, 8}, {0, 9}, {0, 10}}, 0));
  // Each entry repeats the last entry of its child: block 2 ends with 3, block 3 with 6. Block 4
  // hangs from the rightmost pointer, so its 10 does not appear in the root.
  EXPECT_EQ(file.substr(5 * 512, 512), Node100({{2, 3}, {3, 6}}, 4));
}

TEST_F(IndexBuilderTest, EntriesAreCheckedAsAddKeyChecksThem) {
  FileHandle h = Create("C.NDX", 3, 12);
  IndexBuilder builder(engine_, h);
  EXPECT_EQ(builder.Add("SHORT", 1), kBadKeyLength);
  EXPECT_EQ(builder.Add(Pad("LONG", 13), 1), kBadKeyLength);
  EXPECT_EQ(builder.Add(Pad("K", 12), -1), kErroneousRecordNumber);
  IndexBuilder no_index(engine_, 9);
  EXPECT_EQ(no_index.Add(Pad("K", 12), 1), kInvalidHandle);
  Close(h);

  // The denied open makes OpenIndex retry for reading only, so opening succeeds and the refusal
  // comes from Add.
  system_.FailOpen(1, kAccessDenied);
  FileHandle read_only = OpenOk("C.NDX");
  IndexBuilder reading(engine_, read_only);
  EXPECT_EQ(reading.Add(Pad("K", 12), 1), kWriteProtected);
  Close(read_only);
}

TEST_F(IndexBuilderTest, IndexWithEntriesIsRefused) {
  FileHandle h = Create("E.NDX", 3, 12);
  ASSERT_EQ(Add(h, Pad("OLD", 12), 1), 0);
  IndexBuilder builder(engine_, h);
  // Add succeeds although the index holds an entry; only Finish refuses.
  ASSERT_EQ(builder.Add(Pad("NEW", 12), 2), 0);
  int64_t left_out = 0;
  EXPECT_EQ(builder.Finish(left_out), kImproperFileState);
  EXPECT_EQ(Forward(h), (std::vector<IndexEntry>{{Pad("OLD", 12), 1}}));
  Close(h);
}

// A tree that would need block numbers past 65534, and a write that fails
// half way, leave the index as it was: empty, its header unchanged.
TEST_F(IndexBuilderTest, FailedBuildLeavesTheIndexAsItWas) {
  FileHandle h = Create("F.NDX", 3, 100);
  Close(h);
  // Next free 65530: ten keys take four blocks (65530-65533), twenty eight.
  std::string file = FileBytes("F.NDX");
  // Next free is copied into the slot at opening, so the header is patched while the index is
  // closed. The root stays block 1, which exists, so the file still opens.
  PutU32(reinterpret_cast<uint8_t*>(file.data()) + 4, 65530);
  WriteBytes("F.NDX", file);
  h = OpenOk("F.NDX");
  {
    IndexBuilder builder(engine_, h);
    for (int n = 1; n <= 20; ++n) ASSERT_EQ(builder.Add(Pad(std::to_string(n), 100), n), 0);
    int64_t left_out = 0;
    EXPECT_EQ(builder.Finish(left_out), kErroneousRecordNumber);
  }
  EXPECT_EQ(Forward(h), std::vector<IndexEntry>{});
  {
    IndexBuilder builder(engine_, h);
    for (int n = 1; n <= 10; ++n) ASSERT_EQ(builder.Add(Pad(std::to_string(n), 100), n), 0);
    int64_t left_out = 0;
    ASSERT_EQ(builder.Finish(left_out), 0);
  }
  EXPECT_EQ(Forward(h).size(), 10u);
  Close(h);

  h = Create("W.NDX", 3, 12);
  {
    IndexBuilder builder(engine_, h);
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(builder.Add(Pad(std::to_string(n), 12), n), 0);
    // Set after Create and the Adds, so that the fault strikes in Finish. 100 keys at 25 to a leaf
    // need four leaves and a root.
    system_.FailWrite(3, kWriteFault);
    int64_t left_out = 0;
    EXPECT_EQ(builder.Finish(left_out), kWriteFault);
  }
  // Checked through the open handle and again after reopening, which reads the header anew:
  // neither the slot nor the file may have gained the new root.
  EXPECT_EQ(Forward(h), std::vector<IndexEntry>{});
  Close(h);
  h = OpenOk("W.NDX");
  EXPECT_EQ(Forward(h), std::vector<IndexEntry>{});
  EXPECT_EQ(Check(h), "");
  Close(h);
}

}  // namespace
}  // namespace table
