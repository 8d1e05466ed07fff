// Arbitrary bytes as an expression and as byte code. The first input byte
// chooses the record image the code runs on; the rest is compiled against a
// fixed field list. A compilation either succeeds, its code ending in End
// and a type letter, or fails with type E and its code ending in Abort;
// code that compiled evaluates to a status, with the empty result after a
// failure. The same bytes run as byte code must also end with a status. The
// decimal conversions must round-trip any double bit-exactly.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/number_text.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "fuzz/memory_system.h"
#include "fuzz/require.h"

namespace {

// NAME C 10, START C 4, ACTIVE L 1, AMOUNT N 8, BORN D 8, NOTES M 10,
// CODE X 2: record length 44.
std::vector<table::FieldDescriptor> Fields() {
  return {{"NAME", 'C', 10, 0, 1},   {"START", 'C', 4, 0, 11}, {"ACTIVE", 'L', 1, 0, 15},
          {"AMOUNT", 'N', 8, 2, 16}, {"BORN", 'D', 8, 0, 24},  {"NOTES", 'M', 10, 0, 32},
          {"CODE", 'X', 2, 0, 42}};
}

const std::string kImages[] = {
    " ABC       0400Y   12.5019890105        42zz",
    "*                                           ",
    "",
    " short",
};

void CheckEvaluation(expr::Evaluator& evaluator, const std::string& code,
                     const std::string& image) {
  std::string result = "previous";
  const table::StatusCode status = evaluator.Evaluate(code, 17, image, result);
  if (status != 0) Require(result.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static fuzz::MemorySystem system;
  static expr::Evaluator evaluator(system);
  static const std::vector<table::FieldDescriptor> fields = Fields();
  const std::string& image = kImages[data[0] % std::size(kImages)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  expr::Compiler compiler(text, &fields);
  std::string code;
  char type = 0;
  const table::StatusCode status = compiler.Compile(code, type);
  Require(!code.empty());
  if (status == 0) {
    Require(type != 'E');
    Require(code.size() >= 2 && code[code.size() - 2] == 0x01 && code.back() == type);
    CheckEvaluation(evaluator, code, image);
  } else {
    Require(type == 'E' && code.back() == 0x00);
  }
  CheckEvaluation(evaluator, text, image);

  (void)console::TextToNumber(text);
  if (size >= 9) {
    double value = 0;
    std::memcpy(&value, data + 1, sizeof value);
    if (!std::isnan(value)) {
      const uint64_t bits = std::bit_cast<uint64_t>(value);
      Require(std::bit_cast<uint64_t>(console::TextToNumber(console::NumberToText(value))) == bits);
      Require(std::bit_cast<uint64_t>(console::TextToNumber(console::NumberToFixedText(value))) ==
              bits);
    }
  }
  return 0;
}
