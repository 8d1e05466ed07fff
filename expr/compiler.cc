/*
 * Compiles an expression text in one pass to postfix code for a stack machine: operands first,
 * then their operator. Each precedence level is a procedure that calls the next tighter one, from
 * ParseOr down to ParsePrimary, which returns to ParseOr for parentheses and arguments. They share
 * the reader with its given-back token, the growing code, and a stack of type letters that mirrors
 * the values the code will leave at run time. Nesting and type entries draw on one work area of
 * fixed size. The first status other than kOk ends the parse and travels up unchanged.
 */
#include "expr/compiler.h"

#include "expr/functions.h"
#include "table/byte_order.h"

namespace expr {

namespace {

// One operator's opcodes by operand type: number for two values of type N, text for the other
// types that may be compared.
struct ComparisonOps {
  Op text;
  Op number;
};

// The comparison opcodes of the operators of precedence 3, by operator
// number less kLess.
constexpr ComparisonOps kComparisons[] = {
    {Op::kLessText, Op::kLessNumber},                    // <
    {Op::kEqualText, Op::kEqualNumber},                  // =
    {Op::kGreaterText, Op::kGreaterNumber},              // >
    {Op::kNotEqualText, Op::kNotEqualNumber},            // #
    {Op::kNotEqualText, Op::kNotEqualNumber},            // <>
    {Op::kLessEqualText, Op::kLessEqualNumber},          // <=
    {Op::kGreaterEqualText, Op::kGreaterEqualNumber},    // >=
    {Op::kLessFolded, Op::kLessNumber},                  // .LT.
    {Op::kEqualFolded, Op::kEqualNumber},                // .EQ.
    {Op::kGreaterFolded, Op::kGreaterNumber},            // .GT.
    {Op::kNotEqualFolded, Op::kNotEqualNumber},          // .NE.
    {Op::kLessEqualFolded, Op::kLessEqualNumber},        // .LE.
    {Op::kGreaterEqualFolded, Op::kGreaterEqualNumber},  // .GE.
    {Op::kExactEqualText, Op::kEqualNumber},             // ==
};

// The kind is tested first, since op counts only in an operator token.
bool IsOperator(const Token& token, int op) {
  return token.kind == TokenKind::kOperator && token.op == op;
}

// The end of the text counts as an operator token.
bool IsOperatorToken(const Token& token) {
  return token.kind == TokenKind::kOperator || token.kind == TokenKind::kEnd;
}

// Where ")" is due after an argument: a token that is no operator follows
// the operand (134); another operator or the end of the text (136).
StatusCode NotClosed(const Token& token) {
  return IsOperatorToken(token) ? kMissingRightParenthesis : kInvalidOperator;
}

// The type of a value of a field of type letter t.
char FieldType(char t) {
  switch (t) {
    case 'N':
    case 'M':
      return 'N';
    case 'D':
      return 'C';
    default:
      return t;
  }
}

// Operands that an operator of precedence 1 to 3 can combine: the same
// type, neither logical nor no value.
bool Combinable(char left, char right) { return left == right && left != 'L' && left != 'O'; }

}  // namespace

// One procedure of the parser: its share of the work area while it runs.
class Compiler::Frame {
 public:
  explicit Frame(Compiler& compiler) : compiler_(compiler) {
    compiler_.work_area_used_ += kFrameBytes;
  }
  ~Frame() { compiler_.work_area_used_ -= kFrameBytes; }
  bool overflow() const { return compiler_.work_area_used_ > kWorkAreaBytes; }

 private:
  Compiler& compiler_;
};

// The reader and the compiler use the same field list, because a field token holds an index into
// it. The list is kept by pointer and has to live until Compile is done.
Compiler::Compiler(std::string_view source, const std::vector<table::FieldDescriptor>* fields)
    : reader_(source, fields), fields_(fields) {}

// Serves for one call per object: the code is moved out at the end, and nothing here sets the
// reader or the type stack back. The finished code ends with kEnd and a byte for the result type.
// An empty text is no error here but a result of type O.
StatusCode Compiler::Compile(std::string& code, char& result_type) {
  StatusCode status = ParseOr();
  if (status == kOk) {
    Token token;
    status = reader_.Next(token);
    // What no level could use is still waiting in the reader: in "A)" the parenthesis is given
    // back by each level in turn and refused here.
    if (status == kOk && token.kind != TokenKind::kEnd) status = kInvalidOperator;
  }
  char type = 'E';
  if (status == kOk) status = PopType(type);
  if (status == kOk) status = Emit(Op::kEnd);
  if (status == kOk) status = EmitByte(static_cast<uint8_t>(type));
  if (status != kOk) {
    // Appended directly, because Emit refuses once the code has reached kLongestCode, and failed
    // code must end in kAbort even then. What was emitted before the failure stays in front of it.
    code_ += static_cast<char>(Op::kAbort);
    type = 'E';
  }
  code = std::move(code_);
  result_type = type;
  return status;
}

// AND binds tighter than OR because ParseAnd is the operand here; both levels share ParseLogical
// and differ in operator, jump and operand procedure.
StatusCode Compiler::ParseOr() { return ParseLogical(kDotOR, Op::kOrJump, &Compiler::ParseAnd); }

StatusCode Compiler::ParseAnd() {
  return ParseLogical(kDotAND, Op::kAndJump, &Compiler::ParseComparison);
}

// L op R: L, the jump to the address after R, R. Both operands logical.
StatusCode Compiler::ParseLogical(int op, Op jump, StatusCode (Compiler::*operand)()) {
  // In A .OR. B .OR. C the first jump leads to the end of B, which is where the second jump
  // stands, so a jump taken after A meets the second test before C.
  Frame frame(*this);
  if (frame.overflow()) return kStackOverflow;
  if (StatusCode status = (this->*operand)(); status != kOk) return status;
  while (true) {
    Token token;
    if (StatusCode status = reader_.Next(token); status != kOk) return status;
    if (!IsOperator(token, op)) {
      reader_.GiveBack(token);
      return kOk;
    }
    char left = 0, right = 0;
    // The left type is taken off before the right operand is parsed, so a left side that is not
    // logical fails before any of the right side is read.
    if (StatusCode status = PopType(left); status != kOk) return status;
    if (left != 'L') return kTypeMismatch;
    size_t where = 0;
    if (StatusCode status = Emit(jump); status != kOk) return status;
    if (StatusCode status = EmitAddress(where); status != kOk) return status;
    if (StatusCode status = (this->*operand)(); status != kOk) return status;
    if (StatusCode status = PopType(right); status != kOk) return status;
    if (right != 'L') return kTypeMismatch;
    // Patched only now, when the right operand is complete and the end of the code is the address
    // after it.
    PatchAddress(where);
    if (StatusCode status = PushType('L'); status != kOk) return status;
  }
}

// The loop accepts a second comparison, but the first has left type L, which Combinable refuses:
// 1<2<3 ends in kTypeMismatch.
StatusCode Compiler::ParseComparison() {
  Frame frame(*this);
  if (frame.overflow()) return kStackOverflow;
  if (StatusCode status = ParseAdditive(); status != kOk) return status;
  while (true) {
    Token token;
    if (StatusCode status = reader_.Next(token); status != kOk) return status;
    if (token.kind != TokenKind::kOperator || token.precedence != kComparisonPrecedence) {
      reader_.GiveBack(token);
      return kOk;
    }
    if (StatusCode status = ParseAdditive(); status != kOk) return status;
    char left = 0, right = 0;
    if (StatusCode status = PopOperands(left, right); status != kOk) return status;
    if (!Combinable(left, right)) return kTypeMismatch;
    // The index relies on the operators of this precedence being numbered from kLess without gaps,
    // in the order of the table.
    const ComparisonOps& ops = kComparisons[token.op - kLess];
    if (StatusCode status = Emit(left == 'N' ? ops.number : ops.text); status != kOk) {
      return status;
    }
    if (StatusCode status = PushType('L'); status != kOk) return status;
  }
}

// The operator is held in token while the right operand is parsed and emitted after it: A-B*C
// gives A, B, C, multiply, subtract. Looping instead of recursing makes A-B-C mean (A-B)-C.
StatusCode Compiler::ParseAdditive() {
  Frame frame(*this);
  if (frame.overflow()) return kStackOverflow;
  if (StatusCode status = ParseMultiplicative(); status != kOk) return status;
  while (true) {
    Token token;
    if (StatusCode status = reader_.Next(token); status != kOk) return status;
    if (!IsOperator(token, kPlus) && !IsOperator(token, kMinus)) {
      reader_.GiveBack(token);
      return kOk;
    }
    if (StatusCode status = ParseMultiplicative(); status != kOk) return status;
    char left = 0, right = 0;
    if (StatusCode status = PopOperands(left, right); status != kOk) return status;
    if (!Combinable(left, right)) return kTypeMismatch;
    // On text, plus joins the operands and minus joins them with the trimming opcode; the result
    // keeps the operands' type.
    const bool plus = token.op == kPlus;
    const Op op =
        left == 'N' ? (plus ? Op::kAdd : Op::kSubtract) : (plus ? Op::kConcat : Op::kConcatTrimmed);
    if (StatusCode status = Emit(op); status != kOk) return status;
    if (StatusCode status = PushType(left); status != kOk) return status;
  }
}

StatusCode Compiler::ParseMultiplicative() {
  Frame frame(*this);
  if (frame.overflow()) return kStackOverflow;
  if (StatusCode status = ParsePrimary(); status != kOk) return status;
  while (true) {
    Token token;
    if (StatusCode status = reader_.Next(token); status != kOk) return status;
    // Refuses two operands side by side, as in "A B". The looser levels all get their operands
    // through this procedure, so they need no such test.
    if (!IsOperatorToken(token)) return kInvalidOperator;
    if (!IsOperator(token, kMultiply) && !IsOperator(token, kDivide)) {
      reader_.GiveBack(token);
      return kOk;
    }
    if (StatusCode status = ParsePrimary(); status != kOk) return status;
    char left = 0, right = 0;
    if (StatusCode status = PopOperands(left, right); status != kOk) return status;
    if (left != 'N' || right != 'N') return kTypeMismatch;
    if (StatusCode status = Emit(token.op == kMultiply ? Op::kMultiply : Op::kDivide);
        status != kOk) {
      return status;
    }
    if (StatusCode status = PushType('N'); status != kOk) return status;
  }
}

// Emits one operand and leaves exactly one type letter for it on success. Callers count on that,
// so even an absent operand pushes a letter.
StatusCode Compiler::ParsePrimary() {
  Frame frame(*this);
  if (frame.overflow()) return kStackOverflow;
  Token token;
  if (StatusCode status = reader_.Next(token); status != kOk) return status;
  switch (token.kind) {
    case TokenKind::kText: {
      if (StatusCode status = Emit(Op::kPushText); status != kOk) return status;
      // Tested before the cast, so that a length beyond the code limit is refused and not cut down
      // to 16 bits.
      if (token.text.size() > kLongestCode) return kStackOverflow;
      if (StatusCode status = EmitWord(static_cast<uint16_t>(token.text.size())); status != kOk) {
        return status;
      }
      if (StatusCode status = EmitBytes(token.text); status != kOk) return status;
      return PushType('C');
    }
    case TokenKind::kNumber: {
      if (StatusCode status = Emit(Op::kPushNumber); status != kOk) return status;
      if (StatusCode status = EmitNumber(token.number); status != kOk) return status;
      return PushType('N');
    }
    case TokenKind::kField: {
      // The code holds the field's offset and length, not its name, so it fits only records of the
      // layout it was compiled for.
      const table::FieldDescriptor& field = (*fields_)[static_cast<size_t>(token.index)];
      const char type = FieldType(field.type);
      if (StatusCode status = Emit(type == 'N' ? Op::kPushNumericField : Op::kPushField);
          status != kOk) {
        return status;
      }
      if (StatusCode status = EmitWord(field.offset); status != kOk) return status;
      if (StatusCode status = EmitByte(field.length); status != kOk) return status;
      return PushType(type);
    }
    case TokenKind::kFunction:
      return ParseCall(token.index);
    case TokenKind::kSystemVariable: {
      // The token's index is emitted as the function number itself, while ParseCall looks its
      // number up in kFunctions.
      if (StatusCode status = Emit(Op::kCallFunction); status != kOk) return status;
      if (StatusCode status = EmitByte(static_cast<uint8_t>(token.index)); status != kOk) {
        return status;
      }
      return PushType('C');
    }
    case TokenKind::kEnd:
      // Lets an empty expression or a missing operand reach the type checks, which decide whether
      // no value is acceptable.
      return PushType('O');
    case TokenKind::kUnknownOperator:
      return kInvalidOperator;
    case TokenKind::kOperator:
      break;
  }
  char type = 0;
  switch (token.op) {
    case kOpenParen: {
      // No type is popped or pushed here: the letter the inner expression left becomes the type of
      // the whole parenthesis.
      if (StatusCode status = ParseOr(); status != kOk) return status;
      Token close;
      if (StatusCode status = reader_.Next(close); status != kOk) return status;
      return IsOperator(close, kCloseParen) ? kOk : kMissingRightParenthesis;
    }
    case kDotNOT:
      // The operand is a whole comparison, so .NOT. A=B negates the result of A=B, while .NOT. A
      // .AND. B negates A alone.
      if (StatusCode status = ParseComparison(); status != kOk) return status;
      if (StatusCode status = PopType(type); status != kOk) return status;
      if (type != 'L') return kTypeMismatch;
      if (StatusCode status = Emit(Op::kNot); status != kOk) return status;
      return PushType('L');
    case kMinus:
    case kPlus:
      // A sign covers the whole product after it: -A*B gives A, B, multiply, negate. In C*-A+B the
      // plus is given back, so the sign ends before it.
      if (StatusCode status = ParseMultiplicative(); status != kOk) return status;
      if (StatusCode status = PopType(type); status != kOk) return status;
      if (type != 'N') return kTypeMismatch;
      if (token.op == kMinus) {
        if (StatusCode status = Emit(Op::kNegate); status != kOk) return status;
      }
      return PushType('N');
    case kCloseParen:
      // Given back for whoever opened the parenthesis. This is how DATE() finds its argument list
      // empty; a function that wants a typed argument gets O and fails with kTypeMismatch.
      reader_.GiveBack(token);
      return PushType('O');
    default:
      return kInvalidOperator;
  }
}

// Takes the argument's type off the stack while its value stays for the call at run time.
// ParseCall pushes one letter for the result in place of them all.
StatusCode Compiler::ParseArgument(char& type) {
  if (StatusCode status = ParseOr(); status != kOk) return status;
  return PopType(type);
}

StatusCode Compiler::ParseTypedArgument(char wanted, char& type) {
  if (StatusCode status = ParseArgument(type); status != kOk) return status;
  // The wildcard '*' admits numbers and text, but neither logical values nor an absent argument.
  const bool fits = wanted == '*' ? (type == 'N' || type == 'C') : type == wanted;
  return fits ? kOk : kTypeMismatch;
}

StatusCode Compiler::ExpectComma() {
  Token token;
  if (StatusCode status = reader_.Next(token); status != kOk) return status;
  return IsOperator(token, kComma) ? kOk : kMissingArgument;
}

StatusCode Compiler::ExpectClose() {
  Token token;
  if (StatusCode status = reader_.Next(token); status != kOk) return status;
  return IsOperator(token, kCloseParen) ? kOk : kMissingRightParenthesis;
}

// number is an index into kFunctions, whose argument_class picks the grammar below; the name
// itself has already been read. Most classes emit their arguments in order and then the call.
StatusCode Compiler::ParseCall(int number) {
  Frame frame(*this);
  if (frame.overflow()) return kStackOverflow;
  const FunctionInfo& function = kFunctions[number];
  const char* arguments = function.arguments;
  const uint8_t function_number = function.number;
  Token token;
  if (StatusCode status = reader_.Next(token); status != kOk) return status;
  if (!IsOperator(token, kOpenParen)) return kMissingLeftParenthesis;
  char type = 0;
  const auto emit_call = [&]() {
    StatusCode status = Emit(Op::kCallFunction);
    return status == kOk ? EmitByte(function_number) : status;
  };
  // Each argument in turn, separated by commas.
  const auto typed_arguments = [&](int count) {
    // type is left holding the letter of the last argument, which the classes that emit a type
    // byte after the call depend on.
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        if (StatusCode status = ExpectComma(); status != kOk) return status;
      }
      if (StatusCode status = ParseTypedArgument(arguments[i], type); status != kOk) {
        return status;
      }
    }
    return kOk;
  };
  StatusCode status = kOk;
  char result = function.result;
  switch (function.argument_class) {
    case 0:
    case 1:
    case 2:
    case 6:
      // Classes 0 to 2 are their own argument count, and class 6 stands for four arguments.
      status = typed_arguments(function.argument_class == 6 ? 4 : function.argument_class);
      if (status == kOk) status = ExpectClose();
      if (status == kOk) status = emit_call();
      break;
    case 3:
    case 8:
      // LPAD, RPAD, STRING$: the call carries the last argument's type.
      status = typed_arguments(function.argument_class == 3 ? 3 : 2);
      if (status == kOk) status = emit_call();
      if (status == kOk) status = EmitByte(static_cast<uint8_t>(type));
      if (status == kOk) status = ExpectClose();
      break;
    case 4:
    case 5:
      // STR, SUBSTR: an omitted third argument is pushed as -1.
      status = typed_arguments(2);
      // SUBSTR(A,2) emits A, 2, -1 and the call, the same shape as with three arguments, so the
      // called function finds three values either way.
      if (status == kOk) status = reader_.Next(token);
      if (status != kOk) break;
      if (token.kind == TokenKind::kEnd) {
        status = kEndedPrematurely;
      } else if (IsOperator(token, kComma)) {
        status = ParseTypedArgument('N', type);
      } else {
        if (token.kind == TokenKind::kOperator) {
          status = Emit(Op::kPushNumber);
          if (status == kOk) status = EmitNumber(-1.0);
        }
        // The token goes back so that ExpectClose judges it; an operator other than ")" fails
        // there although the -1 has been emitted.
        reader_.GiveBack(token);
      }
      if (status == kOk) status = ExpectClose();
      if (status == kOk) status = emit_call();
      break;
    case 7: {
      // IIF: A, JumpIfFalse to C, B, Jump past C, C.
      size_t skip_second = 0, skip_third = 0;
      char second = 0, third = 0;
      status = ParseTypedArgument('L', type);
      if (status == kOk) status = ExpectComma();
      if (status == kOk) status = Emit(Op::kJumpIfFalse);
      if (status == kOk) status = EmitAddress(skip_second);
      if (status == kOk) status = ParseOr();
      if (status == kOk) status = Emit(Op::kJump);
      if (status == kOk) status = EmitAddress(skip_third);
      if (status != kOk) break;
      // Comes after the second jump is emitted, so that a false condition lands behind it. With A
      // in bytes 0-9 and B in 13-17, the first jump stands at 10, the second at 18, and C starts
      // at 21, the address patched in here.
      PatchAddress(skip_second);
      status = ExpectComma();
      if (status == kOk) status = ParseOr();
      if (status != kOk) break;
      PatchAddress(skip_third);
      status = ExpectClose();
      // Both branches left their letters on the stack, so they come off in reverse. They must
      // agree because the result type is fixed here, before it is known which branch will run.
      if (status == kOk) status = PopType(third);
      if (status == kOk) status = PopType(second);
      if (status == kOk && second != third) status = kTypeMismatch;
      result = second;
      break;
    }
    case 9: {
      // INSTR([p,] h, s).
      char types[3] = {0, 0, 0};
      int count = 2;
      status = ParseArgument(types[0]);
      if (status == kOk) status = ExpectComma();
      if (status == kOk) status = ParseArgument(types[1]);
      if (status == kOk) status = reader_.Next(token);
      if (status == kOk && IsOperator(token, kComma)) {
        count = 3;
        status = ParseArgument(types[2]);
        if (status == kOk) status = reader_.Next(token);
      }
      if (status != kOk) break;
      if (!IsOperator(token, kCloseParen)) {
        status = NotClosed(token);
        break;
      }
      // Counted from the end, since the optional position comes first: the last two arguments must
      // be text, and with three the first must be a number.
      if (types[count - 1] != 'C' || types[count - 2] != 'C' || (count == 3 && types[0] != 'N')) {
        status = kTypeMismatch;
        break;
      }
      status = emit_call();
      // The digit tells the called function how many values were pushed.
      if (status == kOk) status = EmitByte(count == 3 ? '3' : '2');
      break;
    }
    default: {
      // DATE(): DATE(format) and DATE(format, date) format a date.
      char count = '0';
      status = ParseArgument(type);
      if (status != kOk) break;
      // No argument was found, but ")" is still unread, so ExpectClose has to take it; if the text
      // ended instead, it reports the missing parenthesis.
      if (type == 'O') {
        status = ExpectClose();
      } else if (type != 'C') {
        status = kTypeMismatch;
      } else {
        count = '1';
        status = reader_.Next(token);
        if (status == kOk && IsOperator(token, kComma)) {
          count = '2';
          status = ParseTypedArgument('C', type);
          if (status == kOk) status = reader_.Next(token);
        }
        if (status == kOk && !IsOperator(token, kCloseParen)) status = NotClosed(token);
      }
      if (status == kOk) status = Emit(Op::kFormatDate);
      if (status == kOk) status = EmitByte(static_cast<uint8_t>(count));
      break;
    }
  }
  if (status != kOk) return status;
  return PushType(result);
}

// Type entries count against the same limit as the frames, so long chains of pending operands and
// deep nesting share one budget.
StatusCode Compiler::PushType(char type) {
  work_area_used_ += kTypeEntryBytes;
  if (work_area_used_ > kWorkAreaBytes) return kStackOverflow;
  types_ += type;
  return kOk;
}

StatusCode Compiler::PopType(char& type) {
  // Guards back() and pop_back(), which are undefined on an empty string.
  if (types_.empty()) return kStackUnderflow;
  type = types_.back();
  types_.pop_back();
  work_area_used_ -= kTypeEntryBytes;
  return kOk;
}

StatusCode Compiler::PopOperands(char& left, char& right) {
  // The right operand was pushed last and comes off first.
  if (StatusCode status = PopType(right); status != kOk) return status;
  return PopType(left);
}

StatusCode Compiler::Emit(Op op) { return EmitByte(static_cast<uint8_t>(op)); }

// With EmitBytes, the gate that keeps the code within kLongestCode while parsing; kStackOverflow
// also reports code that grows too long.
StatusCode Compiler::EmitByte(uint8_t byte) {
  if (code_.size() >= kLongestCode) return kStackOverflow;
  code_ += static_cast<char>(byte);
  return kOk;
}

StatusCode Compiler::EmitWord(uint16_t word) {
  uint8_t bytes[2];
  table::PutU16(bytes, word);
  return EmitBytes(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

StatusCode Compiler::EmitBytes(std::string_view bytes) {
  // The subtraction cannot wrap, because the code never exceeds kLongestCode while parsing. Bytes
  // go in whole or not at all.
  if (bytes.size() > kLongestCode - code_.size()) return kStackOverflow;
  code_ += bytes;
  return kOk;
}

StatusCode Compiler::EmitNumber(double value) {
  uint8_t bytes[8];
  table::PutDouble(bytes, value);
  return EmitBytes(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Reserves two bytes for a jump target not yet known and reports their position for PatchAddress.
// Until then they hold the address just behind themselves.
StatusCode Compiler::EmitAddress(size_t& where) {
  where = code_.size();
  return EmitWord(static_cast<uint16_t>(where + 2));
}

// Makes the jump lead to the next byte to be emitted, as an offset from the start of the code.
// where must come from an EmitAddress that succeeded, or the write would fall outside the code.
void Compiler::PatchAddress(size_t where) {
  table::PutU16(reinterpret_cast<uint8_t*>(&code_[where]), static_cast<uint16_t>(code_.size()));
}

}  // namespace expr
