/*
 * Compiles one expression, prints its result type, then evaluates the compiled form for each
 * chosen record. The arguments are checked before a file is opened, and the file is opened before
 * compiling because the compiler takes its handle. Usage and compile errors end the command before
 * any output. A failed evaluation does not end it: its status is printed in that record's line.
 */
#include "tools/eval_command.h"

#include "console/cp437.h"
#include "tools/command_line.h"
#include "tools/record_number_argument.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {
namespace {

// The brackets make blanks at either end of the result visible, as in "[BETA ]".
void PrintResult(SwdbContext& context, table::RecordNumber record_number, table::StatusCode status,
                 const table::HostString& result) {
  context.out << RecordNumberText(record_number) << "\t" << status << "\t["
              << console::Cp437TextToUtf8(result) << "]\n";
}

}  // namespace

int EvalCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "eval", arguments, {{"--record", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 2) {
    return context.ReportUsage("eval: expected FILE.DBF (or -) and EXPR");
  }
  const std::string& path = parsed.positional[0];
  const std::string& expression_argument = parsed.positional[1];
  std::vector<table::RecordNumber> records;
  for (const std::string& text : parsed.Values("--record")) {
    table::RecordNumber record_number = 0;
    if (!ParseRecordNumber(text, record_number)) {
      return context.ReportUsage("eval: not a record number: " + text);
    }
    records.push_back(record_number);
  }
  const bool with_file = path != "-";
  // Without a file there is no record to read, so the two cannot be combined.
  if (!with_file && !records.empty()) return context.ReportUsage("eval: --record needs a FILE.DBF");
  table::HostString expression;
  if (!ArgumentToCp437(expression_argument, expression)) {
    return context.ReportUsage("eval: the expression is not CP437 text");
  }

  OpenFiles files(context);
  // With "-" nothing is opened and the compiler gets this 0 as its handle.
  table::FileHandle data = 0;
  if (with_file && !files.OpenData(path, table::kOpenExisting | table::kBufferedAccess, data))
    return kExitFailure;
  table::StatusCode status = 0;
  table::HostString compiled;
  table::HostString result_type;
  context.expressions.CompileExpression(data, status, expression, compiled, result_type);
  // The expression comes from the command line, so a compile failure exits as a usage error,
  // whatever ReportStatus returns.
  if (status != 0) {
    context.ReportStatus(expression_argument, status);
    return kExitUsage;
  }
  context.out << "type: " << console::Cp437TextToUtf8(result_type) << "\n";

  if (!with_file) {
    table::HostString result;
    // Record number 0 and an empty image stand in for a record. The exit status is kExitOk even if
    // the evaluation fails, as it is for records of a file.
    const table::RecordNumber no_record = 0;
    context.expressions.EvaluateExpression(status, compiled, no_record, "", result);
    PrintResult(context, no_record, status, result);
    return kExitOk;
  }
  // No --record means the whole file. Records count from 1, so the last is count itself; an empty
  // file gives the type line alone.
  if (records.empty()) {
    table::RecordNumber count = 0;
    status = ReadRecordCount(context.tables, data, count);
    if (status != 0) return context.ReportStatus(path, status);
    for (table::RecordNumber record_number = 1; record_number <= count; ++record_number) {
      records.push_back(record_number);
    }
  }
  for (const table::RecordNumber record_number : records) {
    table::HostString image;
    context.tables.ReadRecord(data, status, record_number, image);
    // Unlike a failed evaluation, a failed read ends the command; lines of earlier records have
    // been written by then.
    if (status != 0) return context.ReportStatus(path, status);
    table::HostString result;
    context.expressions.EvaluateExpression(status, compiled, record_number, image, result);
    PrintResult(context, record_number, status, result);
  }
  return files.CloseAll();
}

}  // namespace tools
