// Writing a changed record and keeping its indexes in step, for set,
// delete and undelete: the same write-back the browser does when the
// cursor leaves an edited record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/swdb_files.h"

namespace tools {

// Opens every index of index_paths (through files), computes the record's
// old and new key in each and tests every unique index whose key changes
// for the new key: a duplicate is refused with "Duplicate key not allowed"
// before anything is written. Then moves the record's entry (DeleteKey,
// AddKey) in each index whose key changed and writes new_image over the
// record last; a step that fails undoes the moves before it. An unchanged
// image is not written. An index named twice is refused as bad usage.
// Reports its failures; returns the exit status.
int WriteBackRecord(SwdbContext& context, OpenFiles& files, table::FileHandle data,
                    const std::string& data_path, table::RecordNumber record_number,
                    const table::HostString& old_image, const table::HostString& new_image,
                    const std::vector<std::string>& index_paths);

// Edits a copy of a record's image: kExitOk, or the exit status after
// reporting why the edit is refused.
using RecordEdit = std::function<int(table::FileHandle data, table::HostString& image)>;

// Opens the data file at data_path, reads record record_number, lets edit
// change a copy of its image, writes the result back with WriteBackRecord
// and closes every file. Reports its failures; returns the exit status.
int EditRecord(SwdbContext& context, const std::string& data_path,
               table::RecordNumber record_number, const std::vector<std::string>& index_paths,
               const RecordEdit& edit);

}  // namespace tools
