// What every swdb command works with: the engines, the two output streams
// and the directory swdb was started in (file names on the command line are
// relative to it).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/system.h"
#include "db/journal_system.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"

namespace tools {

// Exit statuses of swdb.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // an engine operation failed, check found problems, or a
                                 // value does not fit its field
constexpr int kExitUsage = 2;    // bad command line or an expression that does not compile

struct SwdbContext {
  console::System& system;
  table::TableEngine& tables;
  expr::ExpressionEngine& expressions;
  std::ostream& out;
  std::ostream& err;
  std::string start_directory;
  // The System the engines were built on, through which the database
  // layer makes every change all or nothing.
  db::JournalSystem& journal;

  // "swdb: FILE: TEXT (N)" on err, FILE as the user gave it; returns
  // kExitFailure.
  int ReportStatus(const std::string& file, table::StatusCode status);
  // "swdb: TEXT" on err; returns kExitUsage.
  int ReportUsage(const std::string& text);
  // "swdb: TEXT" on err; returns kExitFailure.
  int ReportFailure(const std::string& text);
};

// A command's entry: the arguments after the command's name.
using CommandFunction = int (*)(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
