#include "console/shared_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "console/temp_dir_test_util.h"

namespace console {
namespace {

class SharedLibraryTest : public testing::TempDirTest {};

// Each failure is no library and the loader's reason, which names what it
// could not load.
TEST_F(SharedLibraryTest, WhatCannotBeLoadedIsItsReason) {
  WriteBytes("libempty.so.1", "");
  WriteBytes("libtext.so.1", std::string(200, 'x'));
  struct Case {
    std::string name;
    const char* reason;
  };
  const Case kCases[] = {
      {"libswb-no-such-library.so.1", "cannot open shared object file"},
      {Path("libempty.so.1"), "file too short"},
      {Path("libtext.so.1"), "invalid ELF header"},
      {Path("missing.so"), "No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const LibraryLoad load = LoadSharedLibrary(c.name);
    EXPECT_FALSE(load.library);
    EXPECT_NE(load.error.find(c.name), std::string::npos) << load.error;
    EXPECT_NE(load.error.find(c.reason), std::string::npos) << load.error;
  }
}

// The C library is loaded in every process: loading it again gives it, and
// the function found there is the one this process calls.
TEST_F(SharedLibraryTest, FindsTheFunctionsOfALoadedLibrary) {
  const LibraryLoad load = LoadSharedLibrary("libc.so.6");
  ASSERT_TRUE(load.library) << load.error;
  EXPECT_EQ(load.error, "");
  const SymbolLookup found = FindSymbol(*load.library, "getpid");
  ASSERT_NE(found.address, nullptr) << found.error;
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(reinterpret_cast<pid_t (*)()>(found.address)(), getpid());

  const SymbolLookup missing = FindSymbol(*load.library, "swb_no_such_function");
  EXPECT_EQ(missing.address, nullptr);
  EXPECT_NE(missing.error.find("swb_no_such_function"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace console
