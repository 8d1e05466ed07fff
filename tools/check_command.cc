/*
 * Checks a data file and its indexes against each other without stopping at the first finding. The
 * data file is opened once, and each index is opened against that handle, checked, and its
 * problems printed one per line. result carries a finding across the remaining indexes to the end.
 * Problem lines go to out and the closing all-well line to err, so out is empty when nothing is
 * wrong.
 */
#include "tools/check_command.h"

#include "console/cp437.h"
#include "console/file_directory.h"
#include "table/data_file_scan.h"
#include "tools/command_line.h"
#include "tools/index_check.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {
namespace {

// Whole records that lie in the data file past its header's count, one
// line each (swdb repair takes them in); kExitFailure when there are any.
int ReportRecordsPastCount(SwdbContext& context, const std::string& data_path) {
  std::string name;
  std::string prepared;
  table::DataFileScan scan;
  // These steps run in order, each needing the one before: the directory is entered, the bare name
  // gets its prepared form, and that name is scanned. If one fails there is nothing to list, and
  // the result is as for no such records.
  if (console::EnterDirectoryOf(context.start_directory, data_path, name) != 0 ||
      table::ParseFileName(name, ".DBF", prepared) != 0 ||
      table::ScanDataFile(context.system, prepared, scan) != 0) {
    return kExitOk;
  }
  // The count is widened before 1 is added, so the sum cannot wrap. With a count of 3 and 5 whole
  // records, records 4 and 5 are listed.
  for (uint64_t record = uint64_t{scan.record_count} + 1; record <= scan.whole_records; ++record) {
    context.out << data_path << "\t" << RecordNumberText(static_cast<table::RecordNumber>(record))
                << "\tpast the header's count of " << scan.record_count << "\n";
  }
  return scan.whole_records > scan.record_count ? kExitFailure : kExitOk;
}

// Only 1 takes the singular: "1 index", but "0 indexes" and "2 indexes".
std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The line on err that tells a check found nothing wrong: each index then
// holds one entry per record.
void ReportAllWell(SwdbContext& context, int64_t records, int64_t indexes) {
  // With one entry per record in each index, 5 records and 2 indexes make 10 entries.
  context.err << "swdb check: " << Counted(records, "record", "records") << ", "
              << Counted(indexes, "index", "indexes") << ", "
              << Counted(records * indexes, "entry", "entries") << ": no problems\n";
}

}  // namespace

int CheckCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "check", arguments, {}, parsed)) return kExitUsage;
  if (parsed.positional.size() < 2) {
    return context.ReportUsage("check: expected FILE.DBF and at least one FILE.NDX");
  }
  const std::string& data_path = parsed.positional[0];
  OpenFiles files(context);
  table::FileHandle data = 0;
  if (!files.OpenData(data_path, table::kOpenExisting | table::kBufferedAccess, data))
    return kExitFailure;

  int result = ReportRecordsPastCount(context, data_path);
  for (size_t i = 1; i < parsed.positional.size(); ++i) {
    const std::string& index_path = parsed.positional[i];
    table::FileHandle index = 0;
    IndexDescription description;
    table::HostString compiled;
    if (!files.OpenIndexOf(data, index_path, index, description, compiled)) {
      // An index that does not open fails the command, but the ones after it are still checked.
      result = kExitFailure;
      continue;
    }
    std::vector<IndexProblem> problems;
    const table::StatusCode status = CheckIndex(context.tables, context.expressions, data, index,
                                                compiled, description.key_type == "N", problems);
    // When the check itself breaks off, its status is reported in place of the problems gathered
    // so far.
    if (status != 0) {
      result = context.ReportStatus(index_path, status);
      continue;
    }
    for (const IndexProblem& problem : problems) {
      context.out << index_path << "\t" << RecordNumberText(problem.record_number) << "\t"
                  << console::Cp437TextToUtf8(problem.what) << "\n";
      result = kExitFailure;
    }
  }
  table::RecordNumber records = 0;
  // Needs the open handle, so the count is read before CloseAll; its status is kept and looked at
  // only after the files are closed.
  const table::StatusCode counted = ReadRecordCount(context.tables, data, records);
  const int closed = files.CloseAll();
  // Findings come first, then a failure to read the count, then one to close. The all-well line
  // appears only when none of the three occurred.
  if (result != kExitOk) return result;
  if (counted != 0) return context.ReportStatus(data_path, counted);
  if (closed == kExitOk) {
    ReportAllWell(context, static_cast<int64_t>(records),
                  static_cast<int64_t>(parsed.positional.size() - 1));
  }
  return closed;
}

}  // namespace tools
