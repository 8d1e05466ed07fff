// Changing or adding one record for set, delete, undelete and append, through the database
// layer's one write path: the record and every index entry it moves, all or
// nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/database.h"
#include "tools/swdb_context.h"

namespace tools {

// Edits a copy of a record's image: kExitOk, or the exit status after
// reporting why the edit is refused.
using RecordEdit = std::function<int(table::FileHandle data, table::HostString& image)>;

// What EditRecord did: whether it wrote the record, and the names of the
// indexes whose entry moved.
struct EditDone {
  bool written = false;
  std::vector<std::string> moved_indexes;
};

// Opens the data file at data_path for writing, with the indexes of
// index_paths and those it keeps (db::KeptIndexesOf), reads record
// record_number, lets edit change a copy of its image and writes the result
// through the database layer (an unchanged image is not written), then
// closes every file. A database that cannot be changed (another program
// using it, a file that cannot be written, an index that cannot follow) is
// refused with the reason. Reports its failures; returns the exit status.
int EditRecord(SwdbContext& context, const std::string& data_path,
               table::RecordNumber record_number, const std::vector<std::string>& index_paths,
               const RecordEdit& edit, EditDone& done);

// The line that ends a command that edited a record, on out:
//   swdb COMMAND: record N of FILE WRITTEN; entries moved in A.NDX, B.NDX
// ("; no index entry moved" when none moved), or, when nothing was written,
//   swdb COMMAND: record N of FILE UNCHANGED; nothing written
void ReportEdit(SwdbContext& context, const std::string& command, const std::string& data_path,
                table::RecordNumber record_number, const EditDone& done, const std::string& written,
                const std::string& unchanged);

// As EditRecord, for a new record: edit changes a blank record (every
// field blank, not deleted), which is appended with every index entry it
// adds; appended receives its number once it is written (0 before).
int AppendRecord(SwdbContext& context, const std::string& data_path,
                 const std::vector<std::string>& index_paths, const RecordEdit& edit,
                 table::RecordNumber& appended);

// "swdb: FILE: ..." for a refused or failed open or change of the layer.
int ReportOutcome(SwdbContext& context, const db::Outcome& outcome);

}  // namespace tools
