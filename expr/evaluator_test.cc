/*
 * Runs expressions and hand-built code bytes on record images and checks the status and the result
 * text. An ExpressionRunner carries each input: Run takes expression text, while Evaluate takes
 * code directly, which lets tests feed byte sequences that break the instruction format. A rule
 * checked throughout is that a failed evaluation leaves an empty result. The closing tests use
 * random input from fixed seeds, where finishing with a status matters more than the value
 * computed.
 */
#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "expr/expression_test_util.h"
#include "expr/opcodes.h"

namespace expr {
namespace {

using testing::EvalCase;
using testing::ExpressionRunner;
using testing::RunCases;
using testing::SampleImage;
using testing::TestImage;

TEST(EvaluatorTest, OperatorsOnTheSampleRecord) {
  // Each row holds an expression, the expected status and the expected result. Exact comparison
  // counts length, so the ten-byte NAME differs from [ABC], while the dotted relations look only
  // at the shorter length and ignore case. The minus on texts moves trailing blanks to the end:
  // NAME - [!] is ABC, the mark and seven blanks, 11 bytes in all. With a true left side, .AND.
  // leaves the right operand as it stands, so 1 = 1 .AND. ACTIVE gives Y and not T. The 1/0 rows
  // show which operands are skipped.
  static const EvalCase kCases[] = {
      {"", 0, ""},
      {"()", 0, ""},
      {"5", 0, " 5"},
      {"-2.5", 0, "-2.5"},
      {"0.25", 0, " .25"},
      {"RECNO()", 0, " 17"},
      {"NAME", 0, "ABC       "},
      {"AMOUNT", 0, " 12.5"},
      {"NOTES + 1", 0, " 43"},
      {"BORN", 0, "19890105"},
      {"CODE", 0, "zz"},
      {"2 * 3", 0, " 6"},
      {"7 / 2", 0, " 3.5"},
      {"0 / 5", 0, " 0"},
      {"1 / 0", kDivideOverflow, ""},
      {"1 / (2 - 2)", kDivideOverflow, ""},
      {"2 + 3 * 4", 0, " 14"},
      {"(2 + 3) * 4", 0, " 20"},
      {"10 - 4 - 3", 0, " 3"},
      {"-AMOUNT", 0, "-12.5"},
      {"- -2", 0, " 2"},
      {"0.1 + 0.2", 0, " .30000000000000004"},
      {"[AB] + [CD]", 0, "ABCD"},
      {"[AB  ] - [CD]", 0, "ABCD  "},
      {"[] - [CD]", 0, "CD"},
      {"[AB] - []", 0, "AB"},
      {"[  ] - [x]", 0, "x  "},
      {"NAME - [!]", 0, "ABC!       "},
      {"NAME = [ABC]", 0, "F"},
      {"TRIM(NAME) = [ABC]", 0, "T"},
      {"NAME = [ABC       ]", 0, "T"},
      {"[AB] < [ABC]", 0, "T"},
      {"[AB] = [ABC]", 0, "F"},
      {"[AB] == [AB]", 0, "T"},
      {"[abd] < [ABE]", 0, "F"},
      {"[abd] .LT. [ABE]", 0, "T"},
      {"[ABC] .EQ. [abcdef]", 0, "T"},
      {"[abcdef] .EQ. [ABC]", 0, "T"},
      {"[abc] .NE. [ABD]", 0, "T"},
      {"[abc] .GT. [ABB]", 0, "T"},
      {"[abc] .GE. [ABC]", 0, "T"},
      {"[abc] .LE. [ABCD]", 0, "T"},
      {"[] .EQ. [ABC]", 0, "T"},
      {"[\x84] > [z]", 0, "T"},
      {"[B] > [A]", 0, "T"},
      {"[A] >= [A]", 0, "T"},
      {"[A] <= [B]", 0, "T"},
      {"[A] # [A]", 0, "F"},
      {"[A] <> [B]", 0, "T"},
      {"1 < 2", 0, "T"},
      {"2 <= 2", 0, "T"},
      {"3 > 2", 0, "T"},
      {"2 >= 3", 0, "F"},
      {"2 = 2", 0, "T"},
      {"2 # 2", 0, "F"},
      {"2 <> 3", 0, "T"},
      {"2 == 2", 0, "T"},
      {"AMOUNT .GT. 12", 0, "T"},
      {"START >= [0300] .AND. START <= [0600]", 0, "T"},
      {"START >= [0500] .AND. START <= [0600]", 0, "F"},
      {"ACTIVE", 0, "Y"},
      {".NOT. ACTIVE", 0, "F"},
      {".NOT. .NOT. ACTIVE", 0, "T"},
      {"1 = 1 .AND. ACTIVE", 0, "Y"},
      {"1 = 2 .AND. ACTIVE", 0, "F"},
      {"1 = 2 .OR. ACTIVE", 0, "Y"},
      {"1 = 1 .OR. ACTIVE", 0, "T"},
      {"1 = 1 .OR. 1/0 = 1", 0, "T"},
      {"1 = 2 .AND. 1/0 = 1", 0, "F"},
      {"1 = 1 .AND. 1/0 = 1", kDivideOverflow, ""},
      {"1 = 2 .OR. 1 = 2 .OR. 2 = 2", 0, "T"},
      {"1 = 1 .OR. 1 = 2 .AND. 1/0 = 1", 0, "T"},
      {"IIF(ACTIVE, [yes], [no])", 0, "yes"},
      {"IIF(.NOT. ACTIVE, [yes], [no])", 0, "no"},
      {"IIF(1 = 1, 1, 1/0)", 0, " 1"},
      {"IIF(1 = 2, 1/0, 2)", 0, " 2"},
      {"IIF(1 = 1, 1 = 1, 1 = 2)", 0, "T"},
  };
  RunCases(kCases);
}

TEST(EvaluatorTest, LogicalFieldValues) {
  // The letters are tested through .NOT. because ACTIVE alone would return the stored letter
  // unchanged; .NOT. pops it as a logical and pushes a fresh T or F.
  static const char* const kTrue[] = {"T", "t", "Y", "y"};
  // A blank and an unknown letter count as false and raise no error.
  static const char* const kFalse[] = {"F", "N", "n", " ", "?"};
  ExpressionRunner runner;
  for (const char* letter : kTrue) {
    EXPECT_EQ(runner.Run(".NOT. ACTIVE", TestImage({{"ACTIVE", letter}})).result, "F") << letter;
  }
  for (const char* letter : kFalse) {
    EXPECT_EQ(runner.Run(".NOT. ACTIVE", TestImage({{"ACTIVE", letter}})).result, "T") << letter;
  }
}

TEST(EvaluatorTest, NumericFields) {
  // Field text is turned into a number and back, so padding and trailing zeros vanish. Text
  // without a number gives 0, and reading stops at a blank after the digits, so 1 2 gives 1. The
  // blank in front of results that are not negative holds the place of the sign.
  static const struct {
    const char* field;
    const char* result;
  } kCases[] = {
      {"        ", " 0"},   {"   12.50", " 12.5"}, {"  -3.25 ", "-3.25"},
      {"1.5e2   ", " 150"}, {"  abc   ", " 0"},    {" 1 2    ", " 1"},
  };
  ExpressionRunner runner;
  for (const auto& c : kCases) {
    EXPECT_EQ(runner.Run("AMOUNT", TestImage({{"AMOUNT", c.field}})).result, c.result) << c.field;
  }
}

TEST(EvaluatorTest, FieldBeyondTheRecordImageFails) {
  ExpressionRunner runner;
  const std::string image = SampleImage();
  // CODE takes the two bytes at offset 50 and so ends at 52: an image of 51 bytes is one short,
  // and one of exactly 52 is enough.
  EXPECT_EQ(runner.Run("CODE", image.substr(0, 51)).status, kErroneousRecordLength);
  EXPECT_EQ(runner.Run("CODE", image.substr(0, 52)).status, 0);
  EXPECT_EQ(runner.Run("AMOUNT + 1", "").status, kErroneousRecordLength);
  // The true left side jumps over both reads of CODE, so the empty image is never found too short.
  // Field bounds are checked when a field is pushed, not before the run.
  const testing::Outcome outcome = runner.Run("1 = 1 .OR. CODE = CODE", "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.result, "T");
}

TEST(EvaluatorTest, DamagedCodeFailsWith139) {
  // The explicit lengths are needed because many of these codes contain zero bytes, at which a
  // plain C string would end. Operands have their low byte first: in the text case 05 00 announces
  // 5 bytes where only 2 follow. The jump to 0 fails because a target must lie beyond the jump
  // itself; the jump to 255 is forward, and fails when the next step finds itself past the end.
  static const std::string kCodes[] = {
      std::string(),           // empty
      std::string(1, '\0'),    // Abort
      std::string("\x28", 1),  // beyond the opcodes
      std::string("\xFF", 1),  //
      std::string("\x03", 1),  // NoOp, then off the end
      std::string("\x04\x05\x00"
                  "ab",
                  5),                  // text longer than the code
      std::string("\x05\x00\x00", 3),  // number cut short
      std::string("\x02\x00\x00\x01"
                  "C",
                  5),  // jump backwards to itself
      std::string("\x02\xFF\x00\x01"
                  "C",
                  5),  // jump beyond the code
      std::string("\x25\x03\x01"
                  "N",
                  4),  // CallFunction IIF
      std::string("\x25\x21\x01"
                  "N",
                  4),  // CallFunction 33
      std::string("\x04\x01\x00"
                  "a\x01"
                  "N",
                  6),  // a text where End wants a number
      std::string("\x04\x01\x00"
                  "a\x25\x1A\x01"
                  "C",
                  8),  // LPAD with a bad type letter
      std::string("\x27"
                  "7\x01"
                  "C",
                  4),  // FormatDate with a bad count
  };
  ExpressionRunner runner;
  for (const std::string& code : kCodes) {
    // Starts out filled, so that the check below proves the failure cleared it.
    std::string result = "previous";
    EXPECT_EQ(runner.Evaluate(code, SampleImage(), result), kMacroCorrupted)
        << ::testing::PrintToString(code);
    EXPECT_EQ(result, "");
  }
}

TEST(EvaluatorTest, StackUnderflowAndNoOp) {
  ExpressionRunner runner;
  std::string result;
  // These two begin with an operator although nothing has been pushed, so its first pop fails.
  EXPECT_EQ(runner.Evaluate(std::string("\x0A\x01N", 3), "", result), kStackUnderflow);
  EXPECT_EQ(runner.Evaluate(std::string("\x23\x01L", 3), "", result), kStackUnderflow);
  // End with N must pop a number and fails on an empty stack; with another type letter, as in the
  // next case, an empty stack is valid and means the empty text.
  EXPECT_EQ(runner.Evaluate(std::string("\x03\x01N", 3), "", result), kStackUnderflow);
  EXPECT_EQ(runner.Evaluate(std::string("\x03\x01"
                                        "C",
                                        3),
                            "", result),
            0);
  EXPECT_EQ(result, "");
}

TEST(EvaluatorTest, CodeOfAFailedCompilationFails) {
  ExpressionRunner runner;
  // Whatever code a failed compile leaves must not yield a value, so that a caller who overlooks
  // the compile error still meets a failure.
  const testing::Outcome failed = runner.Compile("NAME +");
  std::string result = "x";
  EXPECT_EQ(runner.Evaluate(failed.code, SampleImage(), result), kMacroCorrupted);
  EXPECT_EQ(result, "");
}

TEST(EvaluatorTest, StackOverflowIs129) {
  ExpressionRunner runner;
  // A text takes its length plus 2 bytes on a stack of 32767. Two texts of 20000 would need 40004,
  // so the sum fails before anything is joined.
  EXPECT_EQ(runner.Run("REPLICATE('x', 20000) + REPLICATE('y', 20000)").status, kStackOverflow);
  EXPECT_EQ(runner.Run("SPACE(20000) + SPACE(20000)").status, kStackOverflow);
  // SPACE(32765) fills the stack to the last byte, leaving no room for the 3 bytes of 'x'. Alone,
  // as in the next case, it fits.
  EXPECT_EQ(runner.Run("SPACE(32765) + 'x'").status, kStackOverflow);
  EXPECT_EQ(runner.Run("LEN(SPACE(32765))").result, " 32765");
  // Both operands lie on the stack together, 32004 bytes, before they are joined into one entry of
  // 32002.
  EXPECT_EQ(runner.Run("LEN(SPACE(16000) + SPACE(16000))").result, " 32000");
}

// A field compared with a literal is compared in place; it must give what
// the same texts give when both are pushed (two literals).
TEST(EvaluatorTest, FieldComparedWithALiteralAsTwoLiterals) {
  static const char* const kOperators[] = {
      "=", "<", ">", "#", "<=", ">=", "==", ".EQ.", ".LT.", ".GT.", ".NE.", ".LE.", ".GE."};
  // Chosen around the field's ten bytes: equal, shorter, greater, a beginning of it, other case,
  // one byte longer, empty, and a byte above 127 that must compare as unsigned.
  static const char* const kLiterals[] = {"ABC       ", "ABC",         "ABD", "AB",
                                          "abc",        "abc       x", "",    "\x84"};
  ExpressionRunner runner;
  const std::string image = SampleImage();
  for (const char* op : kOperators) {
    for (const char* literal : kLiterals) {
      const std::string right = std::string(" ") + op + " [" + literal + "]";
      const testing::Outcome in_place = runner.Run("NAME" + right, image);
      // The left literal has the same bytes as NAME, but no field is pushed, so this run takes the
      // ordinary path of two pushes and a comparison.
      const testing::Outcome pushed = runner.Run("[ABC       ]" + right, image);
      ASSERT_EQ(in_place.status, 0) << right;
      EXPECT_EQ(in_place.result, pushed.result) << right;
    }
  }
}

// In place, the comparison pushes only its logical; it still fails where
// pushing the field and the literal would overflow the stack.
TEST(EvaluatorTest, FieldComparedWithALiteralNeedsRoomForBoth) {
  ExpressionRunner runner;
  const std::string image = SampleImage();
  // 32750 bytes of SPACE's entry, 12 of NAME's, 5 of the literal's: 32767.
  const testing::Outcome fits =
      runner.Run("LEN(SPACE(32748) + IIF(NAME = [ABC], 'x', 'y'))", image);
  EXPECT_EQ(fits.status, 0);
  // Both branches of IIF are one byte long, so the length is 32749 whichever way the comparison
  // goes; this case tests room, not the relation.
  EXPECT_EQ(fits.result, " 32749");
  // One more blank raises the need to 32768, one byte too many. The next case reaches the same
  // total with a literal one byte longer.
  EXPECT_EQ(runner.Run("LEN(SPACE(32749) + IIF(NAME = [ABC], 'x', 'y'))", image).status,
            kStackOverflow);
  EXPECT_EQ(runner.Run("LEN(SPACE(32748) + IIF(NAME = [ABCD], 'x', 'y'))", image).status,
            kStackOverflow);
}

TEST(EvaluatorTest, RepeatedEvaluationGivesTheSameResult) {
  ExpressionRunner runner;
  const testing::Outcome compiled =
      runner.Compile("IIF(ACTIVE, UPPER(TRIM(NAME)) + STR(AMOUNT, 8, 2), [none])");
  ASSERT_EQ(compiled.compile_status, 0);
  const std::string image = SampleImage();
  for (int i = 0; i < 1000; ++i) {
    std::string result;
    ASSERT_EQ(runner.Evaluate(compiled.code, image, result), 0);
    // TRIM leaves the 3 bytes ABC, and STR pads 12.50 to 8 bytes, which gives 11.
    ASSERT_EQ(result, "ABC   12.50");
  }
  // A failure in between leaves nothing behind for the next evaluation.
  std::string result;
  // The empty image fails at the first field read, ACTIVE.
  EXPECT_EQ(runner.Evaluate(compiled.code, "", result), kErroneousRecordLength);
  EXPECT_EQ(runner.Evaluate(compiled.code, image, result), 0);
  EXPECT_EQ(result, "ABC   12.50");
}

// Random token soup must compile or fail with a status, and whatever
// compiles must evaluate to a status, on any record image.
TEST(EvaluatorTest, RandomTokenSoupNeverCrashes) {
  // Function names carry their opening parenthesis so that calls often get past the parser's first
  // step. The lone bracket, the dollar sign and the dot are there to provoke errors.
  static const char* const kTokens[] = {
      "NAME",   "START",      "ACTIVE", "AMOUNT",   "BORN",    "NOTES",    "CODE",    "DATE",
      "1",      "0",          "-3.5",   ".5",       "[ab]",    "'x'",      "\"\"",    "[",
      "(",      ")",          ",",      "+",        "-",       "*",        "/",       "=",
      "<",      ">",          "#",      "<>",       "<=",      ">=",       "==",      ".AND.",
      ".OR.",   ".NOT.",      ".EQ.",   ".LT.",     "IIF(",    "STR(",     "SUBSTR(", "LEFT(",
      "RIGHT(", "LPAD(",      "RPAD(",  "STRING$(", "INSTR(",  "DATE(",    "CHR(",    "ASC(",
      "SPACE(", "REPLICATE(", "STUFF(", "AT(",      "CAPS(",   "VAL(",     "LEN(",    "INT(",
      "MAX(",   "ABS(",       "TIME$",  "DATE$",    "RECORD(", "DELETED(", "$",       "'A1'",
      "'F2C'",  "'19890105'", "65535",  "-32769",   "1e308",   "99999",    ".",
  };
  // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
  std::mt19937 random(4711);
  ExpressionRunner runner;
  // The shorter images make field reads fail partway: 20 bytes still hold the fields at the front
  // but not CODE, which ends at 52.
  const std::string images[] = {SampleImage(), "", "*", SampleImage().substr(0, 20)};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      text += kTokens[random() % std::size(kTokens)];
      // Without a blank, neighbouring tokens can fuse, as 1 and 0 into 10, which adds inputs the
      // list does not contain.
      if (random() % 2 == 0) text += ' ';
    }
    const testing::Outcome outcome = runner.Compile(text);
    if (outcome.compile_status != 0) {
      // A failed compile must also report the type E.
      EXPECT_EQ(outcome.type, 'E') << text;
      continue;
    }
    for (const std::string& image : images) {
      std::string result;
      const StatusCode status = runner.Evaluate(outcome.code, image, result);
      // Any status is acceptable here; only a result left behind by a failure is wrong.
      if (status != 0) {
        EXPECT_EQ(result, "") << text;
      }
    }
  }
}

// Random bytes as code: every run ends with a status.
TEST(EvaluatorTest, RandomCodeNeverCrashes) {
  std::mt19937 random(1234);
  ExpressionRunner runner;
  for (int round = 0; round < 20000; ++round) {
    std::string code(1 + random() % 40, '\0');
    // Values run from 0 to kOpcodeCount + 3, so just four of them are no opcode. Bytes from the
    // full range would mostly end the run at the first instruction and seldom reach the operand
    // checks.
    for (char& c : code) c = static_cast<char>(random() % (kOpcodeCount + 4));
    std::string result;
    (void)runner.Evaluate(code, SampleImage(), result);
  }
}

}  // namespace
}  // namespace expr
