/*
 * Checks the shape of the command line first, then hands the work to AppendRecord. AppendRecord
 * calls back with the open data file and a record image, which PutFieldValues fills from the
 * parsed assignments. The new record's number comes back through appended and is printed only
 * after success.
 */
#include "tools/append_command.h"

#include "tools/command_line.h"
#include "tools/field_assignment.h"
#include "tools/record_write_back.h"

namespace tools {

int AppendCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "append", arguments, {{"--index", true}}, parsed)) {
    return kExitUsage;
  }
  // One path and at least one assignment; a path alone would otherwise ask for a wholly blank
  // record.
  if (parsed.positional.size() < 2) {
    return context.ReportUsage("append: expected FILE.DBF FIELD=VALUE...");
  }
  // The first positional argument is the data file; everything from begin() + 1 on must be an
  // assignment.
  const std::string& data_path = parsed.positional[0];
  FieldAssignments assignments;
  if (!ParseFieldAssignments(
          context, "append",
          std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()),
          assignments)) {
    return kExitUsage;
  }
  table::RecordNumber appended = 0;
  const int exit_status = AppendRecord(
      context, data_path, parsed.Values("--index"),
      [&](table::FileHandle data, table::HostString& image) {
        return PutFieldValues(context, "append", data_path, data, assignments, image);
      },
      appended);
  // A failed append leaves the output empty, so a script can take whatever is printed as the
  // number of a record that exists.
  if (exit_status == kExitOk) context.out << static_cast<uint64_t>(appended) << "\n";
  return exit_status;
}

}  // namespace tools
