/*
 * Describes one file as "name: value" lines on out and turns the outcome into an exit code. The
 * extension alone picks the way: an index has its header read and printed before its tree is
 * opened and walked, while a data file is opened through OpenFiles and printed once its header and
 * field list are both read. Engine text goes from CP437 to UTF-8 on its way out, and failures
 * carry the path as the user gave it.
 */
#include "tools/info_command.h"

#include <cstdint>

#include "console/cp437.h"
#include "console/file_directory.h"
#include "db/database.h"
#include "db/text_util.h"
#include "table/index_header.h"
#include "tools/command_line.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

bool NamesAnIndex(const std::string& path) {
  // Without this guard the subtraction below would wrap around for a short path and substr would
  // throw. Case is ignored: "bystat.ndx" gives ".NDX".
  if (path.size() < 4) return false;
  return db::UpperCase(path.substr(path.size() - 4)) == ".NDX";
}

// The header first, read on its own, so that an index whose tree is
// damaged still shows its key; then the tree, walked to its end.
int DescribeIndex(SwdbContext& context, const std::string& path) {
  // Recovery comes before the header is read. Its notices go to err, so that out holds nothing but
  // the description.
  std::vector<std::string> notices;
  db::RecoverDirectoryOf(context.system, context.start_directory, path, notices);
  for (const std::string& notice : notices) context.err << "swdb: " << notice << "\n";
  std::string name;
  std::string prepared;
  table::StatusCode status = static_cast<table::StatusCode>(
      console::EnterDirectoryOf(context.start_directory, path, name));
  if (status == 0) status = table::ParseFileName(name, ".NDX", prepared);
  table::IndexHeader header;
  if (status == 0) status = table::ReadIndexHeader(context.system, prepared, header);
  if (status != 0) return context.ReportStatus(path, status);
  // A type-2 index shows "-" whatever its unique flag holds.
  const char* unique = header.index_type == 2 ? "-" : header.unique ? "yes" : "no";
  context.out << "type: " << header.index_type << "\n"
              << "key: " << console::Cp437TextToUtf8(header.expression) << "\n"
              << "key length: " << header.key_length << "\n"
              << "key type: " << (header.key_type == 0 ? "C" : "N") << "\n"
              << "unique: " << unique << "\n";

  table::FileHandle handle = 0;
  IndexDescription description;
  context.tables.OpenIndex(handle, status, prepared, description.index_type,
                           description.unique_flag, description.key_expression,
                           description.key_length, description.key_type,
                           table::kOpenExisting | table::kBufferedAccess);
  if (status == 0) {
    table::HostString key;
    table::RecordNumber record_number = 0;
    context.tables.SeekKey(handle, status, key, record_number, table::SeekFirst);
    while (status == 0) context.tables.SeekKey(handle, status, key, record_number, table::SeekNext);
    // Reaching the end is the normal way out of the walk, at once for an empty index; another
    // status is a failure and is kept.
    if (status == table::kEndOfIndex) status = 0;
    // The close runs even after a failed walk, and its own status counts only when the walk had
    // none.
    const table::StatusCode closed = CloseFile(context.tables, handle, true);
    if (status == 0) status = closed;
  }
  // The header was read to get here, so the key is already printed and reindex has something to
  // work from.
  if (status == table::kNotIndexFile) {
    return context.ReportFailure(path +
                                 ": the tree is damaged; swdb reindex rebuilds it from the header");
  }
  return status != 0 ? context.ReportStatus(path, status) : kExitOk;
}

int DescribeDataFile(SwdbContext& context, const std::string& path) {
  OpenFiles files(context);
  table::FileHandle handle = 0;
  // OpenData has reported the failure by now; only the exit code is left to give.
  if (!files.OpenData(path, table::kOpenExisting | table::kBufferedAccess, handle))
    return kExitFailure;
  FileInfo info;
  table::StatusCode status = ReadFileInfo(context.tables, handle, info);
  if (status != 0) return context.ReportStatus(path, status);
  // Both reads finish before the first line is printed, so that a failure leaves out empty.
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
