#include "tools/now_command.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/number_text.h"
#include "db/on_air.h"
#include "db/record_pass.h"
#include "tools/command_line.h"
#include "tools/dump_output.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

// --day's names, Monday first as UtcMinute's weekdays.
constexpr std::array<std::string_view, 7> kDayArguments = {"Mo", "Tu", "We", "Th",
                                                           "Fr", "Sa", "Su"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The weekday (1 Monday .. 7 Sunday) a --day argument names, any case.
std::optional<int> WeekdayArgument(std::string_view text) {
  for (size_t d = 0; d < kDayArguments.size(); ++d) {
    const std::string_view name = kDayArguments[d];
    if (text.size() == 2 && Lower(text[0]) == Lower(name[0]) && Lower(text[1]) == Lower(name[1])) {
      return static_cast<int>(d) + 1;
    }
  }
  return std::nullopt;
}

std::string HhmmText(int minute) {
  const int hours = minute / 60;
  const int minutes = minute % 60;
  return std::string{static_cast<char>('0' + hours / 10), static_cast<char>('0' + hours % 10),
                     static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10)};
}

// The fields the rule reads, found by name in the open data file.
class NamedFields {
 public:
  NamedFields(table::TableEngine& tables, table::FileHandle data) : tables_(tables), data_(data) {}

  // Finds the field; kFieldNotFound when the file has none of that name.
  table::StatusCode Find(const char* name, int16_t& number) {
    FieldInfo field;
    field.name = name;
    number = 0;
    return ReadFieldInfo(tables_, data_, number, field);
  }
  table::StatusCode Value(int16_t number, const table::HostString& image,
                          table::HostString& value) {
    table::StatusCode status = 0;
    table::HostString name;
    tables_.GetField(data_, status, number, name, value, image);
    return status;
  }

 private:
  table::TableEngine& tables_;
  table::FileHandle data_;
};

// A record to list, and what it is listed by.
struct Listed {
  double order;  // the frequency of a broadcast, the start minute of an airing
  table::RecordNumber record_number;
  table::HostString image;
};

// The records of the open data file the rule picks at now, in list order
// (then by record number). Broadcasts are picked by START, STOP and DAYS
// and ordered by FREQ; DX airings by DAY and START, ordered by START.
table::StatusCode PickRecords(SwdbContext& context, table::FileHandle data, bool dx,
                              db::UtcMinute now, std::vector<Listed>& listed) {
  NamedFields fields(context.tables, data);
  int16_t start = 0, stop = 0, days = 0, frequency = 0, day = 0;
  table::StatusCode status = fields.Find("START", start);
  if (status == 0 && dx) status = fields.Find("DAY", day);
  if (status == 0 && !dx) status = fields.Find("STOP", stop);
  if (status == 0 && !dx) status = fields.Find("DAYS", days);
  if (status == 0 && !dx) status = fields.Find("FREQ", frequency);
  if (status != 0) return status;
  // A field that cannot be read ends the listing with its status.
  table::StatusCode failure = 0;
  status = db::VisitRecordsInOrder(
      context.tables, data, [&](table::RecordNumber record_number, std::string_view run_image) {
        if (run_image.empty() || run_image[0] == '*') return true;
        const table::HostString image(run_image);
        table::HostString start_text, second, third;
        failure = fields.Value(start, image, start_text);
        if (failure == 0) failure = fields.Value(dx ? day : stop, image, second);
        if (failure == 0 && !dx) failure = fields.Value(days, image, third);
        if (failure != 0) return false;
        if (dx) {
          if (!db::DxAiringDue(second, start_text, now)) return true;
          listed.push_back(
              {static_cast<double>(*db::MinuteOfDay(start_text, false)), record_number, image});
        } else {
          if (!db::BroadcastOnAir(start_text, second, third, now)) return true;
          table::HostString frequency_text;
          failure = fields.Value(frequency, image, frequency_text);
          listed.push_back({console::TextToNumber(frequency_text), record_number, image});
        }
        return failure == 0;
      });
  if (status == 0) status = failure;
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.order < b.order; });
  return status;
}

}  // namespace

int NowCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "now", arguments,
                             {{"--at", true}, {"--day", true}, {"--csv", false}, {"--dx", false}},
                             parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() > 1) return context.ReportUsage("now: expected at most one DIR");
  const std::vector<std::string> at = parsed.Values("--at");
  const std::vector<std::string> day = parsed.Values("--day");
  if (at.size() > 1) return context.ReportUsage("now: --at given more than once");
  if (day.size() > 1) return context.ReportUsage("now: --day given more than once");

  // What is not given comes from the system's UTC clock.
  db::UtcMinute now{};
  if (at.empty() || day.empty()) {
    const console::UtcMoment moment = context.system.UtcNow();
    now = {moment.weekday, moment.hour * 60 + moment.minute};
  }
  if (!at.empty()) {
    const std::optional<int> minute = db::MinuteOfDay(at[0], false);
    if (!minute || at[0].size() != 4) {
      return context.ReportUsage("now: --at is a UTC time HHMM from 0000 to 2359");
    }
    now.minute = *minute;
  }
  if (!day.empty()) {
    const std::optional<int> weekday = WeekdayArgument(day[0]);
    if (!weekday) return context.ReportUsage("now: --day is Mo, Tu, We, Th, Fr, Sa or Su");
    now.weekday = *weekday;
  }

  const bool dx = parsed.Has("--dx");
  std::string path = dx ? "DXSHOWS.DBF" : "SWSKED.DBF";
  if (!parsed.positional.empty()) {
    const std::string& directory = parsed.positional[0];
    path = directory + (directory.ends_with('/') ? "" : "/") + path;
  }

  OpenFiles files(context);
  table::FileHandle data = 0;
  if (!files.OpenData(path, table::kOpenExisting | table::kBufferedAccess, data))
    return kExitFailure;
  std::vector<table::FieldDescriptor> fields;
  table::StatusCode status = context.tables.DescribeFields(data, fields);
  std::vector<Listed> listed;
  if (status == 0) status = PickRecords(context, data, dx, now, listed);
  if (status != 0) return context.ReportStatus(path, status);

  {
    DumpOutput output(context.out, fields, parsed.Has("--csv"));
    output.PrintHeader();
    for (const Listed& record : listed) output.PrintRecord(record.record_number, record.image);
  }
  if (const int closed = files.CloseAll(); closed != kExitOk) return closed;

  const std::string weekday(kDayArguments[static_cast<size_t>(now.weekday - 1)]);
  const size_t count = listed.size();
  if (dx) {
    // Due: started less than an hour ago, or later today.
    const int from = std::max(0, now.minute - 59);
    context.err << "swdb now: " << count << (count == 1 ? " DX airing" : " DX airings") << " on "
                << weekday << " starting " << HhmmText(from) << " UTC or later\n";
  } else {
    context.err << "swdb now: " << count << (count == 1 ? " broadcast" : " broadcasts")
                << " on the air on " << weekday << " at " << HhmmText(now.minute) << " UTC\n";
  }
  return kExitOk;
}

}  // namespace tools
