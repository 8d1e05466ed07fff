/*
 * Builds an index anew over the records of a data file, using the description stored in the
 * index's own header. Control runs one way: the header is read and turned into a description, the
 * data file is opened and locked, the key expression is compiled against that open file, and
 * BuildIndex writes the entries. Each stage needs the one before it, and the first failure ends
 * the command with a failure code.
 */
#include "tools/reindex_command.h"

#include "console/file_directory.h"
#include "db/database.h"
#include "table/index_header.h"
#include "tools/command_line.h"
#include "tools/index_build.h"
#include "tools/swdb_files.h"

namespace tools {

int ReindexCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "reindex", arguments, {}, parsed)) return kExitUsage;
  if (parsed.positional.size() != 2) {
    return context.ReportUsage("reindex: expected FILE.DBF FILE.NDX");
  }
  const std::string& data_path = parsed.positional[0];
  const std::string& index_path = parsed.positional[1];

  // The header alone tells what to build: the tree may be damaged, so it
  // is not read at all.
  IndexDescription description;
  {
    std::vector<std::string> notices;
    db::RecoverDirectoryOf(context.system, context.start_directory, index_path, notices);
    // Notices are printed before any status is looked at, so they appear even when the header then
    // cannot be read.
    for (const std::string& notice : notices) context.err << "swdb: " << notice << "\n";
    std::string name;
    std::string prepared;
    table::StatusCode status = static_cast<table::StatusCode>(
        console::EnterDirectoryOf(context.start_directory, index_path, name));
    // Each step runs only while status is 0, so the status reported is that of the first step that
    // failed.
    if (status == 0) status = table::ParseFileName(name, ".NDX", prepared);
    table::IndexHeader header;
    if (status == 0) status = table::ReadIndexHeader(context.system, prepared, header);
    if (status != 0) return context.ReportStatus(index_path, status);
    description = RebuildDescription(header);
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
  // The compiler is given the open data file's handle, so this cannot move above OpenData. A bad
  // key expression is reported against the index, where it is stored.
  context.expressions.CompileExpression(data, status, description.key_expression, compiled,
                                        result_type);
  if (status != 0) return context.ReportStatus(index_path, status);

  int64_t entries = 0;
  if (BuildIndex(context, data, data_path, index_path, compiled, description, entries) != kExitOk) {
    return kExitFailure;
  }
  // Closing comes before the report: if it fails, the success line is not printed.
  if (const int closed = files.CloseAll(); closed != kExitOk) return closed;
  ReportIndexWritten(context, "reindex", index_path, entries);
  return kExitOk;
}

}  // namespace tools
