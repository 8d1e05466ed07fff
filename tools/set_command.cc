/*
 * Parses the whole command line before calling EditRecord, so a malformed argument returns without
 * an edit being started. EditRecord then calls back with the open table and the record image for
 * the values to be put in, and its exit code becomes the command's.
 */
#include "tools/set_command.h"

#include "tools/command_line.h"
#include "tools/field_assignment.h"
#include "tools/record_number_argument.h"
#include "tools/record_write_back.h"

namespace tools {

int SetCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "set", arguments, {{"--index", true}}, parsed)) {
    return kExitUsage;
  }
  // This also guards the accesses to elements 0 and 1 and the begin() + 2 below.
  if (parsed.positional.size() < 3) {
    return context.ReportUsage("set: expected FILE.DBF RECNO FIELD=VALUE...");
  }
  const std::string& data_path = parsed.positional[0];
  table::RecordNumber record_number = 0;
  if (!ParseRecordNumber(parsed.positional[1], record_number)) {
    return context.ReportUsage("set: not a record number: " + parsed.positional[1]);
  }
  FieldAssignments assignments;
  if (!ParseFieldAssignments(
          context, "set",
          std::vector<std::string>(parsed.positional.begin() + 2, parsed.positional.end()),
          assignments)) {
    return kExitUsage;
  }
  EditDone done;
  const int edited = EditRecord(
      context, data_path, record_number, parsed.Values("--index"),
      [&](table::FileHandle data, table::HostString& image) {
        return PutFieldValues(context, "set", data_path, data, assignments, image);
      },
      done);
  // A failed edit skips the report, and its code is returned unchanged.
  if (edited == kExitOk) {
    ReportEdit(context, "set", data_path, record_number, done, "written",
               "already holds these values");
  }
  return edited;
}

}  // namespace tools
