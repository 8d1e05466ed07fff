// Putting a damaged data file right, for swdb repair: what a file needs
// (found from its scan and its records' deletion flags), and a copy that
// has it: every whole record the file holds, under a header that counts
// them, with the end byte right after the last. table/dbf_format.h gives
// the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/system.h"
#include "table/data_file_scan.h"
#include "table/status.h"

namespace table {

struct DataFileRepairs {
  DataFileScan scan;
  // Records (from 1) whose deletion flag holds an end byte, as a writer
  // that put its end byte after fewer records than the file holds leaves
  // them: readers that stop at an end byte would lose every record from
  // there on. The copy makes them blank (not deleted).
  std::vector<uint64_t> end_byte_flags;

  bool count_wrong() const { return scan.whole_records != scan.record_count; }
  bool part_record() const { return scan.part_bytes > 0; }
  bool end_byte_missing() const { return !scan.end_byte && scan.part_bytes == 0; }
  bool needed() const {
    return count_wrong() || part_record() || end_byte_missing() || !end_byte_flags.empty();
  }
};

// Scans the data file name (prepared by the name rule) and reads every
// record's deletion flag: 0, kNotDataFile for a file whose header is not
// sound, kErroneousRecordNumber for a dBASE II file holding more records
// than its header can count, or the system's error.
StatusCode FindDataFileRepairs(console::System& system, const std::string& name,
                               DataFileRepairs& repairs);

// Writes the repaired copy of the file name, as repairs found it, to out
// (from its start): the header as it is but for the record count, every
// whole record with the flags of end_byte_flags made blank, the end byte.
// 0 or the system's error.
StatusCode WriteRepairedDataFile(console::System& system, const std::string& name,
                                 const DataFileRepairs& repairs, console::OsFile out);

}  // namespace table
