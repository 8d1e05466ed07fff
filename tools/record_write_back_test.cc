// A seeded run of swdb set, delete and undelete on a file with a unique and
// a non-unique index, against a model of the records: a refused duplicate
// leaves every file as it was, and the indexes always agree with the data.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

// CALL is four characters wide and FREQ six with one decimal, so the longest values used here,
// such as "C29" and "49.5", fit.
const std::vector<FieldLayout> kFields = {{"CALL", 'C', 4, 0}, {"FREQ", 'N', 6, 1}};

TEST(RecordWriteBackTest, SeededEditsKeepEveryIndexInStep) {
  TempDir dir;
  EngineFixture engine;
  std::mt19937 random(4711);
  const int kRecords = 25;
  // The model: calls[i] is the CALL that record i + 1 should hold. It starts with 25 different
  // values and changes when a set is accepted, so its values stay unique.
  std::vector<std::string> calls;
  std::vector<std::string> images;
  for (int i = 0; i < kRecords; ++i) {
    calls.push_back("C" + std::to_string(i));
    images.push_back(Record(' ', kFields, {calls.back(), std::to_string(i) + ".0"}));
  }
  engine.MakeDataFile(dir / "W.DBF", kFields, images);
  auto swdb = [&](const std::vector<std::string>& arguments) {
    return RunSwdb(arguments, dir.path());
  };
  ASSERT_EQ(swdb({"create-index", "W.DBF", "CALL.NDX", "CALL", "--unique"}).exit_code, 0);
  ASSERT_EQ(swdb({"create-index", "W.DBF", "FREQ.NDX", "FREQ"}).exit_code, 0);
  auto files = [&] {
    return ReadWholeFile(dir / "W.DBF") + ReadWholeFile(dir / "CALL.NDX") +
           ReadWholeFile(dir / "FREQ.NDX");
  };

  int refused = 0;
  for (int step = 0; step < 150; ++step) {
    // The model counts records from 0 to 24, while swdb numbers them from 1 to 25.
    const int record = static_cast<int>(random() % kRecords);
    const std::string number = std::to_string(record + 1);
    const unsigned kind = random() % 5;
    if (kind == 0) {
      const char* command = random() % 2 ? "delete" : "undelete";
      // Neither command changes a key, so the model stays as it is, and the final listing expects
      // deleted records too.
      const SwdbRun run = swdb({command, "W.DBF", number, "--index", "CALL.NDX"});
      ASSERT_EQ(run.exit_code, 0) << step << run.err;
      continue;
    }
    // Calls from a small pool, so that many edits collide.
    std::string call = "C" + std::to_string(random() % (kRecords + 5));
    const std::string freq = std::to_string(random() % 50) + ".5";
    bool taken = false;
    // The record's own call does not count as taken: setting it again must be accepted. The other
    // 24 records hold 24 different calls of the 30 in the pool, so about four sets in five
    // collide.
    for (int other = 0; other < kRecords; ++other) {
      if (other != record && calls[other] == call) taken = true;
    }
    const std::string before = files();
    const SwdbRun run = swdb({"set", "W.DBF", number, "CALL=" + call, "FREQ=" + freq, "--index",
                              "FREQ.NDX", "--index", "CALL.NDX"});
    if (taken) {
      ASSERT_EQ(run.exit_code, 1) << step;
      ASSERT_EQ(run.err, "swdb: CALL.NDX: Duplicate key not allowed (124)\n");
      // The refused set named FREQ.NDX as well, so a new FREQ key left behind there would show up
      // here.
      ASSERT_EQ(files(), before) << step;
      ++refused;
    } else {
      ASSERT_EQ(run.exit_code, 0) << step << run.err;
      calls[record] = call;
    }
    if (step % 25 == 0) {
      const SwdbRun check = swdb({"check", "W.DBF", "CALL.NDX", "FREQ.NDX"});
      ASSERT_EQ(check.exit_code, 0) << step << check.out << check.err;
    }
  }
  EXPECT_GT(refused, 10) << "the run should meet many duplicates";
  const SwdbRun check = swdb({"check", "W.DBF", "CALL.NDX", "FREQ.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  std::map<std::string, int> expected;
  for (int i = 0; i < kRecords; ++i) {
    std::string key = calls[i];
    // Keys fill the field's four characters. With the blanks the map sorts "C1  " before "C10 ",
    // which is the order the listing must have.
    key.resize(4, ' ');
    expected[key] = i + 1;
  }
  std::string listing;
  for (const auto& [key, record] : expected) listing += std::to_string(record) + "\t" + key + "\n";
  EXPECT_EQ(swdb({"keys", "CALL.NDX"}).out, listing);
}

}  // namespace
}  // namespace tools::testing
