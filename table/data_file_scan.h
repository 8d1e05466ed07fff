// What a data file holds against what its header says, read without the
// open's test that the records the header counts are in the file: for
// swdb check, which reports records past the count, and swdb repair, which
// puts a damaged file right (table/dbf_format.h gives the layout).
#pragma once

#include <cstdint>
#include <string>

#include "console/system.h"
#include "table/status.h"

namespace table {

struct DataFileScan {
  int file_type = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint32_t record_count = 0;  // as the header says
  uint64_t file_length = 0;
  uint64_t whole_records = 0;  // wholly in the file after the header
  // Bytes after the whole records other than a lone end byte: a record cut
  // short (with whatever end byte follows it).
  uint64_t part_bytes = 0;
  bool end_byte = false;  // one 0x1A right after the whole records, and nothing after it
};

// Scans the data file name (prepared by the name rule): 0, kNotDataFile
// for a file whose header is not sound (as the open checks it), or the
// system's error.
StatusCode ScanDataFile(console::System& system, const std::string& name, DataFileScan& scan);

}  // namespace table
