// The byte code of a CompiledExpression: the concatenation of instructions
// in execution order. An instruction is one opcode byte followed by its
// operands. Operands are little-endian (table/byte_order.h):
//
//   operands      bytes after the opcode
//   kNone         0
//   kResultType   1   the result type letter of End
//   kAddress      2   a code address: offset from the first byte of the code
//   kText         2+n the length n, then the n bytes of the literal
//   kNumber       8   an IEEE 754 double
//   kField        3   2: offset of the field in the record image; 1: length
//   kFunction     1   the function number; 26, 27 and 29 add the type letter
//                     ("N" or "C") of the last argument, 30 the argument
//                     count ("2" or "3"): 2 bytes for those
//   kDateArgs     1   the argument count "0", "1" or "2"
//
// Stack effect: values popped and pushed; -1 pops means "as the function
// needs", and AndJump/OrJump push a value only when they jump.
//
// SWB_OPCODES is the one list of opcodes; the evaluator's switch, the
// disassembler and the tests all read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "table/byte_order.h"

namespace expr {

enum class Operands : uint8_t {
  kNone,
  kResultType,
  kAddress,
  kText,
  kNumber,
  kField,
  kFunction,
  kDateArgs,
};

// X(name, byte, operands, pops, pushes, synopsis)
#define SWB_OPCODES(X)                                                                         \
  X(Abort, 0x00, kNone, 0, 0, "fail with 139: the end of a failed compilation")                \
  X(End, 0x01, kResultType, 1, 0, "finish: the top value is the result, read by the letter")   \
  X(Jump, 0x02, kAddress, 0, 0, "continue at the address")                                     \
  X(NoOp, 0x03, kNone, 0, 0, "nothing")                                                        \
  X(PushText, 0x04, kText, 0, 1, "push the literal text")                                      \
  X(PushNumber, 0x05, kNumber, 0, 1, "push the number")                                        \
  X(PushField, 0x06, kField, 0, 1, "push the field's bytes of the record image")               \
  X(PushNumericField, 0x07, kField, 0, 1, "push the field's bytes read as a number")           \
  X(Multiply, 0x08, kNone, 2, 1, "push left * right")                                          \
  X(Divide, 0x09, kNone, 2, 1, "push left / right; 141 when right is 0")                       \
  X(Add, 0x0A, kNone, 2, 1, "push left + right")                                               \
  X(Subtract, 0x0B, kNone, 2, 1, "push left - right")                                          \
  X(Concat, 0x0C, kNone, 2, 1, "push left followed by right")                                  \
  X(ConcatTrimmed, 0x0D, kNone, 2, 1, "push left's trailing blanks moved after right")         \
  X(EqualText, 0x0E, kNone, 2, 1, "push left = right, texts compared exactly")                 \
  X(EqualNumber, 0x0F, kNone, 2, 1, "push left = right, numbers")                              \
  X(LessText, 0x10, kNone, 2, 1, "push left < right, texts compared exactly")                  \
  X(LessNumber, 0x11, kNone, 2, 1, "push left < right, numbers")                               \
  X(GreaterText, 0x12, kNone, 2, 1, "push left > right, texts compared exactly")               \
  X(GreaterNumber, 0x13, kNone, 2, 1, "push left > right, numbers")                            \
  X(NotEqualText, 0x14, kNone, 2, 1, "push left <> right, texts compared exactly")             \
  X(NotEqualNumber, 0x15, kNone, 2, 1, "push left <> right, numbers")                          \
  X(LessEqualText, 0x16, kNone, 2, 1, "push left <= right, texts compared exactly")            \
  X(LessEqualNumber, 0x17, kNone, 2, 1, "push left <= right, numbers")                         \
  X(GreaterEqualText, 0x18, kNone, 2, 1, "push left >= right, texts compared exactly")         \
  X(GreaterEqualNumber, 0x19, kNone, 2, 1, "push left >= right, numbers")                      \
  X(EqualFolded, 0x1A, kNone, 2, 1, "push left = right over the shorter length, a-z as A-Z")   \
  X(LessFolded, 0x1B, kNone, 2, 1, "push left < right over the shorter length, a-z as A-Z")    \
  X(GreaterFolded, 0x1C, kNone, 2, 1, "push left > right over the shorter length, a-z as A-Z") \
  X(NotEqualFolded, 0x1D, kNone, 2, 1, "push left <> right over the shorter length")           \
  X(LessEqualFolded, 0x1E, kNone, 2, 1, "push left <= right over the shorter length")          \
  X(GreaterEqualFolded, 0x1F, kNone, 2, 1, "push left >= right over the shorter length")       \
  X(ExactEqualText, 0x20, kNone, 2, 1, "push left == right, texts compared exactly")           \
  X(AndJump, 0x21, kAddress, 1, 0, "pop; when false push F and continue at the address")       \
  X(OrJump, 0x22, kAddress, 1, 0, "pop; when true push T and continue at the address")         \
  X(Not, 0x23, kNone, 1, 1, "push the logical opposite")                                       \
  X(Negate, 0x24, kNone, 1, 1, "push the number with its sign changed")                        \
  X(CallFunction, 0x25, kFunction, -1, 1, "run the function of the number")                    \
  X(JumpIfFalse, 0x26, kAddress, 1, 0, "pop; when false continue at the address")              \
  X(FormatDate, 0x27, kDateArgs, -1, 1, "push a date formatted by DATE's arguments")

enum class Op : uint8_t {
#define SWB_OPCODE_ENUM(name, byte, operands, pops, pushes, synopsis) k##name = byte,
  SWB_OPCODES(SWB_OPCODE_ENUM)
#undef SWB_OPCODE_ENUM
};

struct OpcodeInfo {
  const char* name;
  uint8_t byte;
  Operands operands;
  int8_t pops;
  int8_t pushes;
  const char* synopsis;
};

// Indexed by the opcode byte.
inline constexpr OpcodeInfo kOpcodes[] = {
#define SWB_OPCODE_INFO(name, byte, operands, pops, pushes, synopsis) \
  {#name, byte, Operands::operands, pops, pushes, synopsis},
    SWB_OPCODES(SWB_OPCODE_INFO)
#undef SWB_OPCODE_INFO
};

// Opcodes from kOpcodeCount up are no instructions.
inline constexpr int kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

constexpr bool OpcodesAreInByteOrder() {
  for (int i = 0; i < kOpcodeCount; ++i) {
    if (kOpcodes[i].byte != i) return false;
  }
  return true;
}
static_assert(OpcodesAreInByteOrder(), "kOpcodes is indexed by the opcode byte");

// Function numbers whose CallFunction carries a second operand byte.
constexpr bool FunctionHasExtraByte(uint8_t number) {
  return number == 26 || number == 27 || number == 29 || number == 30;
}

// The bytes of an instruction that its opcode alone fixes: the opcode and
// its operands, but only the length of a kText's text and only the number
// of a kFunction, whose further bytes follow.
constexpr uint8_t FixedLength(Operands operands) {
  switch (operands) {
    case Operands::kNone:
      return 1;
    case Operands::kResultType:
    case Operands::kDateArgs:
    case Operands::kFunction:
      return 2;
    case Operands::kAddress:
    case Operands::kText:
      return 3;
    case Operands::kNumber:
      return 9;
    case Operands::kField:
      return 4;
  }
  return 1;
}

// FixedLength of every byte's opcode; 0 for the bytes that are no opcode.
inline constexpr std::array<uint8_t, 256> kFixedLengths = [] {
  std::array<uint8_t, 256> lengths{};
  for (int i = 0; i < kOpcodeCount; ++i) lengths[i] = FixedLength(kOpcodes[i].operands);
  return lengths;
}();

// The bytes an instruction takes, opcode included, read from its first
// bytes; 0 when they are not all there (code that ends inside the
// instruction). REQUIRES: code[0] < kOpcodeCount, size >= 1.
inline int InstructionLength(const uint8_t* code, size_t size) {
  size_t length = kFixedLengths[code[0]];
  if (length > size) return 0;
  const Operands operands = kOpcodes[code[0]].operands;
  if (operands == Operands::kText) length += table::GetU16(code + 1);
  if (operands == Operands::kFunction && FunctionHasExtraByte(code[1])) ++length;
  return length <= size ? static_cast<int>(length) : 0;
}

}  // namespace expr
