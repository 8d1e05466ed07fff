/*
 * Works out the whole-hour offset from local time to UTC and applies it to a clock.
 * UtcClockFromLocal takes the text from UtcTime and moves the weekday and minute by the same
 * offset, so the two agree across midnight. UtcClockFromMoment starts from UTC and needs no
 * offset.
 */
#include "app/utc_offset.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

constexpr int kHoursPerDay = 24;

// The weekday of a date, 1 Monday .. 7 Sunday (days counted from 1970-01-01,
// a Thursday, through the proleptic Gregorian calendar).
int WeekdayOf(const console::Date& date) {
  // January and February count as the end of the year before, so a leap day comes last and shifts
  // no later month.
  const int year = date.month <= 2 ? date.year - 1 : date.year;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const long days = static_cast<long>(era) * 146097 + day_of_era - 719468;
  // Day 0 gives (0 + 3) % 7 + 1 = 4, Thursday; the second modulo keeps earlier dates in range.
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

}  // namespace

int UtcOffsetFromBytes(uint8_t offset_38, const std::optional<std::array<uint8_t, 8>>& bytes_32) {
  if (bytes_32) {
    uint64_t bits = 0;
    // Byte 39 comes first, as little-endian order stores the highest byte last.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | (*bytes_32)[i];
    const double stored = std::bit_cast<double>(bits);
    if (std::isfinite(stored) && stored == std::trunc(stored) && stored >= -23 && stored <= 23) {
      return static_cast<int>(stored);
    }
  }
  return offset_38 / 4;
}

std::string UtcTime(const std::string& local_time, int offset) {
  if (local_time.size() < 8) return local_time;
  const int local_hour = (local_time[0] - '0') * 10 + (local_time[1] - '0');
  const int hour = ((local_hour + offset) % 24 + 24) % 24;
  std::string text(2, '0');
  text[0] = static_cast<char>('0' + hour / 10);
  text[1] = static_cast<char>('0' + hour % 10);
  return text + local_time.substr(2, 6);
}

UtcClock UtcClockFromLocal(const console::Date& today, const std::string& local_time, int offset) {
  UtcClock clock;
  clock.time = UtcTime(local_time, offset);
  const int local_hour =
      local_time.size() >= 2 ? Digit(local_time[0]) * 10 + Digit(local_time[1]) : 0;
  // 02:00 with -5 gives -3 and -((23 + 3) / 24) = -1 day, where plain division would give 0. The
  // hour is then -3 + 24 = 21.
  const int shifted = local_hour + offset;
  // Whole days the offset moves the hour across (floor of shifted / 24).
  const int days =
      shifted >= 0 ? shifted / kHoursPerDay : -((kHoursPerDay - 1 - shifted) / kHoursPerDay);
  clock.now.weekday = ((WeekdayOf(today) - 1 + days) % 7 + 7) % 7 + 1;
  const int minutes = local_time.size() >= 5 ? Digit(local_time[3]) * 10 + Digit(local_time[4]) : 0;
  clock.now.minute = (shifted - days * kHoursPerDay) * 60 + minutes;
  return clock;
}

UtcClock UtcClockFromMoment(const console::UtcMoment& moment) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", moment.hour, moment.minute, moment.second);
  return {text, {moment.weekday, moment.hour * 60 + moment.minute}};
}

}  // namespace app
