#include "tools/info_command.h"

#include <cstdint>

#include "console/cp437.h"
#include "db/text_util.h"
#include "tools/command_line.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

bool NamesAnIndex(const std::string& path) {
  if (path.size() < 4) return false;
  return db::UpperCase(path.substr(path.size() - 4)) == ".NDX";
}

int DescribeIndex(SwdbContext& context, const std::string& path) {
  OpenFiles files(context);
  table::FileHandle handle = 0;
  IndexDescription index;
  if (!files.OpenIndex(path, table::kOpenExisting | table::kBufferedAccess, handle, index))
    return kExitFailure;
  const char* unique = index.index_type == 2 ? "-" : index.unique_flag != 0 ? "yes" : "no";
  context.out << "type: " << index.index_type << "\n"
              << "key: " << console::Cp437TextToUtf8(index.key_expression) << "\n"
              << "key length: " << index.key_length << "\n"
              << "key type: " << console::Cp437TextToUtf8(index.key_type) << "\n"
              << "unique: " << unique << "\n";
  return files.CloseAll();
}

int DescribeDataFile(SwdbContext& context, const std::string& path) {
  OpenFiles files(context);
  table::FileHandle handle = 0;
  if (!files.OpenData(path, table::kOpenExisting | table::kBufferedAccess, handle))
    return kExitFailure;
  FileInfo info;
  table::StatusCode status = ReadFileInfo(context.tables, handle, info);
  if (status != 0) return context.ReportStatus(path, status);
  std::vector<FieldInfo> fields;
  status = ReadFieldList(context.tables, handle, fields);
  if (status != 0) return context.ReportStatus(path, status);
  context.out << "type: " << info.file_type << "\n"
              << "records: " << static_cast<int64_t>(info.record_count) << "\n"
              << "fields: " << info.field_count << "\n"
              << "record length: " << info.record_length << "\n"
              << "last update: " << console::Cp437TextToUtf8(info.last_update) << "\n"
              << "memo: " << (info.memo != 0 ? "yes" : "no") << "\n";
  for (const FieldInfo& field : fields) {
    context.out << console::Cp437TextToUtf8(field.name) << "\t"
                << console::Cp437ToUtf8(static_cast<uint8_t>(field.type)) << "\t" << field.length
                << "\t" << field.decimals << "\n";
  }
  return files.CloseAll();
}

}  // namespace

int InfoCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "info", arguments, {}, parsed)) return kExitUsage;
  if (parsed.positional.size() != 1) return context.ReportUsage("info: expected one FILE");
  const std::string& path = parsed.positional[0];
  return NamesAnIndex(path) ? DescribeIndex(context, path) : DescribeDataFile(context, path);
}

}  // namespace tools
