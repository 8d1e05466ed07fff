// The expression compiler: parses an expression by recursive descent, one
// procedure per precedence level, checks the operand types on the
// TypeStack and emits the byte code of expr/opcodes.h.
//
// The CompileWorkArea bounds the TypeStack (kTypeEntryBytes per entry) and
// the parser's recursion (kFrameBytes per procedure) together; when they
// pass kWorkAreaBytes the compilation fails with 129. So the nesting of
// parentheses and calls is bounded, and so is the machine stack.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expr/opcodes.h"
#include "expr/status_codes.h"
#include "expr/token_reader.h"
#include "table/table_engine.h"

namespace expr {

constexpr size_t kWorkAreaBytes = 512;
constexpr size_t kTypeEntryBytes = 4;
constexpr size_t kFrameBytes = 4;
// Code addresses are 16 bits; the compiled text is a host text.
constexpr size_t kLongestCode = 32767;

class Compiler {
 public:
  // fields: the data file's fields, or nullptr to compile without one.
  Compiler(std::string_view source, const std::vector<table::FieldDescriptor>* fields);

  // Compiles the whole text. On success code ends with End and the type
  // letter, and result_type is "C", "N", "L", "O" or a field's own type
  // letter. On failure code holds what was emitted followed by Abort and
  // result_type is 'E'.
  [[nodiscard]] StatusCode Compile(std::string& code, char& result_type);

 private:
  class Frame;

  StatusCode ParseOr();
  StatusCode ParseAnd();
  StatusCode ParseLogical(int op, Op jump, StatusCode (Compiler::*operand)());
  StatusCode ParseComparison();
  StatusCode ParseAdditive();
  StatusCode ParseMultiplicative();
  StatusCode ParsePrimary();
  StatusCode ParseCall(int number);
  // An argument: a whole expression whose type is popped into type.
  StatusCode ParseArgument(char& type);
  // An argument that must have the type letter wanted ("*": N or C).
  StatusCode ParseTypedArgument(char wanted, char& type);
  StatusCode ExpectComma();
  StatusCode ExpectClose();

  StatusCode PushType(char type);
  StatusCode PopType(char& type);
  // The types of a binary operator's operands; the right one is on top.
  StatusCode PopOperands(char& left, char& right);

  StatusCode Emit(Op op);
  StatusCode EmitByte(uint8_t byte);
  StatusCode EmitWord(uint16_t word);
  StatusCode EmitBytes(std::string_view bytes);
  StatusCode EmitNumber(double value);
  // Emits a code address to be filled in; where is its offset. It holds
  // the offset after it until PatchAddress.
  StatusCode EmitAddress(size_t& where);
  // Fills the address at where with the offset of the next byte emitted.
  void PatchAddress(size_t where);

  TokenReader reader_;
  const std::vector<table::FieldDescriptor>* fields_;
  std::string code_;
  std::string types_;
  size_t work_area_used_ = 0;
};

}  // namespace expr
