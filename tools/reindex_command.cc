#include "tools/reindex_command.h"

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

  IndexDescription description;
  // A numeric key's width (the text form of a type-2 key) is not part of
  // the description; the index's first key shows it.
  table::HostString first_key;
  {
    OpenFiles index_files(context);
    table::FileHandle index = 0;
    if (!index_files.OpenIndex(index_path, table::kOpenExisting | table::kBufferedAccess, index,
                               description)) {
      return kExitFailure;
    }
    table::StatusCode status = 0;
    table::RecordNumber record_number = 0;
    context.tables.SeekKey(index, status, first_key, record_number, table::SeekFirst);
    if (status != 0 && status != table::kEndOfIndex)
      return context.ReportStatus(index_path, status);
    if (index_files.CloseAll() != kExitOk) return kExitFailure;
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
  if (status != 0) return context.ReportStatus(index_path, status);
  if (description.key_type == "N") {
    if (first_key.empty()) {
      status = FirstRecordKey(context, data, compiled, first_key);
      if (status != 0) return context.ReportStatus(data_path, status);
    }
    description.key_length = static_cast<int16_t>(first_key.size());
  }

  int64_t entries = 0;
  if (BuildIndex(context, data, data_path, index_path, compiled, description, entries) != kExitOk) {
    return kExitFailure;
  }
  if (const int closed = files.CloseAll(); closed != kExitOk) return closed;
  ReportIndexWritten(context, "reindex", index_path, entries);
  return kExitOk;
}

}  // namespace tools
