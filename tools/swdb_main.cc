// swdb: the command-line companion of the browser, on the same engines.
// Each command is one row of kCommands: its name, its entry and its help.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/file_directory.h"
#include "console/system.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"
#include "tools/append_command.h"
#include "tools/check_command.h"
#include "tools/create_index_command.h"
#include "tools/delete_command.h"
#include "tools/dump_command.h"
#include "tools/eval_command.h"
#include "tools/import_eibi.h"
#include "tools/info_command.h"
#include "tools/keys_command.h"
#include "tools/now_command.h"
#include "tools/pack_command.h"
#include "tools/reindex_command.h"
#include "tools/repair_command.h"
#include "tools/sample.h"
#include "tools/set_command.h"
#include "tools/swdb_context.h"
#include "tools/tune_command.h"
#include "tools/utc_mem.h"

namespace {

// One row ties a command's name, as typed on the command line, to the function that runs it and to
// its two texts. usage leaves out the leading "swdb ", which PrintOverview and main put before it;
// help has newlines between its lines but none at its end, because main adds the last one.
struct SwdbCommand {
  const char* name;
  tools::CommandFunction run;
  const char* usage;
  const char* help;
};

// Both the command list and the lookup in main walk this table, so a new row is enough to make a
// command known, and the order of the rows is the order of the list. Names must differ, since the
// lookup keeps the last match. The texts only describe: main passes the arguments on unparsed, so
// an option changed in a command must be changed in its usage and help here too.
const SwdbCommand kCommands[] = {
    {"info", tools::InfoCommand, "info FILE.DBF|FILE.NDX",
     "Describes a data file (type, records, fields, record length, last update, memo,\n"
     "then one line per field: name, type, length, decimals) or an index (type, key,\n"
     "key length, key type, unique)."},
    {"dump", tools::DumpCommand, "dump FILE.DBF [--index FILE.NDX] [--csv] [--where EXPR]",
     "Lists every record: record number, deletion mark and each field's stored text,\n"
     "separated by tabs, in record-number order or with --index in index order.\n"
     "--csv writes CSV with a header row and trimmed values; --where lists only the\n"
     "records for which the logical expression EXPR is true."},
    {"keys", tools::KeysCommand, "keys FILE.NDX",
     "Lists every entry of an index in index order: record number, a tab, the key."},
    {"eval", tools::EvalCommand, "eval FILE.DBF|- EXPR [--record N]...",
     "Compiles EXPR against the data file and prints its result type, then for every\n"
     "record (or each record N) the record number, the status and the result in\n"
     "square brackets. With - instead of a file, EXPR is evaluated once without one."},
    {"create-index", tools::CreateIndexCommand,
     "create-index FILE.DBF FILE.NDX EXPR [--unique] [--type 2|3]",
     "Builds an index keyed by EXPR over every record (type 3 unless --type 2; a\n"
     "character or numeric key by EXPR's result). With --unique the first record of\n"
     "each key is kept and the others are left out and counted. The index is written\n"
     "under a temporary name and replaces FILE.NDX only when complete; FILE.NDX must\n"
     "be new or an index (never the data file, another file or UTC.MEM)."},
    {"reindex", tools::ReindexCommand, "reindex FILE.DBF FILE.NDX",
     "Rebuilds an index from its own key expression, keeping its layout, key length,\n"
     "key type and unique flag; only its header is read, so a damaged tree is rebuilt\n"
     "too. Written under a temporary name, then renamed over."},
    {"repair", tools::RepairCommand, "repair FILE.DBF [--index FILE.NDX]...",
     "Makes a damaged database usable again and keeps every record still in the data\n"
     "file: a header count below or above the whole records present is set to them,\n"
     "a missing end byte is put after the last record, a part record at the end is\n"
     "cut; then every index (those named, else the data file's pair indexes) is\n"
     "rebuilt from its own header. The new files replace the old ones all at once.\n"
     "Each repair is reported; on a sound database nothing is changed."},
    {"now", tools::NowCommand, "now [DIR] [--at HHMM] [--day Mo|Tu|We|Th|Fr|Sa|Su] [--csv] [--dx]",
     "Lists the broadcasts of DIR's SWSKED.DBF (DIR is the current directory when\n"
     "not given) on the air at the UTC time HHMM of the day given, by frequency,\n"
     "in the rows of dump; without --at or --day the system clock's UTC time or day\n"
     "now. A broadcast is on the air from START up to STOP, across midnight when\n"
     "STOP is earlier, on the days of DAYS it starts on (blank: every day; DAYS\n"
     "that names no days leaves only the times to decide). With --dx, the airings\n"
     "of DXSHOWS.DBF on that day that started within the hour before or start\n"
     "later, by start time. Records marked deleted are left out; one line on\n"
     "stderr gives the count, the day and the time."},
    {"pack", tools::PackCommand, "pack FILE.DBF [--index FILE.NDX]...",
     "Removes the records marked deleted: the data file is written again without\n"
     "them and every index of it (the data file's pair indexes that exist beside it,\n"
     "and those named, all in its directory) is rebuilt from its own header; the new\n"
     "files replace the old ones all at once. Refused while another program has the\n"
     "files open. Ends with one line: the records removed and left, and the indexes\n"
     "rebuilt; with no record marked, nothing is changed."},
    {"check", tools::CheckCommand, "check FILE.DBF FILE.NDX...",
     "Checks that each index holds exactly one entry per record, with the key its\n"
     "expression gives, in ascending order. Each problem is one line: index, record\n"
     "number, and missing, extra, wrong key [STORED] [EXPECTED], out of order or\n"
     "beyond the file; a record that lies in the data file past the count its header\n"
     "gives is reported as past the header's count. Exit status 1 when there is any;\n"
     "when there is none, one line on stderr gives the records, indexes and entries\n"
     "checked."},
    {"set", tools::SetCommand, "set FILE.DBF RECNO FIELD=VALUE... [--index FILE.NDX]...",
     "Puts each VALUE into FIELD of record RECNO (numbers formatted to the field,\n"
     "logical values Y, N, T or F), writes the record and moves its entry in every\n"
     "named index whose key changed. A duplicate key in a unique index, a text\n"
     "longer than its field and a number too large for its field are refused\n"
     "(exit status 1), and then nothing has changed. Ends with one line: the record\n"
     "written and the indexes whose entries moved."},
    {"append", tools::AppendCommand, "append FILE.DBF FIELD=VALUE... [--index FILE.NDX]...",
     "Adds a record with each VALUE in its FIELD and every other field blank, adds\n"
     "its entry to every index the data file keeps and every named index, and\n"
     "prints the new record's number. Values are shaped and refused as by set: a\n"
     "duplicate key in a unique index, a text longer than its field and a number\n"
     "too large for its field are refused (exit status 1), and then nothing has\n"
     "changed."},
    {"delete", tools::DeleteCommand, "delete FILE.DBF RECNO [--index FILE.NDX]...",
     "Marks record RECNO deleted, keeping the named indexes in step; ends with one\n"
     "line saying what it did."},
    {"undelete", tools::UndeleteCommand, "undelete FILE.DBF RECNO [--index FILE.NDX]...",
     "Clears the deletion mark of record RECNO, keeping the named indexes in step;\n"
     "ends with one line saying what it did."},
    {"sample", tools::SampleCommand, "sample DIR [--force]",
     "Writes the sample database into DIR (made when missing): SWSKED.DBF with\n"
     "TIMESKED.NDX and SWSKED.NDX, DXSHOWS.DBF with TIMEDX.NDX and DXSHOWS.NDX. It\n"
     "writes no UTC.MEM: without one swbrowse shows the system's own UTC. A DIR that\n"
     "holds a database already is refused unless --force is given; the new files\n"
     "then replace the old ones all at once."},
    {"utc", tools::UtcCommand, "utc [HOURS]",
     "Writes UTC.MEM in the current directory: UTC = local time + HOURS, a whole\n"
     "number from -23 to 23. Without HOURS, this machine's offset now. The offset\n"
     "is then fixed; without UTC.MEM swbrowse shows the system's own UTC."},
    {"import-eibi", tools::ImportEibiCommand,
     "import-eibi FILE.CSV DIR [--codes FILE | --raw-codes]",
     "Builds SWSKED.DBF, TIMESKED.NDX and SWSKED.NDX in DIR from a published\n"
     "schedule list (semicolon-separated, first line \"kHz:75;Time(UTC):93;...\").\n"
     "The list's language, target-area and site codes become names from the\n"
     "publisher's code list built into swdb, or from a newer edition of its\n"
     "read-me with --codes FILE; --raw-codes keeps the codes. Rows that cannot be\n"
     "read are skipped and reported; the new files replace the old ones all at once,\n"
     "and only when all are complete (refused while another program has them open).\n"
     "DXSHOWS and UTC.MEM are left alone."},
    {"tune", tools::TuneCommand, "tune KHZ [--mode AM|USB|LSB] [--rig MODEL[:DEVICE]]",
     "Tunes the receiver to KHZ in the mode (AM unless given) through Hamlib. The\n"
     "receiver is a Hamlib model number and its device or host:port, from --rig or\n"
     "SWB_RIG; by default rigctld on this machine (2:localhost:4532). Exit status 1\n"
     "when the receiver cannot be opened, refuses, or does not answer in 5 seconds."},
};

// The stream is a parameter because the same text answers two cases: a request for help, on stdout
// with status 0, and an empty command line, on stderr with status 2.
void PrintOverview(std::ostream& out) {
  out << "usage: swdb COMMAND ARGUMENTS...\n"
         "       swdb COMMAND --help\n\n"
         "Works on dBASE data files (.DBF) and index files (.NDX). Commands:\n";
  for (const SwdbCommand& command : kCommands) out << "  swdb " << command.usage << "\n";
  // The numbers are spelled out in the text, so they must be kept equal to kExitOk, kExitFailure
  // and kExitUsage in swdb_context.h.
  out << "\nExit status: 0 done, 1 a file operation failed, a value did not fit its\n"
         "field (or check found problems), 2 bad usage.\n";
}

}  // namespace

// Whatever can be answered from the table alone, the help texts and an unknown or absent command,
// is settled before a System or an engine is built. Only a known command without --help gets as
// far as the engines, and its own return value becomes the exit status.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    PrintOverview(std::cerr);
    return tools::kExitUsage;
  }
  // Only the first argument is looked at here. An -h after a command's name is not taken as help
  // by main: it goes to the command like other arguments.
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    PrintOverview(std::cout);
    return tools::kExitOk;
  }
  const SwdbCommand* command = nullptr;
  for (const SwdbCommand& candidate : kCommands) {
    // The whole name must match, letter case included: "Info" and "create" find nothing. The
    // pointer goes into kCommands itself, which lasts for the whole run, so it stays valid after
    // the loop.
    if (arguments[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr) {
    std::cerr << "swdb: unknown command " << arguments[0] << " (swdb --help lists them)\n";
    return tools::kExitUsage;
  }
  // The command's name is dropped: for "swdb set F.DBF 5 FREQ=2" rest holds F.DBF, 5 and FREQ=2. A
  // command given no arguments gets an empty vector and has to deal with that itself.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  // --help counts in any place after the name, so "swdb pack F.DBF --help" prints the text and
  // leaves the file alone. The match is on the whole argument: NAME=--help still reaches the
  // command, while an argument that is exactly --help never does.
  for (const std::string& argument : rest) {
    if (argument == "--help") {
      std::cout << "usage: swdb " << command->usage << "\n\n" << command->help << "\n";
      return tools::kExitOk;
    }
  }
  // The order of these declarations matters. Locals are destroyed in reverse, so the engines go
  // before the JournalSystem, and that before the System it was built on; declared otherwise, a
  // layer could outlive what it works through.
  std::unique_ptr<console::System> os = console::MakeOsSystem();
  // Both engines get this wrapper and not *os. An engine built on *os would write past the
  // journal, and a change cut short could then not be rolled back by the next command.
  db::JournalSystem system(*os);
  table::TableEngine tables(system);
  expr::ExpressionEngine expressions(tables, system);
  // The initializers follow the member order of SwdbContext. system appears twice, once as the
  // plain System and once as the JournalSystem, and both references name the same object. The
  // current directory is taken here, before the command opens anything, because opening a file
  // enters that file's directory and relative names would afterwards be resolved from the wrong
  // place.
  tools::SwdbContext context{
      system, tables, expressions, std::cout, std::cerr, console::CurrentDirectory(), system};
  // context and rest are locals of main that the command takes by reference, so it may use them
  // until it returns but must not keep references to them longer.
  return command->run(context, rest);
}
