// Test helpers for editing sessions: the cursor at every wait, the records
// of a data file as they are on disk, and the check of an index against its
// data file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/browser_test_util.h"
#include "db/text_util.h"
#include "table/index_check.h"
#include "tools/index_check.h"

namespace app::testing {

struct CursorPlace {
  int row;
  int column;
  bool visible;
};

// The cursor of console at every wait from now on.
class CursorRecorder {
 public:
  explicit CursorRecorder(SessionConsole& console) : console_(console) { Arm(); }
  const CursorPlace& At(size_t n) const { return places_.at(n); }

 private:
  void Arm() {
    console_.AtNextWait([this] {
      places_.push_back(
          {console_.cursor_row(), console_.cursor_column(), console_.cursor_visible()});
      Arm();
    });
  }
  SessionConsole& console_;
  std::vector<CursorPlace> places_;
};

// Every record image of data_name, in record order.
inline std::vector<std::string> ReadImages(console::System& system, const std::string& data_name) {
  table::TableEngine tables(system);
  table::FileHandle data = 0;
  table::StatusCode status = 0;
  int16_t file_type = 0;
  tables.OpenDataFile(data, status, data_name, file_type, table::kOpenExisting);
  EXPECT_EQ(status, 0) << data_name;
  int16_t memo = 0;
  int16_t field_count = 0;
  int16_t record_length = 0;
  double count = 0;
  std::string last_update;
  tables.GetFileInfo(data, status, file_type, memo, count, field_count, record_length, last_update);
  std::vector<std::string> images;
  for (double r = 1; r <= count; ++r) {
    std::string image;
    tables.ReadRecord(data, status, r, image);
    EXPECT_EQ(status, 0) << r;
    images.push_back(image);
  }
  tables.CloseDataFile(data, status, table::kCloseWithoutHeader);
  return images;
}

// What is wrong with index_name over data_name: its tree, and whether it
// holds every record's key exactly once, in order. Empty when all is right.
inline std::vector<std::string> IndexFaults(console::System& system, const std::string& data_name,
                                            const std::string& index_name) {
  table::TableEngine tables(system);
  expr::ExpressionEngine expressions(tables, system);
  table::FileHandle data = 0;
  table::FileHandle index = 0;
  table::StatusCode status = 0;
  int16_t file_type = 0;
  tables.OpenDataFile(data, status, data_name, file_type, table::kOpenExisting);
  if (status != 0) return {"data file status " + std::to_string(status)};
  int16_t index_type = 0;
  int16_t unique = 0;
  std::string expression;
  int16_t key_length = 0;
  std::string key_type;
  tables.OpenIndex(index, status, index_name, index_type, unique, expression, key_length, key_type,
                   table::kOpenExisting);
  if (status != 0) return {"index status " + std::to_string(status)};
  std::string compiled;
  std::string result_type;
  expressions.CompileExpression(data, status, db::Trim(expression), compiled, result_type);
  if (status != 0) return {"key status " + std::to_string(status)};
  std::vector<std::string> faults;
  const std::string tree = table::CheckIndexTree(tables.pool(), index);
  if (!tree.empty()) faults.push_back(tree);
  std::vector<tools::IndexProblem> problems;
  status = tools::CheckIndex(tables, expressions, data, index, compiled, key_type == "N", problems);
  if (status != 0) faults.push_back("check status " + std::to_string(status));
  for (const tools::IndexProblem& problem : problems) {
    faults.push_back(std::to_string(static_cast<int>(problem.record_number)) + " " + problem.what);
  }
  tables.CloseIndex(index, status);
  tables.CloseDataFile(data, status, table::kCloseWithoutHeader);
  return faults;
}

}  // namespace app::testing
