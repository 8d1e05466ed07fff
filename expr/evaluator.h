// The evaluator: a stack machine that runs a CompiledExpression on one
// record image. Each instruction pops its operands from the ValueStack and
// pushes its result; End turns the top value into the result text.
//
// The stack's storage is kept from one evaluation to the next, so that an
// evaluation allocates nothing but its result text. Jumps go forward only
// (the compiler emits no other), so every run ends.
#pragma once

#include <string>
#include <string_view>

#include "console/system.h"
#include "expr/status_codes.h"
#include "expr/value_stack.h"
#include "table/status.h"

namespace expr {

class Evaluator {
 public:
  explicit Evaluator(console::System& system);

  // Runs code; result gets the value as text ("N": NumberToText of the
  // number; any other type: the text as it stands), or the empty text after
  // a failure.
  [[nodiscard]] StatusCode Evaluate(std::string_view code, table::RecordNumber record_number,
                                    std::string_view record_image, std::string& result);

 private:
  StatusCode Run(std::string_view code, table::RecordNumber record_number,
                 std::string_view record_image, std::string& result);

  console::System& system_;
  ValueStack stack_;
  std::string scratch_;
};

}  // namespace expr
