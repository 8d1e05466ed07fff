/*
 * Checks the function library and the 16-bit count conversion behind it. Most tests are tables
 * whose rows hold an expression's source text, the status expected and the result as text, so a
 * row covers parsing, compiling and the routine together. A number's text opens with a blank or a
 * minus sign, hence " 3" for a length of 3, and failing rows expect an empty result. The record
 * and clock tests drive an ExpressionRunner directly, because they vary the record image, record
 * number, date and time. The last tests call ToWord and ToSignedWord and walk kFunctions without
 * any expression.
 */
#include "expr/functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "expr/expression_test_util.h"

namespace expr {
namespace {

using testing::EvalCase;
using testing::ExpressionRunner;
using testing::RunCases;
using testing::SampleImage;

// Counts and character codes pass through 16 bits, which explains several odd rows: CHR(321)
// leaves 321 - 256 = 65, an "A"; CHR(-1) becomes 65535 and its low byte FF; LEFT with 65537 takes
// 1 character. The longest result is 32765 bytes, so REPLICATE('ab', 16383), which needs 32766,
// fails although its count is small.
TEST(FunctionsTest, TextFunctions) {
  // Negative counts differ by function and must stay so: LEFT and RIGHT give an empty text, SUBSTR
  // takes the rest, STUFF deletes nothing, while SPACE, LPAD, RPAD and STRING$ fail. An empty pad
  // text means blanks for LPAD and RPAD but is an error for STRING$. In CAPS a letter after a
  // non-letter starts a word, except that an apostrophe following a letter continues it: "O'neil",
  // but "'Tis".
  static const EvalCase kCases[] = {
      {"LEN('')", 0, " 0"},
      {"LEN('abc')", 0, " 3"},
      {"LEN(NAME)", 0, " 10"},
      {"ASC('A')", 0, " 65"},
      {"ASC(CHR(200))", 0, " 200"},
      {"ASC('')", kNullString, ""},
      {"AT('', 'ABC')", 0, " 1"},
      {"AT('ABC', '')", 0, " 0"},
      {"AT('', '')", 0, " 0"},
      {"AT('C', 'ABC')", 0, " 3"},
      {"AT('BC', 'ABCBC')", 0, " 2"},
      {"AT('X', 'ABC')", 0, " 0"},
      {"AT('ABCD', 'ABC')", 0, " 0"},
      {"CHR(65)", 0, "A"},
      {"CHR(321)", 0, "A"},
      {"CHR(65.9)", 0, "A"},
      {"CHR(-1)", 0, "\xFF"},
      {"LEN(CHR(0))", 0, " 1"},
      {"CHR$(66)", 0, "B"},
      {"RIGHT('ABCDE', 2)", 0, "DE"},
      {"RIGHT('ABC', 5)", 0, "ABC"},
      {"RIGHT('ABC', 0)", 0, ""},
      {"RIGHT('ABC', -1)", 0, ""},
      {"RIGHT$('ABC', 1)", 0, "C"},
      {"LEFT('ABCDE', 2)", 0, "AB"},
      {"LEFT('ABC', 3)", 0, "ABC"},
      {"LEFT('ABC', 0)", 0, ""},
      {"LEFT('ABC', -2)", 0, ""},
      {"LEFT('ABC', 65537)", 0, "A"},
      {"LEFT$(NAME, 4)", 0, "ABC "},
      {"UPPER('abc xyz \x84')", 0, "ABC XYZ \x84"},
      {"UCASE$('a1')", 0, "A1"},
      {"LOWER('ABC XYZ \x8E')", 0, "abc xyz \x8E"},
      {"LCASE$('A1')", 0, "a1"},
      {"CAPS(\"o'neil\")", 0, "O'neil"},
      {"CAPS('1st')", 0, "1St"},
      {"CAPS('a1b')", 0, "A1B"},
      {"CAPS('HELLO wORLD')", 0, "Hello World"},
      {"CAPS(\"'tis\")", 0, "'Tis"},
      {"CAPS(\"rock'n'roll\")", 0, "Rock'n'roll"},
      {"CAPS('x-ray')", 0, "X-Ray"},
      {"CAPS('caf\x82 au')", 0, "Caf\x82 Au"},
      {"CAPS('')", 0, ""},
      {"TRIM('  ab  ')", 0, "ab"},
      {"TRIM('   ')", 0, ""},
      {"RTRIM('  ab  ')", 0, "  ab"},
      {"RTRIM$('a ')", 0, "a"},
      {"LTRIM('  ab  ')", 0, "ab  "},
      {"LTRIM$(' a')", 0, "a"},
      {"REPLICATE('ab', 3)", 0, "ababab"},
      {"REPLICATE('ab', 0)", 0, ""},
      {"REPLICATE('', -1)", 0, ""},
      {"REPLICATE('ab', -1)", kReplicateOverflow, ""},
      {"LEN(REPLICATE('x', 32765))", 0, " 32765"},
      {"REPLICATE('x', 32766)", kReplicateOverflow, ""},
      {"REPLICATE('ab', 16383)", kReplicateOverflow, ""},
      {"SPACE(3)", 0, "   "},
      {"SPACE$(1)", 0, " "},
      {"SPACE(0)", 0, ""},
      {"SPACE(-1)", kSpaceOverflow, ""},
      {"SPACE(32766)", kSpaceOverflow, ""},
      {"SUBSTR('ABCDE', 0, 2)", 0, "AB"},
      {"SUBSTR('ABCDE', -3, 2)", 0, "AB"},
      {"SUBSTR('ABCDE', 6)", 0, ""},
      {"SUBSTR('ABCDE', 2)", 0, "BCDE"},
      {"SUBSTR('ABCDE', 2, 0)", 0, ""},
      {"SUBSTR('ABCDE', 4, 10)", 0, "DE"},
      {"SUBSTR('ABCDE', 2, -1)", 0, "BCDE"},
      {"MID$('ABCDE', 2, 2)", 0, "BC"},
      {"STUFF('ABCDE', 2, 2, 'xy')", 0, "AxyDE"},
      {"STUFF('ABCDE', 9, 2, 'xy')", 0, "ABCDExy"},
      {"STUFF('ABCDE', 6, 2, 'xy')", 0, "ABCDExy"},
      {"STUFF('ABCDE', 2, -1, 'xy')", 0, "AxyBCDE"},
      {"STUFF('', 3, 1, 'r')", 0, "r"},
      {"STUFF('ABCDE', 0, 1, '')", 0, "BCDE"},
      {"STUFF('ABCDE', 4, 10, 'z')", 0, "ABCz"},
      {"LPAD('ABC', 5, '*')", 0, "**ABC"},
      {"LPAD('ABC', 2, '*')", 0, "AB"},
      {"LPAD('ABC', 0, '*')", 0, ""},
      {"LPAD('ABC', 5, 'xyz')", 0, "xxABC"},
      {"LPAD('ABC', 5, 321)", 0, "AAABC"},
      {"LPAD('ABC', 5, '')", 0, "  ABC"},
      {"LPAD('ABC', -1, '*')", kLeftPadOverflow, ""},
      {"LPAD('ABC', 32766, '*')", kLeftPadOverflow, ""},
      {"RPAD('ABC', 5, '')", 0, "ABC  "},
      {"RPAD('ABC', 5, 42)", 0, "ABC**"},
      {"RPAD('ABC', 3, 42)", 0, "ABC"},
      {"RPAD('ABC', -1, '*')", kRightPadOverflow, ""},
      {"RPAD('ABC', 32766, '*')", kRightPadOverflow, ""},
      {"LEN(RPAD('', 32765, '*'))", 0, " 32765"},
      {"STRING$(3, 'xy')", 0, "xxx"},
      {"STRING$(3, 65)", 0, "AAA"},
      {"STRING$(0, 'x')", 0, ""},
      {"STRING$(3, '')", kStringOverflow, ""},
      {"STRING$(-1, 'x')", kStringOverflow, ""},
      {"STRING$(32766, 'x')", kStringOverflow, ""},
      {"INSTR('ABC', '')", 0, " 1"},
      {"INSTR(5, 'ABC', '')", 0, " 0"},
      {"INSTR(2, 'ABC', '')", 0, " 2"},
      {"INSTR(3, 'ABC', '')", 0, " 3"},
      {"INSTR(4, 'ABC', '')", 0, " 0"},
      {"INSTR('ABCABC', 'BC')", 0, " 2"},
      {"INSTR(3, 'ABCABC', 'BC')", 0, " 5"},
      {"INSTR(0, 'ABC', 'A')", 0, " 1"},
      {"INSTR(-5, 'ABC', 'C')", 0, " 3"},
      {"INSTR('', 'A')", 0, " 0"},
      {"INSTR('', '')", 0, " 0"},
      {"INSTR('ABC', 'X')", 0, " 0"},
  };
  RunCases(kCases);
  ExpressionRunner runner;
  // RECORD returns the image whole, including the first byte that DELETED reads, so its length is
  // the full 52.
  EXPECT_EQ(runner.Run("RECORD()", SampleImage()).result, SampleImage());
  EXPECT_EQ(runner.Run("LEN(RECORD())", SampleImage()).result, " 52");
}

// INT rounds down instead of cutting, so -2.5 gives -3, and the rows that add a fraction show that
// its result calculates on as an ordinary number. VAL stops at the first character that does not
// fit: '0x10' yields the 0 before the x. '1e999' exceeds a double's range and becomes infinity,
// whose text is 1E+999.
TEST(FunctionsTest, NumberFunctions) {
  static const EvalCase kCases[] = {
      {"RECNO()", 0, " 17"},
      {"ABS(-3)", 0, " 3"},
      {"ABS(2.5)", 0, " 2.5"},
      {"ABS(-0)", 0, " 0"},
      {"MAX(1, 2)", 0, " 2"},
      {"MAX(3, 2)", 0, " 3"},
      {"MIN(1, 2)", 0, " 1"},
      {"MIN(-1, -2)", 0, "-2"},
      {"VAL('  12.5x')", 0, " 12.5"},
      {"VAL('')", 0, " 0"},
      {"VAL('-.5')", 0, "-.5"},
      {"VAL('1e3')", 0, " 1000"},
      {"VAL('inf')", 0, " 0"},
      {"VAL('nan')", 0, " 0"},
      {"VAL('0x10')", 0, " 0"},
      {"VAL('1e999')", 0, " 1E+999"},
      {"VAL(NAME)", 0, " 0"},
      {"INT(-2.5)", 0, "-3"},
      {"INT(2.5)", 0, " 2"},
      {"INT(-2.5) + 0.1", 0, "-2.9"},
      {"INT(-2.5) + 1 / 3", 0, "-2.6666666666666665"},
      {"STR$(5)", 0, " 5"},
      {"STR$(-2.5)", 0, "-2.5"},
      {"STR$(1 / 3)", 0, " .3333333333333333"},
  };
  RunCases(kCases);
}

// STR cuts surplus decimals and never rounds: 1.999 with two decimals is 1.99. A value that cuts
// to zero loses its sign, so -0.5 prints as 0. Stars fill the width when the text does not fit:
// -123 with one decimal needs the six characters of -123.0 and has five. Decimals of -1 act like
// none, but -2 fails, as does a width that leaves no room for the point, such as 2 with 2
// decimals.
TEST(FunctionsTest, Str) {
  static const EvalCase kCases[] = {
      {"STR(3.14159, 6, 2)", 0, "  3.14"},
      {"STR(2.7, 3)", 0, "  2"},
      {"STR(-2.7, 3)", 0, " -2"},
      {"STR(-0.5, 3)", 0, "  0"},
      {"STR(0.5, 3)", 0, "  0"},
      {"STR(5, 3)", 0, "  5"},
      {"STR(5, 3, -1)", 0, "  5"},
      {"STR(5, 3, 0)", 0, "  5"},
      {"STR(5, 4, 1)", 0, " 5.0"},
      {"STR(1.999, 5, 2)", 0, " 1.99"},
      {"STR(-2.75, 6, 1)", 0, "  -2.7"},
      {"STR(5, 0)", 0, ""},
      {"STR(123, 3)", 0, "123"},
      {"STR(5, 1)", 0, "5"},
      {"STR(0.5, 2, 1)", 0, ".5"},
      {"STR(0.5, 4, 1)", 0, "  .5"},
      {"STR(-5, 1)", 0, "*"},
      {"STR(-5, 2)", 0, "-5"},
      {"STR(123456, 4)", 0, "****"},
      {"STR(-123, 5, 1)", 0, "*****"},
      {"STR(0.00001, 10, 5)", 0, "    .00001"},
      {"STR(0.000001, 10, 5)", 0, "    .00000"},
      {"STR(-0, 3)", 0, "  0"},
      {"STR(100000000000000000000, 22)", 0, " 100000000000000000000"},
      {"STR(VAL('1e999'), 5)", 0, "*****"},
      {"STR(VAL('-1e999'), 5, 1)", 0, "*****"},
      {"STR(AMOUNT, 8, 2)", 0, "   12.50"},
      {"STR(5, 2, 2)", kInvalidStringArgument, ""},
      {"STR(5, -1)", kInvalidStringArgument, ""},
      {"STR(5, 5, -2)", kInvalidStringArgument, ""},
      {"STR(5, 3, 32767)", kInvalidStringArgument, ""},
      {"STR(5, 32767)", kStackOverflow, ""},
  };
  RunCases(kCases);
}

TEST(FunctionsTest, RecordFunctionsAndClock) {
  ExpressionRunner runner;
  EXPECT_EQ(runner.Run("DELETED()", SampleImage()).result, "F");
  EXPECT_EQ(runner.Run("DELETED()", "*" + SampleImage().substr(1)).result, "T");
  // An empty image has no first byte to look at and counts as deleted.
  EXPECT_EQ(runner.Run("DELETED()", "").result, "T");
  EXPECT_EQ(runner.Run("TIME()").result, "13:45:07");
  EXPECT_EQ(runner.Run("TIME$").result, "13:45:07");
  EXPECT_EQ(runner.Run("DATE$").result, "01-05-1989");
  EXPECT_EQ(runner.Run("RECNO()", "", 0).result, " 0");
  // The record number reaches the expression uncut, fraction included.
  EXPECT_EQ(runner.Run("RECNO()", "", 5.9).result, " 5.9");
  // The same runner is used again, so the expectations above need its starting clock and must run
  // before these two calls. Day 22 can only be a day, which fixes the order month-day-year.
  runner.system().SetToday({2026, 12, 22});
  runner.system().SetTimeOfDay("07:08:09");
  EXPECT_EQ(runner.Run("DATE$").result, "12-22-2026");
  EXPECT_EQ(runner.Run("TIME()").result, "07:08:09");
}

// The value is cut toward zero first and wrapped second: -2.9 becomes -2, then 65536 - 2 = 65534,
// which reads as -2 when signed.
TEST(FunctionsTest, CountsBecomeSixteenBitsWithoutOverflow) {
  static const struct {
    double value;
    uint16_t word;
    int16_t signed_word;
  } kCases[] = {
      {0, 0, 0},
      {2.9, 2, 2},
      {-2.9, 65534, -2},
      {65535, 65535, -1},
      {65536, 0, 0},
      {65537, 1, 1},
      {-1, 65535, -1},
      {32768, 32768, -32768},
      {4294967297.0, 1, 1},
      {1e300, static_cast<uint16_t>(std::fmod(1e300, 65536.0)), 0},
      {std::numeric_limits<double>::infinity(), 0, 0},
      {-std::numeric_limits<double>::infinity(), 0, 0},
      {std::nan(""), 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ToWord(c.value), c.word) << c.value;
    // The signed column is compared for moderate finite values only; in the rows for 1e300, the
    // infinities and NaN it is not looked at. 4294967297 lies below the bound and is still
    // checked.
    if (std::isfinite(c.value) && std::fabs(c.value) < 1e10) {
      EXPECT_EQ(ToSignedWord(c.value), c.signed_word) << c.value;
    }
  }
}

// Counts below 2^63 take the whole number's low 16 bits, larger ones the
// remainder of a division; both must agree at the edge between them.
TEST(FunctionsTest, CountsAtTheEdgeOfTheWholeNumberWay) {
  // Near 2^63 doubles are 1024 apart below and 2048 apart above, so these are the closest
  // neighbours on both sides of the edge. 2^53 + 65538 must leave 2, and -65536.5 must leave 0
  // once its fraction is cut.
  static const double kValues[] = {0x1p63 - 1024, -(0x1p63 - 1024), 0x1p63,         -0x1p63,
                                   0x1p63 + 2048, -(0x1p63 + 2048), 0x1p53 + 65538, -65536.5};
  for (const double value : kValues) {
    double rest = std::fmod(std::trunc(value), 65536.0);
    // fmod keeps the sign of its first operand, so a negative remainder is lifted into 0..65535
    // before the cast. For -(2^63 - 1024) it is -64512, which becomes 1024.
    if (rest < 0) rest += 65536.0;
    EXPECT_EQ(ToWord(value), static_cast<uint16_t>(rest)) << value;
  }
}

// Rows are looked up by function number, so a row inserted or moved without renumbering would make
// compiled calls run another routine.
TEST(FunctionsTest, TableRowsMatchTheirNumbers) {
  for (int i = 0; i < kFunctionCount; ++i) {
    EXPECT_EQ(kFunctions[i].number, i);
    // The comparison works both ways: IIF must have no routine, and every other row must have one.
    EXPECT_EQ(kFunctions[i].routine == nullptr, i == kIifNumber) << kFunctions[i].name;
  }
}

}  // namespace
}  // namespace expr
