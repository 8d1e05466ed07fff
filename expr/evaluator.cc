#include "expr/evaluator.h"

#include <algorithm>
#include <cstring>

#include "expr/char_class.h"
#include "expr/functions.h"
#include "expr/number_text.h"
#include "expr/opcodes.h"
#include "table/byte_order.h"

namespace expr {

namespace {

uint8_t Folded(char c) { return static_cast<uint8_t>(UpperCased(c)); }

// Byte by byte as unsigned values; a beginning of the other text is the
// lesser. Negative, zero or positive.
int CompareExact(std::string_view left, std::string_view right) {
  const size_t common = std::min(left.size(), right.size());
  const int bytes = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
  if (bytes != 0) return bytes;
  return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

// Only the first bytes of the shorter length count, a-z taken as A-Z; with
// an empty text there is nothing to differ, so the texts count as equal.
int CompareFolded(std::string_view left, std::string_view right) {
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    const uint8_t a = Folded(left[i]);
    const uint8_t b = Folded(right[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

enum class Relation { kEqual, kLess, kGreater, kNotEqual, kLessEqual, kGreaterEqual };

bool Holds(Relation relation, int order) {
  switch (relation) {
    case Relation::kEqual:
      return order == 0;
    case Relation::kLess:
      return order < 0;
    case Relation::kGreater:
      return order > 0;
    case Relation::kNotEqual:
      return order != 0;
    case Relation::kLessEqual:
      return order <= 0;
    case Relation::kGreaterEqual:
      return order >= 0;
  }
  return false;
}

bool Holds(Relation relation, double left, double right) {
  switch (relation) {
    case Relation::kEqual:
      return left == right;
    case Relation::kLess:
      return left < right;
    case Relation::kGreater:
      return left > right;
    case Relation::kNotEqual:
      return left != right;
    case Relation::kLessEqual:
      return left <= right;
    case Relation::kGreaterEqual:
      return left >= right;
  }
  return false;
}

enum class Family { kExact, kFolded, kNumber };

struct Comparison {
  Family family;
  Relation relation;
};

// The comparison an opcode from EqualText to ExactEqualText makes.
Comparison ComparisonOf(Op op) {
  switch (op) {
    case Op::kEqualText:
    case Op::kExactEqualText:
      return {Family::kExact, Relation::kEqual};
    case Op::kEqualNumber:
      return {Family::kNumber, Relation::kEqual};
    case Op::kLessText:
      return {Family::kExact, Relation::kLess};
    case Op::kLessNumber:
      return {Family::kNumber, Relation::kLess};
    case Op::kGreaterText:
      return {Family::kExact, Relation::kGreater};
    case Op::kGreaterNumber:
      return {Family::kNumber, Relation::kGreater};
    case Op::kNotEqualText:
      return {Family::kExact, Relation::kNotEqual};
    case Op::kNotEqualNumber:
      return {Family::kNumber, Relation::kNotEqual};
    case Op::kLessEqualText:
      return {Family::kExact, Relation::kLessEqual};
    case Op::kLessEqualNumber:
      return {Family::kNumber, Relation::kLessEqual};
    case Op::kGreaterEqualText:
      return {Family::kExact, Relation::kGreaterEqual};
    case Op::kGreaterEqualNumber:
      return {Family::kNumber, Relation::kGreaterEqual};
    case Op::kEqualFolded:
      return {Family::kFolded, Relation::kEqual};
    case Op::kLessFolded:
      return {Family::kFolded, Relation::kLess};
    case Op::kGreaterFolded:
      return {Family::kFolded, Relation::kGreater};
    case Op::kNotEqualFolded:
      return {Family::kFolded, Relation::kNotEqual};
    case Op::kLessEqualFolded:
      return {Family::kFolded, Relation::kLessEqual};
    default:
      return {Family::kFolded, Relation::kGreaterEqual};
  }
}

StatusCode Compare(ValueStack& stack, Op op) {
  const Comparison comparison = ComparisonOf(op);
  if (comparison.family == Family::kNumber) {
    double left = 0, right = 0;
    if (StatusCode status = stack.PopNumber(right); status != kOk) return status;
    if (StatusCode status = stack.PopNumber(left); status != kOk) return status;
    return stack.PushLogical(Holds(comparison.relation, left, right));
  }
  std::string_view left, right;
  if (StatusCode status = stack.Pop(right); status != kOk) return status;
  if (StatusCode status = stack.Pop(left); status != kOk) return status;
  const int order =
      comparison.family == Family::kExact ? CompareExact(left, right) : CompareFolded(left, right);
  return stack.PushLogical(Holds(comparison.relation, order));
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
    if (opcode >= kOpcodeCount) return kMacroCorrupted;
    const int length = InstructionLength(bytes + ip, code.size() - ip);
    if (length == 0) return kMacroCorrupted;
    const uint8_t* const operand = bytes + ip + 1;
    const Op op = static_cast<Op>(opcode);
    size_t next = ip + static_cast<size_t>(length);
    // A jump's target, valid only forward of the jump.
    const auto target = [&]() -> size_t { return table::GetU16(operand); };
    if (kOpcodes[opcode].operands == Operands::kAddress && target() <= ip) {
      return kMacroCorrupted;
    }
    StatusCode status = kOk;
    switch (op) {
      case Op::kAbort:
        return kMacroCorrupted;
      case Op::kEnd:
        if (operand[0] == 'N') {
          double value = 0;
          if (StatusCode s = stack_.PopNumber(value); s != kOk) return s;
          result = NumberToText(value);
        } else if (stack_.empty()) {
          result.clear();
        } else {
          std::string_view value;
          if (StatusCode s = stack_.Pop(value); s != kOk) return s;
          result.assign(value);
        }
        return kOk;
      case Op::kJump:
        next = target();
        break;
      case Op::kNoOp:
        break;
      case Op::kPushText:
        status = stack_.Push(std::string_view(reinterpret_cast<const char*>(operand + 2),
                                              static_cast<size_t>(length - 3)));
        break;
      case Op::kPushNumber:
        status = stack_.PushNumber(table::GetDouble(operand));
        break;
      case Op::kPushField:
      case Op::kPushNumericField: {
        const size_t offset = table::GetU16(operand);
        const size_t field_length = operand[2];
        if (offset + field_length > record_image.size()) return kErroneousRecordLength;
        const std::string_view field = record_image.substr(offset, field_length);
        status = op == Op::kPushField ? stack_.Push(field) : stack_.PushNumber(TextToNumber(field));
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
        bool value = false;
        status = stack_.PopLogical(value);
        // .AND. is decided by a false left operand, .OR. by a true one.
        const bool decided = op == Op::kAndJump ? !value : value;
        if (status == kOk && decided) {
          status = stack_.PushLogical(value);
          next = target();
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
        if (number >= kFunctionCount || kFunctions[number].routine == nullptr) {
          return kMacroCorrupted;
        }
        const char extra = FunctionHasExtraByte(number) ? static_cast<char>(operand[1]) : '\0';
        FunctionContext context{stack_, record_number, record_image, system_, extra, scratch_};
        status = kFunctions[number].routine(context);
        break;
      }
      case Op::kJumpIfFalse: {
        bool value = false;
        status = stack_.PopLogical(value);
        if (status == kOk && !value) next = target();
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
