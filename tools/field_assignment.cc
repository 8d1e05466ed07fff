/*
 * Turns FIELD=VALUE arguments into pairs, then puts them into a record image. Parsing needs no
 * open file; whether a field exists and can take its value is found out only in PutFieldValues,
 * which has FieldValueFromArgument shape each value first.
 */
#include "tools/field_assignment.h"

#include "db/text_util.h"
#include "tools/field_value.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {

bool ParseFieldAssignments(SwdbContext& context, const std::string& command,
                           const std::vector<std::string>& arguments,
                           FieldAssignments& assignments) {
  for (const std::string& text : arguments) {
    // The first "=" divides, so "NOTE=a=b" sets NOTE to "a=b". "NOTE=" is an empty value, but "=x"
    // has no name and is refused.
    const size_t equals = text.find('=');
    std::string name, value;
    if (equals == std::string::npos || equals == 0 ||
        !ArgumentToCp437(text.substr(0, equals), name) ||
        !ArgumentToCp437(text.substr(equals + 1), value)) {
      context.ReportUsage(command + ": expected FIELD=VALUE in CP437 text: " + text);
      return false;
    }
    assignments.emplace_back(db::UpperCase(name), value);
  }
  return true;
}

int PutFieldValues(SwdbContext& context, const std::string& command, const std::string& data_path,
                   table::FileHandle data, const FieldAssignments& assignments,
                   table::HostString& image) {
  // A failure returns at once with the earlier values already in image, so image is complete only
  // after kExitOk.
  for (const auto& [name, argument] : assignments) {
    int16_t field_number = 0;
    FieldInfo field;
    // Only the name is known before the lookup; the type, length and decimals that shape the value
    // come from it.
    field.name = name;
    table::StatusCode status = ReadFieldInfo(context.tables, data, field_number, field);
    if (status != 0) return context.ReportStatus(data_path, status);
    std::string value;
    std::string error;
    switch (FieldValueFromArgument(field, argument, value, error)) {
      case FieldValueResult::kAccepted:
        break;
      case FieldValueResult::kNotOfTheType:
        return context.ReportUsage(command + ": " + error);
      case FieldValueResult::kDoesNotFit:
        return context.ReportFailure(error);
    }
    context.tables.PutField(data, status, field_number, field.name, value, image);
    if (status != 0) return context.ReportStatus(data_path, status);
  }
  return kExitOk;
}

}  // namespace tools
