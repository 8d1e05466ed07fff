/*
 * Decides from a schedule's text fields whether a broadcast is on the air, or a DX airing due, at
 * a given UTC minute. Times become minutes of the day and days become numbers from 1 (Monday) to 7
 * (Sunday), or a mask with one bit for each. The readers return nothing for text they cannot read,
 * and the two deciding functions choose what that means. No state is kept between calls.
 */
#include "db/on_air.h"

#include <array>

namespace db {
namespace {

constexpr int kMinutesPerHour = 60;
// The order carries meaning: index + 1 is the weekday number, here and in kDxDayNames.
constexpr std::array<std::string_view, 7> kDayNames = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
constexpr std::array<std::string_view, 7> kDxDayNames = {"MON", "TUE", "WED", "THU",
                                                         "FRI", "SAT", "SUN"};

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Needs a weekday from 1 to 7: Monday gives 1, Sunday 64.
uint8_t DayBit(int weekday) { return static_cast<uint8_t>(1u << (weekday - 1)); }

// The day at text[at]: a digit 1-7 or a two-letter name. Moves at past it;
// nothing when no day stands there.
std::optional<int> ReadDay(std::string_view text, size_t& at) {
  if (at < text.size() && text[at] >= '1' && text[at] <= '7') return text[at++] - '0';
  if (at + 2 > text.size()) return std::nullopt;
  const char name[2] = {Upper(text[at]), Upper(text[at + 1])};
  for (size_t d = 0; d < kDayNames.size(); ++d) {
    if (kDayNames[d] == std::string_view(name, 2)) {
      at += 2;
      return static_cast<int>(d) + 1;
    }
  }
  return std::nullopt;
}

// One item of the list: a range D-D or a run of days. Nothing unless the
// whole item is read.
std::optional<uint8_t> ReadItem(std::string_view item) {
  size_t at = 0;
  const std::optional<int> first = ReadDay(item, at);
  if (!first) return std::nullopt;
  if (at < item.size() && item[at] == '-') {
    ++at;
    const std::optional<int> last = ReadDay(item, at);
    if (!last || at != item.size()) return std::nullopt;
    uint8_t days = 0;
    // Wraps from 7 to 1, so FR-MO visits 5, 6, 7, 1 and gives 16 + 32 + 64 + 1 = 113. The test
    // comes after the bit is set, which includes the last day and makes MO-MO a single day.
    for (int d = *first;; d = d % 7 + 1) {
      days |= DayBit(d);
      if (d == *last) break;
    }
    return days;
  }
  // Names and digits may be mixed without separators: MOWEFR and 135 both give 1 + 4 + 16 = 21. A
  // hyphen here ends in refusal, as a range must be the whole item.
  uint8_t days = DayBit(*first);
  while (at < item.size()) {
    const std::optional<int> next = ReadDay(item, at);
    if (!next) return std::nullopt;
    days |= DayBit(*next);
  }
  return days;
}

}  // namespace

std::optional<int> MinuteOfDay(std::string_view hhmm, bool stop_time) {
  const std::string_view text = Trimmed(hhmm);
  if (text.size() != 4) return std::nullopt;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
  // 2400 is accepted only as a stop, giving the minute after the day's last one; as a start it is
  // refused below.
  if (stop_time && hours == 24 && minutes == 0) return kMinutesPerDay;
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * kMinutesPerHour + minutes;
}

std::optional<uint8_t> WeekdaysOf(std::string_view days) {
  std::string_view text = Trimmed(days);
  if (text.empty()) return kEveryDay;
  uint8_t weekdays = 0;
  for (;;) {
    const size_t comma = text.find(',');
    // Without a comma, npos makes substr take the rest. After a trailing comma the item is empty
    // and the whole list is refused.
    const std::optional<uint8_t> item = ReadItem(text.substr(0, comma));
    if (!item) return std::nullopt;
    weekdays |= *item;
    if (comma == std::string_view::npos) return weekdays;
    text.remove_prefix(comma + 1);
  }
}

std::optional<int> WeekdayOfDayName(std::string_view day) {
  const std::string_view text = Trimmed(day);
  if (text.size() != 3) return std::nullopt;
  const char name[3] = {Upper(text[0]), Upper(text[1]), Upper(text[2])};
  for (size_t d = 0; d < kDxDayNames.size(); ++d) {
    if (kDxDayNames[d] == std::string_view(name, 3)) return static_cast<int>(d) + 1;
  }
  return std::nullopt;
}

bool BroadcastOnAir(std::string_view start, std::string_view stop, std::string_view days,
                    UtcMinute now) {
  const std::optional<int> on = MinuteOfDay(start, false);
  const std::optional<int> off = MinuteOfDay(stop, true);
  if (!on || !off) return false;
  // Minutes on the air, counted round the clock from START; a START equal
  // to STOP (0000-2400 among them) is on all day.
  int length = (*off - *on + kMinutesPerDay) % kMinutesPerDay;
  if (length == 0) length = kMinutesPerDay;
  const int since_start = (now.minute - *on + kMinutesPerDay) % kMinutesPerDay;
  if (since_start >= length) return false;
  const std::optional<uint8_t> weekdays = WeekdaysOf(days);
  // Days that cannot be read count as every day, whereas an unreadable time means off the air.
  if (!weekdays) return true;
  // Past midnight the airing belongs to the day it began, so that day is looked up: Monday (1)
  // becomes (1 + 5) % 7 + 1 = 7, Sunday.
  const int started_on = now.minute >= *on ? now.weekday : (now.weekday + 5) % 7 + 1;
  return (*weekdays & DayBit(started_on)) != 0;
}

bool DxAiringDue(std::string_view day, std::string_view start, UtcMinute now) {
  const std::optional<int> weekday = WeekdayOfDayName(day);
  const std::optional<int> on = MinuteOfDay(start, false);
  // The difference is negative before the start, so an airing is due from midnight of its day
  // until an hour after it starts: for 1800, through 1859.
  return weekday && on && *weekday == now.weekday && now.minute - *on < kMinutesPerHour;
}

}  // namespace db
