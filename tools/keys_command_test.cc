/*
 * Builds small indexes, lists them with swdb keys and compares the whole listing, then checks that
 * a file of junk is refused with its name and the engine's message.
 */
#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

class KeysCommandTest : public SwdbTest {};

TEST_F(KeysCommandTest, ListsEveryEntryInIndexOrder) {
  static const struct {
    const char* file;
    const char* expression;
    int16_t key_length;
    // Key and record number, given out of key order so that sorting shows. Equal keys list by
    // record number (DDDD: 1, then 3), and byte 0x84 sorts after the letters, as an unsigned byte.
    std::vector<std::pair<std::string, double>> entries;
    const char* key_type;
    // As text "10" would come before "9"; by value it comes last.
    const char* listing;
  } kCases[] = {
      {"NAMES.NDX",
       "NAME",
       4,
       {{"DDDD", 1}, {"BBBB", 2}, {"DDDD", 3}, {"AAAA", 4}, {"\x84ZZZ", 5}},
       "C",
       "4\tAAAA\n2\tBBBB\n1\tDDDD\n3\tDDDD\n5\t\xC3\xA4ZZZ\n"},
      {"EMPTY.NDX", "NAME", 4, {}, "C", ""},
      // Numeric keys in the order of their values.
      {"NUM.NDX",
       "FREQ",
       8,
       {{"10", 1}, {"-2.5", 2}, {"9", 3}, {"0", 4}},
       "N",
       "2\t-2.5\n4\t 0\n3\t 9\n1\t 10\n"},
  };
  for (const auto& c : kCases) {
    engine_.MakeIndex(dir_ / c.file, c.expression, c.key_length, c.entries, false, 3, c.key_type);
    const SwdbRun run = Swdb({"keys", c.file});
    EXPECT_EQ(run.exit_code, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.out, c.listing) << c.file;
  }
}

TEST_F(KeysCommandTest, DamagedIndexIsReported) {
  WriteWholeFile(dir_ / "JUNK.NDX", std::string(512, '\x7f'));
  const SwdbRun run = Swdb({"keys", "JUNK.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: JUNK.NDX: File is not a valid NDX file (120)\n");
}

}  // namespace
}  // namespace tools::testing
