// Arbitrary bytes as a data file. The first input byte chooses buffered or
// direct access, the rest is the file. An open either fails with a status
// or gives a file whose every record and field reads within its bounds;
// such a file then takes an overwrite and an append, closes, and must open
// again with one record more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/memory_system.h"
#include "fuzz/require.h"
#include "table/table_engine.h"

namespace {

using table::FileHandle;
using table::RecordNumber;
using table::StatusCode;

struct Info {
  int16_t type = 0, memo = 0, fields = 0, record_length = 0;
  RecordNumber count = 0;
  std::string date;
};

Info FileInfo(table::TableEngine& engine, FileHandle handle) {
  Info info;
  StatusCode status = -1;
  engine.GetFileInfo(handle, status, info.type, info.memo, info.count, info.fields,
                     info.record_length, info.date);
  Require(status == 0 && info.date.size() == 8);
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int16_t mode =
      (data[0] & 1) ? table::kOpenExisting | table::kBufferedAccess : table::kOpenExisting;
  fuzz::MemorySystem system;
  system.SetFile("F.DBF", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  table::TableEngine engine(system);

  FileHandle handle = -1;
  StatusCode status = -1;
  int16_t type = 0;
  engine.OpenDataFile(handle, status, "F.DBF", type, mode);
  if (status != 0) {
    Require(status == table::kNotDataFile && handle == 0);
    return 0;
  }
  Require(type == 2 || type == 3);
  const Info info = FileInfo(engine, handle);
  std::vector<table::FieldDescriptor> fields;
  Require(engine.DescribeFields(handle, fields) == 0);
  Require(fields.size() == static_cast<size_t>(info.fields));

  std::string image;
  for (RecordNumber r = 1; r <= std::min(info.count, 16.0); ++r) {
    engine.ReadRecord(handle, status, r, image);
    Require(status == 0 && image.size() == static_cast<size_t>(info.record_length));
    for (int16_t f = 1; f <= info.fields; ++f) {
      int16_t number = f;
      std::string name, value;
      engine.GetField(handle, status, number, name, value, image);
      Require(status == 0 && value.size() == fields[f - 1].length && name == fields[f - 1].name);
      engine.PutField(handle, status, number, name, value, image);
      Require(status == 0);
      // By name: this field or an earlier one of the same name, whenever
      // the name is one a lookup can spell (no blanks, no lower case).
      const bool spelled =
          !name.empty() && name.find_first_of(" abcdefghijklmnopqrstuvwxyz") == std::string::npos;
      int16_t by_name = 0;
      engine.GetField(handle, status, by_name, name, value, image);
      if (spelled) Require(status == 0 && by_name >= 1 && by_name <= f);
    }
  }
  // A run of the first records (up to 16, in a small capacity) reads as
  // each of them does.
  if (info.count >= 1) {
    std::string images;
    int32_t count = 0;
    const size_t capacity = static_cast<size_t>(info.record_length) * 16;
    engine.ReadRecordRun(handle, status, 1, capacity, images, count);
    Require(status == 0 && count >= 1 && count <= 16 &&
            images.size() == static_cast<size_t>(count) * info.record_length);
    for (int32_t i = 0; i < count; ++i) {
      engine.ReadRecord(handle, status, i + 1, image);
      Require(status == 0 && images.compare(static_cast<size_t>(i) * info.record_length,
                                            image.size(), image) == 0);
    }
  }
  // Records outside 1..count are refused and leave the image as it was.
  for (const RecordNumber outside : {0.0, info.count + 1}) {
    std::string untouched = "x";
    engine.ReadRecord(handle, status, outside, untouched);
    Require(status == table::kErroneousRecordNumber && untouched == "x");
  }

  // An overwrite of the first record and an append, then the file reopens.
  image.assign(static_cast<size_t>(info.record_length), ' ');
  RecordNumber r = info.count >= 1 ? 1 : 0;
  engine.WriteRecord(handle, status, r, image);
  if (status != 0) return 0;  // beyond the addressable blocks
  r = 0;
  engine.WriteRecord(handle, status, r, image);
  const bool appended = status == 0;
  engine.CloseDataFile(handle, status, table::kCloseStopOnHeaderFailure);
  if (status != 0) return 0;  // the file would pass the memory system's size
  Require(handle == 0);
  engine.OpenDataFile(handle, status, "F.DBF", type, mode);
  Require(status == 0);
  const Info again = FileInfo(engine, handle);
  Require(again.count == info.count + (info.count == 0 ? 1 : 0) + (appended ? 1 : 0));
  engine.CloseDataFile(handle, status, table::kCloseWithoutHeader);
  return 0;
}
