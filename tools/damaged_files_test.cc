// Damaged files given to swdb: every command answers with an exit status
// (0, or 1 and an error line), never a crash or a hang. Seeded, so a
// failure names the damage that caused it.
#include <gtest/gtest.h>

#include <random>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 10, 0}, {"FREQ", 'N', 7, 1}};

class DamagedFilesTest : public SwdbTest {
 protected:
  void SetUp() override {
    std::vector<std::string> records;
    for (int i = 0; i < 400; ++i) {
      records.push_back(
          Record(i % 7 ? ' ' : '*', kFields,
                 {"S" + std::to_string(i * 37 % 400), std::to_string(i % 90) + ".5"}));
    }
    engine_.MakeDataFile(dir_ / "GOOD.DBF", kFields, records);
    ASSERT_EQ(Swdb({"create-index", "GOOD.DBF", "GOOD.NDX", "NAME"}).exit_code, 0);
    ASSERT_EQ(Swdb({"create-index", "GOOD.DBF", "NUM.NDX", "FREQ"}).exit_code, 0);
  }

  // Copies good to damaged with a few bytes changed (or the file cut).
  void Damage(const std::string& good, const std::string& damaged, std::mt19937& random,
              bool header_only) {
    std::string bytes = ReadWholeFile(dir_ / good);
    if (random() % 8 == 0) {
      bytes.resize(random() % bytes.size());
    } else {
      const size_t span = header_only ? std::min<size_t>(bytes.size(), 512) : bytes.size();
      for (unsigned n = 1 + random() % 4; n > 0; --n) {
        bytes[random() % span] = static_cast<char>(random() % 4 == 0 ? 0xFF : random() % 256);
      }
    }
    WriteWholeFile(dir_ / damaged, bytes);
  }

  void ExpectAnswer(const std::vector<std::string>& arguments, unsigned seed) {
    const SwdbRun run = Swdb(arguments);
    ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 1)
        << "seed " << seed << ": " << ::testing::PrintToString(arguments) << " gave "
        << run.exit_code << " " << run.err;
    // Under the sanitizers a memory fault also ends with status 1.
    ASSERT_EQ(run.err.find("Sanitizer"), std::string::npos) << "seed " << seed << run.err;
    ASSERT_EQ(run.err.find("runtime error"), std::string::npos) << "seed " << seed << run.err;
    if (run.exit_code == 1 && arguments[0] != "check") {
      EXPECT_EQ(run.err.rfind("swdb: ", 0), 0u) << "seed " << seed << ": " << run.err;
    }
  }
};

TEST_F(DamagedFilesTest, DamagedDataFiles) {
  for (unsigned seed = 1; seed <= 80; ++seed) {
    std::mt19937 random(seed);
    Damage("GOOD.DBF", "BAD.DBF", random, seed % 2 == 0);
    ExpectAnswer({"info", "BAD.DBF"}, seed);
    ExpectAnswer({"dump", "BAD.DBF", "--csv"}, seed);
    ExpectAnswer({"check", "BAD.DBF", "GOOD.NDX"}, seed);
  }
}

TEST_F(DamagedFilesTest, DamagedIndexes) {
  for (unsigned seed = 1; seed <= 80; ++seed) {
    std::mt19937 random(seed);
    const char* good = seed % 3 == 0 ? "NUM.NDX" : "GOOD.NDX";
    Damage(good, "BAD.NDX", random, seed % 2 == 0);
    ExpectAnswer({"info", "BAD.NDX"}, seed);
    ExpectAnswer({"keys", "BAD.NDX"}, seed);
    ExpectAnswer({"dump", "GOOD.DBF", "--index", "BAD.NDX"}, seed);
    ExpectAnswer({"check", "GOOD.DBF", "BAD.NDX"}, seed);
  }
}

}  // namespace
}  // namespace tools::testing
