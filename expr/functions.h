// The function library: one table, one row per FunctionNumber, giving the
// name, the ArgumentClass that selects how the compiler parses the
// argument list, the argument types, the result type and the routine that
// CallFunction runs. The routines pop their arguments (the last one on top)
// and push exactly one result.
//
// Argument type letters: C text, N number, L logical, * number or text,
// ? any type; for the classes with optional arguments the row lists them
// all (STR's and SUBSTR's third, INSTR's first, both of DATE's). Result
// type ? is the type of the second argument (IIF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/system.h"
#include "expr/status_codes.h"
#include "expr/value_stack.h"
#include "table/status.h"

namespace expr {

// What a routine may use besides the stack.
struct FunctionContext {
  ValueStack& stack;
  table::RecordNumber record_number;
  std::string_view record_image;
  console::System& system;
  // The second operand byte of CallFunction (LPAD, RPAD, STRING$: "N" or
  // "C"; INSTR: "2" or "3"), or FormatDate's argument count.
  char extra;
  // Reused storage for results built apart from the stack.
  std::string& scratch;
};

using FunctionRoutine = StatusCode (*)(FunctionContext&);

struct FunctionInfo {
  const char* name;
  uint8_t number;
  uint8_t argument_class;
  const char* arguments;
  char result;
  // Found through the FunctionTable (by name or a 4-letter beginning);
  // otherwise reachable through an alias only.
  bool in_function_table;
  // nullptr for IIF, which compiles to jumps.
  FunctionRoutine routine;
};

constexpr int kFunctionCount = 33;
constexpr uint8_t kIifNumber = 3;
constexpr uint8_t kTimeNumber = 11;
constexpr uint8_t kDateNumber = 12;
constexpr uint8_t kInstrNumber = 30;

// Indexed by FunctionNumber; the FunctionTable's search order is the
// order of the rows.
extern const FunctionInfo kFunctions[kFunctionCount];

struct FunctionAlias {
  const char* name;
  uint8_t number;
};

// Further names, matched by the full name only, in search order.
extern const FunctionAlias kAliases[13];
// Names used without parentheses, compiled as calls of TIME and DATE.
extern const FunctionAlias kSystemVariables[2];

// The date formatter behind FormatDate; context.extra holds "0", "1" or "2".
StatusCode FormatDateRoutine(FunctionContext& context);

// A number used as a count, position or character code: cut toward zero,
// then its remainder modulo 65536; NaN and the infinities give 0.
uint16_t ToWord(double value);
// The same 16 bits read as -32768..32767.
int16_t ToSignedWord(double value);

}  // namespace expr
