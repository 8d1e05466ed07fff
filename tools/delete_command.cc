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
  if (!ParseCommandArguments(context, command, arguments, {{"--index", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 2) {
    return context.ReportUsage(command + ": expected FILE.DBF RECNO");
  }
  table::RecordNumber record_number = 0;
  if (!ParseRecordNumber(parsed.positional[1], record_number)) {
    return context.ReportUsage(command + ": not a record number: " + parsed.positional[1]);
  }
  EditDone done;
  const int edited = EditRecord(
      context, parsed.positional[0], record_number, parsed.Values("--index"),
      [mark](table::FileHandle, table::HostString& image) {
        if (!image.empty()) image[0] = mark;
        return kExitOk;
      },
      done);
  if (edited == kExitOk) {
    const bool deleting = mark == '*';
    ReportEdit(context, command, parsed.positional[0], record_number, done,
               deleting ? "marked deleted" : "no longer marked deleted",
               deleting ? "is already marked deleted" : "is not marked deleted");
  }
  return edited;
}

}  // namespace

int DeleteCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  return SetDeletionMark(context, arguments, "delete", '*');
}

int UndeleteCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  return SetDeletionMark(context, arguments, "undelete", ' ');
}

}  // namespace tools
