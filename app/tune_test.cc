// Ctrl+T and Ctrl+F on the memory console with the fake receiver: what is
// sent for each kind of record, what row 25 and row 2 show, and the error,
// no-answer and follow paths.
#include "app/tune.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/browser_test_util.h"
#include "db/text_util.h"
#include "radio/fake_receiver.h"

namespace app::testing {
namespace {

using radio::Mode;

// Calls RecordTuneRequest directly, with no console or receiver. In the rows without a request the
// mode is only a filler, as the loop moves on before comparing it.
TEST(RecordTuneRequestTest, FrequencyAndModeFromTheFields) {
  struct Case {
    const char* freq;
    const char* freqs;
    const char* days;
    const char* remarks;
    double khz;  // 0: no request
    Mode mode;
  };
  static const Case kCases[] = {
      {"  9420.0", "", "", "", 9420, Mode::kAm},
      {"  3458.0", "", "LSB", "", 3458, Mode::kLsb},
      {"  7412.5", "", "Mo-Fr", "usb feeder", 7412.5, Mode::kUsb},
      {"  6000.0", "", "USB", "LSB", 6000, Mode::kUsb},        // DAYS first
      {"  5000.0", "", "", "USBX via LSBY", 5000, Mode::kAm},  // words only
      {"  3044.0", "", "", "French Navy USB/FSK", 3044, Mode::kUsb},
      {"        ", "", "", "", 0, Mode::kAm},
      {"  -500.0", "", "", "", 0, Mode::kAm},
      {"", "6070 9395", "", "", 6070, Mode::kAm},
      {"", "tba, 5010,7490", "", "", 5010, Mode::kAm},
      {"", "  11750.5 / 9650", "", "", 11750.5, Mode::kAm},
      {"", "tba", "", "", 0, Mode::kAm},
      {"", "", "", "", 0, Mode::kAm},
  };
  // Each row tells one rule apart: "USBX via LSBY" stays AM because neither is the word itself,
  // while the slash in "USB/FSK" does end a word.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.freq) + "|" + c.freqs + "|" + c.days + "|" + c.remarks);
    const std::optional<radio::TuneRequest> request =
        RecordTuneRequest(c.freq, c.freqs, c.days, c.remarks);
    if (c.khz == 0) {
      EXPECT_FALSE(request);
      continue;
    }
    ASSERT_TRUE(request);
    // Comparing doubles exactly works here because the expected values are whole or end in .5,
    // which binary floating point holds without rounding.
    EXPECT_EQ(request->khz, c.khz);
    EXPECT_EQ(request->mode, c.mode);
  }
}

// Long enough for a loaded machine to answer through the fake.
constexpr int kLongWait = 5000;

// Fixture for whole sessions: SetUp writes both data files with their START indexes, a test queues
// its keys and pauses, and RunTuned then plays them. Each pause leaves an idle screen, numbered
// from 0, which the checks read afterwards.
class TuneSessionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The START values rise with the record order, so Down visits the rows as they are listed. The
    // record at 0400 has a blank FREQ, and tests count on it being the fourth.
    const std::vector<FixtureField> sked = {{"START", 'C', 4, 0},
                                            {"FREQ", 'N', 8, 1},
                                            {"STATION", 'C', 20, 0},
                                            {"DAYS", 'C', 7, 0},
                                            {"REMARKS", 'C', 30, 0}};
    CreateDataFile("SWSKED", sked,
                   {{{"0100", "  9420.0", "ERT Athens", "", ""}},
                    {{"0200", "  3458.0", "Beijing Volmet", "LSB", ""}},
                    {{"0300", "  7412.5", "Feeder", "Mo-Fr", "usb feeder"}},
                    {{"0400", "", "Unknown", "", ""}},
                    {{"0500", "  6000.0", "Radio Habana Cuba", "", ""}},
                    {{"0600", "  5000.0", "WWV", "", ""}}});
    CreateIndex("TIMESKED", "SWSKED", "START");
    const std::vector<FixtureField> dx = {
        {"START", 'C', 4, 0}, {"STATION", 'C', 20, 0}, {"FREQS", 'C', 40, 0}};
    CreateDataFile("DXSHOWS", dx,
                   {{{"0100", "WRMI", "6070 9395"}},
                    {{"0200", "WWCR", ""}},
                    {{"0300", "Radio Miami", "tba, 5010 7490"}}});
    CreateIndex("TIMEDX", "DXSHOWS", "START");
    WriteUtcMem(5);
  }

  // Keys must be queued before this call, since Run returns only when the session has ended. The
  // follow tests may pass a shorter interval than the default to finish sooner.
  int RunTuned(int follow_interval_millis = kFollowIntervalMillis) {
    tuner_ =
        std::make_unique<radio::Tuner>(radio::MakeFakeReceiver(radio_), follow_interval_millis);
    browser_ = std::make_unique<Browser>(console_, system_, kDatabasePairs, tuner_.get());
    return browser_->Run();
  }

  // Waits until the tuner has nothing queued or under way, so that the
  // browse's next look finds every answer.
  void Settle() {
    // At most 5000 / 10 = 500 rounds of 10 ms, about 5 seconds. When the time runs out it returns
    // without failing, and the checks after the run have to notice.
    for (int i = 0; i < kLongWait / 10 && tuner_->Busy(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Settle at every wait of the session from now on.
  void SettleAtEveryWait() {
    // The callback registers itself again, which carries the settling on from one wait to the
    // next.
    console_.AtNextWait([this] {
      Settle();
      SettleAtEveryWait();
    });
  }

  std::string Row25(size_t idle) { return db::Trim(console_.IdleScreen(idle).RowText(25)); }
  // Columns 61 to 71 of row 2, untrimmed, so the blanks around the word are checked too and "off"
  // is exactly 11 blanks.
  std::string FollowState(size_t idle) {
    return console_.IdleScreen(idle).RowText(2).substr(60, 11);
  }

  // The frequencies in the order the fake received them. Requests it answered with an error are
  // listed as well, which the error tests rely on.
  std::vector<double> SentKhz() const {
    std::vector<double> khz;
    for (const radio::TuneRequest& request : radio_->requests()) khz.push_back(request.khz);
    return khz;
  }

  // Shared with the receiver inside the tuner, so a test can hold, release or fail calls from
  // outside and read the requests after the run.
  std::shared_ptr<radio::FakeRadio> radio_ = std::make_shared<radio::FakeRadio>();
  std::unique_ptr<radio::Tuner> tuner_;
};

TEST_F(TuneSessionTest, CtrlTSendsEachRecordsFrequencyAndMode) {
  // The pause stands between Ctrl+T and Down, so idle screen i shows the answer for record i
  // before the cursor moves on.
  for (int i = 0; i < 6; ++i) {
    console_.Plain(console::kCtrlT);
    console_.PushPause();
    console_.Key(console::kDown);
  }
  EXPECT_EQ(RunTuned(), 0);
  ASSERT_GE(console_.idle_count(), 6u);
  const char* const kShown[] = {
      "Tuned to 9420.0 kHz AM",  "Tuned to 3458.0 kHz LSB",
      "Tuned to 7412.5 kHz USB", "No frequency to tune to in this record.",
      "Tuned to 6000.0 kHz AM",  "Tuned to 5000.0 kHz AM"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Row25(i), kShown[i]);
    EXPECT_EQ(console_.BeepsBefore(i), i == 3 ? 1 : 0);
  }
  // Six records give five requests, because the fourth has no frequency. The gap lies behind
  // entries 1 and 2, so these still belong to the second and third records.
  EXPECT_EQ(SentKhz(), (std::vector<double>{9420, 3458, 7412.5, 6000, 5000}));
  EXPECT_EQ(radio_->requests()[1].mode, Mode::kLsb);
  EXPECT_EQ(radio_->requests()[2].mode, Mode::kUsb);
}

// After F10 the grid shows DXSHOWS, which has FREQS but no FREQ field. The three records cover a
// plain list, a blank one and one whose first word is no number: "tba, 5010 7490" gives 5010.
TEST_F(TuneSessionTest, DxshowsTunesTheFirstFrequencyOfFreqs) {
  console_.Key(console::kF10);
  for (int i = 0; i < 3; ++i) {
    console_.Plain(console::kCtrlT);
    console_.PushPause();
    console_.Key(console::kDown);
  }
  RunTuned();
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(Row25(0), "Tuned to 6070.0 kHz AM");
  EXPECT_EQ(Row25(1), "No frequency to tune to in this record.");
  EXPECT_EQ(Row25(2), "Tuned to 5010.0 kHz AM");
  EXPECT_EQ(SentKhz(), (std::vector<double>{6070, 5010}));
}

TEST_F(TuneSessionTest, ReceiverErrorIsShownAndTheNextCtrlTTriesAgain) {
  // Only one call fails. The second Ctrl+T on the same record must go out again, so 9420 is
  // expected twice.
  radio_->FailNext("Receiver not opened (model 2, localhost:4532): IO error");
  console_.Plain(console::kCtrlT);
  console_.PushPause();
  console_.Plain(console::kCtrlT);
  console_.PushPause();
  RunTuned();
  ASSERT_GE(console_.idle_count(), 2u);
  EXPECT_EQ(Row25(0), "Receiver not opened (model 2, localhost:4532): IO error");
  EXPECT_EQ(console_.BeepsBefore(0), 1);
  EXPECT_EQ(Row25(1), "Tuned to 9420.0 kHz AM");
  EXPECT_EQ(console_.BeepsBefore(1), 0);
  EXPECT_EQ(SentKhz(), (std::vector<double>{9420, 9420}));
}

TEST_F(TuneSessionTest, ASilentReceiverIsAMessageAndItsLateAnswerFollows) {
  // Held before the session starts, so Ctrl+T waits its full kTuneAnswerMillis and then reports
  // that no answer came.
  radio_->Hold();
  console_.Plain(console::kCtrlT);
  console_.PushPause();  // 0: no answer yet
  // Release has to come before Settle: a held call keeps the tuner busy, and Settle would use up
  // its whole time for nothing.
  console_.AtNextWait([this] {
    radio_->Release();
    Settle();
  });
  console_.PushPause();  // 1: the answer came meanwhile
  const auto before = std::chrono::steady_clock::now();
  RunTuned();
  ASSERT_GE(console_.idle_count(), 2u);
  EXPECT_EQ(Row25(0), "The receiver has not answered (tuning to 9420.0 kHz AM).");
  EXPECT_EQ(console_.BeepsBefore(0), 1);
  EXPECT_EQ(Row25(1), "Tuned to 9420.0 kHz AM");
  // The limit is 1000 + 5000 = 6000 ms for the whole run: one wait for the answer plus the longest
  // Settle. A browse blocked on the receiver would not stay below it.
  EXPECT_LT(std::chrono::steady_clock::now() - before,
            std::chrono::milliseconds(kTuneAnswerMillis + kLongWait));
}

TEST_F(TuneSessionTest, EscEndsTheProgramWhileTheReceiverHangs) {
  radio_->Hold();
  console_.Plain(console::kCtrlT);
  console_.PushPause();
  console_.Plain(console::kEsc);
  EXPECT_EQ(RunTuned(), 0);
  // Ended through the exit screen with the call still under way.
  EXPECT_EQ(console_.restores(), 1);
  // Shows that Run came back while the call was still held, not because it had been answered.
  EXPECT_TRUE(tuner_->Busy());
  // Lets the held call finish before the fixture is taken down.
  radio_->Release();
}

// The stored frequency of this record is 9420, so the single request for 9500 shows that the typed
// text is used while the cursor is still in the cell. The grid shows it in the field's own form,
// eight wide with one decimal.
TEST_F(TuneSessionTest, CtrlTInAnEditedFreqCellTunesWhatIsTyped) {
  console_.Plain(console::kTab);  // the FREQ column
  console_.PushText("9500");
  console_.Plain(console::kCtrlT);
  console_.PushPause();
  RunTuned();
  ASSERT_GE(console_.idle_count(), 1u);
  EXPECT_EQ(Row25(0), "Tuned to 9500.0 kHz AM");
  EXPECT_EQ(console_.IdleScreen(0).RowText(8).substr(6, 8), "  9500.0");
  EXPECT_EQ(SentKhz(), (std::vector<double>{9500}));
}

TEST_F(TuneSessionTest, FollowTunesWhereTheCursorComesToRest) {
  SettleAtEveryWait();
  console_.Plain(console::kCtrlF);
  console_.PushPause();  // 0: following, the first record sent
  // Five steps lead from the first of the six records to the last, passing the one without a
  // frequency.
  console_.Keys(console::kDown, 5);
  console_.PushPause();  // 1: scrolled to the last record
  console_.PushPause();  // 2
  console_.Plain(console::kCtrlF);
  console_.Key(console::kUp);
  console_.PushPause();  // 3: no longer following
  RunTuned(100);
  ASSERT_GE(console_.idle_count(), 4u);
  EXPECT_EQ(FollowState(0), " FOLLOW    ");
  EXPECT_EQ(FollowState(2), " FOLLOW    ");
  EXPECT_EQ(FollowState(3), std::string(11, ' '));
  // Followed records say nothing on row 25.
  EXPECT_EQ(Row25(2).rfind("Press F1", 0), 0u) << Row25(2);
  const std::vector<double> sent = SentKhz();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front(), 9420);
  // This also covers the end of the test: the Up after the second Ctrl+F lands on the 6000 record,
  // and a request for it would now be the last one.
  EXPECT_EQ(sent.back(), 5000);
  // Between them at most the records passed on the way, in order; the one
  // without a frequency is never sent.
  const std::vector<double> on_the_way = {3458, 7412.5, 6000};
  // Which records are passed over depends on timing, so this checks for a subsequence instead of a
  // fixed list. The index only moves forward: for 9420, 7412.5, 5000 it skips 3458, stops at
  // 7412.5 and ends at 2. A repeated or out-of-order frequency would run it off the end and fail.
  size_t next = 0;
  for (size_t i = 1; i + 1 < sent.size(); ++i) {
    while (next < on_the_way.size() && on_the_way[next] != sent[i]) ++next;
    EXPECT_LT(next, on_the_way.size()) << sent[i];
    ++next;
  }
}

TEST_F(TuneSessionTest, AFailedFollowIsShownAndEndsFollowing) {
  // With 100 failures lined up, a follow that went on after the first one would show as further
  // requests. Only the one for 9420 may be there, even after Down.
  radio_->FailNext("Receiver error: IO error", 100);
  SettleAtEveryWait();
  console_.Plain(console::kCtrlF);
  console_.PushPause();  // 0
  console_.PushPause();  // 1: the failure shown
  console_.Key(console::kDown);
  console_.PushPause();  // 2
  RunTuned();
  // Screen 0 is left unchecked, since the failure is only required to show by the second pause.
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(Row25(1), "Receiver error: IO error; follow is off.");
  EXPECT_EQ(FollowState(1), std::string(11, ' '));
  EXPECT_EQ(SentKhz(), (std::vector<double>{9420}));
}

// Runs only in a build without receiver control. It makes its own tuner around the real
// MakeReceiver, because RunTuned would put the fake in its place.
TEST_F(TuneSessionTest, WithoutHamlibCtrlTSaysSo) {
  if (radio::ReceiverControlBuilt()) GTEST_SKIP() << "built with Hamlib";
  radio::Tuner tuner(radio::MakeReceiver(radio::RigChoice{}), kFollowIntervalMillis);
  console_.Plain(console::kCtrlT);
  console_.PushPause();
  browser_ = std::make_unique<Browser>(console_, system_, kDatabasePairs, &tuner);
  browser_->Run();
  ASSERT_GE(console_.idle_count(), 1u);
  EXPECT_EQ(Row25(0), radio::kBuiltWithoutReceiverControl);
}

}  // namespace
}  // namespace app::testing
