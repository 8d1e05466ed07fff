// Shared by the tests that work on real files: a fixture that makes a fresh
// directory under the system's temporary directory before the test and
// removes it, with everything in it, after the test and after the derived
// fixture's members (an engine's open files among them) are gone.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace console::testing {

class TempDirTest : public ::testing::Test {
 protected:
  TempDirTest() : dir_(MakeDir()) {}
  ~TempDirTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The name of a file in the directory.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The whole content of a file in the directory; empty when it is missing.
  std::string FileBytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Replaces a file of the directory by bytes.
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }

  const std::filesystem::path dir_;

 private:
  static std::filesystem::path MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "swb-test-XXXXXX").string();
    // A test without its directory must not run: the exception fails it
    // before its body would write files elsewhere.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no directory " + pattern);
    return pattern;
  }
};

}  // namespace console::testing
