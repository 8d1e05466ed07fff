// Shared by the expression engine's tests: a small field list, record
// images over it, and one call that compiles and evaluates an expression
// without a table engine.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/fault_system.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "table/table_engine.h"

namespace expr::testing {

// The fields of the test record, in file order, from offset 1:
//   NAME C 10, START C 4, ACTIVE L 1, AMOUNT N 8.2, BORN D 8, NOTES M 10,
//   DATE C 8, CODE X 2 (a type letter of its own); 52 bytes with the flag.
inline std::vector<table::FieldDescriptor> TestFields() {
  const struct {
    const char* name;
    char type;
    uint8_t length;
    uint8_t decimals;
  } kFields[] = {
      {"NAME", 'C', 10, 0}, {"START", 'C', 4, 0},  {"ACTIVE", 'L', 1, 0}, {"AMOUNT", 'N', 8, 2},
      {"BORN", 'D', 8, 0},  {"NOTES", 'M', 10, 0}, {"DATE", 'C', 8, 0},   {"CODE", 'X', 2, 0},
  };
  std::vector<table::FieldDescriptor> fields;
  uint16_t offset = 1;
  for (const auto& f : kFields) {
    fields.push_back({f.name, f.type, f.length, f.decimals, offset});
    offset = static_cast<uint16_t>(offset + f.length);
  }
  return fields;
}

// A record image of the test fields: each value padded with blanks on the
// right (numbers are given as they stand in the file); flag is the
// deletion-flag byte.
inline std::string TestImage(const std::map<std::string, std::string>& values, char flag = ' ') {
  std::string image(1, flag);
  for (const table::FieldDescriptor& field : TestFields()) {
    auto it = values.find(field.name);
    std::string value = it == values.end() ? "" : it->second;
    value.resize(field.length, ' ');
    image += value;
  }
  return image;
}

// NAME ABC, START 0400, ACTIVE Y, AMOUNT 12.50, BORN 19890105, NOTES 42,
// DATE XYZ, CODE zz.
inline std::string SampleImage() {
  return TestImage({{"NAME", "ABC"},
                    {"START", "0400"},
                    {"ACTIVE", "Y"},
                    {"AMOUNT", "   12.50"},
                    {"BORN", "19890105"},
                    {"NOTES", "        42"},
                    {"DATE", "XYZ"},
                    {"CODE", "zz"}});
}

struct Outcome {
  StatusCode compile_status = 0;
  char type = 0;
  std::string code;
  StatusCode status = 0;
  std::string result;
};

class ExpressionRunner {
 public:
  ExpressionRunner() : fields_(TestFields()), evaluator_(system_) {
    system_.SetToday({1989, 1, 5});
    system_.SetTimeOfDay("13:45:07");
  }

  Outcome Compile(const std::string& expression, bool with_fields = true) {
    Outcome outcome;
    Compiler compiler(expression, with_fields ? &fields_ : nullptr);
    outcome.compile_status = compiler.Compile(outcome.code, outcome.type);
    return outcome;
  }

  // Compiles against the test fields and, when that succeeds, evaluates on
  // image with the record number.
  Outcome Run(const std::string& expression, const std::string& image = TestImage({}),
              double record_number = 17) {
    Outcome outcome = Compile(expression);
    if (outcome.compile_status == 0) {
      outcome.status = evaluator_.Evaluate(outcome.code, record_number, image, outcome.result);
    }
    return outcome;
  }

  StatusCode Evaluate(const std::string& code, const std::string& image, std::string& result) {
    return evaluator_.Evaluate(code, 17, image, result);
  }

  console::FaultSystem& system() { return system_; }

 private:
  std::vector<table::FieldDescriptor> fields_;
  console::FaultSystem system_;
  Evaluator evaluator_;
};

struct EvalCase {
  const char* expression;
  StatusCode status;
  const char* result;
};

// Compiles each expression against the test fields (which must succeed)
// and checks the status and result of its evaluation on the sample record.
template <size_t N>
void RunCases(const EvalCase (&cases)[N]) {
  ExpressionRunner runner;
  const std::string image = SampleImage();
  for (const EvalCase& c : cases) {
    const Outcome outcome = runner.Run(c.expression, image);
    ASSERT_EQ(outcome.compile_status, 0) << c.expression;
    EXPECT_EQ(outcome.status, c.status) << c.expression;
    EXPECT_EQ(outcome.result, c.result) << c.expression;
  }
}

}  // namespace expr::testing
