/*
 * Removes the records marked deleted from a data file by copying the others into a temporary file,
 * building the indexes anew from that copy and then switching all the new files into place
 * together. The indexes cannot be kept, because dropping a record renumbers those after it.
 * PackCommand first locks the files and makes the checks that can refuse the job, and only then
 * creates a temporary file. The old names are given to SwitchFiles last, after both data files
 * have been closed without error, so a failure in an earlier step returns before the switch.
 */
#include "tools/pack_command.h"

#include "db/file_switch.h"
#include "db/record_pass.h"
#include "table/data_file_scan.h"
#include "table/index_header.h"
#include "tools/command_line.h"
#include "tools/file_replacement.h"
#include "tools/index_build.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

// The layout of the data file being packed, as the new one is created.
struct DataLayout {
  // PackCommand replaces this default with the type the engine reports for the old file.
  int16_t file_type = 3;
  std::vector<FieldInfo> fields;
};

// Writes the data file new_name (in the current directory; created, or
// emptied, by the engine) with the layout of old and the records of old
// not marked deleted. removed and kept count the records.
table::StatusCode WritePackedDataFile(SwdbContext& context, table::FileHandle old,
                                      const DataLayout& layout, const std::string& new_name,
                                      uint64_t& removed, uint64_t& kept) {
  table::RecordNumber count = 0;
  table::StatusCode status = ReadRecordCount(context.tables, old, count);
  if (status != 0) return status;
  table::FileHandle packed = 0;
  // A copy is needed because layout is const and OpenDataFile may store a file type in its
  // argument.
  int16_t file_type = layout.file_type;
  context.tables.OpenDataFile(packed, status, new_name, file_type,
                              table::kCreateReplacing | table::kBufferedAccess);
  if (status != 0) return status;
  for (const FieldInfo& field : layout.fields) {
    // After a failure the remaining fields are skipped and the first error is kept, and control
    // still reaches CloseFile below.
    if (status == 0) {
      context.tables.DefineField(packed, status, field.name, std::string(1, field.type),
                                 field.length, field.decimals);
    }
  }
  if (status == 0) context.tables.EndDefinition(packed, status);
  // Record numbers run from 1 to count inclusive, and a failed write ends the loop through status.
  for (table::RecordNumber record = 1; status == 0 && record <= count; ++record) {
    table::HostString image;
    context.tables.ReadRecord(old, status, record, image);
    if (status != 0) break;
    // The first byte of a record is its deletion mark. With records 2 and 4 of 5 marked, old
    // records 1, 3 and 5 become 1, 2 and 3, removed ends at 2 and kept at 3.
    if (!image.empty() && image[0] == '*') {
      ++removed;
      continue;
    }
    // This must be 0 for each record, since 0 means append and the engine stores the new record's
    // number here. Reused, it would overwrite the record just written.
    table::RecordNumber appended = 0;
    context.tables.WriteRecord(packed, status, appended, image);
    if (status == 0) ++kept;
  }
  // The file is closed after a failed copy too. The copy's own error takes precedence, but an
  // error on closing also counts, because buffered writes may fail only then.
  const table::StatusCode closed = CloseFile(context.tables, packed, false);
  return status != 0 ? status : closed;
}

}  // namespace

int PackCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "pack", arguments, {{"--index", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 1) return context.ReportUsage("pack: expected FILE.DBF");
  const std::string& data_path = parsed.positional[0];
  std::string directory;
  std::string data_name;
  if (!LocateDataFile(context, data_path, directory, data_name)) return kExitFailure;
  std::vector<RebuiltIndex> indexes;
  if (!FindRebuiltIndexes(context, "pack", parsed, data_path, directory, data_name,
                          PairIndexes::kAlways, indexes)) {
    return kExitUsage;
  }
  // This one object serves the locking, the temporary files and the final switch, so it has to
  // outlive all three.
  db::FileSwitch swap(context.system, directory);
  std::vector<std::string> index_names;
  for (const RebuiltIndex& index : indexes) index_names.push_back(index.name);
  // Locking comes before the headers and records are read, so that the checks below judge the same
  // contents that are later replaced. A nonzero result is already the exit code.
  if (const int locked = LockForReplacement(context, swap, data_name, index_names)) return locked;
  table::StatusCode status = 0;
  // Each index's description is taken from its old header here, so an unreadable header stops the
  // command before any new file exists.
  for (RebuiltIndex& index : indexes) {
    table::IndexHeader header;
    status = table::ReadIndexHeader(context.system, index.name, header);
    if (status != 0) {
      context.ReportStatus(index.path, status);
      return context.ReportFailure(index.path + ": its key cannot be read: nothing was changed");
    }
    index.description = RebuildDescription(header);
  }

  // Records past the header's count (left by a writer that was stopped)
  // would be lost with the old file.
  table::DataFileScan scan;
  status = table::ScanDataFile(context.system, data_name, scan);
  if (status != 0) return context.ReportStatus(data_path, status);
  // The test refuses a difference in either direction, so a file with 10 records counted and only
  // 8 whole ones held is turned away too.
  if (scan.whole_records != scan.record_count) {
    return context.ReportFailure(data_path + ": the header counts " +
                                 Plural(scan.record_count, "record", "records") +
                                 " and the file holds " + std::to_string(scan.whole_records) +
                                 " (swdb repair puts that right): nothing was changed");
  }

  table::FileHandle old = 0;
  int16_t file_type = 0;
  context.tables.OpenDataFile(old, status, data_name, file_type,
                              table::kOpenExisting | table::kBufferedAccess);
  if (status != 0) return context.ReportStatus(data_path, status);
  DataFileCloser close_old{context.tables, old};
  FileInfo info;
  status = ReadFileInfo(context.tables, old, info);
  if (status != 0) return context.ReportStatus(data_path, status);
  // The memo file's blocks are named from the records; a new data file
  // would lose its mark that the memo file belongs to it.
  if (info.memo != 0) {
    return context.ReportFailure(data_path +
                                 ": has a memo file, which pack does not carry over: nothing was "
                                 "changed");
  }
  DataLayout layout{file_type, {}};
  status = ReadFieldList(context.tables, old, layout.fields);
  uint64_t marked = 0;
  if (status == 0) {
    // This pass only counts, using the same test as WritePackedDataFile, and the callback returns
    // true so that the visit goes on to the last record.
    status = db::VisitRecordsInOrder(context.tables, old,
                                     [&](table::RecordNumber, std::string_view image) {
                                       if (!image.empty() && image[0] == '*') ++marked;
                                       return true;
                                     });
  }
  if (status != 0) return context.ReportStatus(data_path, status);
  // Having nothing to remove is a success, and the indexes are not rebuilt in that case either.
  if (marked == 0) {
    context.out << "swdb pack: " << data_path
                << ": no record is marked deleted: nothing was changed\n";
    return kExitOk;
  }

  std::string data_temporary;
  if (const int error = swap.CreateTemporary(data_name, data_temporary)) {
    return context.ReportStatus(data_path, static_cast<table::StatusCode>(error));
  }
  uint64_t removed = 0;
  uint64_t kept = 0;
  status = WritePackedDataFile(context, old, layout, data_temporary, removed, kept);
  if (status != 0) return context.ReportStatus(data_path, status);
  // The old file is closed explicitly so that an error can be reported, and before its name is
  // given to the new file.
  if (const table::StatusCode closed = CloseFile(context.tables, old, false)) {
    return context.ReportStatus(data_path, closed);
  }

  // The indexes are built from the new data file, as it will be.
  table::FileHandle packed = 0;
  // WritePackedDataFile has closed its own handle, so the copy is opened again, now for reading.
  // Keys taken from it carry the new record numbers.
  context.tables.OpenDataFile(packed, status, data_temporary, file_type,
                              table::kOpenExisting | table::kBufferedAccess);
  if (status != 0) return context.ReportStatus(data_path, status);
  DataFileCloser close_packed{context.tables, packed};
  if (!CompileRebuiltKeys(context, packed, data_path, indexes)) return kExitFailure;
  // The data file and its indexes go to SwitchFiles in one list. A packed data file beside an old
  // index would leave that index pointing at the wrong records.
  std::vector<db::Replacement> replacements = {{data_temporary, data_name}};
  // The current directory is the data file's, where the indexes are too.
  if (const int built =
          BuildRebuiltIndexes(context, swap, packed, data_path, indexes, replacements);
      built != kExitOk) {
    return built;
  }
  // The new file must be closed as well before SwitchFiles moves it to its final name.
  if (const table::StatusCode closed = CloseFile(context.tables, packed, false)) {
    return context.ReportStatus(data_path, closed);
  }

  if (const int switched = SwitchFiles(context, swap, replacements, data_path)) return switched;
  context.out << "swdb pack: " << data_path << ": " << Plural(removed, "record", "records")
              << " removed, " << kept << " left, " << Plural(indexes.size(), "index", "indexes")
              << " rebuilt\n";
  return kExitOk;
}

}  // namespace tools
