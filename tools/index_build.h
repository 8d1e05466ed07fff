// Building an index over every record of a data file, for create-index,
// reindex and repair. The new index is written under a temporary name
// beside the target (db/file_switch.h) and takes its place in one rename
// only when complete, so an interrupted build never leaves a broken index
// behind.
#pragma once

#include <string>

#include "tools/swdb_context.h"
#include "tools/swdb_files.h"

namespace tools {

// The key compiled_key gives for the first record of data, or for a blank
// record image when the file has none: its length is a new index's key
// length.
table::StatusCode FirstRecordKey(SwdbContext& context, table::FileHandle data,
                                 const table::HostString& compiled_key, table::HostString& key);

// Builds the index at index_path as description says, adding the key
// compiled_key gives for every record of data (data_path names it in
// reports). A character key whose length is not the key length is refused
// with 125. In a unique index the first record of each key is kept and the
// others are left out, and "swdb: FILE.NDX: N records with a duplicate key
// left out" goes to err. entries receives the number of entries written.
// Reports its own failures; returns kExitOk or kExitFailure.
int BuildIndex(SwdbContext& context, table::FileHandle data, const std::string& data_path,
               const std::string& index_path, const table::HostString& compiled_key,
               IndexDescription description, int64_t& entries);

// Writes the index file name (created, or emptied, by the engine) as
// BuildIndex describes, without putting it anywhere: for a caller that
// replaces several files at once. index_path names the index in reports.
int WriteIndexFile(SwdbContext& context, table::FileHandle data, const std::string& data_path,
                   const std::string& index_path, const std::string& name,
                   const table::HostString& compiled_key, IndexDescription description,
                   int64_t& entries);

// The line that ends create-index and reindex, on out:
//   swdb COMMAND: FILE.NDX: N entries written
void ReportIndexWritten(SwdbContext& context, const std::string& command,
                        const std::string& index_path, int64_t entries);

}  // namespace tools
