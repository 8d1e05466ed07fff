#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table/byte_order.h"
#include "table/index_test_fixture.h"

namespace table {
namespace {

using IndexUpdateTest = IndexTest;

std::string Key40(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "K%02d", n);
  return Pad(text, 40);
}

// A type-3 node of 40-byte keys (entry size 48) as bytes.
std::string Node40(const std::vector<std::pair<uint16_t, int>>& entries, uint16_t rightmost) {
  std::string block(512, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  b[0] = static_cast<uint8_t>(entries.size());
  uint8_t* e = b + 4;
  for (auto [child, n] : entries) {
    PutU32(e, child);
    PutU32(e + 4, n);
    std::memcpy(e + 8, Key40(n).data(), 40);
    e += 48;
  }
  PutU32(e, rightmost);
  return block;
}

uint32_t HeaderWord(const std::string& file, int offset) {
  return GetU32(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

TEST_F(IndexUpdateTest, EleventhAscendingKeySplitsTheRootLeaf) {
  FileHandle h = Create("S.NDX", 3, 40);
  for (int n = 1; n <= 10; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
  EXPECT_EQ(FileBytes("S.NDX").size(), 1024u) << "ten keys fill one node";
  ASSERT_EQ(Add(h, Key40(11), 11), 0);
  std::string file = FileBytes("S.NDX");
  ASSERT_EQ(file.size(), 4u * 512);
  EXPECT_EQ(file.substr(512, 512), Node40({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}, 0));
  EXPECT_EQ(file.substr(1024, 512), Node40({{0, 7}, {0, 8}, {0, 9}, {0, 10}, {0, 11}}, 0));
  EXPECT_EQ(file.substr(1536, 512), Node40({{1, 6}}, 2));
  EXPECT_EQ(HeaderWord(file, 0), 1u) << "the header waits for the close";
  Close(h);
  file = FileBytes("S.NDX");
  EXPECT_EQ(HeaderWord(file, 0), 3u);
  EXPECT_EQ(HeaderWord(file, 4), 4u);
  h = OpenOk("S.NDX");
  EXPECT_EQ(CheckGrown(h), "");
  EXPECT_EQ(Forward(h).size(), 11u);
  Close(h);
}

TEST_F(IndexUpdateTest, SplitPointFollowsTheInsertionIndex) {
  // Keys 2, 4, ..., 20 fill the leaf; 1 goes in at index 0, below the half:
  // the split point is 5, and the new key stays in the old node.
  FileHandle h = Create("P.NDX", 3, 40);
  for (int n = 2; n <= 20; n += 2) ASSERT_EQ(Add(h, Key40(n), n), 0);
  ASSERT_EQ(Add(h, Key40(1), 1), 0);
  std::string file = FileBytes("P.NDX");
  EXPECT_EQ(file.substr(512, 512), Node40({{0, 1}, {0, 2}, {0, 4}, {0, 6}, {0, 8}, {0, 10}}, 0));
  EXPECT_EQ(file.substr(1024, 512), Node40({{0, 12}, {0, 14}, {0, 16}, {0, 18}, {0, 20}}, 0));
  EXPECT_EQ(file.substr(1536, 512), Node40({{1, 10}}, 2));
  Close(h);
}

TEST_F(IndexUpdateTest, InteriorSplitsGrowANewRoot) {
  // With ten keys per node, ascending keys split the root's interior node
  // once it holds ten separators; the tree then has three levels.
  FileHandle h = Create("G.NDX", 3, 40);
  int n = 0;
  uint16_t root_before = 0;
  for (n = 1; n <= 99; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
  EXPECT_EQ(CheckGrown(h), "");
  Close(h);
  root_before = static_cast<uint16_t>(HeaderWord(FileBytes("G.NDX"), 0));
  h = OpenOk("G.NDX");
  std::vector<IndexEntry> entries = Forward(h);
  ASSERT_EQ(entries.size(), 99u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(entries[i].second, i + 1);
  std::string root = Block("G.NDX", root_before);
  uint16_t child = GetU16(reinterpret_cast<const uint8_t*>(root.data()) + 4);
  std::string below = Block("G.NDX", child);
  EXPECT_NE(GetU16(reinterpret_cast<const uint8_t*>(below.data()) + 4), 0)
      << "the root's children are interior nodes";
  EXPECT_EQ(Check(h), "");
  Close(h);
}

TEST_F(IndexUpdateTest, DuplicatesKeepTheirInsertionOrder) {
  FileHandle h = Create("D.NDX", 3, 40);
  ASSERT_EQ(Add(h, Key40(5), 1), 0);
  for (int r = 1; r <= 40; ++r) ASSERT_EQ(Add(h, Key40(3), 100 + r), 0);
  ASSERT_EQ(Add(h, Key40(1), 2), 0);
  std::vector<IndexEntry> entries = Forward(h);
  ASSERT_EQ(entries.size(), 42u);
  EXPECT_EQ(entries.front(), IndexEntry(Key40(1), 2));
  for (int r = 1; r <= 40; ++r) EXPECT_EQ(entries[r], IndexEntry(Key40(3), 100 + r));
  EXPECT_EQ(entries.back(), IndexEntry(Key40(5), 1));
  EXPECT_EQ(SeekEntry(h, SeekEqual, "K03"), IndexEntry(Key40(3), 101));
  EXPECT_EQ(SeekEntry(h, SeekAfter, Key40(3)), IndexEntry(Key40(5), 1));
  EXPECT_EQ(Check(h), "");
  // Record number 0 removes the first entry of the key.
  ASSERT_EQ(Delete(h, Key40(3), 0), 0);
  EXPECT_EQ(SeekEntry(h, SeekEqual, "K03"), IndexEntry(Key40(3), 102));
  ASSERT_EQ(Delete(h, Key40(3), 120), 0);
  EXPECT_EQ(Delete(h, Key40(3), 120), kKeyNotFound);
  EXPECT_EQ(Delete(h, Key40(4), 0), kKeyNotFound);
  EXPECT_EQ(Delete(h, Key40(9), 0), kEndOfIndex);
  EXPECT_EQ(Forward(h).size(), 40u);
  EXPECT_EQ(Check(h), "");
  Close(h);
}

TEST_F(IndexUpdateTest, UniqueIndexRefusesASecondEntry) {
  FileHandle h = Create("U.NDX", 3, 4, false, true);
  ASSERT_EQ(Add(h, "ABCD", 1), 0);
  EXPECT_EQ(Add(h, "ABCD", 2), kDuplicateKey);
  EXPECT_EQ(Add(h, "ABCE", 3), 0);
  EXPECT_EQ(Forward(h), std::vector<IndexEntry>({{"ABCD", 1}, {"ABCE", 3}}));
  Close(h);
}

TEST_F(IndexUpdateTest, KeysAndRecordNumbersAreChecked) {
  FileHandle h3 = Create("K3.NDX", 3, 4);
  FileHandle h2 = Create("K2.NDX", 2, 4);
  static const struct {
    bool type3;
    const char* key;
    RecordNumber record;
    StatusCode add;
  } kCases[] = {
      {true, "ABC", 1, kBadKeyLength},
      {true, "ABCDE", 1, kBadKeyLength},
      {true, "ABCD", -1, kErroneousRecordNumber},
      {true, "ABCD", 4294967296.0, kErroneousRecordNumber},
      {true, "ABCD", 4294967295.0, 0},
      {true, "ABCD", 7.9, 0},
      {false, "ABCD", 65536, kErroneousRecordNumber},
      {false, "ABCD", 65535, 0},
      {false, "AB", 1, kBadKeyLength},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Add(c.type3 ? h3 : h2, c.key, c.record), c.add) << c.key << " " << c.record;
  }
  EXPECT_EQ(Forward(h3), std::vector<IndexEntry>({{"ABCD", 4294967295.0}, {"ABCD", 7}}));
  EXPECT_EQ(Forward(h2), std::vector<IndexEntry>({{"ABCD", 65535}}));
  EXPECT_EQ(Delete(h3, "ABC", 1), kBadKeyLength);
  EXPECT_EQ(Delete(h3, "ABC", -1), kBadKeyLength);
  // No entry holds a record number outside the layout's range.
  EXPECT_EQ(Delete(h3, "ABCD", -1), kKeyNotFound);
  EXPECT_EQ(Delete(h2, "ABCD", 65536), kKeyNotFound);
  ASSERT_EQ(Delete(h3, "ABCD", 7.5), 0);
  Close(h3);
  Close(h2);
}

TEST_F(IndexUpdateTest, DeletingEveryKeyLeavesAWorkingEmptyIndex) {
  for (int count : {5, 300}) {
    FileHandle h = Create("E.NDX", 3, 40);
    for (int n = 0; n < count; ++n) ASSERT_EQ(Add(h, Key40(n % 97), n + 1), 0);
    for (int n = 0; n < count; ++n) {
      ASSERT_EQ(Delete(h, Key40(n % 97), n + 1), 0) << n;
      if (n % 37 == 0) {
        ASSERT_EQ(Check(h), "") << "after " << n;
      }
    }
    EXPECT_EQ(SeekEntry(h, SeekFirst).first, Failed(kEndOfIndex).first);
    EXPECT_EQ(SeekEntry(h, SeekLast).first, Failed(kEndOfIndex).first);
    EXPECT_EQ(Check(h), "");
    ASSERT_EQ(Add(h, Key40(1), 1), 0);
    EXPECT_EQ(Forward(h), std::vector<IndexEntry>({{Key40(1), 1}}));
    Close(h);
    h = OpenOk("E.NDX");
    EXPECT_EQ(Forward(h), std::vector<IndexEntry>({{Key40(1), 1}}));
    EXPECT_EQ(Check(h), "");
    Close(h);
  }
}

TEST_F(IndexUpdateTest, DeletingTheLastLeafUnlinksIt) {
  FileHandle h = Create("L.NDX", 3, 40);
  for (int n = 1; n <= 11; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
  for (int n = 11; n >= 7; --n) ASSERT_EQ(Delete(h, Key40(n), n), 0);
  // Block 2 emptied: the root is left with its rightmost pointer only and
  // gives way to block 1.
  EXPECT_EQ(Backward(h).front(), IndexEntry(Key40(6), 6));
  EXPECT_EQ(Check(h), "");
  Close(h);
  EXPECT_EQ(HeaderWord(FileBytes("L.NDX"), 0), 1u);
  h = OpenOk("L.NDX");
  ASSERT_EQ(Add(h, Key40(50), 50), 0);
  EXPECT_EQ(SeekEntry(h, SeekLast), IndexEntry(Key40(50), 50));
  EXPECT_EQ(Check(h), "");
  Close(h);
}

TEST_F(IndexUpdateTest, BlockNumbersNeverPass65535) {
  for (uint16_t next_free : {65534, 65533}) {
    FileHandle h = Create("W.NDX", 3, 40);
    for (int n = 1; n <= 10; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
    Close(h);
    std::string file = FileBytes("W.NDX");
    PutU32(reinterpret_cast<uint8_t*>(file.data()) + 4, next_free);
    WriteBytes("W.NDX", file);
    h = OpenOk("W.NDX");
    // The split needs two blocks: a new leaf and a new root.
    StatusCode status = Add(h, Key40(11), 11);
    if (next_free == 65534) {
      EXPECT_EQ(status, kErroneousRecordNumber);
      EXPECT_EQ(Forward(h).size(), 10u);
      EXPECT_EQ(FileBytes("W.NDX").size(), 1024u) << "nothing written";
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(Forward(h).size(), 11u);
      EXPECT_EQ(Check(h), "");
    }
    Close(h);
  }
}

// The split of a full root leaf writes the new leaf, the new root, then the
// old leaf. A failed write of a new node leaves the index as it was; a
// failed write of the old node is reported, but the change is completed in
// the cache, whose block stays dirty and reaches the file at the close.
TEST_F(IndexUpdateTest, AFailedSplitWriteIsReportedAndLeavesAWholeTree) {
  static const struct {
    int failing_write;
    size_t entries_after;
  } kCases[] = {{1, 10}, {2, 10}, {3, 11}};
  for (const auto& c : kCases) {
    FileHandle h = Create("F.NDX", 3, 40);
    for (int n = 1; n <= 10; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
    const std::string before = FileBytes("F.NDX");
    system_.FailWrite(c.failing_write, kWriteFault);
    EXPECT_EQ(Add(h, Key40(11), 11), kWriteFault) << "write " << c.failing_write;
    if (c.entries_after == 10) {
      EXPECT_EQ(FileBytes("F.NDX").substr(0, 1024), before);
    }
    EXPECT_EQ(Forward(h).size(), c.entries_after) << "write " << c.failing_write;
    EXPECT_EQ(Check(h), "");
    Close(h);
    h = OpenOk("F.NDX");
    EXPECT_EQ(Forward(h).size(), c.entries_after) << "write " << c.failing_write;
    EXPECT_EQ(Check(h), "");
    if (c.entries_after == 10) {
      ASSERT_EQ(Add(h, Key40(11), 11), 0);
    }
    EXPECT_EQ(Forward(h).size(), 11u);
    EXPECT_EQ(CheckGrown(h), "");
    Close(h);
  }
}

TEST_F(IndexUpdateTest, AFailedCloseKeepsTheHandle) {
  FileHandle h = Create("C.NDX", 3, 40, false, false, kCreateReplacing | kBufferedAccess);
  for (int n = 1; n <= 11; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
  system_.FailWrite(1, kWriteFault);
  StatusCode status = -1;
  engine_.CloseIndex(h, status);
  EXPECT_EQ(status, kWriteFault);
  EXPECT_NE(h, 0);
  Close(h);
  h = OpenOk("C.NDX");
  EXPECT_EQ(Forward(h).size(), 11u);
  EXPECT_EQ(Check(h), "");
  Close(h);
}

// A changed node is written into the cache block that holds it: with the
// smallest pool, whose 13 cache blocks hold the header and a tree of 12
// nodes, inserts and deletes that split or empty no node leave every node
// cached, and the tree is listed again without a read.
TEST_F(IndexUpdateTest, ChangedNodesStayInTheirCacheBlocks) {
  system_.SetEnvironment("DBPOOL", "8");
  FileHandle h = Create("P.NDX", 3, 40);
  // Ascending keys: eleven leaves of six keys or fewer under a full root.
  for (int n = 1; n <= 60; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
  ASSERT_EQ(Forward(h).size(), 60u);
  const int reads = system_.read_calls();
  for (int n : {3, 9, 15, 21, 27, 33}) ASSERT_EQ(Add(h, Key40(n), 100 + n), 0);
  for (int n : {3, 9, 15, 21, 27, 33}) ASSERT_EQ(Delete(h, Key40(n), n), 0);
  EXPECT_EQ(Forward(h).size(), 60u);
  EXPECT_EQ(system_.read_calls(), reads);
  EXPECT_EQ(Check(h), "");
  Close(h);
}

TEST_F(IndexUpdateTest, TypeTwoIndexSplitsAndShrinks) {
  // Key length 100: entry size 104, four keys per node.
  FileHandle h = Create("T.NDX", 2, 100);
  for (int n = 1; n <= 60; ++n) ASSERT_EQ(Add(h, Pad(std::to_string(n * 7 % 61), 100), n), 0);
  EXPECT_EQ(Check(h), "");
  Close(h);
  std::string header = Block("T.NDX", 0);
  uint16_t root = GetU16(reinterpret_cast<const uint8_t*>(header.data()) + 2);
  uint16_t next_free = GetU16(reinterpret_cast<const uint8_t*>(header.data()) + 4);
  EXPECT_GT(root, 1);
  EXPECT_EQ(FileBytes("T.NDX").size(), next_free * 512u);
  h = OpenOk("T.NDX");
  std::vector<IndexEntry> entries = Forward(h);
  ASSERT_EQ(entries.size(), 60u);
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].first, entries[i].first);
  for (int n = 1; n <= 60; n += 2) ASSERT_EQ(Delete(h, Pad(std::to_string(n * 7 % 61), 100), n), 0);
  EXPECT_EQ(Forward(h).size(), 30u);
  EXPECT_EQ(Check(h), "");
  Close(h);
}

}  // namespace
}  // namespace table

namespace table {
namespace {

// Entry size 11 (key length 3, no padding): 509 / 11 = 46 keys, but 46
// entries and a rightmost pointer need 514 bytes. Nodes this engine writes
// hold 45 at most, so that the pointer stays inside the block.
TEST_F(IndexUpdateTest, NodesKeepRoomForTheRightmostPointer) {
  std::string file(1024, '\0');
  auto* b = reinterpret_cast<uint8_t*>(file.data());
  PutU32(b + 0, 1);
  PutU32(b + 4, 2);
  PutU16(b + 12, 3);
  PutU16(b + 14, 46);
  PutU16(b + 18, 11);
  std::memcpy(b + 24, "KEY", 3);
  WriteBytes("R.NDX", file);
  FileHandle h = OpenOk("R.NDX");
  for (int n = 0; n < 45; ++n) ASSERT_EQ(Add(h, std::to_string(100 + n), n + 1), 0);
  EXPECT_EQ(FileBytes("R.NDX").size(), 1024u);
  ASSERT_EQ(Add(h, "145", 46), 0);
  std::string root = Block("R.NDX", 3);
  EXPECT_EQ(root[0], 1) << "the 46th key split the leaf";
  EXPECT_EQ(Block("R.NDX", 1)[0] + Block("R.NDX", 2)[0], 46);
  for (int n = 46; n < 400; ++n) ASSERT_EQ(Add(h, std::to_string(100 + n * 7 % 900), n + 1), 0);
  EXPECT_EQ(Forward(h).size(), 400u);
  EXPECT_EQ(CheckGrown(h), "");
  Close(h);
}

// A split takes its new blocks before it changes a node: when the pool has
// none to give, the index stays as it was.
TEST_F(IndexUpdateTest, APoolWithoutBlocksLeavesTheTreeAsItWas) {
  FileHandle h = Create("X.NDX", 3, 40);
  for (int n = 1; n <= 10; ++n) ASSERT_EQ(Add(h, Key40(n), n), 0);
  const std::string before = FileBytes("X.NDX");
  // Reserve every block the pool can give; the cache is left with none.
  EnginePool& pool = engine_.pool();
  std::vector<uint16_t> runs;
  uint16_t first = 0;
  while (pool.ReserveRun(1, first) == 0) runs.push_back(first);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(Add(h, Key40(11), 11), kPoolSegmentsDepleted);
  // One block back: the leaf is read and the new blocks are taken one after
  // the other through it; the leaf is read once more to be changed.
  ASSERT_EQ(pool.ReleaseReservedRun(runs.back()), 0);
  runs.pop_back();
  EXPECT_EQ(FileBytes("X.NDX"), before);
  const int reads = system_.read_calls();
  ASSERT_EQ(Add(h, Key40(11), 11), 0);
  EXPECT_EQ(system_.read_calls() - reads, 2);
  EXPECT_EQ(Add(h, Key40(12), 12), kPoolSegmentsDepleted)
      << "the path stack needs a block of its own";
  for (uint16_t run : runs) ASSERT_EQ(pool.ReleaseReservedRun(run), 0);
  ASSERT_EQ(Add(h, Key40(12), 12), 0);
  EXPECT_EQ(Forward(h).size(), 12u);
  EXPECT_EQ(CheckGrown(h), "");
  Close(h);
}

}  // namespace
}  // namespace table
