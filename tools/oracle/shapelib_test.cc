// Data files checked against shapelib, the C DBF reader and writer most
// GIS tools use. Built only where libshp-dev is installed.
//
// Where shapelib departs from the engine's layout: it writes the field's
// offset into the descriptor's reserved bytes, stamps a fixed date on a new
// file until DBFSetLastModifiedDate changes it, and writes a date given as
// text through its number conversion (so dates are written here as raw
// field bytes).
#include <gtest/gtest.h>
#include <shapefil.h>

#include <ctime>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

// Both tests use this layout, and its order fixes the field indexes 0 to 3 that the shapelib calls
// below take. Reordering it means changing those calls and the expected values with it.
const std::vector<FieldLayout> kFields = {
    {"NAME", 'C', 10, 0}, {"FREQ", 'N', 8, 2}, {"OK", 'L', 1, 0}, {"DAY", 'D', 8, 0}};

class ShapelibTest : public SwdbTest {};

TEST_F(ShapelibTest, ShapelibFileReadsHere) {
  const std::string path = dir_ / "SHAPE.DBF";
  DBFHandle shape = DBFCreate(path.c_str());
  ASSERT_NE(shape, nullptr);
  for (const FieldLayout& field : kFields) {
    ASSERT_GE(DBFAddNativeFieldType(shape, field.name, field.type, field.length, field.decimals),
              0);
  }
  // Shapelib takes the year as years since 1900, so 124, 2, 29 must come back from the engine as
  // 02/29/24.
  DBFSetLastModifiedDate(shape, 124, 2, 29);
  char day_one[] = "20240229";
  char day_two[] = "19991231";
  // Shapelib counts records and fields from 0. Writing to the record number equal to the current
  // count adds a record, so this call creates the first record and the first BETA write creates
  // the second.
  ASSERT_TRUE(DBFWriteStringAttribute(shape, 0, 0, "ALPHA"));
  ASSERT_TRUE(DBFWriteDoubleAttribute(shape, 0, 1, 9410.5));
  ASSERT_TRUE(DBFWriteLogicalAttribute(shape, 0, 2, 'T'));
  ASSERT_TRUE(DBFWriteAttributeDirectly(shape, 0, 3, day_one));
  ASSERT_TRUE(DBFWriteStringAttribute(shape, 1, 0, "BETA"));
  ASSERT_TRUE(DBFWriteDoubleAttribute(shape, 1, 1, -0.25));
  ASSERT_TRUE(DBFWriteLogicalAttribute(shape, 1, 2, 'F'));
  ASSERT_TRUE(DBFWriteAttributeDirectly(shape, 1, 3, day_two));
  ASSERT_TRUE(DBFMarkRecordDeleted(shape, 1, 1));
  // Shapelib holds the current record in memory and completes the header on closing, so the engine
  // may open the file only after this.
  DBFClose(shape);

  table::TableEngine& tables = engine_.tables();
  table::StatusCode status = 0;
  table::FileHandle handle = 0;
  int16_t file_type = 0;
  const int16_t mode = table::kOpenExisting;
  tables.OpenDataFile(handle, status, path, file_type, mode);
  ASSERT_EQ(status, 0);
  int16_t memo = 0, field_count = 0, record_length = 0;
  table::RecordNumber count = 0;
  table::HostString date;
  tables.GetFileInfo(handle, status, file_type, memo, count, field_count, record_length, date);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_type, 3);
  // The record marked deleted still counts, because the mark changes its first byte and leaves the
  // record in place.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(field_count, 4);
  // One deletion byte plus the field widths: 1 + 10 + 8 + 1 + 8 = 28.
  EXPECT_EQ(record_length, 28);
  EXPECT_EQ(date, "02/29/24");
  // FREQ has two decimals, so the 9410.5 written above is expected as 9410.50.
  const std::string expected[] = {Record(' ', kFields, {"ALPHA", "9410.50", "T", "20240229"}),
                                  Record('*', kFields, {"BETA", "-0.25", "F", "19991231"})};
  // The engine counts records from 1 and the array from 0, hence number - 1 below.
  for (int number = 1; number <= 2; ++number) {
    table::HostString image;
    tables.ReadRecord(handle, status, number, image);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(image, expected[number - 1]);
  }
  const int16_t close_mode = table::kCloseWithoutHeader;
  tables.CloseDataFile(handle, status, close_mode);
  EXPECT_EQ(status, 0);
}

TEST_F(ShapelibTest, FileWrittenHereReadsIdenticallyInShapelib) {
  const std::string path = dir_ / "OURS.DBF";
  // The second record has an undetermined logical value and no date, so unset values are compared
  // as well.
  const std::vector<std::string> images = {
      Record(' ', kFields, {"FIRST", "1.50", "T", "20260105"}),
      Record(' ', kFields, {"SECOND", "-12.00", "?", ""}),
  };
  engine_.MakeDataFile(path, kFields, images);
  // Reopen, overwrite the first record and append a third.
  table::TableEngine& tables = engine_.tables();
  table::StatusCode status = 0;
  table::FileHandle handle = 0;
  int16_t file_type = 3;
  const int16_t mode = table::kOpenExisting | table::kBufferedAccess;
  tables.OpenDataFile(handle, status, path, file_type, mode);
  ASSERT_EQ(status, 0);
  // The middle image is the one written at creation, which shows that changing its neighbours
  // leaves it alone. The byte 0x84 lies outside ASCII and must pass unconverted, and 99999.99
  // fills all 8 characters of FREQ.
  const std::vector<std::string> final_images = {
      Record('*', kFields, {"FIRST \x84", "99999.99", "F", "20260105"}), images[1],
      Record(' ', kFields, {"THIRD", "0.00", "N", "19000301"})};
  table::RecordNumber number = 1;
  tables.WriteRecord(handle, status, number, final_images[0]);
  ASSERT_EQ(status, 0);
  // Record number 0 asks for an append, where 1 above overwrote the first record. The file
  // therefore ends with 3 records.
  number = 0;
  tables.WriteRecord(handle, status, number, final_images[2]);
  ASSERT_EQ(status, 0);
  const int16_t close_mode = table::kCloseStopOnHeaderFailure;
  // The file was opened with buffered access, so it is closed before shapelib reads it.
  tables.CloseDataFile(handle, status, close_mode);
  ASSERT_EQ(status, 0);

  DBFHandle shape = DBFOpen(path.c_str(), "rb");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(DBFGetRecordCount(shape), 3);
  ASSERT_EQ(DBFGetFieldCount(shape), 4);
  for (int i = 0; i < 4; ++i) {
    // Room for a name of 11 characters and its terminator, the most DBFGetFieldInfo writes.
    char name[12] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(shape, i, name, &width, &decimals);
    EXPECT_STREQ(name, kFields[i].name);
    EXPECT_EQ(DBFGetNativeFieldType(shape, i), kFields[i].type);
    EXPECT_EQ(width, kFields[i].length);
    EXPECT_EQ(decimals, kFields[i].decimals);
  }
  for (int i = 0; i < 3; ++i) {
    // The pointer leads into shapelib's own buffer, which a later read may reuse, so the bytes are
    // compared before the next record is fetched. They are taken by length, since a record has no
    // terminator.
    const char* tuple = DBFReadTuple(shape, i);
    ASSERT_NE(tuple, nullptr);
    // The tuple is the whole record, deletion byte first.
    EXPECT_EQ(std::string(tuple, final_images[i].size()), final_images[i]) << i;
    EXPECT_EQ(DBFIsRecordDeleted(shape, i) != 0, final_images[i][0] == '*') << i;
  }
  const std::time_t now = std::time(nullptr);
  const std::tm* today = std::localtime(&now);
  // Both sides count years from 1900, but tm_mon starts at 0 for January, hence the + 1 for the
  // month.
  EXPECT_EQ(shape->nUpdateYearSince1900, today->tm_year);
  EXPECT_EQ(shape->nUpdateMonth, today->tm_mon + 1);
  EXPECT_EQ(shape->nUpdateDay, today->tm_mday);
  DBFClose(shape);
}

}  // namespace
}  // namespace tools::testing
