/*
 * Runs a Tuner against a fake receiver whose calls the test can hold, release and make fail.
 * Holding a call keeps the worker inside it, which lets a test queue, replace or cancel the next
 * request at a known moment. Because the worker is a separate thread, tests wait for what it does
 * by polling with a limit, and the order of Hold, the requests and Release matters.
 */
#include "radio/tuner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "radio/fake_receiver.h"

namespace radio {
namespace {

// Long enough that a loaded machine still answers a fake in time; a test
// that expects no answer waits kShortWait.
constexpr int kLongWait = 5000;
constexpr int kShortWait = 50;

std::vector<double> Frequencies(const FakeRadio& radio) {
  std::vector<double> khz;
  for (const TuneRequest& request : radio.requests()) khz.push_back(request.khz);
  return khz;
}

// Waits until the receiver has been sent count requests.
void WaitUntilBegun(const FakeRadio& radio, size_t count) {
  for (int i = 0; i < 500 && radio.requests().size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A failed ASSERT in a helper returns from the helper only; the test that called it goes on.
  ASSERT_GE(radio.requests().size(), count);
}

class TunerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeRadio> radio_ = std::make_shared<FakeRadio>();
};

TEST_F(TunerTest, TuneGivesTheReceiversAnswer) {
  Tuner tuner(MakeFakeReceiver(radio_), 0);
  radio_->FailNext("Receiver error: Command rejected by the rig");
  const std::optional<Answer> refused = tuner.Tune({9420, Mode::kAm}, kLongWait);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->error, "Receiver error: Command rejected by the rig");
  const std::optional<Answer> tuned = tuner.Tune({7412.5, Mode::kUsb}, kLongWait);
  ASSERT_TRUE(tuned);
  EXPECT_TRUE(tuned->ok);
  ASSERT_EQ(radio_->requests().size(), 2u);
  EXPECT_EQ(radio_->requests()[1].mode, Mode::kUsb);
  // Both were waited for: nothing is left to report.
  EXPECT_FALSE(tuner.TakeReport());
  // The worker clears its working mark under the same lock as it stores the answer, so Busy is
  // already false when Tune returns.
  EXPECT_FALSE(tuner.Busy());
}

TEST_F(TunerTest, AnAnswerAfterTheWaitIsReportedOnce) {
  Tuner tuner(MakeFakeReceiver(radio_), 0);
  radio_->Hold();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(tuner.Tune({9420, Mode::kAm}, kShortWait));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kLongWait));
  EXPECT_TRUE(tuner.Busy());
  EXPECT_FALSE(tuner.TakeReport());
  radio_->FailNext("Receiver not opened (model 2, localhost:4532): IO error");
  radio_->Release();
  ASSERT_TRUE(radio_->WaitForAnswers(1, kLongWait));
  std::optional<Report> report;
  // The fake having answered does not mean the worker has stored the answer: it must first take
  // the lock again. So the report is polled for, up to about a second.
  for (int i = 0; i < 100 && !report; ++i) {
    report = tuner.TakeReport();
    if (!report) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->followed);
  EXPECT_EQ(report->request.khz, 9420);
  EXPECT_EQ(report->answer.error, "Receiver not opened (model 2, localhost:4532): IO error");
  EXPECT_FALSE(tuner.TakeReport());
}

TEST_F(TunerTest, FollowingKeepsOnlyTheNewestAndTunesItLast) {
  Tuner tuner(MakeFakeReceiver(radio_), 300);
  for (int i = 1; i <= 10; ++i) tuner.Follow({5000.0 + i, Mode::kAm});
  // The first may have begun before the others came; the rest waited for
  // the interval, and only the newest of them was kept.
  std::optional<Report> report;
  for (int i = 0; i < 500 && !(report && report->request.khz == 5010); ++i) {
    report = tuner.TakeReport();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->followed);
  EXPECT_TRUE(report->answer.ok);
  const std::vector<double> khz = Frequencies(*radio_);
  EXPECT_EQ(khz.back(), 5010);
  // At most two calls, as long as the ten Follow calls fit into one interval: perhaps 5001, begun
  // at once, and then 5010 when the 300 ms are over.
  EXPECT_LE(khz.size(), 2u);
  for (size_t i = 1; i < khz.size(); ++i) EXPECT_LT(khz[i - 1], khz[i]);
}

TEST_F(TunerTest, FollowedRequestsBeginAtMostOncePerInterval) {
  constexpr int kInterval = 100;
  Tuner tuner(MakeFakeReceiver(radio_), kInterval);
  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
    tuner.Follow({6000.0 + ++sent, Mode::kAm});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Counted before the time is taken, so that the bound holds for them.
  const size_t begun = radio_->requests().size();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // One request may begin at the start and one more after each full interval: 600 ms elapsed
  // allows 600 / 100 + 1 = 7.
  EXPECT_LE(begun, static_cast<size_t>(elapsed.count() / kInterval + 1));
  EXPECT_GE(begun, 2u);
  EXPECT_LT(begun, static_cast<size_t>(sent));
}

TEST_F(TunerTest, TakeReportNeverGivesWhatATuneOvertook) {
  Tuner tuner(MakeFakeReceiver(radio_), 0);
  radio_->Hold();
  tuner.Follow({5000, Mode::kAm});
  // 5000 must be under way before Tune is called; still queued, it would be replaced by 6000 and
  // never reach the receiver.
  WaitUntilBegun(*radio_, 1);
  ASSERT_FALSE(tuner.Tune({6000, Mode::kAm}, kShortWait));
  radio_->Release();
  ASSERT_TRUE(radio_->WaitForAnswers(2, kLongWait));
  // 6000's late answer is older than 7000's, which was handed out.
  ASSERT_TRUE(tuner.Tune({7000, Mode::kAm}, kLongWait));
  // The requests are numbered 1, 2 and 3. Tune handed out number 3, and TakeReport gives only an
  // answer with a higher number than the last one handed out.
  EXPECT_FALSE(tuner.TakeReport());
  EXPECT_EQ(Frequencies(*radio_), (std::vector<double>{5000, 6000, 7000}));
}

TEST_F(TunerTest, CancelFollowDropsTheRequestNotBegun) {
  Tuner tuner(MakeFakeReceiver(radio_), 0);
  radio_->Hold();
  tuner.Follow({5000, Mode::kAm});
  WaitUntilBegun(*radio_, 1);
  tuner.Follow({6000, Mode::kAm});
  // 6000 is still queued here, since the worker is held in the call for 5000. CancelFollow drops
  // the queued request and leaves the call under way alone.
  tuner.CancelFollow();
  radio_->Release();
  ASSERT_TRUE(radio_->WaitForAnswers(1, kLongWait));
  for (int i = 0; i < 100 && tuner.Busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(tuner.Busy());
  EXPECT_EQ(Frequencies(*radio_), (std::vector<double>{5000}));
}

TEST_F(TunerTest, EndsWithoutWaitingForARadioThatNeverAnswers) {
  radio_->Hold();
  const auto before = std::chrono::steady_clock::now();
  {
    Tuner tuner(MakeFakeReceiver(radio_), 0);
    EXPECT_FALSE(tuner.Tune({9420, Mode::kAm}, kShortWait));
  }
  // The short wait and the destructor's wait come to about 1050 ms; the limit of 6000 ms leaves
  // room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before,
            std::chrono::milliseconds(Tuner::kStopWaitMillis + kLongWait));
  // The worker left behind ends once its call returns.
  radio_->Release();
  // The worker can still finish its call because it holds its own share of the tuner's state.
  ASSERT_TRUE(radio_->WaitForAnswers(1, kLongWait));
}

}  // namespace
}  // namespace radio
