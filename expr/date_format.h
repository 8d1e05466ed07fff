// The date formatter of DATE(format [, date]).
//
// DateFormatCode: up to three significant characters, the rest ignored:
//   1. the DateLanguage letter (a-z taken as A-Z); A when the code is empty:
//        A "/" English   B "." English   D "." German
//        E "." Spanish   F "." French    I "." Italian
//   2. a digit, the DateStyle; 0 when absent;
//   3. the FixedWidthFlag "C" or "c": every name padded with blanks to its
//      list's width and a day below 10 written with a leading blank.
//
// DateStyle (English, Thursday 5 January 1989, without the flag):
//   0 19890105                    5 5 January 1989
//   1 January 5, 1989             6 January 1989
//   2 Thursday January 5, 1989    7 01/05/89
//   3 Thursday January 5          8 Jan 5, 1989
//   4 January 5                   9 89/01/05
#pragma once

#include <string>
#include <string_view>

#include "expr/status_codes.h"

namespace expr {

struct DateFormat {
  int language = 0;  // index of the DateLanguage letter in "ABDEFI"
  int style = 0;
  bool fixed_width = false;
};

struct CalendarDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

// The format of DATE() without arguments: language A, style 7.
constexpr DateFormat kDefaultDateFormat{0, 7, false};

// 149 for a bad language letter, style digit or flag.
[[nodiscard]] StatusCode ParseDateFormat(std::string_view code, DateFormat& format);
// The date argument: exactly 8 digits YYYYMMDD, year not 0000, month 01-12,
// day 01-31 (not checked against the month); otherwise 148.
[[nodiscard]] StatusCode ParseDateArgument(std::string_view text, CalendarDate& date);
// 0 = Sunday ... 6 = Saturday, by Zeller's congruence (Gregorian calendar).
int DayOfWeek(const CalendarDate& date);
// Replaces out by the formatted date.
void FormatDateText(const DateFormat& format, const CalendarDate& date, std::string& out);

}  // namespace expr
