#include "tools/dump_command.h"

#include "tools/command_line.h"
#include "tools/record_printer.h"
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
  std::vector<FieldInfo> fields;
  table::StatusCode status = ReadFieldList(context.tables, data, fields);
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
  if (!indexes.empty()) {
    IndexDescription description;
    table::HostString compiled_key;
    if (!files.OpenIndexOf(data, indexes[0], index, description, compiled_key)) {
      return kExitFailure;
    }
  }

  RecordPrinter printer(context, data, fields.size(), parsed.Has("--csv"));
  printer.PrintHeader(fields);
  // A record the selection is false for, or cannot be evaluated on, is
  // left out.
  auto show = [&](table::RecordNumber record_number) -> table::StatusCode {
    table::HostString image;
    table::StatusCode read_status = 0;
    context.tables.ReadRecord(data, read_status, record_number, image);
    if (read_status != 0) return read_status;
    if (!wheres.empty()) {
      table::StatusCode eval_status = 0;
      table::HostString result;
      context.expressions.EvaluateExpression(eval_status, selection, record_number, image, result);
      if (eval_status != 0 || result != "T") return 0;
    }
    return printer.Print(record_number, image);
  };

  if (index == 0) {
    for (table::RecordNumber record_number = 1; record_number <= count; ++record_number) {
      status = show(record_number);
      if (status != 0) return context.ReportStatus(path, status);
    }
    return files.CloseAll();
  }
  int16_t operation = table::SeekFirst;
  for (;;) {
    table::HostString key;
    table::RecordNumber record_number = 0;
    context.tables.SeekKey(index, status, key, record_number, operation);
    if (status == table::kEndOfIndex) break;
    if (status != 0) return context.ReportStatus(indexes[0], status);
    status = show(record_number);
    if (status != 0) return context.ReportStatus(path, status);
    operation = table::SeekNext;
  }
  return files.CloseAll();
}

}  // namespace tools
