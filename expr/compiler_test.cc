/*
 * Compiles small expressions and checks what comes out: the status, the result type letter and the
 * byte code. Text goes into ExpressionRunner::Compile, which hands back an Outcome, and the code
 * in it is mostly compared as a Disassemble listing, so the instructions and their offsets are
 * both pinned. Failing expressions are checked for their status, the type E and a final Abort
 * byte. The last tests push nesting and code length past the compiler's limits.
 */
#include "expr/compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "expr/disassembler.h"
#include "expr/expression_test_util.h"

namespace expr {
namespace {

using testing::ExpressionRunner;

// Pins the raw bytes as well as the listing, so a change of encoding shows even if the
// disassembler changes along with it.
TEST(CompilerTest, SelectionCompilesByteForByte) {
  ExpressionRunner runner;
  const testing::Outcome outcome = runner.Compile("START >= [0300] .AND. START <= [0600]");
  ASSERT_EQ(outcome.compile_status, 0);
  EXPECT_EQ(outcome.type, 'L');
  // Words are stored low byte first: 0x1B 0x00 is 27. A PushField takes 4 bytes and a PushText 3
  // plus its characters, so the first comparison lands at 4 + 7 = 11. The jump target is known
  // only once the right operand is out, and is the End at 27.
  static const unsigned char kExpected[] = {
      0x06, 0x0B, 0x00, 0x04,                 // 0: PushField START (offset 11, 4 bytes)
      0x04, 0x04, 0x00, '0',  '3', '0', '0',  // 4: PushText 0300
      0x18,                                   // 11: GreaterEqualText
      0x21, 0x1B, 0x00,                       // 12: AndJump 27 (the End)
      0x06, 0x0B, 0x00, 0x04,                 // 15: PushField START
      0x04, 0x04, 0x00, '0',  '6', '0', '0',  // 19: PushText 0600
      0x16,                                   // 26: LessEqualText
      0x01, 'L',                              // 27: End L
  };
  // The length is passed explicitly because the code holds zero bytes; built from the pointer
  // alone, the string would end before the third byte.
  EXPECT_EQ(outcome.code, std::string(reinterpret_cast<const char*>(kExpected), sizeof kExpected));
  EXPECT_EQ(Disassemble(outcome.code),
            "0 PushField 11 4\n4 PushText [0300]\n11 GreaterEqualText\n12 AndJump 27\n"
            "15 PushField 11 4\n19 PushText [0600]\n26 LessEqualText\n27 End L\n");
}

// The listing gives each instruction with its offset, so an instruction that changes size moves
// the offsets after it and, with them, the jump targets.
struct ShapeCase {
  const char* expression;
  const char* listing;
};

// The offsets follow from the instruction sizes: PushNumber takes 9 bytes, a jump 3 and a plain
// operator 1. In the IIF case JumpIfFalse goes to 14, just past the 3-byte Jump at 11 that ends
// the true branch; that Jump goes to 19, past the false branch. Both branches thus meet at the
// End.
TEST(CompilerTest, CodeShapes) {
  // Order shows precedence: Negate comes after Multiply, so a sign covers the whole product, and
  // .NOT. covers a comparison but not a following .AND. Left-out last arguments of STR and SUBSTR
  // are pushed as -1. Where the argument type or count varies, the call carries it: C or N for the
  // pads, 2 or 3 for INSTR. DATE alone is a field, DATE() the function. In 2.AND. the point
  // belongs to the operator, not to the number.
  static const ShapeCase kCases[] = {
      {"", "0 End O\n"},
      {"    ", "0 End O\n"},
      {"()", "0 End O\n"},
      {"1+2*3", "0 PushNumber 1\n9 PushNumber 2\n18 PushNumber 3\n27 Multiply\n28 Add\n29 End N\n"},
      {"-AMOUNT*2", "0 PushNumericField 16 8\n4 PushNumber 2\n13 Multiply\n14 Negate\n15 End N\n"},
      {"+AMOUNT", "0 PushNumericField 16 8\n4 End N\n"},
      {"NOTES", "0 PushNumericField 32 10\n4 End N\n"},
      {"BORN", "0 PushField 24 8\n4 End C\n"},
      {"NAME - START", "0 PushField 1 10\n4 PushField 11 4\n8 ConcatTrimmed\n9 End C\n"},
      {"NAME + START", "0 PushField 1 10\n4 PushField 11 4\n8 Concat\n9 End C\n"},
      {"AMOUNT - 1", "0 PushNumericField 16 8\n4 PushNumber 1\n13 Subtract\n14 End N\n"},
      {"ACTIVE .OR. ACTIVE", "0 PushField 15 1\n4 OrJump 11\n7 PushField 15 1\n11 End L\n"},
      {".NOT. ACTIVE .AND. ACTIVE",
       "0 PushField 15 1\n4 Not\n5 AndJump 12\n8 PushField 15 1\n12 End L\n"},
      {".NOT. NAME = START", "0 PushField 1 10\n4 PushField 11 4\n8 EqualText\n9 Not\n10 End L\n"},
      {"IIF(ACTIVE, 'x', 'yy')",
       "0 PushField 15 1\n4 JumpIfFalse 14\n7 PushText [x]\n11 Jump 19\n14 PushText [yy]\n"
       "19 End C\n"},
      {"STR(5,3)",
       "0 PushNumber 5\n9 PushNumber 3\n18 PushNumber -1\n27 CallFunction 10\n29 End C\n"},
      {"SUBSTR(NAME,2)",
       "0 PushField 1 10\n4 PushNumber 2\n13 PushNumber -1\n"
       "22 CallFunction 24\n24 End C\n"},
      {"MID$(NAME,2,3)",
       "0 PushField 1 10\n4 PushNumber 2\n13 PushNumber 3\n"
       "22 CallFunction 24\n24 End C\n"},
      {"LPAD(NAME,5,'*')",
       "0 PushField 1 10\n4 PushNumber 5\n13 PushText [*]\n17 CallFunction 26 C\n20 End C\n"},
      {"RPAD(NAME,5,42)",
       "0 PushField 1 10\n4 PushNumber 5\n13 PushNumber 42\n22 CallFunction 27 N\n25 End C\n"},
      {"STRING$(3,'x')", "0 PushNumber 3\n9 PushText [x]\n13 CallFunction 29 C\n16 End C\n"},
      {"INSTR(NAME,'A')", "0 PushField 1 10\n4 PushText [A]\n8 CallFunction 30 2\n11 End N\n"},
      {"INSTR(2,NAME,'A')",
       "0 PushNumber 2\n9 PushField 1 10\n13 PushText [A]\n17 CallFunction 30 3\n20 End N\n"},
      {"DATE", "0 PushField 42 8\n4 End C\n"},
      {"DATE()", "0 FormatDate 0\n2 End C\n"},
      {"DATE('F2')", "0 PushText [F2]\n5 FormatDate 1\n7 End C\n"},
      {"DATE('F2', BORN)", "0 PushText [F2]\n5 PushField 24 8\n9 FormatDate 2\n11 End C\n"},
      {"DATE$", "0 CallFunction 12\n2 End C\n"},
      {"TIME$", "0 CallFunction 11\n2 End C\n"},
      {"time()", "0 CallFunction 11\n2 End C\n"},
      {"dele()", "0 CallFunction 9\n2 End L\n"},
      {"REPL('ab',2)", "0 PushText [ab]\n5 PushNumber 2\n14 CallFunction 22\n16 End C\n"},
      {"reco()", "0 CallFunction 32\n2 End C\n"},
      {"CODE", "0 PushField 50 2\n4 End X\n"},
      {"CODE = CODE", "0 PushField 50 2\n4 PushField 50 2\n8 EqualText\n9 End L\n"},
      {"AMOUNT .EQ. 1", "0 PushNumericField 16 8\n4 PushNumber 1\n13 EqualNumber\n14 End L\n"},
      {"NAME .eq. 'a'", "0 PushField 1 10\n4 PushText [a]\n8 EqualFolded\n9 End L\n"},
      {"AMOUNT = 2.AND.ACTIVE",
       "0 PushNumericField 16 8\n4 PushNumber 2\n13 EqualNumber\n14 AndJump 21\n"
       "17 PushField 15 1\n21 End L\n"},
      {".5", "0 PushNumber .5\n9 End N\n"},
      {"'say \"hi\"'", "0 PushText [say \"hi\"]\n11 End C\n"},
      {"[it's \"x\"]", "0 PushText [it's \"x\"]\n11 End C\n"},
      {"\"\"", "0 PushText []\n3 End C\n"},
  };
  ExpressionRunner runner;
  // EXPECT lets the remaining cases run after a mismatch, and the streamed expression tells which
  // case failed.
  for (const ShapeCase& c : kCases) {
    const testing::Outcome outcome = runner.Compile(c.expression);
    EXPECT_EQ(outcome.compile_status, 0) << c.expression;
    EXPECT_EQ(Disassemble(outcome.code), c.listing) << c.expression;
  }
}

// text is the opcode for two character operands, number the one for two numeric operands.
struct OpcodeCase {
  const char* op;
  const char* text;
  const char* number;
};

// The operand types choose the opcode. Dotted operators give the Folded opcodes for text but share
// the plain ones for numbers, and == differs from = only for text. Both operands are 4-byte
// pushes, so the comparison stands at offset 8 in either form.
TEST(CompilerTest, EveryComparisonOperatorHasItsOpcodes) {
  static const OpcodeCase kCases[] = {
      {"=", "EqualText", "EqualNumber"},
      {"<", "LessText", "LessNumber"},
      {">", "GreaterText", "GreaterNumber"},
      {"#", "NotEqualText", "NotEqualNumber"},
      {"<>", "NotEqualText", "NotEqualNumber"},
      {"<=", "LessEqualText", "LessEqualNumber"},
      {">=", "GreaterEqualText", "GreaterEqualNumber"},
      {".EQ.", "EqualFolded", "EqualNumber"},
      {".LT.", "LessFolded", "LessNumber"},
      {".GT.", "GreaterFolded", "GreaterNumber"},
      {".NE.", "NotEqualFolded", "NotEqualNumber"},
      {".LE.", "LessEqualFolded", "LessEqualNumber"},
      {".GE.", "GreaterEqualFolded", "GreaterEqualNumber"},
      {"==", "ExactEqualText", "EqualNumber"},
  };
  ExpressionRunner runner;
  for (const OpcodeCase& c : kCases) {
    const testing::Outcome text = runner.Compile(std::string("NAME ") + c.op + " START");
    EXPECT_EQ(Disassemble(text.code),
              std::string("0 PushField 1 10\n4 PushField 11 4\n8 ") + c.text + "\n9 End L\n")
        << c.op;
    // Here no blanks surround the operator, so AMOUNT.EQ.NOTES also checks that a name ends where
    // a dotted operator begins.
    const testing::Outcome number = runner.Compile(std::string("AMOUNT") + c.op + "NOTES");
    EXPECT_EQ(Disassemble(number.code),
              std::string("0 PushNumericField 16 8\n4 PushNumericField 32 10\n8 ") + c.number +
                  "\n9 End L\n")
        << c.op;
  }
}

// Aliases, letter case and blanks must leave no trace in the code, so the two spellings of a pair
// are compared byte by byte.
TEST(CompilerTest, SpellingsThatGiveTheSameCode) {
  static const char* const kPairs[][2] = {
      {"LEFT$(NAME,3)", "LEFT(NAME,3)"},
      {"NAME <> START", "NAME # START"},
      {"dele()", "DELETED()"},
      {"ACTIVE .and. ACTIVE", "ACTIVE .AND. ACTIVE"},
      {"ucase$(name)", "UPPER(NAME)"},
      {"SUBS(NAME,1,2)", "SUBSTR(NAME,1,2)"},
      {"CHR$(65)", "CHR(65)"},
      {"name", "NAME"},
      {"  NAME  =  START ", "NAME=START"},
      {"DATE$", "DATE$()"},
  };
  ExpressionRunner runner;
  for (const auto& pair : kPairs) {
    const testing::Outcome a = runner.Compile(pair[0]);
    const testing::Outcome b = runner.Compile(pair[1]);
    // The conversion to std::string matters: comparing two const char pointers would compare
    // addresses, not characters.
    if (std::string(pair[0]) == "DATE$") {
      // DATE$ takes no parentheses: the second spelling leaves text over.
      EXPECT_EQ(b.compile_status, kInvalidOperator);
      continue;
    }
    // Without this check, two spellings that both failed with the same partial code would pass as
    // equal.
    EXPECT_EQ(a.compile_status, 0) << pair[0];
    EXPECT_EQ(a.code, b.code) << pair[0] << " / " << pair[1];
  }
}

struct FailureCase {
  const char* expression;
  StatusCode status;
};

// An operand that is missing compiles as an empty expression of type O, so NAME + and STR(5,3, end
// in a type mismatch, not in a missing argument. That status is for an argument list closed too
// early, as in STR(5). A function without arguments expects its parenthesis at once, hence
// RECNO(1) lacks a right parenthesis.
TEST(CompilerTest, FailuresGiveTheirCodes) {
  // Names may have 10 characters, a trailing $ included: ABCDEFGHIJ is merely unknown, while
  // ABCDEFGHIJK and ABCDEFGHIJ$ are invalid. 1 = 1 = 1 fails because a comparison yields L, and L
  // values cannot be compared, not even with each other. An opening quote needs the same mark to
  // close it, so 'abc" is unterminated.
  static const FailureCase kCases[] = {
      {"del()", kFieldNameError},
      {"1e3", kFieldNameError},
      {"LEF$(NAME,3)", kFieldNameError},
      {"NOSUCH", kFieldNameError},
      {"ABCDEFGHIJ", kFieldNameError},
      {"ABCDEFGHIJK", kInvalidFieldOrFunction},
      {"NAME:", kFieldNameError},
      {"NAME_X", kFieldNameError},
      {"NAME$", kFieldNameError},
      {"_NAME", kInvalidOperator},
      {"1NAME", kInvalidOperator},
      {"NAME = \x84", kInvalidOperator},
      {"ABCDEFGHI$", kFieldNameError},
      {"ABCDEFGHIJ$", kInvalidFieldOrFunction},
      {"[abc", kQuotationMarkMissing},
      {"'abc\"", kQuotationMarkMissing},
      {"NAME = \"", kQuotationMarkMissing},
      {". 5", kInvalidOperator},
      {"NAME = .", kInvalidOperator},
      {"ACTIVE .AND ACTIVE", kInvalidOperator},
      {"ACTIVE .ANDY. ACTIVE", kInvalidOperator},
      {"NAME =< START", kInvalidOperator},
      {"NAME START", kInvalidOperator},
      {"NAME 'x'", kInvalidOperator},
      {"1 2", kInvalidOperator},
      {"NAME)", kInvalidOperator},
      {"NAME & START", kInvalidOperator},
      {"NAME = $", kInvalidOperator},
      {"NAME = ,", kInvalidOperator},
      {"NAME = *", kInvalidOperator},
      {"\tNAME", kInvalidOperator},
      {"(NAME", kMissingRightParenthesis},
      {"(NAME 'x'", kInvalidOperator},
      {"NAME +", kTypeMismatch},
      {"NAME *", kTypeMismatch},
      {"NAME * 2", kTypeMismatch},
      {"1 = 1 = 1", kTypeMismatch},
      {"NAME = 1", kTypeMismatch},
      {"ACTIVE = ACTIVE", kTypeMismatch},
      {"ACTIVE + ACTIVE", kTypeMismatch},
      {"() = ()", kTypeMismatch},
      {"() + ()", kTypeMismatch},
      {"NAME .AND. ACTIVE", kTypeMismatch},
      {"ACTIVE .OR. NAME", kTypeMismatch},
      {".NOT. NAME", kTypeMismatch},
      {"-NAME", kTypeMismatch},
      {"CODE = NAME", kTypeMismatch},
      {"CODE + 'a'", kTypeMismatch},
      {"STR(5)", kMissingArgument},
      {"STR(5,3", kEndedPrematurely},
      {"STR(5,3 'x')", kInvalidOperator},
      {"STR(5,3,", kTypeMismatch},
      {"STR(5,3,1", kMissingRightParenthesis},
      {"STR(5,'a')", kTypeMismatch},
      {"LEN(5)", kTypeMismatch},
      {"LEN()", kTypeMismatch},
      {"RECNO(", kMissingRightParenthesis},
      {"RECNO(1)", kMissingRightParenthesis},
      {"MAX(1)", kMissingArgument},
      {"MAX(1 2)", kInvalidOperator},
      {"MAX(1,", kTypeMismatch},
      {"IIF(NAME>'A','x',2)", kTypeMismatch},
      {"IIF(NAME,'x','y')", kTypeMismatch},
      {"IIF(ACTIVE,'x')", kMissingArgument},
      {"STUFF('a',1,1)", kMissingArgument},
      {"LPAD(NAME,5,ACTIVE)", kTypeMismatch},
      {"STRING$(3,ACTIVE)", kTypeMismatch},
      {"INSTR('A',NAME,'A')", kTypeMismatch},
      {"INSTR(NAME,1)", kTypeMismatch},
      {"INSTR(NAME,'A' 'B')", kInvalidOperator},
      {"INSTR(NAME,'A'", kMissingRightParenthesis},
      {"INSTR(NAME,'A','B','C')", kMissingRightParenthesis},
      {"INSTR(NAME)", kMissingArgument},
      {"DATE(5)", kTypeMismatch},
      {"DATE('A1',5)", kTypeMismatch},
      {"DATE('A1'", kMissingRightParenthesis},
      {"DATE('A1' 'x')", kInvalidOperator},
      {"DATE('A1','19890105'", kMissingRightParenthesis},
      {"DATE('A1','19890105',1)", kMissingRightParenthesis},
      {"DATE(", kMissingRightParenthesis},
      {"TIME$()", kInvalidOperator},
  };
  ExpressionRunner runner;
  for (const FailureCase& c : kCases) {
    const testing::Outcome outcome = runner.Compile(c.expression);
    EXPECT_EQ(outcome.compile_status, c.status) << c.expression;
    EXPECT_EQ(outcome.type, 'E') << c.expression;
    // Must be an ASSERT: back() on an empty string is undefined.
    ASSERT_FALSE(outcome.code.empty()) << c.expression;
    // 0x00 is the Abort opcode, which ends the code of a failed compilation.
    EXPECT_EQ(outcome.code.back(), 0x00) << c.expression;
  }
}

// Code emitted before the error stays, and Abort is appended to it. In NAME + the field push fills
// offsets 0 to 3, the empty right operand emits nothing and the type check fails before an
// operator is emitted, so Abort stands at 4.
TEST(CompilerTest, FailedCompilationKeepsThePartialCode) {
  ExpressionRunner runner;
  const testing::Outcome outcome = runner.Compile("NAME + ");
  EXPECT_EQ(outcome.compile_status, kTypeMismatch);
  EXPECT_EQ(Disassemble(outcome.code), "0 PushField 1 10\n4 Abort\n");
  // The unfilled address of a .AND. whose right operand failed is left as
  // the offset after it.
  const testing::Outcome jump = runner.Compile("ACTIVE .AND. NAME");
  EXPECT_EQ(Disassemble(jump.code), "0 PushField 15 1\n4 AndJump 7\n7 PushField 1 10\n11 Abort\n");
}

// Passing false compiles without a data file. Literals, operators and functions still work; only
// the lookup of a field name fails.
TEST(CompilerTest, WithoutDataFileEveryFieldFails) {
  ExpressionRunner runner;
  EXPECT_EQ(runner.Compile("1+2", false).type, 'N');
  EXPECT_EQ(runner.Compile("NAME", false).compile_status, kFieldNameError);
  EXPECT_EQ(runner.Compile("UPPER('a') = 'A'", false).type, 'L');
}

// The 512 bytes at 4 per entry make 128 entries, shared by procedure frames and operand types.
// Each parenthesis or call goes down the chain of precedence procedures again, so a nesting level
// costs several entries: 15 levels fit, 30 do not.
TEST(CompilerTest, NestingIsBoundedByTheWorkArea) {
  ExpressionRunner runner;
  // Wraps a 1 in depth openings and as many closing parentheses: open "ABS(" with depth 2 gives
  // ABS(ABS(1)).
  const auto nested = [](const char* open, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    text.append(static_cast<size_t>(depth), ')');
    return text;
  };
  EXPECT_EQ(runner.Compile(nested("(", 15)).compile_status, 0);
  EXPECT_EQ(runner.Compile(nested("ABS(", 10)).compile_status, 0);
  EXPECT_EQ(runner.Compile(nested("(", 30)).compile_status, kStackOverflow);
  // At this depth the limit has to stop the recursion early; unbounded recursion could exhaust the
  // machine stack and end the whole test program.
  EXPECT_EQ(runner.Compile(nested("ABS(", 100000)).compile_status, kStackOverflow);
  // A run of signs nests without any parenthesis, so it must be charged to the work area too.
  std::string minus(100000, '-');
  EXPECT_EQ(runner.Compile(minus + "1").compile_status, kStackOverflow);
  const testing::Outcome failed = runner.Compile(nested("(", 30));
  EXPECT_EQ(failed.type, 'E');
  EXPECT_EQ(failed.code.back(), 0x00);
}

// The code may have at most 32767 bytes, and passing that gives the same status as nesting too
// deep. The first text breaks the limit with one literal, the sum with many small instructions.
TEST(CompilerTest, CodeLongerThanAHostTextFails) {
  ExpressionRunner runner;
  EXPECT_EQ(runner.Compile("[" + std::string(40000, 'x') + "]").compile_status, kStackOverflow);
  std::string sum = "1";
  // Each +1 adds a 9-byte PushNumber and a 1-byte Add, so the full sum would need 9 + 5000 * 10 =
  // 50009 bytes.
  for (int i = 0; i < 5000; ++i) sum += "+1";
  EXPECT_EQ(runner.Compile(sum).compile_status, kStackOverflow);
  const testing::Outcome fits = runner.Compile("[" + std::string(30000, 'x') + "]");
  EXPECT_EQ(fits.compile_status, 0);
  // 30000 characters, 3 bytes of PushText opcode and length, and 2 bytes of End.
  EXPECT_EQ(fits.code.size(), 30005u);
}

}  // namespace
}  // namespace expr
