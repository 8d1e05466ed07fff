// Test support for swdb: run the built binary, and build small data files
// and indexes through the engine in a temporary directory.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/fault_system.h"
#include "console/system.h"
#include "db/journal_system.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"
#include "tools/schedule_layout.h"
#include "tools/swdb_context.h"

namespace tools::testing {

struct SwdbRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "swdb_test_XXXXXX").string();
    // A test without its directory must not run: the exception fails it
    // before it would write files elsewhere.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no directory " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs program (found on the PATH unless it holds a "/") with arguments
// in directory, capturing both output streams. exit_code is -1 when the
// program ended by a signal (a crash, or running past a minute).
inline SwdbRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory) {
  const std::string out_path = directory + "/.swdb_out";
  const std::string err_path = directory + "/.swdb_err";
  SwdbRun run;
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
    // A program that hangs is ended by the alarm and shows as a signal.
    alarm(60);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

// Runs command in this process as swdb runs it, started in directory: its
// engines over a journal system over system, whose faults the caller has
// set. Returns the exit status; the current directory is put back after
// it, and err receives what it wrote on stderr.
inline int RunInProcess(console::FaultSystem& system, CommandFunction command,
                        const std::vector<std::string>& arguments, const std::string& directory,
                        std::string& err) {
  db::JournalSystem journal(system);
  table::TableEngine tables(journal);
  expr::ExpressionEngine expressions(tables, journal);
  std::ostringstream out, errors;
  const std::filesystem::path started_in = std::filesystem::current_path();
  int exit_code = 0;
  {
    SwdbContext context{journal, tables, expressions, out, errors, directory, journal};
    exit_code = command(context, arguments);
  }
  std::filesystem::current_path(started_in);
  err = errors.str();
  return exit_code;
}

// Runs the swdb binary with arguments in directory.
inline SwdbRun RunSwdb(const std::vector<std::string>& arguments, const std::string& directory) {
  return RunProgram(SWB_BINARY_DIR "/bin/swdb", arguments, directory);
}

// A record image: the deletion byte, then each value padded to its field's
// length, numbers on the right and everything else on the left.
inline std::string Record(char deletion, const std::vector<FieldLayout>& fields,
                          const std::vector<std::string>& values) {
  std::string image(1, deletion);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& value = values.at(i);
    const std::string padding(static_cast<size_t>(fields[i].length) - value.size(), ' ');
    image += fields[i].type == 'N' ? padding + value : value + padding;
  }
  return image;
}

// The engine, on the operating system's services.
class EngineFixture {
 public:
  EngineFixture() : system_(console::MakeOsSystem()), tables_(*system_) {}
  table::TableEngine& tables() { return tables_; }
  console::System& system() { return *system_; }

  // Creates the data file at path (file type 3 or 2) with fields and
  // appends records, each given as its fields' texts laid end to end after
  // the deletion byte.
  void MakeDataFile(const std::string& path, const std::vector<FieldLayout>& fields,
                    const std::vector<std::string>& records, int16_t file_type = 3) {
    table::StatusCode status = 0;
    table::FileHandle handle = 0;
    const int16_t mode = table::kCreateReplacing;
    tables_.OpenDataFile(handle, status, path, file_type, mode);
    ASSERT_EQ(status, 0) << path;
    for (const FieldLayout& field : fields) {
      tables_.DefineField(handle, status, field.name, std::string(1, field.type), field.length,
                          field.decimals);
      ASSERT_EQ(status, 0) << field.name;
    }
    tables_.EndDefinition(handle, status);
    ASSERT_EQ(status, 0);
    for (const std::string& record : records) {
      table::RecordNumber number = 0;
      tables_.WriteRecord(handle, status, number, record);
      ASSERT_EQ(status, 0) << record;
    }
    const int16_t close_mode = table::kCloseStopOnHeaderFailure;
    tables_.CloseDataFile(handle, status, close_mode);
    ASSERT_EQ(status, 0);
  }

  // Creates the index at path and adds entries (key, record number).
  void MakeIndex(const std::string& path, const std::string& expression, int16_t key_length,
                 const std::vector<std::pair<std::string, double>>& entries, bool unique = false,
                 int16_t index_type = 3, const std::string& key_type = "C") {
    table::StatusCode status = 0;
    table::FileHandle handle = 0;
    int16_t type = index_type;
    int16_t unique_flag = unique ? table::kTrue : table::kFalse;
    table::HostString expression_text = expression;
    int16_t length = key_length;
    table::HostString key_type_text = key_type;
    const int16_t mode = table::kCreateReplacing;
    tables_.OpenIndex(handle, status, path, type, unique_flag, expression_text, length,
                      key_type_text, mode);
    ASSERT_EQ(status, 0) << path;
    for (const auto& [key, record_number] : entries) {
      tables_.AddKey(handle, status, key, record_number);
      ASSERT_EQ(status, 0) << key;
    }
    tables_.CloseIndex(handle, status);
    ASSERT_EQ(status, 0);
  }

 private:
  std::unique_ptr<console::System> system_;
  table::TableEngine tables_;
};

// A test with its own directory and engine, running swdb in that directory.
class SwdbTest : public ::testing::Test {
 protected:
  SwdbRun Swdb(const std::vector<std::string>& arguments) {
    return RunSwdb(arguments, dir_.path());
  }
  TempDir dir_;
  EngineFixture engine_;
};

// Three stations in S.DBF with a unique index by station (BYSTAT.NDX) and
// one by frequency (BYFREQ.NDX): the small file the record-changing
// commands are tried on.
class StationFileTest : public SwdbTest {
 protected:
  static inline const std::vector<FieldLayout> kFields = {
      {"STATION", 'C', 6, 0}, {"FREQ", 'N', 6, 2}, {"ON", 'L', 1, 0}};

  void SetUp() override {
    engine_.MakeDataFile(
        dir_ / "S.DBF", kFields,
        {Record(' ', kFields, {"BBC", "1.50", "T"}), Record(' ', kFields, {"VOA", "2.00", "F"}),
         Record(' ', kFields, {"RNZ", "3.00", "T"})});
    ASSERT_EQ(Swdb({"create-index", "S.DBF", "BYSTAT.NDX", "STATION", "--unique"}).exit_code, 0);
    ASSERT_EQ(Swdb({"create-index", "S.DBF", "BYFREQ.NDX", "FREQ"}).exit_code, 0);
  }
  std::string Files() {
    return ReadWholeFile(dir_ / "S.DBF") + ReadWholeFile(dir_ / "BYSTAT.NDX") +
           ReadWholeFile(dir_ / "BYFREQ.NDX");
  }
};

}  // namespace tools::testing
