// swdb: the command-line companion of the browser, on the same engines.
// Each command is one row of kCommands: its name, its entry and its help.
#include <iostream>
#include <string>
#include <vector>

#include "console/system.h"
#include "table/table_engine.h"
#include "tools/dump_command.h"
#include "tools/file_directory.h"
#include "tools/info_command.h"
#include "tools/keys_command.h"
#include "tools/swdb_context.h"

namespace {

struct SwdbCommand {
  const char* name;
  tools::CommandFunction run;
  const char* usage;
  const char* help;
};

const SwdbCommand kCommands[] = {
    {"info", tools::InfoCommand, "info FILE.DBF | info FILE.NDX",
     "Describes a data file (type, records, fields, record length, last update, memo,\n"
     "then one line per field: name, type, length, decimals) or an index (type, key,\n"
     "key length, key type, unique)."},
    {"dump", tools::DumpCommand, "dump FILE.DBF [--index FILE.NDX] [--csv]",
     "Lists every record: record number, deletion mark and each field's stored text,\n"
     "separated by tabs, in record-number order or with --index in index order.\n"
     "--csv writes CSV with a header row and trimmed values."},
    {"keys", tools::KeysCommand, "keys FILE.NDX",
     "Lists every entry of an index in index order: record number, a tab, the key."},
};

void PrintOverview(std::ostream& out) {
  out << "usage: swdb COMMAND ARGUMENTS...\n"
         "       swdb COMMAND --help\n\n"
         "Works on dBASE data files (.DBF) and index files (.NDX). Commands:\n";
  for (const SwdbCommand& command : kCommands) out << "  swdb " << command.usage << "\n";
  out << "\nExit status: 0 done, 1 a file operation failed (or check found problems),\n"
         "2 bad usage.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    PrintOverview(std::cerr);
    return tools::kExitUsage;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    PrintOverview(std::cout);
    return tools::kExitOk;
  }
  const SwdbCommand* command = nullptr;
  for (const SwdbCommand& candidate : kCommands) {
    if (arguments[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr) {
    std::cerr << "swdb: unknown command " << arguments[0] << " (swdb --help lists them)\n";
    return tools::kExitUsage;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  for (const std::string& argument : rest) {
    if (argument == "--help") {
      std::cout << "usage: swdb " << command->usage << "\n\n" << command->help << "\n";
      return tools::kExitOk;
    }
  }
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  table::TableEngine tables(*system);
  tools::SwdbContext context{*system, tables, std::cout, std::cerr, tools::CurrentDirectory()};
  return command->run(context, rest);
}
