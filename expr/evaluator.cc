#include "expr/evaluator.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "console/number_text.h"
#include "expr/char_class.h"
#include "expr/functions.h"
#include "expr/opcodes.h"
#include "table/byte_order.h"

namespace expr {

namespace {

// The outcomes of a comparison, one bit each: a relation is the set of
// outcomes for which it holds, so one bit test decides every relation, of
// texts and of numbers alike.
enum Outcome : uint8_t {
  kLessOutcome = 1,
  kEqualOutcome = 2,
  kGreaterOutcome = 4,
  // Numbers of which one is a NaN: only "not equal" holds.
  kUnorderedOutcome = 8,
};

enum class Relation : uint8_t {
  kEqual = kEqualOutcome,
  kLess = kLessOutcome,
  kGreater = kGreaterOutcome,
  kNotEqual = kLessOutcome | kGreaterOutcome | kUnorderedOutcome,
  kLessEqual = kLessOutcome | kEqualOutcome,
  kGreaterEqual = kGreaterOutcome | kEqualOutcome,
};

bool Holds(Relation relation, uint8_t outcome) {
  return (static_cast<uint8_t>(relation) & outcome) != 0;
}

template <typename T>
uint8_t OutcomeOf(T left, T right) {
  if (left < right) return kLessOutcome;
  if (left > right) return kGreaterOutcome;
  return left == right ? kEqualOutcome : kUnorderedOutcome;
}

// Byte by byte as unsigned values; a beginning of the other text is the
// lesser.
uint8_t CompareExact(std::string_view left, std::string_view right) {
  const size_t common = std::min(left.size(), right.size());
  // Fields and literals are a few bytes long, too short to repay a call of
  // memcmp.
  for (size_t i = 0; i < common; ++i) {
    const uint8_t a = static_cast<uint8_t>(left[i]);
    const uint8_t b = static_cast<uint8_t>(right[i]);
    if (a != b) return OutcomeOf(a, b);
  }
  return OutcomeOf(left.size(), right.size());
}

uint8_t Folded(char c) { return static_cast<uint8_t>(UpperCased(c)); }

// Only the first bytes of the shorter length count, a-z taken as A-Z; with
// an empty text there is nothing to differ, so the texts count as equal.
uint8_t CompareFolded(std::string_view left, std::string_view right) {
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    const uint8_t a = Folded(left[i]);
    const uint8_t b = Folded(right[i]);
    if (a != b) return OutcomeOf(a, b);
  }
  return kEqualOutcome;
}

enum class Family { kExact, kFolded, kNumber };

struct Comparison {
  Family family;
  Relation relation;
};

// The comparison of each opcode from EqualText to ExactEqualText, in
// opcode order.
constexpr Comparison kComparisons[] = {
    {Family::kExact, Relation::kEqual},          // EqualText
    {Family::kNumber, Relation::kEqual},         // EqualNumber
    {Family::kExact, Relation::kLess},           // LessText
    {Family::kNumber, Relation::kLess},          // LessNumber
    {Family::kExact, Relation::kGreater},        // GreaterText
    {Family::kNumber, Relation::kGreater},       // GreaterNumber
    {Family::kExact, Relation::kNotEqual},       // NotEqualText
    {Family::kNumber, Relation::kNotEqual},      // NotEqualNumber
    {Family::kExact, Relation::kLessEqual},      // LessEqualText
    {Family::kNumber, Relation::kLessEqual},     // LessEqualNumber
    {Family::kExact, Relation::kGreaterEqual},   // GreaterEqualText
    {Family::kNumber, Relation::kGreaterEqual},  // GreaterEqualNumber
    {Family::kFolded, Relation::kEqual},         // EqualFolded
    {Family::kFolded, Relation::kLess},          // LessFolded
    {Family::kFolded, Relation::kGreater},       // GreaterFolded
    {Family::kFolded, Relation::kNotEqual},      // NotEqualFolded
    {Family::kFolded, Relation::kLessEqual},     // LessEqualFolded
    {Family::kFolded, Relation::kGreaterEqual},  // GreaterEqualFolded
    {Family::kExact, Relation::kEqual},          // ExactEqualText
};
constexpr uint8_t kFirstComparison = static_cast<uint8_t>(Op::kEqualText);
constexpr uint8_t kLastComparison = static_cast<uint8_t>(Op::kExactEqualText);
static_assert(std::size(kComparisons) == kLastComparison - kFirstComparison + 1);

// REQUIRES: op is one of the comparisons.
Comparison ComparisonOf(Op op) { return kComparisons[static_cast<uint8_t>(op) - kFirstComparison]; }

bool IsTextComparison(uint8_t opcode) {
  return opcode >= kFirstComparison && opcode <= kLastComparison &&
         ComparisonOf(static_cast<Op>(opcode)).family != Family::kNumber;
}

// Whether two texts stand in the relation of a text comparison.
bool TextsHold(Comparison comparison, std::string_view left, std::string_view right) {
  const uint8_t outcome =
      comparison.family == Family::kExact ? CompareExact(left, right) : CompareFolded(left, right);
  return Holds(comparison.relation, outcome);
}

StatusCode Compare(ValueStack& stack, Op op) {
  const Comparison comparison = ComparisonOf(op);
  if (comparison.family == Family::kNumber) {
    double left = 0, right = 0;
    if (StatusCode status = stack.PopNumber(right); status != kOk) return status;
    if (StatusCode status = stack.PopNumber(left); status != kOk) return status;
    return stack.PushLogical(Holds(comparison.relation, OutcomeOf(left, right)));
  }
  std::string_view left, right;
  if (StatusCode status = stack.Pop(right); status != kOk) return status;
  if (StatusCode status = stack.Pop(left); status != kOk) return status;
  return stack.PushLogical(TextsHold(comparison, left, right));
}

// A PushText at offset at of code directly followed by a text comparison:
// literal gets the text and comparison_at the comparison's offset.
bool LiteralComparisonAt(std::string_view code, size_t at, std::string_view& literal,
                         size_t& comparison_at) {
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(code.data());
  if (at + 3 > code.size() || bytes[at] != static_cast<uint8_t>(Op::kPushText)) return false;
  const size_t length = table::GetU16(bytes + at + 1);
  comparison_at = at + 3 + length;
  if (comparison_at >= code.size() || !IsTextComparison(bytes[comparison_at])) return false;
  literal = code.substr(at + 3, length);
  return true;
}

// A jump's target from its operand; false when it is not forward of the
// jump at ip (the compiler emits none other, so every run ends).
bool ForwardTarget(const uint8_t* operand, size_t ip, size_t& target) {
  target = table::GetU16(operand);
  return target > ip;
}

StatusCode Arithmetic(ValueStack& stack, Op op) {
  double left = 0, right = 0;
  if (StatusCode status = stack.PopNumber(right); status != kOk) return status;
  if (op == Op::kDivide && right == 0) return kDivideOverflow;
  if (StatusCode status = stack.PopNumber(left); status != kOk) return status;
  switch (op) {
    case Op::kMultiply:
      return stack.PushNumber(left * right);
    case Op::kDivide:
      return stack.PushNumber(left / right);
    case Op::kAdd:
      return stack.PushNumber(left + right);
    default:
      return stack.PushNumber(left - right);
  }
}

// Left without its trailing blanks, then right, then the blanks taken off
// left. Right is copied aside first: the grown entry covers where it lay.
StatusCode ConcatTrimmed(ValueStack& stack, std::string& scratch) {
  std::string_view right;
  if (StatusCode status = stack.Pop(right); status != kOk) return status;
  scratch.assign(right);
  char* left = nullptr;
  size_t length = 0;
  if (StatusCode status = stack.Top(left, length); status != kOk) return status;
  size_t kept = length;
  while (kept > 0 && left[kept - 1] == ' ') --kept;
  if (StatusCode status = stack.ResizeTop(length + scratch.size()); status != kOk) return status;
  std::memcpy(left + kept, scratch.data(), scratch.size());
  std::memset(left + kept + scratch.size(), ' ', length - kept);
  return kOk;
}

}  // namespace

Evaluator::Evaluator(console::System& system) : system_(system) {}

StatusCode Evaluator::Evaluate(std::string_view code, table::RecordNumber record_number,
                               std::string_view record_image, std::string& result) {
  const StatusCode status = Run(code, record_number, record_image, result);
  if (status != kOk) result.clear();
  return status;
}

StatusCode Evaluator::Run(std::string_view code, table::RecordNumber record_number,
                          std::string_view record_image, std::string& result) {
  stack_.Clear();
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(code.data());
  size_t ip = 0;
  while (true) {
    // Also the empty code, and code that runs off its end.
    if (ip >= code.size()) return kMacroCorrupted;
    const uint8_t opcode = bytes[ip];
    // No opcode, or an instruction cut short by the end of the code. The
    // cases that read more operand bytes check those themselves.
    const size_t fixed_length = kFixedLengths[opcode];
    if (fixed_length == 0 || fixed_length > code.size() - ip) return kMacroCorrupted;
    const uint8_t* const operand = bytes + ip + 1;
    const Op op = static_cast<Op>(opcode);
    size_t next = ip + fixed_length;
    StatusCode status = kOk;
    switch (op) {
      case Op::kAbort:
        return kMacroCorrupted;
      case Op::kEnd:
        if (operand[0] == 'N') {
          double value = 0;
          if (StatusCode s = stack_.PopNumber(value); s != kOk) return s;
          result = console::NumberToText(value);
        } else if (stack_.empty()) {
          result.clear();
        } else {
          std::string_view value;
          if (StatusCode s = stack_.Pop(value); s != kOk) return s;
          // The value lies on the stack, never in result: a plain copy,
          // without assign's care for overlapping texts.
          result.resize(value.size());
          std::memcpy(result.data(), value.data(), value.size());
        }
        return kOk;
      case Op::kJump:
        if (!ForwardTarget(operand, ip, next)) return kMacroCorrupted;
        break;
      case Op::kNoOp:
        break;
      case Op::kPushText: {
        const size_t length = table::GetU16(operand);
        if (length > code.size() - next) return kMacroCorrupted;
        status = stack_.Push(code.substr(next, length));
        next += length;
        break;
      }
      case Op::kPushNumber:
        status = stack_.PushNumber(table::GetDouble(operand));
        break;
      case Op::kPushField:
      case Op::kPushNumericField: {
        const size_t offset = table::GetU16(operand);
        const size_t field_length = operand[2];
        if (offset + field_length > record_image.size()) return kErroneousRecordLength;
        const std::string_view field = record_image.substr(offset, field_length);
        if (op == Op::kPushNumericField) {
          status = stack_.PushNumber(console::TextToNumber(field));
          break;
        }
        // A field compared with a literal, the commonest test of a
        // selection, is compared where both lie and only the logical is
        // pushed; when the stack could not have held both texts, the pushes
        // run as written and fail as they would.
        std::string_view literal;
        size_t comparison_at = 0;
        if (LiteralComparisonAt(code, next, literal, comparison_at) &&
            stack_.HasRoom(ValueStack::EntryBytes(field.size()) +
                           ValueStack::EntryBytes(literal.size()))) {
          const Op comparison = static_cast<Op>(bytes[comparison_at]);
          status = stack_.PushLogical(TextsHold(ComparisonOf(comparison), field, literal));
          next = comparison_at + 1;
          break;
        }
        status = stack_.Push(field);
        break;
      }
      case Op::kMultiply:
      case Op::kDivide:
      case Op::kAdd:
      case Op::kSubtract:
        status = Arithmetic(stack_, op);
        break;
      case Op::kConcat: {
        std::string_view right;
        status = stack_.Pop(right);
        if (status == kOk) status = stack_.AppendToTop(right);
        break;
      }
      case Op::kConcatTrimmed:
        status = ConcatTrimmed(stack_, scratch_);
        break;
      case Op::kEqualText:
      case Op::kEqualNumber:
      case Op::kLessText:
      case Op::kLessNumber:
      case Op::kGreaterText:
      case Op::kGreaterNumber:
      case Op::kNotEqualText:
      case Op::kNotEqualNumber:
      case Op::kLessEqualText:
      case Op::kLessEqualNumber:
      case Op::kGreaterEqualText:
      case Op::kGreaterEqualNumber:
      case Op::kEqualFolded:
      case Op::kLessFolded:
      case Op::kGreaterFolded:
      case Op::kNotEqualFolded:
      case Op::kLessEqualFolded:
      case Op::kGreaterEqualFolded:
      case Op::kExactEqualText:
        status = Compare(stack_, op);
        break;
      case Op::kAndJump:
      case Op::kOrJump: {
        size_t target = 0;
        if (!ForwardTarget(operand, ip, target)) return kMacroCorrupted;
        bool value = false;
        status = stack_.PopLogical(value);
        // .AND. is decided by a false left operand, .OR. by a true one.
        const bool decided = op == Op::kAndJump ? !value : value;
        if (status == kOk && decided) {
          status = stack_.PushLogical(value);
          next = target;
        }
        break;
      }
      case Op::kNot: {
        bool value = false;
        status = stack_.PopLogical(value);
        if (status == kOk) status = stack_.PushLogical(!value);
        break;
      }
      case Op::kNegate: {
        double value = 0;
        status = stack_.PopNumber(value);
        if (status == kOk) status = stack_.PushNumber(-value);
        break;
      }
      case Op::kCallFunction: {
        const uint8_t number = operand[0];
        char extra = '\0';
        if (FunctionHasExtraByte(number)) {
          if (next >= code.size()) return kMacroCorrupted;
          extra = static_cast<char>(bytes[next++]);
        }
        if (number >= kFunctionCount || kFunctions[number].routine == nullptr) {
          return kMacroCorrupted;
        }
        FunctionContext context{stack_, record_number, record_image, system_, extra, scratch_};
        status = kFunctions[number].routine(context);
        break;
      }
      case Op::kJumpIfFalse: {
        size_t target = 0;
        if (!ForwardTarget(operand, ip, target)) return kMacroCorrupted;
        bool value = false;
        status = stack_.PopLogical(value);
        if (status == kOk && !value) next = target;
        break;
      }
      case Op::kFormatDate: {
        FunctionContext context{
            stack_, record_number, record_image, system_, static_cast<char>(operand[0]), scratch_};
        status = FormatDateRoutine(context);
        break;
      }
    }
    if (status != kOk) return status;
    ip = next;
  }
}

}  // namespace expr
