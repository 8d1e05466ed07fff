// Shared fixture of the index tests: an engine over the operating system's
// files in a temporary directory, with helpers to create, fill, list and
// inspect indexes.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "table/index_check.h"
#include "table/table_engine.h"

namespace table {

using IndexEntry = std::pair<std::string, RecordNumber>;

// What SeekEntry returns for a seek that fails with status.
inline IndexEntry Failed(StatusCode status) { return {"status " + std::to_string(status), -1}; }

class IndexTest : public console::testing::TempDirTest {
 protected:
  void SetUp() override {
    for (const char* name : {"DBPOOL", "DBHEAP", "DBFILES"}) {
      system_.SetEnvironment(name, std::nullopt);
    }
  }

  // Creates an index (replacing, unbuffered unless mode says so).
  FileHandle Create(const std::string& name, int16_t type, int16_t key_length, bool numeric = false,
                    bool unique = false, int16_t mode = kCreateReplacing,
                    const std::string& expression = "KEY") {
    FileHandle handle = 0;
    StatusCode status = -1;
    int16_t index_type = type;
    int16_t unique_flag = unique ? kTrue : kFalse;
    HostString expr_text = expression;
    int16_t length = key_length;
    HostString key_type = numeric ? "N" : "C";
    engine_.OpenIndex(handle, status, Path(name), index_type, unique_flag, expr_text, length,
                      key_type, mode);
    EXPECT_EQ(status, 0) << "create " << name;
    return handle;
  }

  struct Description {
    int16_t index_type = 0;
    int16_t unique_flag = 0;
    HostString expression;
    int16_t key_length = 0;
    HostString key_type;
  };

  StatusCode Open(const std::string& name, FileHandle& handle, int16_t mode = kOpenExisting,
                  Description* description = nullptr, int16_t unique = 0) {
    StatusCode status = -1;
    Description d;
    d.unique_flag = unique;
    engine_.OpenIndex(handle, status, Path(name), d.index_type, d.unique_flag, d.expression,
                      d.key_length, d.key_type, mode);
    if (description) *description = d;
    return status;
  }

  FileHandle OpenOk(const std::string& name, int16_t mode = kOpenExisting, int16_t unique = 0) {
    FileHandle handle = 0;
    EXPECT_EQ(Open(name, handle, mode, nullptr, unique), 0) << "open " << name;
    return handle;
  }

  StatusCode Add(FileHandle handle, const std::string& key, RecordNumber record) {
    StatusCode status = -1;
    engine_.AddKey(handle, status, key, record);
    return status;
  }

  StatusCode Delete(FileHandle handle, const std::string& key, RecordNumber record) {
    StatusCode status = -1;
    engine_.DeleteKey(handle, status, key, record);
    return status;
  }

  StatusCode Seek(FileHandle handle, int16_t operation, std::string& key, RecordNumber& record) {
    StatusCode status = -1;
    engine_.SeekKey(handle, status, key, record, operation);
    return status;
  }

  // The entry a seek returns, or the status as the key with record -1.
  IndexEntry SeekEntry(FileHandle handle, int16_t operation, const std::string& key = "") {
    std::string text = key;
    RecordNumber record = -1;
    StatusCode status = Seek(handle, operation, text, record);
    if (status != 0) return Failed(status);
    return {text, record};
  }

  void Close(FileHandle& handle) {
    StatusCode status = -1;
    engine_.CloseIndex(handle, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handle, 0);
  }

  // Every entry from SeekFirst on with SeekNext, and from SeekLast back.
  std::vector<IndexEntry> Forward(FileHandle handle) { return List(handle, SeekFirst, SeekNext); }
  std::vector<IndexEntry> Backward(FileHandle handle) {
    return List(handle, SeekLast, SeekPrevious);
  }

  std::vector<IndexEntry> List(FileHandle handle, int16_t start, int16_t step) {
    std::vector<IndexEntry> entries;
    std::string key;
    RecordNumber record = 0;
    StatusCode status = Seek(handle, start, key, record);
    while (status == 0) {
      entries.emplace_back(key, record);
      if (entries.size() > 1000000) break;
      status = Seek(handle, step, key, record);
    }
    EXPECT_EQ(status, kEndOfIndex) << "listing ended with another status";
    return entries;
  }

  std::string Check(FileHandle handle) { return CheckIndexTree(engine_.pool(), handle); }
  // Check, and all leaves at one depth (a tree that only grew).
  std::string CheckGrown(FileHandle handle) {
    IndexShape shape;
    std::string fault = CheckIndexTree(engine_.pool(), handle, &shape);
    if (fault.empty() && shape.shallowest_leaf != shape.deepest_leaf) {
      fault = "leaves at depths " + std::to_string(shape.shallowest_leaf) + " to " +
              std::to_string(shape.deepest_leaf);
    }
    return fault;
  }

  // Block b of a file as bytes.
  std::string Block(const std::string& name, int b) { return FileBytes(name).substr(b * 512, 512); }

  console::FaultSystem system_;
  TableEngine engine_{system_};
};

// A key text padded with blanks to length.
inline std::string Pad(const std::string& text, size_t length) {
  std::string key = text;
  key.resize(length, ' ');
  return key;
}

}  // namespace table
