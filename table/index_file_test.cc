/*
 * Runs the table engine's index operations on real files and checks the statuses and entries they
 * return as well as the bytes they leave behind. Header2, Header3 and RawIndex build file images
 * field by field, apart from the engine's header and node code, to serve as the expected result of
 * a create or as sound and damaged input for an open. The usual path is to create or write a file,
 * work through the handle that comes back, close it and look at the file again. The close matters
 * in that order, because a buffered index can hold its nodes back until a flush or a close.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/number_text.h"
#include "table/byte_order.h"
#include "table/index_test_fixture.h"

namespace table {
namespace {

using IndexFileTest = IndexTest;

// Block 0 as a create must write it.
std::string Header3(uint16_t key_length, uint16_t max_keys, uint16_t key_type, uint16_t entry_size,
                    uint8_t unique, const std::string& expression) {
  // The zero fill supplies whatever is not set below, including the byte that ends the expression:
  // only the expression's own characters are copied.
  std::string block(512, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  // Root 1 and next free 2 describe a file of two blocks, this header and one leaf. RawIndex
  // overwrites both fields for larger trees.
  PutU32(b + 0, 1);
  PutU32(b + 4, 2);
  PutU16(b + 12, key_length);
  PutU16(b + 14, max_keys);
  PutU16(b + 16, key_type);
  PutU16(b + 18, entry_size);
  b[23] = unique;
  std::memcpy(b + 24, expression.data(), expression.size());
  return block;
}

// The type-2 layout keeps its sizes in single bytes and stores the key length plus 2: a 10-byte
// key gives 12 there and an entry size of 14. It has no field for uniqueness, so there is no
// parameter for it either.
std::string Header2(uint8_t length_plus_2, uint8_t entry_size, uint8_t max_keys, uint8_t key_type,
                    const std::string& expression) {
  std::string block(512, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  PutU16(b + 2, 1);
  PutU16(b + 4, 2);
  b[6] = length_plus_2;
  b[7] = entry_size;
  b[8] = max_keys;
  b[9] = key_type;
  std::memcpy(b + 10, expression.data(), expression.size());
  return block;
}

TEST_F(IndexFileTest, CreateWritesTheHeaderAndAnEmptyRootLeaf) {
  // A type-3 entry takes the key plus 8 bytes, with up to 3 bytes of padding: length 40 gives 48,
  // length 1 gives 12. A numeric key has a fixed stored size, and the length asked for goes into
  // the key type field as the width of its text. So numeric 12 in type 3 becomes an 8-byte key
  // with key type 12, and numeric 8 in type 2 becomes a 6-byte key, stored as 8, with key type 8.
  static const struct {
    int16_t type;
    int16_t key_length;
    bool numeric;
    bool unique;
    std::string header;
  } kCases[] = {
      {3, 40, false, false, Header3(40, 10, 0, 48, 0, "CALL+FREQ")},
      {3, 1, false, true, Header3(1, 42, 0, 12, 0xFF, "CALL+FREQ")},
      {3, 100, false, false, Header3(100, 4, 0, 108, 0, "CALL+FREQ")},
      {3, 12, true, false, Header3(8, 31, 12, 16, 0, "CALL+FREQ")},
      {2, 10, false, false, Header2(12, 14, 36, 0, "CALL+FREQ")},
      {2, 8, true, true, Header2(8, 10, 50, 8, "CALL+FREQ")},
  };
  for (const auto& c : kCases) {
    FileHandle handle =
        Create("NEW.NDX", c.type, c.key_length, c.numeric, c.unique, kCreateReplacing, "CALL+FREQ");
    ASSERT_NE(handle, 0);
    std::string bytes = FileBytes("NEW.NDX");
    ASSERT_EQ(bytes.size(), 1024u) << "type " << c.type << " length " << c.key_length;
    EXPECT_EQ(bytes.substr(0, 512), c.header) << "type " << c.type << " length " << c.key_length;
    // An empty leaf is all zeros: a key count of 0 and a zero child pointer.
    EXPECT_EQ(bytes.substr(512), std::string(512, '\0'));
    EXPECT_EQ(SeekEntry(handle, SeekFirst).first, Failed(kEndOfIndex).first);
    Close(handle);
    EXPECT_EQ(FileBytes("NEW.NDX").substr(0, 512), c.header) << "an unchanged header stays";
  }
}

TEST_F(IndexFileTest, OpenDescribesTheIndex) {
  FileHandle handle = Create("three.ndx", 3, 12, false, true, kCreateReplacing, "UPPER(NAME)");
  Close(handle);
  Description d;
  // The file was created as three.ndx, so this open succeeds only if neither the case of the name
  // nor the left-out extension matters.
  ASSERT_EQ(Open("THREE", handle, kOpenExisting, &d), 0);
  EXPECT_EQ(d.index_type, 3);
  EXPECT_EQ(d.unique_flag, kTrue);
  EXPECT_EQ(d.expression, "UPPER(NAME)");
  EXPECT_EQ(d.key_length, 12);
  EXPECT_EQ(d.key_type, "C");
  Close(handle);

  handle = Create("TWO.NDX", 2, 7, true, false, kCreateReplacing, "FREQ");
  Close(handle);
  // A type-2 file does not record uniqueness: the caller's flag decides.
  ASSERT_EQ(Open("TWO.NDX", handle, kOpenExisting, &d, kTrue), 0);
  EXPECT_EQ(d.index_type, 2);
  EXPECT_EQ(d.unique_flag, kTrue);
  EXPECT_EQ(d.expression, "FREQ");
  // The create asked for 7, but a type-2 numeric key is kept as a packed decimal of 6 bytes, and
  // the open reports the stored size.
  EXPECT_EQ(d.key_length, 6);
  EXPECT_EQ(d.key_type, "N");
  EXPECT_EQ(Add(handle, "5", 1), 0);
  // Both texts pack to the same bytes, exponent 1 and digits 5000000000, so the second is a
  // duplicate although its text and its record number differ.
  EXPECT_EQ(Add(handle, "5.0", 2), kDuplicateKey);
  Close(handle);
}

TEST_F(IndexFileTest, CreateArgumentsAreChecked) {
  // The allocated FileHandle gives Close an object it can refer to, where the plain result of
  // Create would be a temporary. The file stays behind for the kFileExists case below.
  Close(*std::make_unique<FileHandle>(Create("OLD.NDX", 3, 10)));
  static const struct {
    const char* name;
    int16_t type;
    size_t expression_length;
    int16_t key_length;
    int16_t mode;
    StatusCode status;
  } kCases[] = {
      {"A.NDX", 4, 3, 10, kCreateNew, kErroneousFileType},
      {"A.NDX", 0, 3, 10, kCreateReplacing, kErroneousFileType},
      {"A.NDX", 3, 101, 10, kCreateNew, kExpressionTooLong},
      {"A.NDX", 3, 3, 0, kCreateNew, kBadKeyLength},
      {"A.NDX", 2, 3, 101, kCreateNew, kBadKeyLength},
      {"A.NDX", 3, 3, 10, 8, kErroneousMode},
      {"A.NDX", 3, 3, 10, -1, kErroneousMode},
      {"OLD.NDX", 3, 3, 10, kCreateNew, kFileExists},
      {"", 3, 3, 10, kCreateNew, kFileNameError},
  };
  // Each row breaks one rule and keeps its other arguments valid, so the expected status can come
  // from that rule alone. The handle starts at 7 and the status at -1 to show which of the two the
  // call writes.
  for (const auto& c : kCases) {
    FileHandle handle = 7;
    StatusCode status = -1;
    int16_t type = c.type;
    int16_t unique = 0;
    HostString expression(c.expression_length, 'X');
    int16_t key_length = c.key_length;
    HostString key_type = "C";
    std::string name = c.name[0] ? Path(c.name) : "";
    engine_.OpenIndex(handle, status, name, type, unique, expression, key_length, key_type, c.mode);
    EXPECT_EQ(status, c.status) << c.name << " type " << c.type << " mode " << c.mode;
    EXPECT_EQ(handle, 7) << "a failed check leaves the handle variable alone";
  }
  // The checks come before the file is made: a refused create must not leave an empty or
  // half-written file behind, not even in the row with kCreateReplacing.
  EXPECT_FALSE(std::filesystem::exists(Path("A.NDX")));
  // An expression of exactly 100 characters is accepted.
  FileHandle handle = Create("A.NDX", 3, 10, false, false, kCreateNew, std::string(100, 'E'));
  EXPECT_NE(handle, 0);
}

TEST_F(IndexFileTest, DamagedHeadersAreRefused) {
  // A 10-byte key needs 18 bytes, padded to an entry of 20, and 25 of those fit a node. The second
  // block is the empty root leaf.
  const std::string good = Header3(10, 25, 0, 20, 0, "KEY") + std::string(512, '\0');
  // Returns a copy of the good file with some bytes replaced from offset on, so each damaged file
  // differs from a sound one in a single field.
  auto with = [&](int offset, std::initializer_list<uint8_t> bytes) {
    std::string file = good;
    int at = offset;
    for (uint8_t b : bytes) file[at++] = static_cast<char>(b);
    return file;
  };
  // The expression field runs from byte 24 to byte 124. Filling all 101 bytes leaves no terminator
  // in it, while the 100 bytes of long_expression leave the zero at byte 124 in place.
  std::string no_terminator = good;
  std::memset(no_terminator.data() + 24, 'X', 101);
  std::string long_expression = good;
  std::memset(long_expression.data() + 24, 'X', 100);
  // Root 3 and next free 4 agree with each other, so the header passes on its own. The open has to
  // compare it with the file's length: block 3 would start at byte 1536 of a file of 1024 bytes.
  std::string cut = with(0, {3, 0});
  cut[4] = 4;
  static const char* kNames[] = {"key length 0",
                                 "key length 102",
                                 "wrong maximum",
                                 "entry too big",
                                 "root at next free",
                                 "root 0",
                                 "numeric key of 10 bytes",
                                 "no terminator",
                                 "short file",
                                 "root beyond the end of the file"};
  const std::string files[] = {
      with(12, {0, 0}),      with(12, {102, 0}),
      with(14, {24, 0}),     with(18, {24, 0}),
      with(0, {2, 0}),       with(0, {0, 0}),
      with(16, {1, 0}),      no_terminator,
      std::string(10, '\0'), cut,
  };
  for (size_t i = 0; i < std::size(files); ++i) {
    WriteBytes("BAD.NDX", files[i]);
    FileHandle handle = 5;
    EXPECT_EQ(Open("BAD.NDX", handle), kNotIndexFile) << kNames[i];
    // Unlike a create with bad arguments, which leaves the handle variable as it was, a failed
    // open sets it to 0.
    EXPECT_EQ(handle, 0) << kNames[i];
  }
  WriteBytes("BAD.NDX", long_expression);
  FileHandle handle = 0;
  EXPECT_EQ(Open("BAD.NDX", handle), 0) << "a terminator at byte 124 is within the field";
  Close(handle);
  handle = 5;
  EXPECT_EQ(Open("MISSING.NDX", handle), kFileNotFound);
  EXPECT_EQ(handle, 0);
  // Every slot freed by the failures above is free again.
  for (int i = 0; i < 20; ++i) {
    handle = OpenOk("BAD.NDX");
    Close(handle);
  }
}

TEST_F(IndexFileTest, WrongHandlesAndOperationsAreRefused) {
  FileHandle handle = Create("I.NDX", 3, 4);
  std::string key = "KEEP";
  RecordNumber record = 9;
  // Covers zero, a negative number, a number far out of range and the neighbour of the one open
  // handle.
  for (FileHandle wrong : {0, -1, 99, handle + 1}) {
    EXPECT_EQ(Seek(wrong, SeekFirst, key, record), kInvalidHandle) << wrong;
    EXPECT_EQ(Add(wrong, "ABCD", 1), kInvalidHandle);
    EXPECT_EQ(Delete(wrong, "ABCD", 1), kInvalidHandle);
  }
  // The operation is checked before anything is returned, so key and record must still hold the
  // values set above.
  EXPECT_EQ(Seek(handle, 4, key, record), kErroneousMode);
  EXPECT_EQ(Seek(handle, -3, key, record), kErroneousMode);
  EXPECT_EQ(key, "KEEP");
  EXPECT_EQ(record, 9);
  // Keeps the handle's number past the close, so that closing the same index a second time can be
  // tried with it.
  FileHandle copy = handle;
  Close(handle);
  StatusCode status = -1;
  engine_.CloseIndex(copy, status);
  EXPECT_EQ(status, kInvalidHandle);
}

TEST_F(IndexFileTest, SeekOperationsOnCharacterKeys) {
  // The entries go in out of order. Equal keys are expected in the order of their records, which
  // makes the sequence AB/1, AB/2, AB/3, ABC/4, B/5.
  FileHandle h = Create("C.NDX", 3, 4);
  for (auto [key, record] :
       std::vector<IndexEntry>{{"B   ", 5}, {"AB  ", 1}, {"ABC ", 4}, {"AB  ", 2}, {"AB  ", 3}}) {
    ASSERT_EQ(Add(h, key, record), 0);
  }
  EXPECT_EQ(SeekEntry(h, SeekPrevious), Failed(kEndOfIndex)) << "right after open";
  EXPECT_EQ(SeekEntry(h, SeekNext), IndexEntry("AB  ", 1)) << "not positioned: the first";
  // SeekEqual matches on the characters given, so "AB" finds the first key that starts with it and
  // an empty key matches the first entry. SeekAfter compares whole keys: a short key is filled
  // with zero bytes, which sort below the spaces in the entries, so "AB" still lies before "AB  "
  // while the full "AB  " skips all three duplicates. A key past the last entry gives kEndOfIndex,
  // and one that only falls between entries gives kKeyNotFound.
  static const struct {
    int16_t operation;
    const char* key;
    IndexEntry result;
  } kCases[] = {
      {SeekEqual, "AB", {"AB  ", 1}},
      {SeekEqual, "ABC", {"ABC ", 4}},
      {SeekEqual, "B   ", {"B   ", 5}},
      {SeekEqual, "AA", Failed(kKeyNotFound)},
      {SeekEqual, "ABD", Failed(kKeyNotFound)},
      {SeekEqual, "C", Failed(kEndOfIndex)},
      {SeekEqual, "ABCDE", Failed(kBadKeyLength)},
      {SeekEqual, "", {"AB  ", 1}},
      {SeekAfter, "AB  ", {"ABC ", 4}},
      {SeekAfter, "AB", {"AB  ", 1}},
      {SeekAfter, "ABC", {"ABC ", 4}},
      {SeekAfter, "AB  XYZ", {"ABC ", 4}},
      {SeekAfter, "B   ", Failed(kEndOfIndex)},
      {SeekAfter, "", {"AB  ", 1}},
      {SeekLast, "", {"B   ", 5}},
      {SeekFirst, "", {"AB  ", 1}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SeekEntry(h, c.operation, c.key), c.result)
        << "operation " << c.operation << " key \"" << c.key << "\"";
  }
  // Running off either end leaves a position just outside the entries. Repeating the step stays
  // there, and one step the other way returns the last or the first entry again.
  EXPECT_EQ(SeekEntry(h, SeekLast), IndexEntry("B   ", 5));
  EXPECT_EQ(SeekEntry(h, SeekNext), Failed(kEndOfIndex));
  EXPECT_EQ(SeekEntry(h, SeekNext), Failed(kEndOfIndex));
  EXPECT_EQ(SeekEntry(h, SeekPrevious), IndexEntry("B   ", 5)) << "back from past the end";
  EXPECT_EQ(SeekEntry(h, SeekFirst), IndexEntry("AB  ", 1));
  EXPECT_EQ(SeekEntry(h, SeekPrevious), Failed(kEndOfIndex));
  EXPECT_EQ(SeekEntry(h, SeekNext), IndexEntry("AB  ", 1)) << "forward from before the first";
  std::string key = "KEEP";
  RecordNumber record = 9;
  // The key variable is set to "Z" inside the call itself, so finding "Z" afterwards shows that
  // the seek did not write to it.
  EXPECT_EQ(Seek(h, SeekEqual, key = "Z", record), kEndOfIndex);
  EXPECT_EQ(key, "Z");
  EXPECT_EQ(record, 9) << "a failed seek leaves its results alone";
}

TEST_F(IndexFileTest, NumericKeysOfBothTypesSortByValue) {
  const std::vector<std::string> texts = {"3",       "-2",  "0",   "1.5", "-10000000000",
                                          "0.00001", "100", "-0.5"};
  const std::vector<int> order = {4, 1, 7, 2, 5, 3, 0, 6};  // the texts' ranks by value
  FileHandle h3 = Create("N3.NDX", 3, 12, true);
  FileHandle h2 = Create("N2.NDX", 2, 8, true);
  // Record numbers are the positions in texts plus 1, which lets the loop below find the text of
  // an entry from its record.
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(Add(h3, texts[i], i + 1), 0);
    ASSERT_EQ(Add(h2, texts[i], i + 1), 0);
  }
  std::vector<IndexEntry> three = Forward(h3);
  std::vector<IndexEntry> two = Forward(h2);
  ASSERT_EQ(three.size(), texts.size());
  ASSERT_EQ(two.size(), texts.size());
  for (size_t i = 0; i < order.size(); ++i) {
    int t = order[i];
    EXPECT_EQ(three[i].second, t + 1);
    EXPECT_EQ(three[i].first, console::NumberToText(console::TextToNumber(texts[t])));
    EXPECT_EQ(two[i].second, t + 1);
  }
  EXPECT_EQ(two[0].first, "-1000000");  // width 8, the point falls beyond it
  // Zero is written as a digit, the point and zeros up to the width of 8. A value below 0.1 starts
  // with the point instead: 0.00001 has exponent -4, which gives four zeros and then the digits
  // 100.
  EXPECT_EQ(two[3].first, "0.000000");
  EXPECT_EQ(two[4].first, ".0000100");
  EXPECT_EQ(two[7].first, "100.0000");
  EXPECT_EQ(SeekEntry(h3, SeekEqual, "1.50"), IndexEntry(" 1.5", 4));
  EXPECT_EQ(SeekEntry(h3, SeekAfter, "1.5"), IndexEntry(" 3", 1));
  EXPECT_EQ(SeekEntry(h3, SeekEqual, "2"), Failed(kKeyNotFound));
  EXPECT_EQ(SeekEntry(h2, SeekEqual, "-.5"), IndexEntry("-.500000", 8));
  EXPECT_EQ(SeekEntry(h2, SeekAfter, "99.9"), IndexEntry("100.0000", 7));
  // Nine characters exceed the key's text width of 8, so the text is refused before its value is
  // looked at.
  EXPECT_EQ(SeekEntry(h2, SeekEqual, "123456789"), Failed(kBadKeyLength));
  EXPECT_EQ(SeekEntry(h3, SeekEqual, std::string(256, '1')), Failed(kBadKeyLength));
  // -0 sorts just below +0.
  ASSERT_EQ(Add(h3, "-0", 20), 0);
  // The two zeros have different bits and are neighbours in key order: DoubleOrder maps -0 to
  // 0x7FFFFFFFFFFFFFFF and +0 to 0x8000000000000000. An exact seek for 0 therefore passes over
  // record 20, and one step back reaches it.
  EXPECT_EQ(SeekEntry(h3, SeekEqual, "0"), IndexEntry(" 0", 3));
  EXPECT_EQ(SeekEntry(h3, SeekPrevious), IndexEntry("-0", 20));
}

TEST_F(IndexFileTest, OpenAndEmptyLeavesAnEmptyRoot) {
  FileHandle h = Create("E.NDX", 3, 40);
  // With 10 keys per node, 200 keys need at least 20 leaves, and branches above them.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Add(h, Pad(std::to_string(i), 40), i + 1), 0);
  Close(h);
  ASSERT_GT(FileBytes("E.NDX").size(), 20u * 512);
  h = OpenOk("E.NDX", kOpenAndEmpty);
  EXPECT_EQ(FileBytes("E.NDX").size(), 1024u);
  EXPECT_EQ(Block("E.NDX", 1), std::string(512, '\0'));
  EXPECT_EQ(SeekEntry(h, SeekFirst).first, Failed(kEndOfIndex).first);
  Close(h);
  std::string header = Block("E.NDX", 0);
  // The old root lay in a block that the emptied file no longer has, so the header must point back
  // to block 1 with 2 as the next free block.
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(header.data())), 1u);
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(header.data()) + 4), 2u);
  h = OpenOk("E.NDX");
  ASSERT_EQ(Add(h, Pad("X", 40), 1), 0);
  EXPECT_EQ(Forward(h), std::vector<IndexEntry>({{Pad("X", 40), 1}}));
  Close(h);
}

TEST_F(IndexFileTest, BufferedIndexWritesAtClose) {
  FileHandle h = Create("B.NDX", 3, 40, false, false, kCreateReplacing | kBufferedAccess);
  for (int i = 0; i < 11; ++i) ASSERT_EQ(Add(h, Pad(std::to_string(i), 40), i + 1), 0);
  // The create itself writes the header and the empty root, buffered or not. The eleven keys added
  // since are not in the file yet.
  EXPECT_EQ(FileBytes("B.NDX").size(), 1024u) << "blocks stay in the cache";
  Close(h);
  // A node holds 10 keys, so the eleventh splits the root leaf: header, two leaves and a new root
  // make four blocks.
  EXPECT_EQ(FileBytes("B.NDX").size(), 4u * 512);
  h = OpenOk("B.NDX", kOpenExisting | kBufferedAccess);
  EXPECT_EQ(Forward(h).size(), 11u);
  EXPECT_EQ(Check(h), "");
  Close(h);
}

// The close writes the blocks a buffered index keeps in the cache in runs,
// one transfer for blocks that follow each other in the cache and in the
// file: the file comes out as an unbuffered index of the same keys writes
// it block by block.
TEST_F(IndexFileTest, BufferedIndexIsWrittenInRunsAtClose) {
  // 7919 shares no factor with 1000, so the 300 keys are all different and arrive in scattered
  // order, which splits nodes all over the tree.
  auto key = [](int i) { return Pad(std::to_string(i * 7919 % 1000), 40); };
  FileHandle direct = Create("D.NDX", 3, 40);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(Add(direct, key(i), i + 1), 0);
  Close(direct);
  ASSERT_GT(FileBytes("D.NDX").size(), 40u * 512);
  FileHandle buffered = Create("B.NDX", 3, 40, false, false, kCreateReplacing | kBufferedAccess);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(Add(buffered, key(i), i + 1), 0);
  const int writes = system_.write_calls();
  Close(buffered);
  // More than 40 blocks go out in fewer than five writes, which block-by-block writing could not
  // achieve.
  EXPECT_LT(system_.write_calls() - writes, 5);
  EXPECT_EQ(FileBytes("B.NDX"), FileBytes("D.NDX"));
}

// FlushFile puts the nodes and then the changed root and next free on disk
// with the index still open: another engine reads every entry at once.
TEST_F(IndexFileTest, FlushFileWritesNodesAndHeaderWithoutClosing) {
  for (const int16_t type : {3, 2}) {
    SCOPED_TRACE(type);
    FileHandle h = Create("F.NDX", type, 40, false, false, kCreateReplacing | kBufferedAccess);
    std::vector<IndexEntry> added;
    for (int i = 0; i < 25; ++i) {  // splits: the root moves
      // Counting from 100 keeps the numbers at three digits, so text order equals the order of
      // adding and the list can be compared with a forward walk as it is.
      added.emplace_back(Pad(std::to_string(100 + i), 40), i + 1);
      ASSERT_EQ(Add(h, added.back().first, added.back().second), 0);
    }
    StatusCode status = -1;
    engine_.FlushFile(h, status);
    EXPECT_EQ(status, 0);
    const std::string flushed = FileBytes("F.NDX");

    // This engine has a pool of its own and shares only the files, so it sees what the flush wrote
    // and nothing that is still in the first engine's cache.
    TableEngine other(system_);
    FileHandle o = 0;
    int16_t index_type = 0, unique = 0, key_length = 0;
    std::string expression, key_type;
    other.OpenIndex(o, status, Path("F.NDX"), index_type, unique, expression, key_length, key_type,
                    kOpenExisting);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CheckIndexTree(other.pool(), o), "");
    std::vector<IndexEntry> seen;
    std::string key;
    RecordNumber record = 0;
    for (other.SeekKey(o, status, key, record, SeekFirst); status == 0;
         other.SeekKey(o, status, key, record, SeekNext)) {
      seen.emplace_back(key, record);
    }
    EXPECT_EQ(seen, added);
    other.CloseIndex(o, status);

    EXPECT_EQ(Forward(h), added) << "the handle still works";
    Close(h);
    EXPECT_EQ(FileBytes("F.NDX"), flushed) << "the close had nothing left to write";
  }
}

TEST_F(IndexFileTest, FlushFileThatFailsWritesTheRestAtTheNextTry) {
  FileHandle h = Create("F.NDX", 3, 40, false, false, kCreateReplacing | kBufferedAccess);
  for (int i = 0; i < 25; ++i) ASSERT_EQ(Add(h, Pad(std::to_string(100 + i), 40), i + 1), 0);
  StatusCode status = -1;
  // The first node write fails (the other nodes are written); at the next
  // try that node is written and the header write after it fails.
  for (const int nth : {1, 2}) {
    system_.FailWrite(nth, kWriteFault);
    engine_.FlushFile(h, status);
    EXPECT_EQ(status, kWriteFault) << nth;
  }
  // Nothing is left to fail, so this call has only the header to write. A node or header marked as
  // written in spite of its error would be missing from the file here.
  engine_.FlushFile(h, status);
  EXPECT_EQ(status, 0);
  const std::string flushed = FileBytes("F.NDX");
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(flushed.data()) + 4), 6u) << "next free";
  Close(h);
  EXPECT_EQ(FileBytes("F.NDX"), flushed);
}

// Builds a type-3 file of character keys of length 4 (entry size 12, 42
// per node) from nodes given as (block, child/record/key entries,
// rightmost) lists.
struct RawEntry {
  uint16_t child;
  uint32_t record;
  const char* key;
};
struct RawNode {
  int block;
  std::vector<RawEntry> entries;
  // The child that follows the last entry, 0 in a leaf.
  uint16_t rightmost;
  int count = -1;  // the entries' number unless set
};

// Nodes are written as a count in byte 0, 12-byte entries from byte 4 and the rightmost pointer
// right after the last entry given, even when count claims another number. Every block number must
// be below next_free, since nothing checks it before the bytes are written.
std::string RawIndex(uint16_t root, uint16_t next_free, const std::vector<RawNode>& nodes) {
  std::string file = Header3(4, 42, 0, 12, 0, "KEY");
  auto* h = reinterpret_cast<uint8_t*>(file.data());
  PutU32(h, root);
  PutU32(h + 4, next_free);
  // The resize may move the string's bytes, so h must not be used after it. The loop takes a new
  // pointer for each node.
  file.resize(512 * next_free, '\0');
  for (const RawNode& node : nodes) {
    auto* b = reinterpret_cast<uint8_t*>(file.data()) + 512 * node.block;
    b[0] = static_cast<uint8_t>(node.count >= 0 ? node.count : node.entries.size());
    uint8_t* e = b + 4;
    for (const RawEntry& entry : node.entries) {
      PutU32(e, entry.child);
      PutU32(e + 4, entry.record);
      std::memcpy(e + 8, entry.key, 4);
      e += 12;
    }
    PutU32(e, node.rightmost);
  }
  return file;
}

TEST_F(IndexFileTest, DamagedNodesAreReportedNotFollowed) {
  // The damage lies in the nodes while the headers are sound, so each file opens and the fault is
  // met only on the way through the tree.
  static const struct {
    const char* what;
    uint16_t root;
    uint16_t next_free;
    std::vector<RawNode> nodes;
  } kCases[] = {
      {"count above the maximum", 1, 2, {{1, {{0, 1, "AAAA"}}, 0, 43}}},
      {"child at next free", 1, 3, {{1, {{3, 1, "AAAA"}}, 2}, {2, {{0, 2, "BBBB"}}, 0}}},
      {"child 0 as the header", 2, 3, {{2, {{1, 1, "AAAA"}}, 0}, {1, {}, 0, 1}}},
      {"cycle to the root", 1, 3, {{1, {{2, 1, "AAAA"}}, 1}, {2, {{0, 1, "AAAA"}}, 0}}},
      {"self loop", 1, 2, {{1, {{1, 1, "AAAA"}}, 1}}},
  };
  for (const auto& c : kCases) {
    WriteBytes("D.NDX", RawIndex(c.root, c.next_free, c.nodes));
    FileHandle h = OpenOk("D.NDX");
    for (int16_t operation : {SeekFirst, SeekLast}) {
      auto [key, record] = SeekEntry(h, operation);
      // A damaged tree may still lead to an entry. What matters is that a seek ends with an entry
      // or with kNotIndexFile.
      EXPECT_TRUE(key == Failed(kNotIndexFile).first || record >= 0) << c.what;
      if (record >= 0) {
        // Stepping on must end, with 120 or 123.
        int steps = 0;
        while (SeekEntry(h, operation == SeekFirst ? SeekNext : SeekPrevious).second >= 0) {
          // These trees hold a handful of entries, so 1000 steps can only mean that the walk goes
          // round in a cycle.
          ASSERT_LT(++steps, 1000) << c.what;
        }
      }
    }
    // Nine characters cover "status 12", so any status from 120 to 129 will do: which one comes
    // depends on where the damage is met.
    EXPECT_EQ(SeekEntry(h, SeekEqual, "ZZZZ").first.substr(0, 9), "status 12") << c.what;
    StatusCode add = Add(h, "ZZZZ", 9);
    EXPECT_TRUE(add == 0 || add == kNotIndexFile) << c.what << ": " << add;
    Close(h);
  }
  WriteBytes("D.NDX", RawIndex(1, 2, {{1, {{0, 1, "AAAA"}}, 0, 43}}));
  FileHandle h = OpenOk("D.NDX");
  EXPECT_EQ(SeekEntry(h, SeekFirst).first, Failed(kNotIndexFile).first);
  EXPECT_EQ(Add(h, "ZZZZ", 9), kNotIndexFile);
  Close(h);
  // Deleting the only key of a root whose rightmost pointer leads outside
  // the file must not make that pointer the root.
  WriteBytes("D.NDX", RawIndex(1, 2, {{1, {{0, 1, "AAAA"}}, 0x2030}}));
  h = OpenOk("D.NDX");
  EXPECT_EQ(Delete(h, "AAAA", 1), kNotIndexFile);
  Close(h);
  // Opening the file again shows that the refused delete did not reach the disk.
  h = OpenOk("D.NDX");
  EXPECT_EQ(SeekEntry(h, SeekFirst), IndexEntry("AAAA", 1));
  Close(h);
}

// Other programs leave a branch whose rightmost pointer is 0 when they
// empty the last leaf, and may then add entries without a child there.
TEST_F(IndexFileTest, ZeroChildPointersReadAsEmptySubtrees) {
  // Block 3 is the root and nothing points to block 2, so DDDD must not show up. BBBB stands both
  // in leaf 1 and in the root yet is read once, and EEEE, whose child is 0, is read from the root
  // itself.
  WriteBytes("Z.NDX", RawIndex(3, 4,
                               {{1, {{0, 1, "AAAA"}, {0, 2, "BBBB"}}, 0},
                                {2, {{0, 3, "DDDD"}}, 0},
                                {3, {{1, 2, "BBBB"}, {0, 5, "EEEE"}}, 0}}));
  FileHandle h = OpenOk("Z.NDX");
  const std::vector<IndexEntry> all = {{"AAAA", 1}, {"BBBB", 2}, {"EEEE", 5}};
  EXPECT_EQ(Forward(h), all);
  EXPECT_EQ(Backward(h), std::vector<IndexEntry>(all.rbegin(), all.rend()));
  EXPECT_EQ(SeekEntry(h, SeekEqual, "E"), IndexEntry("EEEE", 5));
  EXPECT_EQ(SeekEntry(h, SeekEqual, "C"), Failed(kKeyNotFound));
  EXPECT_EQ(SeekEntry(h, SeekAfter, "BBBB"), IndexEntry("EEEE", 5));
  // FFFF belongs under the zero rightmost pointer and CCCC under EEEE's zero child, so both adds
  // have to cope with a missing leaf.
  ASSERT_EQ(Add(h, "FFFF", 6), 0);
  ASSERT_EQ(Add(h, "CCCC", 4), 0);
  const std::vector<IndexEntry> more = {
      {"AAAA", 1}, {"BBBB", 2}, {"CCCC", 4}, {"EEEE", 5}, {"FFFF", 6}};
  EXPECT_EQ(Forward(h), more);
  EXPECT_EQ(Backward(h), std::vector<IndexEntry>(more.rbegin(), more.rend()));
  ASSERT_EQ(Delete(h, "EEEE", 5), 0);
  ASSERT_EQ(Delete(h, "FFFF", 6), 0);
  EXPECT_EQ(Forward(h), std::vector<IndexEntry>({{"AAAA", 1}, {"BBBB", 2}, {"CCCC", 4}}));
  EXPECT_EQ(SeekEntry(h, SeekLast), IndexEntry("CCCC", 4));
  Close(h);
}

}  // namespace
}  // namespace table
