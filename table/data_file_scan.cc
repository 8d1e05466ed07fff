/*
 * Measures a data file against its own header. The version byte picks the layout, the header is
 * loaded and checked under that layout, and the file's length and last byte then tell how many
 * records are whole and what follows them. Steps after a failure are skipped, so the file is
 * closed in one place before the status goes back.
 */
#include "table/data_file_scan.h"

#include <algorithm>
#include <vector>

#include "table/data_file.h"

namespace table {

StatusCode ScanDataFile(console::System& system, const std::string& name, DataFileScan& scan) {
  scan = DataFileScan();
  console::OsFile file = -1;
  if (const int error = system.OpenFileForReading(name, file)) {
    return static_cast<StatusCode>(error);
  }
  uint8_t version = 0;
  size_t done = 0;
  StatusCode status = static_cast<StatusCode>(system.ReadFile(file, &version, 1, done));
  const int type = version & dbf::kVersionLayoutMask;
  if (status == 0 && (done < 1 || (type != 2 && type != 3))) status = kNotDataFile;
  if (status == 0) {
    dbf::DataFileView view;
    view.layout = &dbf::LayoutOf(type);
    std::vector<uint8_t> image(size_t{view.layout->image_blocks} * kBlockSize);
    view.image = image.data();
    uint16_t end_of_fields = 0;
    status = dbf::LoadHeader(system, file, view, scan.header_length, scan.record_length,
                             scan.record_count, end_of_fields);
  }
  if (status == 0) status = static_cast<StatusCode>(system.FileSize(file, scan.file_length));
  uint8_t last = 0;
  if (status == 0 && scan.file_length > scan.header_length) {
    status = static_cast<StatusCode>(system.SeekFile(
        file, static_cast<uint32_t>(std::min<uint64_t>(scan.file_length - 1, UINT32_MAX))));
    if (status == 0) status = static_cast<StatusCode>(system.ReadFile(file, &last, 1, done));
  }
  system.CloseFile(file);
  if (status != 0) return status;
  scan.file_type = type;
  scan.whole_records =
      dbf::WholeRecordsIn(scan.file_length, scan.header_length, scan.record_length, last);
  // With a header of 161, records of 28 and 3 whole ones, end is 245: a 246-byte file ending in
  // 0x1A has its end byte, a 255-byte one has 10 part bytes.
  const uint64_t end = scan.header_length + scan.whole_records * scan.record_length;
  const uint64_t rest = scan.file_length > end ? scan.file_length - end : 0;
  scan.end_byte = rest == 1 && last == dbf::kEndOfFile;
  scan.part_bytes = scan.end_byte ? 0 : rest;
  return 0;
}

}  // namespace table
