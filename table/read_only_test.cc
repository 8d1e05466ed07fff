// Files that cannot be opened for writing are opened for reading: they can
// be read, and every change of them is refused.
#include <gtest/gtest.h>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "table/table_engine.h"

namespace table {
namespace {

// Builds a small table and an index over it on disk, closes both, then opens them again with and
// without a simulated denial of access. Calls reach the files through tables_, which works on
// system_, where a test arms a failure just before the open it should hit. The denial test
// compares the bytes of both files before and after, while the other test checks the access flag
// of a normal open and of no file.
class ReadOnlyTest : public console::testing::TempDirTest {
 protected:
  void SetUp() override {
    StatusCode status = 0;
    FileHandle data = 0;
    int16_t type = 3;
    tables_.OpenDataFile(data, status, Path("RO.DBF"), type, kCreateReplacing);
    ASSERT_EQ(status, kOk);
    tables_.DefineField(data, status, "NAME", "C", 4, 0);
    tables_.EndDefinition(data, status);
    RecordNumber record = 0;
    // Record number 0 appends, so this becomes record 1. The image is the deletion flag, here a
    // blank, followed by the 4-byte field.
    tables_.WriteRecord(data, status, record, " ABCD");
    ASSERT_EQ(status, kOk);
    tables_.CloseDataFile(data, status, kCloseStopOnHeaderFailure);
    FileHandle index = 0;
    int16_t index_type = 3, unique = kFalse, key_length = 4;
    HostString expression = "NAME", key_type = "C";
    tables_.OpenIndex(index, status, Path("RO.NDX"), index_type, unique, expression, key_length,
                      key_type, kCreateReplacing);
    tables_.AddKey(index, status, "ABCD", 1);
    tables_.CloseIndex(index, status);
    ASSERT_EQ(status, kOk);
  }

  // Declared before tables_, which is constructed with a reference to it and must be destroyed
  // first.
  console::FaultSystem system_;
  TableEngine tables_{system_};
};

TEST_F(ReadOnlyTest, AFileThatCannotBeWrittenIsReadAndNeverChanged) {
  for (const int denial : {kAccessDenied, kWriteProtected}) {
    const std::string before_data = FileBytes("RO.DBF");
    const std::string before_index = FileBytes("RO.NDX");
    StatusCode status = 0;
    FileHandle data = 0;
    int16_t type = 0;
    // The open below still has to return kOk: the denial may cost an attempt but must not reach
    // the caller.
    system_.FailOpen(1, denial);
    tables_.OpenDataFile(data, status, Path("RO.DBF"), type, kOpenExisting | kBufferedAccess);
    ASSERT_EQ(status, kOk) << denial;
    int16_t read_only = kFalse;
    tables_.GetFileAccess(data, status, read_only);
    EXPECT_EQ(read_only, kTrue);
    HostString image;
    tables_.ReadRecord(data, status, 1, image);
    EXPECT_EQ(image, " ABCD");
    // Record 1 tries to overwrite an existing record; the 0 further down tries to append.
    RecordNumber record = 1;
    tables_.WriteRecord(data, status, record, " WXYZ");
    EXPECT_EQ(status, kWriteProtected);
    record = 0;
    tables_.WriteRecord(data, status, record, " WXYZ");
    EXPECT_EQ(status, kWriteProtected);

    FileHandle index = 0;
    int16_t index_type = 0, unique = 0, key_length = 0;
    HostString expression, key_type;
    system_.FailOpen(1, denial);
    tables_.OpenIndex(index, status, Path("RO.NDX"), index_type, unique, expression, key_length,
                      key_type, kOpenExisting | kBufferedAccess);
    ASSERT_EQ(status, kOk);
    tables_.GetFileAccess(index, status, read_only);
    EXPECT_EQ(read_only, kTrue);
    HostString key = "ABCD";
    RecordNumber found = 0;
    tables_.SeekKey(index, status, key, found, SeekEqual);
    EXPECT_EQ(found, 1);
    // The key has the index's length of 4, and the entry deleted next does exist, so neither
    // kBadKeyLength nor kKeyNotFound can stand in for the refusal.
    tables_.AddKey(index, status, "WXYZ", 1);
    EXPECT_EQ(status, kWriteProtected);
    tables_.DeleteKey(index, status, "ABCD", 1);
    EXPECT_EQ(status, kWriteProtected);
    tables_.CloseIndex(index, status);
    EXPECT_EQ(status, kOk);
    tables_.CloseDataFile(data, status, kCloseStopOnHeaderFailure);
    EXPECT_EQ(status, kOk);
    // Compared only after both closes, because buffered changes could reach the disk as late as
    // that.
    EXPECT_EQ(FileBytes("RO.DBF"), before_data);
    EXPECT_EQ(FileBytes("RO.NDX"), before_index);
  }
}

TEST_F(ReadOnlyTest, AWritableFileIsNotReadOnly) {
  StatusCode status = 0;
  FileHandle data = 0;
  int16_t type = 0;
  tables_.OpenDataFile(data, status, Path("RO.DBF"), type, kOpenExisting);
  // Starts at the opposite value, so kFalse has to come from the call.
  int16_t read_only = kTrue;
  tables_.GetFileAccess(data, status, read_only);
  EXPECT_EQ(read_only, kFalse);
  tables_.CloseDataFile(data, status, kCloseStopOnHeaderFailure);
  FileHandle none = 0;
  tables_.GetFileAccess(none, status, read_only);
  EXPECT_EQ(status, kInvalidHandle);
}

}  // namespace
}  // namespace table
