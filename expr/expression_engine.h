// The expression engine: compiles expressions of the system's language into
// byte code against a data file's fields and evaluates that code against a
// record image. Same calling convention as the table engine: every argument
// is a reference to a caller variable and the status is written on every
// call.
#pragma once

#include <memory>
#include <string_view>

#include "console/system.h"
#include "table/status.h"
#include "table/table_engine.h"

namespace expr {

using table::FileHandle;
using table::HostString;
using table::RecordNumber;
using table::StatusCode;

class Evaluator;

class ExpressionEngine {
 public:
  // The clock (DATE(), TIME()) comes from system; fields from tables.
  ExpressionEngine(table::TableEngine& tables, console::System& system);
  ExpressionEngine(const ExpressionEngine&) = delete;
  ExpressionEngine& operator=(const ExpressionEngine&) = delete;
  ~ExpressionEngine();

  // data_handle 0 compiles without a data file. result_type gets "C", "N",
  // "L" or "O" after success (or the type letter of a field of another
  // type that the expression is), "E" after a failed compilation; compiled
  // then holds the code emitted so far followed by Abort. When the data
  // handle fails (104, 105 or the pool's code) compiled and result_type are
  // left as they were.
  void CompileExpression(const FileHandle& data_handle, StatusCode& status,
                         const HostString& expression, HostString& compiled,
                         HostString& result_type);
  // result is the value as text; the empty text after a failure. The same
  // compiled text may be evaluated any number of times; each evaluation
  // reuses the engine's value stack. The image is only read, during the
  // call: a record in a buffer of the caller's serves as well as a copy.
  void EvaluateExpression(StatusCode& status, const HostString& compiled,
                          const RecordNumber& record_number, std::string_view record_image,
                          HostString& result);

 private:
  table::TableEngine& tables_;
  std::unique_ptr<Evaluator> evaluator_;
};

}  // namespace expr
