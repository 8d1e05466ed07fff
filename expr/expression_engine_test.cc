/*
 * Checks compiling and evaluating end to end: a TableEngine creates a data file, the expression
 * engine compiles against its handle, and the code runs on record images read back from that file.
 * The fixture owns the system, both engines and the handle, and sets the date. Tests that need
 * fields call CreateStations first; the others pass handle 0 or a handle that was never opened.
 */
#include "expr/expression_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "expr/disassembler.h"
#include "expr/status_codes.h"

namespace expr {
namespace {

class ExpressionEngineTest : public console::testing::TempDirTest {
 protected:
  void SetUp() override {
    for (const char* name : {"DBPOOL", "DBHEAP", "DBFILES"}) {
      system_.SetEnvironment(name, std::nullopt);
    }
    system_.SetToday({1989, 1, 5});
  }
  void TearDown() override {
    StatusCode status = 0;
    // The handle is still 0 in a test that opened no file.
    if (handle_ != 0) tables_.CloseDataFile(handle_, status, table::kCloseStopOnHeaderFailure);
  }

  // A station file: CALL C 6, FREQ N 8 1, ON L 1, SINCE D 8, and two
  // records; left open with its field list complete unless complete is
  // false.
  void CreateStations(bool complete = true) {
    // Starting from -1 makes the first check fail if the call does not write a status.
    StatusCode status = -1;
    int16_t type = 3;
    tables_.OpenDataFile(handle_, status, Path("STATIONS.DBF"), type, table::kCreateReplacing);
    ASSERT_EQ(status, 0);
    const struct {
      const char* name;
      const char* type;
      int16_t length;
      int16_t decimals;
    } kFields[] = {
        {"CALL", "C", 6, 0}, {"FREQ", "N", 8, 1}, {"ON", "L", 1, 0}, {"SINCE", "D", 8, 0}};
    for (const auto& f : kFields) {
      tables_.DefineField(handle_, status, f.name, f.type, f.length, f.decimals);
      ASSERT_EQ(status, 0);
    }
    // Without EndDefinition the handle is valid but the file is not ready, which CompileExpression
    // reports as kImproperFileState.
    if (!complete) return;
    tables_.EndDefinition(handle_, status);
    ASSERT_EQ(status, 0);
    // Each image has 24 bytes: the flag, then 6 for CALL, 8 for FREQ, 1 for ON and 8 for SINCE.
    for (const char* record : {" WWV     5000.0T19890105", " CHU     7850.0F19700101"}) {
      RecordNumber number = 0;
      tables_.WriteRecord(handle_, status, number, record);
      ASSERT_EQ(status, 0);
    }
  }

  std::string Read(RecordNumber number) {
    StatusCode status = -1;
    std::string image;
    tables_.ReadRecord(handle_, status, number, image);
    EXPECT_EQ(status, 0);
    return image;
  }

  // The order of these members matters: each engine keeps or takes a reference to those above it,
  // so they must be built first and destroyed last.
  console::FaultSystem system_;
  table::TableEngine tables_{system_};
  ExpressionEngine engine_{tables_, system_};
  FileHandle handle_ = 0;
};

TEST_F(ExpressionEngineTest, CompilesAgainstTheDataFileAndEvaluatesItsRecords) {
  CreateStations();
  StatusCode status = -1;
  std::string compiled, type;
  // Record 1 fails both sides. Record 2 has 7850 > 6000 but ON is F, so its T comes from the CALL
  // comparison alone.
  engine_.CompileExpression(handle_, status, "FREQ > 6000 .AND. ON .OR. CALL = 'CHU   '", compiled,
                            type);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(type, "L");
  std::string result;
  engine_.EvaluateExpression(status, compiled, 1, Read(1), result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, "F");
  engine_.EvaluateExpression(status, compiled, 2, Read(2), result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, "T");

  // STR gives 5000.0 in 7 bytes, so its leading blank separates it from the trimmed WWV.
  engine_.CompileExpression(handle_, status, "TRIM(CALL) + STR(FREQ, 7, 1) + DATE('A8', SINCE)",
                            compiled, type);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(type, "C");
  engine_.EvaluateExpression(status, compiled, 1, Read(1), result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, "WWV 5000.0Jan 5, 1989");

  engine_.CompileExpression(handle_, status, "FREQ / 1000", compiled, type);
  EXPECT_EQ(type, "N");
  engine_.EvaluateExpression(status, compiled, 2, Read(2), result);
  EXPECT_EQ(result, " 7.85");
}

TEST_F(ExpressionEngineTest, FieldOffsetsComeFromTheHeader) {
  CreateStations();
  StatusCode status = -1;
  std::string compiled, type;
  engine_.CompileExpression(handle_, status, "SINCE", compiled, type);
  ASSERT_EQ(status, 0);
  // After the flag at byte 0, CALL starts at 1, FREQ at 7, ON at 15 and SINCE at 16. The date
  // field is pushed as text, hence End C.
  EXPECT_EQ(Disassemble(compiled), "0 PushField 16 8\n4 End C\n");
  engine_.CompileExpression(handle_, status, "FREQ", compiled, type);
  EXPECT_EQ(Disassemble(compiled), "0 PushNumericField 7 8\n4 End N\n");
}

TEST_F(ExpressionEngineTest, HandleFailuresLeaveTheOutputsAlone) {
  StatusCode status = -1;
  // Values that no compilation here would produce, so any write to the outputs shows.
  std::string compiled = "old", type = "X";
  engine_.CompileExpression(7, status, "1", compiled, type);
  EXPECT_EQ(status, kInvalidHandle);
  EXPECT_EQ(compiled, "old");
  EXPECT_EQ(type, "X");
  engine_.CompileExpression(-1, status, "1", compiled, type);
  EXPECT_EQ(status, kInvalidHandle);
  EXPECT_EQ(compiled, "old");

  CreateStations(false);
  engine_.CompileExpression(handle_, status, "CALL", compiled, type);
  EXPECT_EQ(status, kImproperFileState);
  EXPECT_EQ(compiled, "old");
  EXPECT_EQ(type, "X");
}

TEST_F(ExpressionEngineTest, HandleZeroKnowsNoFields) {
  // The open file proves that handle 0 does not fall back on its fields: CALL exists there and is
  // still unknown.
  CreateStations();
  StatusCode status = -1;
  std::string compiled, type;
  engine_.CompileExpression(0, status, "CALL", compiled, type);
  EXPECT_EQ(status, kFieldNameError);
  EXPECT_EQ(type, "E");
  engine_.CompileExpression(0, status, "1 + 2", compiled, type);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(type, "N");
  std::string result = "previous";
  engine_.EvaluateExpression(status, compiled, 0, "", result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, " 3");
}

TEST_F(ExpressionEngineTest, FailedEvaluationEmptiesTheResult) {
  StatusCode status = -1;
  std::string compiled, type;
  engine_.CompileExpression(0, status, "1 / 0", compiled, type);
  // A constant division by zero compiles; the error appears only on evaluation.
  ASSERT_EQ(status, 0);
  std::string result = "previous";
  engine_.EvaluateExpression(status, compiled, 0, "", result);
  EXPECT_EQ(status, kDivideOverflow);
  EXPECT_EQ(result, "");
  // Empty code has no End instruction and is reported as corrupted.
  engine_.EvaluateExpression(status, "", 0, "", result);
  EXPECT_EQ(status, kMacroCorrupted);
}

}  // namespace
}  // namespace expr
