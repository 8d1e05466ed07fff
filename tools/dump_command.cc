#include "tools/dump_command.h"

#include <vector>

#include "db/index_order.h"
#include "db/record_pass.h"
#include "db/text_util.h"
#include "tools/command_line.h"
#include "tools/dump_output.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {

int DumpCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "dump", arguments,
                             {{"--index", true}, {"--csv", false}, {"--where", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 1) return context.ReportUsage("dump: expected one FILE.DBF");
  const std::vector<std::string> indexes = parsed.Values("--index");
  const std::vector<std::string> wheres = parsed.Values("--where");
  if (indexes.size() > 1) return context.ReportUsage("dump: --index given more than once");
  if (wheres.size() > 1) return context.ReportUsage("dump: --where given more than once");
  const std::string& path = parsed.positional[0];

  OpenFiles files(context);
  table::FileHandle data = 0;
  if (!files.OpenData(path, table::kOpenExisting | table::kBufferedAccess, data))
    return kExitFailure;
  std::vector<table::FieldDescriptor> fields;
  table::StatusCode status = context.tables.DescribeFields(data, fields);
  table::RecordNumber count = 0;
  if (status == 0) status = ReadRecordCount(context.tables, data, count);
  if (status != 0) return context.ReportStatus(path, status);

  table::HostString selection;
  if (!wheres.empty()) {
    table::HostString expression;
    if (!ArgumentToCp437(wheres[0], expression)) {
      return context.ReportUsage("dump: the expression is not CP437 text");
    }
    table::HostString result_type;
    context.expressions.CompileExpression(data, status, expression, selection, result_type);
    if (status != 0) {
      context.ReportStatus(wheres[0], status);
      return kExitUsage;
    }
    if (result_type != "L") {
      context.err << "Select expression must return a logical result.\n";
      return kExitUsage;
    }
  }

  table::FileHandle index = 0;
  IndexDescription description;
  table::HostString compiled_key;
  if (!indexes.empty()) {
    if (!files.OpenIndexOf(data, indexes[0], index, description, compiled_key)) {
      return kExitFailure;
    }
  }

  DumpOutput output(context.out, fields, parsed.Has("--csv"));
  output.PrintHeader();
  // A record the selection is false for, or cannot be evaluated on, is
  // left out.
  table::HostString result;
  auto kept = [&](table::RecordNumber record_number, std::string_view record_image) {
    if (wheres.empty()) return true;
    table::StatusCode eval_status = 0;
    context.expressions.EvaluateExpression(eval_status, selection, record_number, record_image,
                                           result);
    return eval_status == 0 && db::IsTrue(result);
  };
  table::HostString image;
  auto show = [&](table::RecordNumber record_number) -> table::StatusCode {
    table::StatusCode read_status = 0;
    context.tables.ReadRecord(data, read_status, record_number, image);
    if (read_status != 0) return read_status;
    if (kept(record_number, image)) output.PrintRecord(record_number, image);
    return 0;
  };

  // What was printed goes out before a report of what ended the listing.
  auto fail = [&](const std::string& file, table::StatusCode failure) {
    output.Flush();
    return context.ReportStatus(file, failure);
  };
  if (index == 0) {
    status = db::VisitRecordsInOrder(
        context.tables, data,
        [&](table::RecordNumber record_number, std::string_view record_image) {
          if (kept(record_number, record_image)) output.PrintRecord(record_number, record_image);
          return true;
        });
    if (status != 0) return fail(path, status);
    output.Flush();
    return files.CloseAll();
  }
  // With a selection, the records are tested in record order first, which
  // reads the file from start to end, and the walk in index order then
  // reads only the records selected. A record number the data file does
  // not have is shown as without a selection: the read reports it.
  std::vector<bool> selected;
  if (!wheres.empty()) {
    status = db::TestRecordsInOrder(
        context.tables, data, kept, [] { return false; }, selected);
    if (status != 0) return fail(path, status);
    // A few records selected of many are found by their keys instead of
    // by the walk (index_order.h).
    std::vector<db::IndexEntry> entries;
    db::IndexOrderResult order = db::IndexOrderResult::kWalkInstead;
    status = db::KeptInIndexOrder(context.tables, context.expressions, data, index, compiled_key,
                                  description.key_type != "C", selected, entries, order);
    if (status != 0) return fail(indexes[0], status);
    if (order == db::IndexOrderResult::kFound) {
      for (const db::IndexEntry& entry : entries) {
        status = show(entry.record);
        if (status != 0) return fail(path, status);
      }
      output.Flush();
      return files.CloseAll();
    }
  }
  int16_t operation = table::SeekFirst;
  table::HostString key;
  for (;;) {
    table::RecordNumber record_number = 0;
    context.tables.SeekKey(index, status, key, record_number, operation);
    if (status == table::kEndOfIndex) break;
    if (status != 0) return fail(indexes[0], status);
    operation = table::SeekNext;
    if (!selected.empty() && record_number >= 1 && record_number <= count &&
        !selected[static_cast<size_t>(record_number)]) {
      continue;
    }
    status = show(record_number);
    if (status != 0) return fail(path, status);
  }
  output.Flush();
  return files.CloseAll();
}

}  // namespace tools
