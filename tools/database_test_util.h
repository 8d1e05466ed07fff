// Test support for the sample database and the import: a temporary
// directory, the engines over a FaultSystem with a fixed date, and readers
// that look at the written files through the engines as the browser does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/fault_system.h"
#include "db/journal_system.h"
#include "expr/expression_engine.h"
#include "table/index_check.h"
#include "table/table_engine.h"
#include "tools/index_check.h"
#include "tools/swdb_context.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {

// Every file of a directory with its bytes.
inline std::map<std::string, std::string> DirectoryBytes(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { system_.SetToday({2026, 12, 22}); }

  // Runs a swdb command as if swdb had been started in the test directory
  // (commands change into the directory of their files; the temporary
  // directory is the current one afterwards).
  template <typename Command>
  int RunCommand(Command command, const std::vector<std::string>& arguments) {
    out_.str("");
    err_.str("");
    SwdbContext context{journal_, tables_, expressions_, out_, err_, directory_, journal_};
    const int exit_status = command(context, arguments);
    std::filesystem::current_path(::testing::TempDir());
    return exit_status;
  }

  // The name of a file of the test directory, as the engine takes it.
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }
  std::string Prefix() const { return directory_ + "/"; }

  struct Field {
    std::string name;
    std::string type;
    int16_t length = 0;
    int16_t decimals = 0;
  };

  // The fields of a data file and its records.
  struct Table {
    std::vector<Field> fields;
    std::vector<std::string> records;
    // The value of the named field in record r (0-based), as stored.
    std::string Value(size_t r, const std::string& name) const {
      size_t offset = 1;
      for (const Field& field : fields) {
        if (field.name == name) return records[r].substr(offset, field.length);
        offset += static_cast<size_t>(field.length);
      }
      ADD_FAILURE() << "no field " << name;
      return "";
    }
  };

  Table ReadTable(const std::string& name) {
    Table table;
    table::FileHandle handle = 0;
    table::StatusCode status = 0;
    int16_t file_type = 0;
    tables_.OpenDataFile(handle, status, Path(name), file_type,
                         table::kOpenExisting | table::kBufferedAccess);
    EXPECT_EQ(status, 0) << name;
    if (status != 0) return table;
    int16_t memo = 0, field_count = 0, record_length = 0;
    table::RecordNumber count = 0;
    table::HostString date;
    tables_.GetFileInfo(handle, status, file_type, memo, count, field_count, record_length, date);
    EXPECT_EQ(status, 0);
    for (int16_t f = 1; f <= field_count; ++f) {
      Field field;
      int16_t number = f;
      tables_.GetFieldInfo(handle, status, number, field.name, field.type, field.length,
                           field.decimals);
      EXPECT_EQ(status, 0);
      table.fields.push_back(field);
    }
    for (table::RecordNumber r = 1; r <= count; ++r) {
      table::HostString image;
      tables_.ReadRecord(handle, status, r, image);
      EXPECT_EQ(status, 0) << r;
      table.records.push_back(image);
    }
    tables_.CloseDataFile(handle, status, table::kCloseStopOnHeaderFailure);
    EXPECT_EQ(status, 0);
    return table;
  }

  // Opens the data file and the index, checks that the index holds one
  // entry per record with the key its stored expression gives, in order,
  // and that its tree is sound. Returns the key expression.
  std::string CheckPair(const std::string& data_name, const std::string& index_name) {
    table::FileHandle data = 0, index = 0;
    table::StatusCode status = 0;
    int16_t file_type = 0;
    tables_.OpenDataFile(data, status, Path(data_name), file_type,
                         table::kOpenExisting | table::kBufferedAccess);
    EXPECT_EQ(status, 0) << data_name;
    int16_t index_type = 0, unique = 0, key_length = 0;
    table::HostString expression, key_type;
    tables_.OpenIndex(index, status, Path(index_name), index_type, unique, expression, key_length,
                      key_type, table::kOpenExisting | table::kBufferedAccess);
    EXPECT_EQ(status, 0) << index_name;
    table::HostString compiled, result_type;
    expressions_.CompileExpression(data, status, expression, compiled, result_type);
    EXPECT_EQ(status, 0) << expression;
    EXPECT_EQ(result_type, "C") << expression;
    std::vector<IndexProblem> problems;
    EXPECT_EQ(CheckIndex(tables_, expressions_, data, index, compiled, false, problems), 0);
    for (const IndexProblem& problem : problems) {
      ADD_FAILURE() << index_name << " record " << problem.record_number << ": " << problem.what;
    }
    EXPECT_EQ(table::CheckIndexTree(tables_.pool(), index), "") << index_name;
    tables_.CloseIndex(index, status);
    tables_.CloseDataFile(data, status, table::kCloseStopOnHeaderFailure);
    return expression;
  }

  TempDir dir_;
  const std::string directory_ = dir_.path();
  std::ostringstream out_;
  std::ostringstream err_;
  console::FaultSystem system_;
  db::JournalSystem journal_{system_};
  table::TableEngine tables_{journal_};
  expr::ExpressionEngine expressions_{tables_, journal_};
};

}  // namespace tools::testing
