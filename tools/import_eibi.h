// Import of a published shortwave schedule list into SWSKED.DBF with
// TIMESKED.NDX and SWSKED.NDX (layout in tools/schedule_layout.h).
//
// The list is ISO-8859-1 text, one broadcast per line, fields separated by
// ";", under a first line that begins with "kHz:":
//   kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop
// for example
//   9410;0500-0600;Mo-Fr;G;BBC;E;EAf;wof;1;;
// kHz becomes FREQ; Time "HHMM-HHMM" START and STOP; Days DAYS; ITU
// COUNTRY; Station STATION; Lng LANGUAGE; Target TARGET; Remarks (the
// transmitter site) SITE; the Start and Stop dates go into REMARKS as
// "from " and "to " followed by the dates as the list writes them; P is
// not kept. With a code list, LANGUAGE, TARGET and SITE get the names of
// the list's codes (tools/eibi_codes.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/system.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"
#include "tools/broadcast_record.h"
#include "tools/eibi_codes.h"
#include "tools/swdb_context.h"

namespace tools {

// A Latin-1 text in CP437: every character that CP437 has becomes its byte,
// an accented letter that it lacks its plain letter, anything else "?"
// (a tab becomes a blank).
std::string Latin1ToCp437(std::string_view latin1);

// Reads one line of the list (CP437, without its line end). false with
// problem set when the line has not 11 fields (a 12th empty one after a
// closing ";" is allowed), a time that is no "HHMM-HHMM" time, or a
// frequency that is no number of kHz that FREQ can hold.
bool ParseEibiRow(std::string_view line, Broadcast& row, std::string& problem);

struct ImportReport {
  double records = 0;
  int64_t skipped = 0;
  // "line N: why", for the first kReportedSkips skipped lines.
  std::vector<std::string> skipped_lines;
  int64_t cut_values = 0;
  int64_t millis = 0;
  // What failed when ImportEibi answered false, and whether that was the
  // list itself (else a file of the database).
  std::string failure;
  bool list_failed = false;
  // What the recovery of an earlier run and the replacement of the files
  // have to tell the user.
  std::vector<std::string> notices;
};

constexpr size_t kReportedSkips = 5;

// Receives the records written so far, the lines read and the lines in
// all, now and then.
using ImportProgress = std::function<void(double records, size_t done, size_t total)>;

// Imports the list text (Latin-1, CRLF or LF line ends) into prefix +
// SWSKED.DBF, TIMESKED.NDX and SWSKED.NDX (prefix: "" or a directory with a
// final "/"). The old files are locked first, so that a database another
// program has open is refused; the new ones are written under temporary
// names and take the place of the old ones all at once through a
// db::FileSwitch, so that a failed or killed import leaves the database as
// it was or wholly replaced. Other files are not touched. codes names the
// codes of each row (nullptr: the codes are kept). false, with
// report.failure set, when the text is not such a list, holds no readable
// row, the files are in use, or a file could not be written or renamed.
bool ImportEibi(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                console::System& system, std::string_view text, const std::string& prefix,
                const EibiCodes* codes, const ImportProgress& progress, ImportReport& report);

// swdb import-eibi FILE.CSV DIR [--codes FILE] [--raw-codes]: imports the
// list into DIR (made when missing), its codes named from the built-in code
// list, or from the publisher's read-me FILE, or kept with --raw-codes.
// Skipped rows go to err with their line numbers, progress to err when
// show_progress, and one summary line to out.
int ImportEibiCommand(SwdbContext& context, const std::vector<std::string>& arguments,
                      bool show_progress);
// The command as swdb runs it: progress only when stderr is a terminal.
int ImportEibiCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
