/*
 * Finds what is wrong with a data file and its indexes and, if anything is, writes new files and
 * switches them in together. RepairCommand locks the files, then reads the data file and every
 * index header before it creates anything. The data file's notes double as the decision: with any
 * note, a repaired copy is written and the indexes are built from it unexamined; with none, each
 * index is checked against the records. One damaged part is enough to have all the indexes
 * rebuilt. The old files keep their names until SwitchFiles, the last step that can fail.
 */
#include "tools/repair_command.h"

#include "db/file_switch.h"
#include "table/data_file_repair.h"
#include "table/index_header.h"
#include "tools/command_line.h"
#include "tools/file_replacement.h"
#include "tools/index_build.h"
#include "tools/index_check.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

// What the data file needs, one line each.
std::vector<std::string> DataNotes(const table::DataFileRepairs& repairs) {
  const table::DataFileScan& scan = repairs.scan;
  std::vector<std::string> notes;
  // One damage can give two notes. With a header count of 60 and a file cut off inside record 60,
  // the count is lowered to 59 here and the 11 bytes left of the record are noted as a part record
  // below.
  if (repairs.count_wrong()) {
    notes.push_back("the header counted " + Plural(scan.record_count, "record", "records") +
                    " and the file holds " + std::to_string(scan.whole_records) +
                    ": the count is " +
                    (scan.whole_records > scan.record_count ? "raised" : "lowered") + " to " +
                    std::to_string(scan.whole_records));
  }
  for (const uint64_t record : repairs.end_byte_flags) {
    notes.push_back("record " + std::to_string(record) +
                    " began with an end byte: it is a record again, not deleted");
  }
  if (repairs.part_record()) {
    notes.push_back("a part record of " + Plural(scan.part_bytes, "byte", "bytes") +
                    " at the end is cut");
  }
  if (repairs.end_byte_missing()) {
    notes.push_back("the end byte after the last record was missing: it is put there");
  }
  return notes;
}

// Opens the data file name (in the current directory) for the indexes to
// be checked and built from.
bool OpenData(SwdbContext& context, const std::string& name, const std::string& data_path,
              table::FileHandle& data) {
  table::StatusCode status = 0;
  int16_t file_type = 0;
  context.tables.OpenDataFile(data, status, name, file_type,
                              table::kOpenExisting | table::kBufferedAccess);
  if (status == 0) return true;
  // On failure the handle is 0 and the error has been reported, so the caller has only to return.
  // The message names data_path, since name may be that of a temporary copy.
  data = 0;
  context.ReportStatus(data_path, status);
  return false;
}

// What is wrong with an index of a data file that needs no repair itself;
// "" when nothing is.
std::string IndexNote(SwdbContext& context, table::FileHandle data, const RebuiltIndex& index,
                      int& failure) {
  // An empty result has two meanings, and failure tells them apart: kExitOk means that nothing is
  // wrong, any other value that the index could not be read and the error has been reported.
  failure = kExitOk;
  table::FileHandle handle = 0;
  table::StatusCode status = 0;
  IndexDescription opened;
  context.tables.OpenIndex(handle, status, index.name, opened.index_type, opened.unique_flag,
                           opened.key_expression, opened.key_length, opened.key_type,
                           table::kOpenExisting | table::kBufferedAccess);
  std::vector<IndexProblem> problems;
  if (status == 0) {
    // The entries are checked with the compiled key and the key type that came from the header,
    // the same ones a rebuild would use.
    status = CheckIndex(context.tables, context.expressions, data, handle, index.compiled_key,
                        index.description.key_type == "N", problems);
    CloseFile(context.tables, handle, true);
  }
  // The engine's own codes tell what it made of the tree; the system's
  // are failures to read it.
  if (status >= table::kTooManySegments) {
    table::HostString text;
    table::StatusText(status, text);
    return "the tree is damaged (" + text + ")";
  }
  if (status != 0) {
    failure = context.ReportStatus(index.path, status);
    return "";
  }
  if (problems.empty()) return "";
  return Plural(problems.size(), "problem", "problems") + " in its entries (swdb check lists them)";
}

}  // namespace

int RepairCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "repair", arguments, {{"--index", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 1) return context.ReportUsage("repair: expected FILE.DBF");
  const std::string& data_path = parsed.positional[0];
  std::string directory;
  std::string data_name;
  if (!LocateDataFile(context, data_path, directory, data_name)) return kExitFailure;
  std::vector<RebuiltIndex> indexes;
  if (!FindRebuiltIndexes(context, "repair", parsed, data_path, directory, data_name,
                          PairIndexes::kWhenNoneNamed, indexes)) {
    return kExitUsage;
  }
  db::FileSwitch swap(context.system, directory);
  std::vector<std::string> index_names;
  for (const RebuiltIndex& index : indexes) index_names.push_back(index.name);
  // The locks are taken before the damage is looked for, so that what is found still holds when
  // the files are replaced. A result other than 0 is the exit code to return.
  if (const int locked = LockForReplacement(context, swap, data_name, index_names)) return locked;
  table::StatusCode status = 0;

  table::DataFileRepairs repairs;
  status = table::FindDataFileRepairs(context.system, data_name, repairs);
  if (status != 0) {
    context.ReportStatus(data_path, status);
    return context.ReportFailure(data_path + ": cannot be repaired: nothing was changed");
  }
  // Every header is read before any file is written. One unreadable header therefore refuses the
  // whole repair, even if the other indexes could be rebuilt.
  for (RebuiltIndex& index : indexes) {
    table::IndexHeader header;
    status = table::ReadIndexHeader(context.system, index.name, header);
    if (status != 0) {
      context.ReportStatus(index.path, status);
      return context.ReportFailure(index.path +
                                   ": its key cannot be read, so it cannot be rebuilt: nothing "
                                   "was changed");
    }
    index.description = RebuildDescription(header);
  }

  // The indexes are checked against, and built from, the data file as it
  // will be: the repaired copy when it needs repairs.
  const std::vector<std::string> data_notes = DataNotes(repairs);
  std::string data_temporary;
  if (!data_notes.empty()) {
    if (const int error = swap.CreateTemporary(data_name, data_temporary)) {
      return context.ReportStatus(data_path, static_cast<table::StatusCode>(error));
    }
    status = table::WriteRepairedDataFile(context.system, data_name, repairs,
                                          swap.TemporaryFile(data_temporary));
    if (status != 0) return context.ReportStatus(data_path, status);
  }
  table::FileHandle data = 0;
  // After a repair the temporary copy is opened instead of the file itself, so that record numbers
  // and keys in the new indexes match the records as they will be.
  if (!OpenData(context, data_notes.empty() ? data_name : data_temporary, data_path, data)) {
    return kExitFailure;
  }
  DataFileCloser close_data{context.tables, data};
  if (!CompileRebuiltKeys(context, data, data_path, indexes)) return kExitFailure;
  // Runs parallel to indexes. The entries stay empty when the data file was repaired: the indexes
  // are rebuilt in that case whatever state they are in.
  std::vector<std::string> index_notes(indexes.size());
  bool damaged = !data_notes.empty();
  if (data_notes.empty()) {
    for (size_t i = 0; i < indexes.size(); ++i) {
      int failure = kExitOk;
      index_notes[i] = IndexNote(context, data, indexes[i], failure);
      if (failure != kExitOk) return failure;
      if (!index_notes[i].empty()) damaged = true;
    }
  }
  if (!damaged) {
    // Gives "S.DBF is sound", "S.DBF and its index are sound" or "S.DBF and its 2 indexes are
    // sound".
    context.out << "swdb repair: " << data_path
                << (indexes.empty() ? ""
                    : indexes.size() == 1
                        ? " and its index"
                        : " and its " + std::to_string(indexes.size()) + " indexes")
                << (indexes.empty() ? " is" : " are") << " sound: nothing was changed\n";
    return kExitOk;
  }

  std::vector<db::Replacement> replacements;
  // A data file without notes is not in the list, so it keeps its bytes even when its indexes are
  // replaced.
  if (!data_notes.empty()) replacements.push_back({data_temporary, data_name});
  // The current directory is the data file's, where the indexes are too.
  if (const int built = BuildRebuiltIndexes(context, swap, data, data_path, indexes, replacements);
      built != kExitOk) {
    return built;
  }
  // Closed by hand here, so that an error on closing is reported and stops the command while the
  // old files are still in place.
  if (const table::StatusCode closed = CloseFile(context.tables, data, false)) {
    return context.ReportStatus(data_path, closed);
  }

  for (const std::string& note : data_notes)
    context.err << "swdb: " << data_path << ": " << note << "\n";
  size_t repaired = data_notes.size();
  for (size_t i = 0; i < indexes.size(); ++i) {
    // Only damage counts as a repair. With one bad index of two and sound data, the summary says 1
    // repair but 2 indexes rebuilt.
    if (!index_notes[i].empty()) ++repaired;
    context.err << "swdb: " << indexes[i].path << ": "
                << (!index_notes[i].empty() ? index_notes[i] + ": rebuilt"
                    : data_notes.empty()    ? std::string("sound, rebuilt with the others")
                                            : std::string("rebuilt for the repaired records"))
                << "\n";
  }
  // The notes above are already printed when the switch is tried; the summary on out follows only
  // when it succeeded.
  if (const int switched = SwitchFiles(context, swap, replacements, data_path)) return switched;
  context.out << "swdb repair: " << data_path << ": " << Plural(repaired, "repair", "repairs")
              << ", " << Plural(repairs.scan.whole_records, "record", "records") << " kept, "
              << Plural(indexes.size(), "index", "indexes") << " rebuilt\n";
  return kExitOk;
}

}  // namespace tools
