// The receiver through Hamlib itself: its dummy rig in this process, and a
// real rigctld on a free port of this machine. Skipped in a build without
// Hamlib, and the rigctld tests where rigctld is not installed.
#include <gtest/gtest.h>

#include <chrono>

#include "radio/receiver.h"
#include "radio/rigctld_test_util.h"
#include "radio/tuner.h"

namespace radio {
namespace {

using testing::LoopbackPort;
using testing::Rigctld;

// What the browser waits for an answer; where the wait is not what a test
// is about, it waits long enough for a loaded machine.
constexpr int kAnswerWait = 1000;
constexpr int kLongWait = 5000;

#define SKIP_WITHOUT_HAMLIB() \
  if (!ReceiverControlBuilt()) GTEST_SKIP() << "built without Hamlib"

#define SKIP_WITHOUT_RIGCTLD() \
  SKIP_WITHOUT_HAMLIB();       \
  if (testing::FindProgram("rigctld").empty()) GTEST_SKIP() << "rigctld not installed"

void ExpectReads(Receiver& receiver, double khz, const char* mode) {
  Reading reading;
  const Answer read = receiver.Read(reading);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_DOUBLE_EQ(reading.khz, khz);
  EXPECT_EQ(reading.mode, mode);
}

TEST(HamlibReceiverTest, WithoutHamlibEveryCallSaysSo) {
  if (ReceiverControlBuilt()) GTEST_SKIP() << "built with Hamlib";
  std::unique_ptr<Receiver> receiver = MakeReceiver({kDummyModel, ""});
  EXPECT_EQ(receiver->Tune({9420, Mode::kAm}).error, kBuiltWithoutReceiverControl);
  Reading reading;
  EXPECT_FALSE(receiver->Read(reading).ok);
}

TEST(HamlibReceiverTest, DummyRigTakesFrequencyAndMode) {
  SKIP_WITHOUT_HAMLIB();
  std::unique_ptr<Receiver> receiver = MakeReceiver({kDummyModel, ""});
  struct Case {
    TuneRequest request;
    const char* mode;
  };
  static const Case kCases[] = {
      {{9420, Mode::kAm}, "AM"}, {{7412.5, Mode::kUsb}, "USB"}, {{5950.25, Mode::kLsb}, "LSB"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(TuneText(c.request));
    const Answer tuned = receiver->Tune(c.request);
    ASSERT_TRUE(tuned.ok) << tuned.error;
    ExpectReads(*receiver, c.request.khz, c.mode);
  }
}

TEST(HamlibReceiverTest, UnknownModelIsOneMessage) {
  SKIP_WITHOUT_HAMLIB();
  const Answer answer = MakeReceiver({999999, ""})->Tune({9420, Mode::kAm});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Receiver not opened (model 999999): Hamlib has no such model");
}

TEST(HamlibReceiverTest, RigctldIsTunedAndReadBack) {
  SKIP_WITHOUT_RIGCTLD();
  LoopbackPort port(false);
  port.Close();
  Rigctld rigctld(port.port());
  ASSERT_TRUE(rigctld.running());
  // Through the Tuner, as the browser does; read back over a second
  // connection.
  Tuner tuner(MakeReceiver({kNetworkModel, rigctld.address()}), 0);
  const std::optional<Answer> tuned = tuner.Tune({9420, Mode::kAm}, kLongWait);
  ASSERT_TRUE(tuned);
  ASSERT_TRUE(tuned->ok) << tuned->error;
  std::unique_ptr<Receiver> reader = MakeReceiver({kNetworkModel, rigctld.address()});
  ExpectReads(*reader, 9420, "AM");
  ASSERT_TRUE(tuner.Tune({3330, Mode::kUsb}, kLongWait).value_or(Answer{}).ok);
  ExpectReads(*reader, 3330, "USB");
}

TEST(HamlibReceiverTest, UnreachablePortIsAMessageWithinTheWaitAndTriedAgain) {
  SKIP_WITHOUT_RIGCTLD();
  LoopbackPort port(false);
  port.Close();
  Tuner tuner(MakeReceiver({kNetworkModel, port.address()}), 0);
  const std::optional<Answer> refused = tuner.Tune({9420, Mode::kAm}, kAnswerWait);
  ASSERT_TRUE(refused) << "no answer within " << kAnswerWait << " ms";
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->error, "Receiver not opened (model 2, " + port.address() + "): IO error");
  // The next tune opens again, and now finds rigctld there.
  Rigctld rigctld(port.port());
  ASSERT_TRUE(rigctld.running());
  const std::optional<Answer> tuned = tuner.Tune({6000, Mode::kAm}, kLongWait);
  ASSERT_TRUE(tuned);
  EXPECT_TRUE(tuned->ok) << tuned->error;
}

TEST(HamlibReceiverTest, RigctldGoneIsAnErrorThenOpenedAfresh) {
  SKIP_WITHOUT_RIGCTLD();
  LoopbackPort port(false);
  port.Close();
  auto rigctld = std::make_unique<Rigctld>(port.port());
  ASSERT_TRUE(rigctld->running());
  std::unique_ptr<Receiver> receiver = MakeReceiver({kNetworkModel, rigctld->address()});
  ASSERT_TRUE(receiver->Tune({9420, Mode::kAm}).ok);
  rigctld.reset();
  // Writing to the closed connection must not end this program (SIGPIPE).
  for (int i = 0; i < 2; ++i) {
    const Answer answer = receiver->Tune({6000, Mode::kAm});
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.error.empty());
  }
  rigctld = std::make_unique<Rigctld>(port.port());
  ASSERT_TRUE(rigctld->running());
  const Answer tuned = receiver->Tune({7000, Mode::kLsb});
  ASSERT_TRUE(tuned.ok) << tuned.error;
  ExpectReads(*receiver, 7000, "LSB");
}

TEST(HamlibReceiverTest, SilentPortIsNoAnswerWithinTheWaitThenATimeout) {
  SKIP_WITHOUT_HAMLIB();
  LoopbackPort silent(true);
  ASSERT_NE(silent.port(), 0);
  Tuner tuner(MakeReceiver({kNetworkModel, silent.address()}), 0);
  const auto before = std::chrono::steady_clock::now();
  const std::optional<Answer> answer = tuner.Tune({9420, Mode::kAm}, kAnswerWait);
  // Well within a hang; the wait itself is the bound the browser relies on.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  std::optional<Report> report;
  for (int i = 0; i < 1000 && !answer && !report; ++i) {
    report = tuner.TakeReport();
    if (!report) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Answer said = answer ? *answer : report.value_or(Report{}).answer;
  EXPECT_FALSE(said.ok);
  EXPECT_NE(said.error.find("timed out"), std::string::npos) << said.error;
}

}  // namespace
}  // namespace radio
