// The selection examples of README.md ("Selecting records"), each run with
// swdb dump --where on the sample database: the README's count of records
// is what the engine selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

TEST(ReadmeSelectionTest, EveryExampleSelectsTheRecordsItSays) {
  std::istringstream readme(ReadWholeFile(SWB_SOURCE_DIR "/README.md"));
  // A row of the examples table: | `EXPRESSION` | COUNT | what it selects |
  const std::regex row(R"(^\| `(.+)` \| ([0-9]+) \| .+ \|$)");
  std::vector<std::pair<std::string, size_t>> examples;
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) in_section = line == "## Selecting records";
    std::smatch match;
    if (in_section && std::regex_match(line, match, row)) {
      examples.emplace_back(match[1], std::stoul(match[2]));
    }
  }
  ASSERT_FALSE(examples.empty()) << "no examples found in README.md";
  TempDir dir;
  ASSERT_EQ(RunSwdb({"sample", "db"}, dir.path()).exit_code, 0);
  for (const auto& [expression, count] : examples) {
    const SwdbRun run = RunSwdb({"dump", "db/SWSKED.DBF", "--where", expression}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << expression << run.err;
    EXPECT_EQ(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')), count)
        << expression;
  }
}

}  // namespace
}  // namespace tools::testing
