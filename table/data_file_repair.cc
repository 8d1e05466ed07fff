/*
 * Finds and repairs damage in a data file in two passes. The first scans the file, then notes the
 * number of each whole record whose first byte, its flag, holds the end-of-file byte. The second
 * copies the file to another open file, with the header's record count set to the whole records
 * found and the noted flags blanked. Both passes walk the records through one chunked reader, and
 * the second relies on the scan and the ascending list left by the first. The source is opened
 * only for reading.
 */
#include "table/data_file_repair.h"

#include <algorithm>
#include <functional>

#include "table/byte_order.h"
#include "table/dbf_format.h"

namespace table {
namespace {

// Records are read and written this many at most at a time.
constexpr uint64_t kChunkBytes = 64 * 1024;

// Calls each with every run of whole records of the open file in order:
// the first record's number and the bytes. 0 or the first error.
StatusCode ForEachRecords(console::System& system, console::OsFile file, const DataFileScan& scan,
                          const std::function<StatusCode(uint64_t, std::string&)>& each) {
  // At least one record per chunk, even if a record is longer than kChunkBytes. Records of 100
  // bytes give 655 per chunk, so 1000 records are read as 1 to 655, then 656 to 1000. The record
  // length must not be 0.
  const uint64_t per_chunk = std::max<uint64_t>(1, kChunkBytes / scan.record_length);
  std::string bytes;
  for (uint64_t first = 1; first <= scan.whole_records; first += per_chunk) {
    const uint64_t count = std::min(per_chunk, scan.whole_records - first + 1);
    bytes.assign(count * scan.record_length, '\0');
    const uint64_t at = scan.header_length + (first - 1) * scan.record_length;
    size_t done = 0;
    int error = system.SeekFile(file, static_cast<uint32_t>(at));
    if (error == 0) error = system.ReadFile(file, bytes.data(), bytes.size(), done);
    // A short read without an error code still fails, or the zero fill would pass for record data.
    if (error == 0 && done != bytes.size()) error = kReadFault;
    if (error != 0) return static_cast<StatusCode>(error);
    if (const StatusCode status = each(first, bytes)) return status;
  }
  return 0;
}

}  // namespace

StatusCode FindDataFileRepairs(console::System& system, const std::string& name,
                               DataFileRepairs& repairs) {
  repairs = DataFileRepairs();
  if (const StatusCode status = ScanDataFile(system, name, repairs.scan)) return status;
  const DataFileScan& scan = repairs.scan;
  // The dBASE II header gets its count as 16 bits, so a larger count is refused before any repair
  // is written.
  if (scan.file_type == 2 && scan.whole_records > dbf::v2::kMaxRecordCount) {
    return kErroneousRecordNumber;
  }
  if (scan.file_length > dbf::kMaxFileBytes) return kErroneousRecordNumber;
  console::OsFile file = -1;
  if (const int error = system.OpenFileForReading(name, file)) {
    return static_cast<StatusCode>(error);
  }
  const StatusCode status =
      ForEachRecords(system, file, scan, [&](uint64_t first, std::string& bytes) -> StatusCode {
        for (uint64_t i = 0; i * scan.record_length < bytes.size(); ++i) {
          if (static_cast<uint8_t>(bytes[i * scan.record_length]) == dbf::kEndOfFile) {
            repairs.end_byte_flags.push_back(first + i);
          }
        }
        return 0;
      });
  system.CloseFile(file);
  return status;
}

// Needs repairs as FindDataFileRepairs filled them, with the source unchanged since. The caller
// keeps ownership of out, which may be partly written on an error.
StatusCode WriteRepairedDataFile(console::System& system, const std::string& name,
                                 const DataFileRepairs& repairs, console::OsFile out) {
  const DataFileScan& scan = repairs.scan;
  console::OsFile file = -1;
  if (const int error = system.OpenFileForReading(name, file)) {
    return static_cast<StatusCode>(error);
  }
  std::string header(scan.header_length, '\0');
  size_t done = 0;
  int error = system.SeekFile(file, 0);
  if (error == 0) error = system.ReadFile(file, header.data(), header.size(), done);
  if (error == 0 && done != header.size()) error = kReadFault;
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  if (scan.file_type == 3) {
    PutU32(h + dbf::v3::kRecordCount, static_cast<uint32_t>(scan.whole_records));
  } else {
    PutU16(h + dbf::v2::kRecordCount, static_cast<uint16_t>(scan.whole_records));
  }
  if (error == 0) error = system.SeekFile(out, 0);
  if (error == 0) error = system.WriteFile(out, header.data(), header.size());
  StatusCode status = static_cast<StatusCode>(error);
  size_t next_flag = 0;
  if (status == 0) {
    status =
        ForEachRecords(system, file, scan, [&](uint64_t first, std::string& bytes) -> StatusCode {
          const uint64_t last = first + bytes.size() / scan.record_length - 1;
          // next_flag carries over between chunks, which works because the numbers ascend. In a
          // chunk starting at record 656, flag 658 with 100-byte records is byte 200.
          for (; next_flag < repairs.end_byte_flags.size() &&
                 repairs.end_byte_flags[next_flag] <= last;
               ++next_flag) {
            bytes[(repairs.end_byte_flags[next_flag] - first) * scan.record_length] = ' ';
          }
          return static_cast<StatusCode>(system.WriteFile(out, bytes.data(), bytes.size()));
        });
  }
  system.CloseFile(file);
  // The end byte directly follows the last whole record, so any source bytes after that record are
  // dropped.
  if (status == 0) status = static_cast<StatusCode>(system.WriteFile(out, &dbf::kEndOfFile, 1));
  if (status == 0) status = static_cast<StatusCode>(system.WriteFile(out, nullptr, 0));
  return status;
}

}  // namespace table
