#include "tools/delete_command.h"

#include "tools/command_line.h"
#include "tools/record_number_argument.h"
#include "tools/record_write_back.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

// Writes mark ("*" deleted, " " active) into the record's first byte.
int SetDeletionMark(SwdbContext& context, const std::vector<std::string>& arguments,
                    const std::string& command, char mark) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, command, arguments, {{"--index", true}}, parsed))
    return kExitUsage;
  if (parsed.positional.size() != 2) {
    return context.ReportUsage(command + ": expected FILE.DBF RECNO");
  }
  const std::string& data_path = parsed.positional[0];
  table::RecordNumber record_number = 0;
  if (!ParseRecordNumber(parsed.positional[1], record_number)) {
    return context.ReportUsage(command + ": not a record number: " + parsed.positional[1]);
  }
  OpenFiles files(context);
  table::FileHandle data = 0;
  if (!files.OpenData(data_path, kOpenExisting, data)) return kExitFailure;
  table::StatusCode status = 0;
  table::HostString old_image;
  context.tables.ReadRecord(data, status, record_number, old_image);
  if (status != 0) return context.ReportStatus(data_path, status);
  table::HostString new_image = old_image;
  if (!new_image.empty()) new_image[0] = mark;
  const int written = WriteBackRecord(context, files, data, data_path, record_number, old_image,
                                      new_image, parsed.Values("--index"));
  const int closed = files.CloseAll();
  return written != kExitOk ? written : closed;
}

}  // namespace

int DeleteCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  return SetDeletionMark(context, arguments, "delete", '*');
}

int UndeleteCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  return SetDeletionMark(context, arguments, "undelete", ' ');
}

}  // namespace tools
