/*
 * Builds an index from a data file and a key expression. The arguments are checked first; then the
 * data file is opened and locked, since both compiling the expression and comparing the target
 * with the data file need it open. The first record's key fixes the key length before BuildIndex
 * runs, and success is reported only once the files have closed. Mistakes in the arguments or the
 * expression give the usage status, trouble with files the failure status.
 */
#include "tools/create_index_command.h"

#include "console/file_directory.h"
#include "table/index_header.h"
#include "tools/command_line.h"
#include "tools/index_build.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {
namespace {

// kExitOk when index_path names nothing yet or an index, which may be
// replaced; else the refusal, reported: the data file itself (by its
// identity, whatever name leads to it), any other file, and UTC.MEM.
int CheckTarget(SwdbContext& context, table::FileHandle data, const std::string& index_path) {
  std::string name;
  std::string prepared;
  table::StatusCode status = static_cast<table::StatusCode>(
      console::EnterDirectoryOf(context.start_directory, index_path, name));
  if (status == 0) status = table::ParseFileName(name, ".NDX", prepared);
  if (status != 0) return context.ReportStatus(index_path, status);
  // The test uses the prepared name, so utc.mem is caught as well, and it stands before the
  // existence check so that the name is refused even when no such file exists.
  if (prepared == "UTC.MEM") {
    return context.ReportFailure(index_path + ": UTC.MEM is not an index: nothing was written");
  }
  if (context.system.FileExists(prepared) == 0) return kExitOk;
  console::OsFile target = -1;
  if (const int error = context.system.OpenFileForReading(prepared, target)) {
    return context.ReportStatus(index_path, static_cast<table::StatusCode>(error));
  }
  console::FileIdentity target_identity;
  console::FileIdentity data_identity;
  int error = context.system.IdentifyFile(target, target_identity);
  if (error == 0) {
    error = context.system.IdentifyFile(context.tables.pool().SlotFile(data), data_identity);
  }
  // Closed before error is looked at, so the handle is released on the failing path too.
  context.system.CloseFile(target);
  if (error != 0) return context.ReportStatus(index_path, static_cast<table::StatusCode>(error));
  // Compared before the header is read; otherwise the data file would get the general message for
  // files that are not an index.
  if (target_identity == data_identity) {
    return context.ReportFailure(index_path + ": is the data file itself: nothing was written");
  }
  table::IndexHeader header;
  status = table::ReadIndexHeader(context.system, prepared, header);
  if (status == table::kNotIndexFile) {
    return context.ReportFailure(index_path +
                                 ": is not an index, and only an index is replaced: nothing was "
                                 "written");
  }
  return status != 0 ? context.ReportStatus(index_path, status) : kExitOk;
}

}  // namespace

int CreateIndexCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "create-index", arguments,
                             {{"--unique", false}, {"--type", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 3) {
    return context.ReportUsage("create-index: expected FILE.DBF FILE.NDX EXPR");
  }
  const std::vector<std::string> types = parsed.Values("--type");
  // A second --type is refused even when it repeats the same value. Without the option, types is
  // empty and the index type becomes 3.
  if (types.size() > 1 || (types.size() == 1 && types[0] != "2" && types[0] != "3")) {
    return context.ReportUsage("create-index: --type is 2 or 3");
  }
  const std::string& data_path = parsed.positional[0];
  const std::string& index_path = parsed.positional[1];
  const std::string& expression_argument = parsed.positional[2];
  IndexDescription description;
  description.index_type = types.empty() || types[0] == "3" ? 3 : 2;
  description.unique_flag = parsed.Has("--unique") ? table::kTrue : table::kFalse;
  if (!ArgumentToCp437(expression_argument, description.key_expression)) {
    return context.ReportUsage("create-index: the expression is not CP437 text");
  }

  OpenFiles files(context);
  table::FileHandle data = 0;
  // The records must not change while the index is built from them.
  if (!files.OpenData(data_path, table::kOpenExisting | table::kBufferedAccess, data) ||
      !files.LockForWriting(data, data_path)) {
    return kExitFailure;
  }
  table::StatusCode status = 0;
  table::HostString compiled;
  table::HostString result_type;
  context.expressions.CompileExpression(data, status, description.key_expression, compiled,
                                        result_type);
  if (status != 0) {
    context.ReportStatus(expression_argument, status);
    // ReportStatus is called only for its message: an expression that does not compile, such as
    // "(NAME", is a mistake in the arguments and ends with the usage status.
    return kExitUsage;
  }
  // An expression can compile and still be no key: FREQ > 1 gives neither a text nor a number.
  if (result_type != "C" && result_type != "N") {
    return context.ReportUsage("create-index: the key expression must give a text or a number");
  }
  description.key_type = result_type;

  if (CheckTarget(context, data, index_path) != kExitOk) return kExitFailure;

  table::HostString key;
  // The first key sets the length for the whole index, and a later key of another length makes the
  // build fail: with TRIM(NAME), SIXSIX sets 6 and FOUR then gives 4. A data file without records
  // still yields a length, taken from a blank record.
  status = FirstRecordKey(context, data, compiled, key);
  if (status != 0) return context.ReportStatus(data_path, status);
  description.key_length = static_cast<int16_t>(key.size());

  int64_t entries = 0;
  if (BuildIndex(context, data, data_path, index_path, compiled, description, entries) != kExitOk) {
    return kExitFailure;
  }
  // Closing can fail as well, so its status is returned before anything claims that the index was
  // written.
  if (const int closed = files.CloseAll(); closed != kExitOk) return closed;
  ReportIndexWritten(context, "create-index", index_path, entries);
  return kExitOk;
}

}  // namespace tools
