/*
 * Joins the table engine to the compiler and evaluator: a compilation fetches the field
 * descriptors behind the handle and builds a new Compiler over them, while evaluations share one
 * Evaluator that lives as long as the engine.
 */
#include "expr/expression_engine.h"

#include <vector>

#include "expr/compiler.h"
#include "expr/evaluator.h"

namespace expr {

ExpressionEngine::ExpressionEngine(table::TableEngine& tables, console::System& system)
    : tables_(tables), evaluator_(std::make_unique<Evaluator>(system)) {}

// Defined here because unique_ptr needs the complete Evaluator to delete it, and the header only
// declares it.
ExpressionEngine::~ExpressionEngine() = default;

void ExpressionEngine::CompileExpression(const FileHandle& data_handle, StatusCode& status,
                                         const HostString& expression, HostString& compiled,
                                         HostString& result_type) {
  std::vector<table::FieldDescriptor> fields;
  if (data_handle != 0) {
    const StatusCode described = tables_.DescribeFields(data_handle, fields);
    if (described != kOk) {
      status = described;
      return;
    }
  }
  Compiler compiler(expression, data_handle != 0 ? &fields : nullptr);
  std::string code;
  char type = 'E';
  status = compiler.Compile(code, type);
  // Both outputs are written even when Compile fails; only a failed handle returns earlier and
  // leaves them alone.
  compiled = std::move(code);
  result_type.assign(1, type);
}

void ExpressionEngine::EvaluateExpression(StatusCode& status, const HostString& compiled,
                                          const RecordNumber& record_number,
                                          std::string_view record_image, HostString& result) {
  status = evaluator_->Evaluate(compiled, record_number, record_image, result);
}

}  // namespace expr
