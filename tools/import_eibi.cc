/*
 * Turns a schedule list into a new table with two indexes and swaps them in for the old files.
 * Each line is converted to CP437, split and checked into a Broadcast, optionally given names for
 * its codes, and appended through a TableWriter to temporary files. The locks come before the
 * temporary files, and the switch comes only after the writer was closed without error and at
 * least one record was written. An ImportReport gathers counts, notices and the failure text, and
 * the command prints them after the import has returned. The command reads its input files before
 * it enters the target directory.
 */
#include "tools/import_eibi.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "console/cp437.h"
#include "console/number_text.h"
#include "db/file_switch.h"
#include "expr/char_class.h"
#include "table/engine_pool.h"
#include "tools/command_line.h"
#include "tools/eibi_code_table.h"
#include "tools/file_bytes.h"
#include "tools/schedule_layout.h"
#include "tools/table_writer.h"

namespace tools {
namespace {

// Plain letters for the Latin-1 characters 0xC0-0xFF, used where CP437
// has no such character ("?" where there is no plain letter either).
constexpr std::string_view kPlainLetters =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUY?saaaaaaaceeeeiiiidnooooo/ouuuuy?y";

constexpr size_t kEibiFields = 11;
// The largest frequency FREQ (N 8 1) holds.
constexpr double kMaxFrequency = 99999.9;
constexpr size_t kProgressLines = 500;

// Positions in the vector that SplitFields returns, so the order must follow the list's columns;
// the last, kColStopDate, is 10, one below kEibiFields.
enum EibiColumn : size_t {
  kColKhz,
  kColTime,
  kColDays,
  kColItu,
  kColStation,
  kColLanguage,
  kColTarget,
  kColRemarks,
  kColPersistence,
  kColStartDate,
  kColStopDate,
};

// Strips blanks only and returns a view into the same text, so the text must outlive the result.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// HHMM from 0000 to 2400.
bool IsHhmm(std::string_view text) {
  // The length is settled first, which keeps the four index reads below within the text.
  if (text.size() != 4) return false;
  for (const char c : text) {
    if (!expr::IsDigitChar(c)) return false;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
  // Hour 24 passes with minute 0 alone: "2400" is accepted and "2410" is not.
  return minutes <= 59 && (hours <= 23 || (hours == 24 && minutes == 0));
}

// Digits with at most one "." among or after them, above 0 and small
// enough for FREQ.
std::optional<double> ParseKhz(std::string_view text) {
  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (expr::IsDigitChar(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // A second point, a sign or an inner blank ends here, so "1.2.3" and "-16" are refused
      // before any conversion.
      return std::nullopt;
    }
  }
  // Catches the empty text and a lone ".", which the loop lets through.
  if (!digits) return std::nullopt;
  const double value = console::TextToNumber(text);
  if (value <= 0 || value > kMaxFrequency) return std::nullopt;
  return value;
}

// Gives one field more than there are semicolons, so an empty line yields one empty field and
// "a;b;" yields "a", "b" and "". The fields are views into line.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t semicolon = line.find(';', start);
    if (semicolon == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, semicolon - start));
    start = semicolon + 1;
  }
}

// The files an import replaces, data file first.
const std::vector<std::string> kScheduleFiles = {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"};

// True when line is the list's first line.
bool IsEibiHeader(std::string_view line) { return line.starts_with("kHz:"); }

std::string StatusMessage(table::StatusCode status) {
  table::HostString text;
  table::StatusText(status, text);
  return text;
}

// Reads the publisher's read-me at path (relative to the start directory)
// into codes; kExitOk, or the exit status after the report.
int ReadCodeList(SwdbContext& context, const std::string& path, EibiCodes& codes) {
  std::filesystem::path full(path);
  // A relative path counts from the start directory, whatever directory the process is in by now.
  if (full.is_relative()) full = std::filesystem::path(context.start_directory) / full;
  std::string text;
  if (const int error = ReadFileBytes(context.system, full.string(), text)) {
    return context.ReportStatus(path, static_cast<table::StatusCode>(error));
  }
  std::string error;
  if (!ParseEibiCodes(text, codes, error)) return context.ReportFailure(path + ": " + error);
  return kExitOk;
}

}  // namespace

std::string Latin1ToCp437(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    // Where char is signed, 0xE1 would be negative and fail the range tests below, so they work on
    // the unsigned value.
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte == '\t') {
      out.push_back(' ');
    } else if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else if (byte < 0xA0) {
      out.push_back('?');
    } else if (const std::optional<uint8_t> mapped = console::CodePointToCp437(byte);
               mapped && *mapped >= 0x80) {
      // Only a mapping to 0x80 or above is taken; one into the control or ASCII range falls
      // through to the plain letters or "?".
      out.push_back(static_cast<char>(*mapped));
    } else if (byte >= 0xC0) {
      // The table starts at 0xC0: 0xE3 is index 35, an "a", and 0xFE is index 62, a "?".
      out.push_back(kPlainLetters[byte - 0xC0]);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

bool ParseEibiRow(std::string_view line, Broadcast& row, std::string& problem) {
  std::vector<std::string_view> fields = SplitFields(line);
  // A closing ";" makes a twelfth, empty field, which is dropped; a twelfth field with text stays
  // and fails the count below.
  if (fields.size() == kEibiFields + 1 && Trim(fields.back()).empty()) fields.pop_back();
  if (fields.size() != kEibiFields) {
    problem = std::to_string(fields.size()) + " fields, 11 expected";
    return false;
  }
  for (std::string_view& field : fields) field = Trim(field);
  const std::string_view time = fields[kColTime];
  // The length test must come first, since it makes time[4] and both substr calls valid. In
  // "0500-0600" the hyphen is at 4 and the stop time starts at 5.
  if (time.size() != 9 || time[4] != '-' || !IsHhmm(time.substr(0, 4)) || !IsHhmm(time.substr(5))) {
    problem = "time \"" + std::string(time) + "\" is not HHMM-HHMM";
    return false;
  }
  const std::optional<double> frequency = ParseKhz(fields[kColKhz]);
  if (!frequency) {
    problem = "frequency \"" + std::string(fields[kColKhz]) + "\" is not a number of kHz";
    return false;
  }
  // Nothing is stored in row before the checks have passed, so a refused line leaves it as it was.
  row.frequency = *frequency;
  row.start = time.substr(0, 4);
  row.stop = time.substr(5);
  row.days = fields[kColDays];
  row.country = fields[kColItu];
  row.station = fields[kColStation];
  row.language = fields[kColLanguage];
  row.target = fields[kColTarget];
  row.site = fields[kColRemarks];
  // Cleared because the dates are appended, and a row used twice would otherwise keep the earlier
  // text. Dates 0105 and 3110 give "from 0105 to 3110"; a lone stop date gives "to 3110" without a
  // leading blank.
  row.remarks.clear();
  if (!fields[kColStartDate].empty()) row.remarks = "from " + std::string(fields[kColStartDate]);
  if (!fields[kColStopDate].empty()) {
    if (!row.remarks.empty()) row.remarks += ' ';
    row.remarks += "to " + std::string(fields[kColStopDate]);
  }
  return true;
}

bool ImportEibi(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                console::System& system, std::string_view text, const std::string& prefix,
                const EibiCodes* codes, const ImportProgress& progress, ImportReport& report) {
  const int64_t started = system.MonotonicMillis();
  report = ImportReport();
  // The lines are views into text, which must stay unchanged until the loop over them is done.
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a line end is still taken; start then lies past the end and the loop
    // stops. A text that ends in a line feed gets no extra empty line.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty() || !IsEibiHeader(lines[0])) {
    report.failure = "not a schedule list (its first line does not begin with \"kHz:\")";
    report.list_failed = true;
    return false;
  }

  // The old files are locked before anything is written, so that a
  // database the browser has open is refused at once.
  db::FileSwitch swap(system, prefix);
  const db::Outcome locked = swap.Lock(kScheduleFiles);
  // Copied before the outcome is tested, so a refused lock still passes them on; after the switch
  // they are copied afresh.
  report.notices = swap.notices();
  if (!locked.ok()) {
    report.failure = locked.message.empty() ? "cannot lock " + prefix + locked.path + ": " +
                                                  StatusMessage(locked.status)
                                            : locked.message;
    return false;
  }
  std::vector<db::Replacement> replacements;
  // Keeps the order of kScheduleFiles, because the writer is given the temporary names by
  // position.
  for (const std::string& name : kScheduleFiles) {
    std::string temporary;
    if (const int error = swap.CreateTemporary(name, temporary)) {
      report.failure = "cannot create the new " + prefix + name + ": " +
                       StatusMessage(static_cast<table::StatusCode>(error));
      return false;
    }
    replacements.push_back({temporary, name});
  }

  TableWriter writer(tables, expressions);
  // Replacement 0 is the table, 1 and 2 are its indexes TIMESKED and SWSKED.
  table::StatusCode status =
      writer.Create(SwskedLayout(), prefix + replacements[0].temporary,
                    {prefix + replacements[1].temporary, prefix + replacements[2].temporary});
  if (status != 0) {
    report.failure =
        "cannot create the new " + prefix + kScheduleFiles[0] + ": " + StatusMessage(status);
    return false;
  }
  // Starts at 1 to pass the header and stops at the first failed append.
  for (size_t i = 1; i < lines.size() && status == 0; ++i) {
    // Runs before line i is handled, so the records belong to the lines before it; blank and
    // refused lines count as done but add no record.
    if (progress && i % kProgressLines == 0) progress(writer.records_written(), i, lines.size());
    if (Trim(lines[i]).empty()) continue;
    Broadcast row;
    std::string problem;
    // The converted text lives only until this call ends, so row has to hold its own copies of the
    // fields.
    if (!ParseEibiRow(Latin1ToCp437(lines[i]), row, problem)) {
      // Only the texts are capped. The count goes on, and the command reports the difference.
      if (report.skipped_lines.size() < kReportedSkips) {
        report.skipped_lines.push_back("line " + std::to_string(i + 1) + ": " + problem);
      }
      ++report.skipped;
      continue;
    }
    // Names go in before the append, so a name too long for its field is cut and counted there
    // like other text.
    if (codes != nullptr) NameEibiCodes(*codes, row);
    status = AppendBroadcast(writer, row, report.cut_values);
  }
  // Also gives a list of fewer than 500 lines one call, with done equal to total.
  if (progress) progress(writer.records_written(), lines.size(), lines.size());
  report.records = writer.records_written();
  // Close is part of the writing: its status goes through the same test as that of the appends,
  // ahead of the switch.
  if (status == 0) {
    status = writer.Close();
  }
  if (status != 0) {
    report.failure = "cannot write the new " + prefix + kScheduleFiles[0] + ": " +
                     StatusMessage(status) + "; the database is left as it was";
    return false;
  }
  // Without this stop, a list with a good header and no readable row would replace the schedule
  // with an empty table.
  if (report.records == 0) {
    report.failure = "no readable row; the database is left as it was";
    report.list_failed = true;
    return false;
  }
  const db::Outcome switched = swap.Switch(replacements);
  report.notices = swap.notices();
  if (!switched.ok()) {
    report.failure = switched.message.empty()
                         ? "cannot rename " + prefix + switched.path + ": " +
                               StatusMessage(switched.status) + "; the database is left as it was"
                         : switched.message;
    return false;
  }
  report.millis = system.MonotonicMillis() - started;
  return true;
}

int ImportEibiCommand(SwdbContext& context, const std::vector<std::string>& arguments,
                      bool show_progress) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "import-eibi", arguments,
                             {{"--codes", true}, {"--raw-codes", false}}, parsed)) {
    return kExitUsage;
  }
  const std::vector<std::string> code_lists = parsed.Values("--codes");
  // A code list and --raw-codes exclude each other, and --codes may be given once.
  if (parsed.positional.size() != 2 || code_lists.size() > 1 ||
      (!code_lists.empty() && parsed.Has("--raw-codes"))) {
    return context.ReportUsage("usage: swdb import-eibi FILE.CSV DIR [--codes FILE | --raw-codes]");
  }
  const std::string& list_path = parsed.positional[0];
  const std::string& directory = parsed.positional[1];
  EibiCodes codes;
  // The built-in table is loaded for --raw-codes too; the import then gets a null pointer in place
  // of the codes.
  if (code_lists.empty()) {
    codes = EibiCodesOf(BuiltInEibiCodeTable());
  } else if (const int failed = ReadCodeList(context, code_lists[0], codes); failed != kExitOk) {
    return failed;
  }
  std::filesystem::path path(list_path);
  if (path.is_relative()) path = std::filesystem::path(context.start_directory) / path;
  std::string text;
  if (const int error = ReadFileBytes(context.system, path.string(), text)) {
    return context.ReportStatus(list_path, static_cast<table::StatusCode>(error));
  }
  // Comes after the list and the codes were read, so an unreadable input returns before DIR is
  // touched. From here on the empty prefix given to ImportEibi means DIR.
  if (const int error = EnterDatabaseDirectory(context.start_directory, directory)) {
    return context.ReportStatus(directory, static_cast<table::StatusCode>(error));
  }

  ImportProgress progress;
  if (show_progress) {
    progress = [&context](double records, size_t done, size_t total) {
      // The carriage return writes each report over the last one. The percentage is cut to a whole
      // number: 500 of 1215 lines show as 41%. total is at least 1, since the header line was
      // found before the first call.
      context.err << "\rswdb import-eibi: " << static_cast<int64_t>(records) << " records ("
                  << done * 100 / total << "%)" << std::flush;
    };
  }
  ImportReport report;
  const bool done = ImportEibi(context.tables, context.expressions, context.system, text, "",
                               parsed.Has("--raw-codes") ? nullptr : &codes, progress, report);
  // Erases the progress line, so that the messages below start on an empty one.
  if (show_progress) context.err << "\r\x1b[K" << std::flush;
  for (const std::string& notice : report.notices) context.err << "swdb: " << notice << "\n";
  for (const std::string& line : report.skipped_lines) {
    context.err << "swdb: " << list_path << ": skipped " << console::Cp437TextToUtf8(line) << "\n";
  }
  // With 6 rows skipped and 5 listed, this prints "skipped 1 more lines".
  if (report.skipped > static_cast<int64_t>(report.skipped_lines.size())) {
    context.err << "swdb: " << list_path << ": skipped "
                << report.skipped - static_cast<int64_t>(report.skipped_lines.size())
                << " more lines\n";
  }
  if (!done) {
    // A file of the database that cannot be written is the directory's
    // failure, not the list's.
    context.err << "swdb: " << (report.list_failed ? list_path : directory) << ": "
                << console::Cp437TextToUtf8(report.failure) << "\n";
    return kExitFailure;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(report.millis) / 1000);
  context.out << "swdb import-eibi: " << static_cast<int64_t>(report.records)
              << " records written to " << directory << ", " << report.skipped << " rows skipped, "
              << report.cut_values << " values cut, " << seconds << " s\n";
  return kExitOk;
}

int ImportEibiCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  return ImportEibiCommand(context, arguments, isatty(STDERR_FILENO) == 1);
}

}  // namespace tools
