// The expression engine: compiles expressions of the system's language into
// byte code against a data file's fields and evaluates that code against a
// record image. Same calling convention as the table engine.
#pragma once

#include "table/status.h"
#include "table/table_engine.h"

namespace expr {

using table::FileHandle;
using table::HostString;
using table::RecordNumber;
using table::StatusCode;

class ExpressionEngine {
 public:
  // The clock (DATE(), TIME()) comes from system; fields from tables.
  ExpressionEngine(table::TableEngine& tables, console::System& system);

  // data_handle 0 compiles without a data file. result_type gets "C", "N",
  // "L" or "O" after success, "E" after a failed compilation.
  void CompileExpression(const FileHandle& data_handle, StatusCode& status,
                         const HostString& expression, HostString& compiled,
                         HostString& result_type);
  // result is the value as text; the empty text after a failure.
  void EvaluateExpression(StatusCode& status, const HostString& compiled,
                          const RecordNumber& record_number, const HostString& record_image,
                          HostString& result);

 private:
  table::TableEngine& tables_;
  console::System& system_;
};

}  // namespace expr
