// swdb tune: its arguments and answers with the fake receiver in process,
// and the built program against a real rigctld.
#include "tools/tune_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/fault_system.h"
#include "db/journal_system.h"
#include "radio/fake_receiver.h"
#include "radio/rigctld_test_util.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

struct TuneRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class TuneCommandTest : public ::testing::Test {
 protected:
  // swdb tune in process, the receiver the fake, SWB_RIG as given.
  TuneRun Tune(const std::vector<std::string>& arguments,
               std::optional<std::string> swb_rig = std::nullopt) {
    console::FaultSystem system;
    system.SetEnvironment("SWB_RIG", std::move(swb_rig));
    db::JournalSystem journal(system);
    table::TableEngine tables(journal);
    expr::ExpressionEngine expressions(tables, journal);
    std::ostringstream out, err;
    SwdbContext context{journal, tables, expressions, out, err, dir_.path(), journal};
    TuneRun run;
    run.exit_code = TuneCommandWith(context, arguments, [this](const radio::RigChoice& choice) {
      chosen_ = choice;
      return radio::MakeFakeReceiver(radio_);
    });
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  TempDir dir_;
  std::shared_ptr<radio::FakeRadio> radio_ = std::make_shared<radio::FakeRadio>();
  radio::RigChoice chosen_{0, ""};
};

TEST_F(TuneCommandTest, TunesTheFrequencyInTheMode) {
  struct Case {
    std::vector<std::string> arguments;
    double khz;
    radio::Mode mode;
    const char* out;
  };
  const Case kCases[] = {
      {{"9420"}, 9420, radio::Mode::kAm, "Tuned to 9420.0 kHz AM\n"},
      {{"7412.5", "--mode", "usb"}, 7412.5, radio::Mode::kUsb, "Tuned to 7412.5 kHz USB\n"},
      {{"--mode", "LSB", "3458"}, 3458, radio::Mode::kLsb, "Tuned to 3458.0 kHz LSB\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    const TuneRun run = Tune(c.arguments);
    EXPECT_EQ(run.exit_code, kExitOk) << run.err;
    EXPECT_EQ(run.out, c.out);
    ASSERT_FALSE(radio_->requests().empty());
    EXPECT_EQ(radio_->requests().back().khz, c.khz);
    EXPECT_EQ(radio_->requests().back().mode, c.mode);
  }
}

TEST_F(TuneCommandTest, RefusesBadArgumentsWithoutTuning) {
  struct Case {
    std::vector<std::string> arguments;
    const char* err;  // a part of it
  };
  const Case kCases[] = {
      {{}, "expected one frequency"},
      {{"9420", "9430"}, "expected one frequency"},
      {{"abc"}, "\"abc\" is no frequency"},
      {{"0"}, "\"0\" is no frequency"},
      {{"-5"}, "\"-5\" is no frequency"},
      {{"9420kHz"}, "\"9420kHz\" is no frequency"},
      {{"nan"}, "\"nan\" is no frequency"},
      {{"9420", "--mode", "FM"}, "--mode must be AM, USB or LSB"},
      {{"9420", "--mode"}, "--mode"},
      {{"9420", "--rig", "x"}, "--rig: \"x\" is no receiver"},
      {{"9420", "--volume", "3"}, "--volume"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    const TuneRun run = Tune(c.arguments);
    EXPECT_EQ(run.exit_code, kExitUsage);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(radio_->requests().empty());
}

TEST_F(TuneCommandTest, ReceiverIsChosenByRigThenSwbRig) {
  ASSERT_EQ(Tune({"9420"}).exit_code, kExitOk);
  EXPECT_EQ(chosen_.model, radio::kNetworkModel);
  EXPECT_EQ(chosen_.device, "localhost:4532");
  ASSERT_EQ(Tune({"9420"}, "3073:/dev/ttyUSB0").exit_code, kExitOk);
  EXPECT_EQ(chosen_.model, 3073);
  EXPECT_EQ(chosen_.device, "/dev/ttyUSB0");
  ASSERT_EQ(Tune({"9420", "--rig", "1"}, "3073:/dev/ttyUSB0").exit_code, kExitOk);
  EXPECT_EQ(chosen_.model, 1);
  const TuneRun bad = Tune({"9420"}, "rigctld");
  EXPECT_EQ(bad.exit_code, kExitUsage);
  EXPECT_NE(bad.err.find("SWB_RIG: \"rigctld\" is no receiver"), std::string::npos) << bad.err;
}

TEST_F(TuneCommandTest, ReceiverErrorIsExitStatusOne) {
  radio_->FailNext("Receiver not opened (model 2, localhost:4532): IO error");
  const TuneRun run = Tune({"9420"});
  EXPECT_EQ(run.exit_code, kExitFailure);
  EXPECT_EQ(run.err, "swdb: Receiver not opened (model 2, localhost:4532): IO error\n");
  EXPECT_EQ(run.out, "");
}

// The built program through Hamlib; in a build without it, the message.
TEST(TuneProgramTest, TunesRigctldOrSaysItWasBuiltWithout) {
  TempDir dir;
  if (!radio::ReceiverControlBuilt()) {
    const SwdbRun run = RunSwdb({"tune", "9420", "--rig", "1"}, dir.path());
    EXPECT_EQ(run.exit_code, kExitFailure);
    EXPECT_EQ(run.err, std::string("swdb: ") + radio::kBuiltWithoutReceiverControl + "\n");
    return;
  }
  if (radio::testing::FindProgram("rigctld").empty()) GTEST_SKIP() << "rigctld not installed";
  radio::testing::LoopbackPort port(false);
  port.Close();
  radio::testing::Rigctld rigctld(port.port());
  ASSERT_TRUE(rigctld.running());
  const SwdbRun run =
      RunSwdb({"tune", "7412.5", "--mode", "USB", "--rig", "2:" + rigctld.address()}, dir.path());
  EXPECT_EQ(run.exit_code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "Tuned to 7412.5 kHz USB\n");
  radio::Reading reading;
  ASSERT_TRUE(radio::MakeReceiver({radio::kNetworkModel, rigctld.address()})->Read(reading).ok);
  EXPECT_EQ(reading.khz, 7412.5);
  EXPECT_EQ(reading.mode, "USB");
  // Gone: the open fails at once, with Hamlib's text.
  rigctld.Stop();
  const SwdbRun gone = RunSwdb({"tune", "9420", "--rig", "2:" + rigctld.address()}, dir.path());
  EXPECT_EQ(gone.exit_code, kExitFailure);
  EXPECT_EQ(gone.err, "swdb: Receiver not opened (model 2, " + rigctld.address() + "): IO error\n");
}

// What the loader wrote of the libraries it loaded while swdb ran with
// arguments (LD_DEBUG=files), and swdb's own error output after it; with
// library_path, libraries are looked for there first.
SwdbRun RunSwdbWatchingTheLoader(const std::vector<std::string>& arguments,
                                 const std::string& directory, const std::string& library_path) {
  std::vector<std::string> command = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + directory + "/loader"};
  if (!library_path.empty()) command.push_back("LD_LIBRARY_PATH=" + library_path);
  command.push_back(SWB_BINARY_DIR "/bin/swdb");
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram("env", command, directory);
}

// Everything the loader wrote (it writes a file per process, named after
// the process id); the files are removed.
std::string LoaderLog(const std::string& directory) {
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with("loader")) {
      log += ReadWholeFile(entry.path().string());
      std::filesystem::remove(entry.path());
    }
  }
  return log;
}

#ifdef SWB_HAMLIB_SONAME
constexpr char kHamlibLibrary[] = SWB_HAMLIB_SONAME;
#else
constexpr char kHamlibLibrary[] = "libhamlib.so";
#endif

// Hamlib is loaded by the first open of a receiver, never at the start:
// a command that tunes nothing does not load it.
TEST(TuneProgramTest, LoadsHamlibOnlyToTune) {
  TempDir dir;
  const SwdbRun help = RunSwdbWatchingTheLoader({"--help"}, dir.path(), "");
  EXPECT_EQ(help.exit_code, kExitOk) << help.err;
  const std::string help_log = LoaderLog(dir.path());
  EXPECT_NE(help_log.find("libc.so.6"), std::string::npos) << "the loader wrote nothing";
  EXPECT_EQ(help_log.find("libhamlib"), std::string::npos) << help_log;

  const SwdbRun tune = RunSwdbWatchingTheLoader({"tune", "9420", "--rig", "1"}, dir.path(), "");
  const std::string tune_log = LoaderLog(dir.path());
  if (!radio::ReceiverControlBuilt()) {
    EXPECT_EQ(tune.exit_code, kExitFailure);
    EXPECT_EQ(tune_log.find("libhamlib"), std::string::npos) << tune_log;
    return;
  }
  EXPECT_EQ(tune.exit_code, kExitOk) << tune.err;
  EXPECT_EQ(tune.out, "Tuned to 9420.0 kHz AM\n");
  EXPECT_NE(tune_log.find(kHamlibLibrary), std::string::npos) << tune_log;
}

// A Hamlib that cannot be loaded (here a file of its name that is no
// library, found first) is the receiver's error, with the loader's reason.
TEST(TuneProgramTest, HamlibThatCannotBeLoadedIsTheReceiversError) {
  if (!radio::ReceiverControlBuilt()) GTEST_SKIP() << "built without Hamlib";
  TempDir dir;
  TempDir libraries;
  std::ofstream(libraries / kHamlibLibrary) << "";
  const SwdbRun run =
      RunSwdbWatchingTheLoader({"tune", "9420", "--rig", "1"}, dir.path(), libraries.path());
  EXPECT_EQ(run.exit_code, kExitFailure);
  EXPECT_EQ(run.err, "swdb: Receiver not opened (model 1): Hamlib could not be loaded (" +
                         (libraries / kHamlibLibrary) + ": file too short)\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tools::testing
