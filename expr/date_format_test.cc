/*
 * Checks the date formatter mainly through whole DATE expressions, so that parsing of the
 * arguments, their checks and the writing are tested together. RunCases takes tables of
 * expression, expected status and expected result. The forms that need the current date run on an
 * ExpressionRunner whose host date is set first, which keeps the results fixed. DayOfWeek alone is
 * called directly, with dates at the edges of its formula.
 */
#include "expr/date_format.h"

#include <gtest/gtest.h>

#include "expr/expression_test_util.h"

namespace expr {
namespace {

using testing::EvalCase;
using testing::ExpressionRunner;
using testing::RunCases;

// Covers each style digit, then the shorter and longer codes: A alone means style 0, and whatever
// follows the third character is ignored.
TEST(DateFormatTest, StylesInEnglish) {
  // In the A2C case Friday is padded to 9 and May to 9, and the 5 gets a leading blank, which
  // makes eight blanks between May and 5. 30 February passes because the day is only held to 31.
  // The year 0089 prints as 89 where the year is written as a number, but as 0089 in style 0.
  static const EvalCase kCases[] = {
      {"DATE('A0', '19890105')", 0, "19890105"},
      {"DATE('A1', '19890105')", 0, "January 5, 1989"},
      {"DATE('A2', '19890105')", 0, "Thursday January 5, 1989"},
      {"DATE('A3', '19890105')", 0, "Thursday January 5"},
      {"DATE('A4', '19890105')", 0, "January 5"},
      {"DATE('A5', '19890105')", 0, "5 January 1989"},
      {"DATE('A6', '19890105')", 0, "January 1989"},
      {"DATE('A7', '19890105')", 0, "01/05/89"},
      {"DATE('A8', '19890105')", 0, "Jan 5, 1989"},
      {"DATE('A9', '19890105')", 0, "89/01/05"},
      {"DATE('B7', '19890105')", 0, "01.05.89"},
      {"DATE('B9', '19891231')", 0, "89.12.31"},
      {"DATE('A', '19890105')", 0, "19890105"},
      {"DATE('a1', '19890105')", 0, "January 5, 1989"},
      {"DATE('A1C', '19890105')", 0, "January    5, 1989"},
      {"DATE('A1cXYZ', '19890105')", 0, "January    5, 1989"},
      {"DATE('A5C', '19890115')", 0, "15 January   1989"},
      {"DATE('A2C', '19890505')", 0, "Friday    May        5, 1989"},
      {"DATE('A8C', '19890105')", 0, "Jan  5, 1989"},
      {"DATE('A1', '19890230')", 0, "February 30, 1989"},
      {"DATE('A1', '00890105')", 0, "January 5, 89"},
      {"DATE('A0', '00890105')", 0, "00890105"},
      {"DATE('A7', '00890105')", 0, "01/05/89"},
      {"DATE('A1', BORN)", 0, "January 5, 1989"},
  };
  RunCases(kCases);
}

TEST(DateFormatTest, OtherLanguages) {
  // Names that fill their width exactly, such as septiembre and miercoles, are followed by the
  // separating blank alone. Pairs like I3 and I3C show that padding comes only from the flag:
  // mercoledi gains nothing from it, gennaio gains two blanks. D7 and I9 check the point as
  // separator.
  static const EvalCase kCases[] = {
      {"DATE('F2', '19890105')", 0, "jeudi janvier 5, 1989"},
      {"DATE('D5C', '19890105')", 0, " 5 Januar    1989"},
      {"DATE('I9', '19890105')", 0, "89.01.05"},
      {"DATE('D2', '19890105')", 0, "Donnerstag Januar 5, 1989"},
      {"DATE('D2C', '19890105')", 0, "Donnerstag Januar     5, 1989"},
      {"DATE('E2', '19890105')", 0, "jueves enero 5, 1989"},
      {"DATE('E6C', '19890905')", 0, "septiembre 1989"},
      {"DATE('E3C', '19890104')", 0, "miercoles enero       4"},
      {"DATE('F3C', '19890101')", 0, "dimanche janvier    1"},
      {"DATE('F8', '19890801')", 0, "aou 1, 1989"},
      {"DATE('D1', '19890301')", 0, "M\x84rz 1, 1989"},
      {"DATE('D8', '19890301')", 0, "M\x84r 1, 1989"},
      {"DATE('D1', '19891001')", 0, "Oktober 1, 1989"},
      {"DATE('D1', '19891201')", 0, "Dezember 1, 1989"},
      {"DATE('D6', '19890901')", 0, "September 1989"},
      {"DATE('D8', '19891001')", 0, "Okt 1, 1989"},
      {"DATE('D8', '19891201')", 0, "Dez 1, 1989"},
      {"DATE('I1', '19891001')", 0, "ottobre 1, 1989"},
      {"DATE('I8', '19891001')", 0, "ott 1, 1989"},
      {"DATE('I3', '19890104')", 0, "mercoledi gennaio 4"},
      {"DATE('I3C', '19890104')", 0, "mercoledi gennaio    4"},
      {"DATE('I3C', '19890105')", 0, "giovedi   gennaio    5"},
      {"DATE('D7', '19890105')", 0, "01.05.89"},
  };
  RunCases(kCases);
}

TEST(DateFormatTest, BadArgumentsAndFormats) {
  // When both arguments are bad, the date decides the status: X1 with month 13 reports the date,
  // X1 with a good date the format. A blank as format is refused, unlike an empty one, since a
  // blank is no language letter. The text ' 9890105' has the right length and fails on its first
  // character.
  static const EvalCase kCases[] = {
      {"DATE('A1', '19891301')", kInvalidDateArgument, ""},
      {"DATE('A1', '19890001')", kInvalidDateArgument, ""},
      {"DATE('A1', '19890100')", kInvalidDateArgument, ""},
      {"DATE('A1', '19890132')", kInvalidDateArgument, ""},
      {"DATE('A1', '00000105')", kInvalidDateArgument, ""},
      {"DATE('A1', '1989010')", kInvalidDateArgument, ""},
      {"DATE('A1', '198901050')", kInvalidDateArgument, ""},
      {"DATE('A1', '1989010x')", kInvalidDateArgument, ""},
      {"DATE('A1', ' 9890105')", kInvalidDateArgument, ""},
      {"DATE('A1', '')", kInvalidDateArgument, ""},
      {"DATE('X1', '19891301')", kInvalidDateArgument, ""},
      {"DATE('X1', '19890105')", kInvalidDateFormat, ""},
      {"DATE('A1X', '19890105')", kInvalidDateFormat, ""},
      {"DATE('AX', '19890105')", kInvalidDateFormat, ""},
      {"DATE('C1', '19890105')", kInvalidDateFormat, ""},
      {"DATE(' ', '19890105')", kInvalidDateFormat, ""},
      {"DATE('X')", kInvalidDateFormat, ""},
  };
  RunCases(kCases);
}

TEST(DateFormatTest, TodayFromTheHost) {
  ExpressionRunner runner;
  // A fixed date makes the results independent of the day the test runs.
  runner.system().SetToday({2026, 12, 22});
  EXPECT_EQ(runner.Run("DATE()").result, "12/22/26");
  // An empty format is not the same as none: it takes style 0, while DATE() uses
  // kDefaultDateFormat with style 7.
  EXPECT_EQ(runner.Run("DATE('')").result, "20261222");
  EXPECT_EQ(runner.Run("DATE('A2')").result, "Tuesday December 22, 2026");
  EXPECT_EQ(runner.Run("DATE('F5')").result, "22 decembre 2026");
  runner.system().SetToday({2001, 2, 3});
  EXPECT_EQ(runner.Run("DATE()").result, "02/03/01");
  // DATE$ has its own form, with hyphens and a four-digit year, and takes no format.
  EXPECT_EQ(runner.Run("DATE$").result, "02-03-2001");
  // A host date that is no date fails like a bad argument.
  runner.system().SetToday({2001, 13, 3});
  // The month must be refused before the writer runs, as it would index past the twelve names.
  EXPECT_EQ(runner.Run("DATE()").status, kInvalidDateArgument);
}

// The dates sit where the formula changes course. January and February count to the year before,
// so 1 January 2000 is computed with year 99 of century 19, and 1 January of year 1 with year 0. 1
// March 1900 makes the sum negative. 29 February 2000 and 28 February 1900 stand at the end of a
// shifted year.
TEST(DateFormatTest, DayOfWeekByZeller) {
  static const struct {
    CalendarDate date;
    // 0 is Sunday, as in the lists of day names that this number indexes.
    int day;
  } kCases[] = {
      {{2000, 1, 1}, 6},   {{1900, 3, 1}, 4},  {{1989, 1, 5}, 4},   {{2026, 12, 22}, 2},
      {{2000, 2, 29}, 2},  {{1900, 2, 28}, 3}, {{1600, 1, 1}, 6},   {{1, 1, 1}, 1},
      {{1999, 12, 31}, 5}, {{2024, 3, 1}, 5},  {{9999, 12, 31}, 5},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DayOfWeek(c.date), c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

}  // namespace
}  // namespace expr
