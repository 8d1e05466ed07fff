/*
 * Checks which directories EnterDirectory accepts, the error it gives for the others, and that a
 * refusal leaves the working directory where it was.
 */
#include "console/file_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "console/temp_dir_test_util.h"

namespace console {
namespace {

// The working directory belongs to the whole process, so it is saved and put back around each
// test.
class EnterDirectoryTest : public testing::TempDirTest {
 protected:
  void SetUp() override { home_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(home_); }
  std::filesystem::path home_;
};

TEST_F(EnterDirectoryTest, EntersADirectoryAndRefusesWhatIsNone) {
  std::filesystem::create_directory(Path("db"));
  WriteBytes("file", "x");
  static const struct {
    const char* name;
    int error;
  } kCases[] = {{"db", 0}, {"missing", 3}, {"file", 3}, {"file/db", 3}};
  for (const auto& c : kCases) {
    // The names are relative, so each case must start from dir_ again.
    std::filesystem::current_path(dir_);
    EXPECT_EQ(EnterDirectory(c.name), c.error) << c.name;
    const std::filesystem::path expected = c.error == 0 ? dir_ / c.name : dir_;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(expected)) << c.name;
  }
}

// A directory that cannot be listed: its names could not be matched.
TEST_F(EnterDirectoryTest, RefusesADirectoryThatCannotBeRead) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  std::filesystem::create_directory(Path("closed"));
  // 0300 leaves write and search permission, so chdir alone would succeed; listing is what fails.
  ASSERT_EQ(chmod(Path("closed").c_str(), 0300), 0);
  std::filesystem::current_path(dir_);
  EXPECT_EQ(EnterDirectory("closed"), 5);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir_));
  chmod(Path("closed").c_str(), 0700);
}

}  // namespace
}  // namespace console
