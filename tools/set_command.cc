#include "tools/set_command.h"

#include "db/text_util.h"
#include "tools/command_line.h"
#include "tools/field_value.h"
#include "tools/record_number_argument.h"
#include "tools/record_write_back.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {

int SetCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "set", arguments, {{"--index", true}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() < 3) {
    return context.ReportUsage("set: expected FILE.DBF RECNO FIELD=VALUE...");
  }
  const std::string& data_path = parsed.positional[0];
  table::RecordNumber record_number = 0;
  if (!ParseRecordNumber(parsed.positional[1], record_number)) {
    return context.ReportUsage("set: not a record number: " + parsed.positional[1]);
  }
  std::vector<std::pair<std::string, std::string>> assignments;
  for (size_t i = 2; i < parsed.positional.size(); ++i) {
    const std::string& text = parsed.positional[i];
    const size_t equals = text.find('=');
    std::string name, value;
    if (equals == std::string::npos || equals == 0 ||
        !ArgumentToCp437(text.substr(0, equals), name) ||
        !ArgumentToCp437(text.substr(equals + 1), value)) {
      return context.ReportUsage("set: expected FIELD=VALUE in CP437 text: " + text);
    }
    assignments.emplace_back(db::UpperCase(name), value);
  }

  EditDone done;
  const int edited = EditRecord(
      context, data_path, record_number, parsed.Values("--index"),
      [&](table::FileHandle data, table::HostString& image) {
        for (const auto& [name, argument] : assignments) {
          int16_t field_number = 0;
          FieldInfo field;
          field.name = name;
          table::StatusCode status = ReadFieldInfo(context.tables, data, field_number, field);
          if (status != 0) return context.ReportStatus(data_path, status);
          std::string value;
          std::string error;
          switch (FieldValueFromArgument(field, argument, value, error)) {
            case FieldValueResult::kAccepted:
              break;
            case FieldValueResult::kNotOfTheType:
              return context.ReportUsage("set: " + error);
            case FieldValueResult::kDoesNotFit:
              return context.ReportFailure(error);
          }
          context.tables.PutField(data, status, field_number, field.name, value, image);
          if (status != 0) return context.ReportStatus(data_path, status);
        }
        return kExitOk;
      },
      done);
  if (edited == kExitOk) {
    ReportEdit(context, "set", data_path, record_number, done, "written",
               "already holds these values");
  }
  return edited;
}

}  // namespace tools
