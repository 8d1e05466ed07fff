/*
 * Opens an index, walks it from its first entry to its end and prints a row per entry, converted
 * to UTF-8, as it goes. Nothing is collected, so the output order is the engine's own.
 */
#include "tools/keys_command.h"

#include "console/cp437.h"
#include "tools/command_line.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {

int KeysCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "keys", arguments, {}, parsed)) return kExitUsage;
  if (parsed.positional.size() != 1) return context.ReportUsage("keys: expected one FILE.NDX");
  const std::string& path = parsed.positional[0];
  OpenFiles files(context);
  table::FileHandle index = 0;
  IndexDescription description;
  if (!files.OpenIndex(path, table::kOpenExisting | table::kBufferedAccess, index, description))
    return kExitFailure;
  int16_t operation = table::SeekFirst;
  for (;;) {
    table::StatusCode status = 0;
    table::HostString key;
    table::RecordNumber record_number = 0;
    context.tables.SeekKey(index, status, key, record_number, operation);
    // An empty index ends here on the first seek, with no output and success. After a failure
    // further on, the rows already printed stay on out.
    if (status == table::kEndOfIndex) break;
    if (status != 0) return context.ReportStatus(path, status);
    context.out << RecordNumberText(record_number) << "\t" << console::Cp437TextToUtf8(key) << "\n";
    operation = table::SeekNext;
  }
  return files.CloseAll();
}

}  // namespace tools
