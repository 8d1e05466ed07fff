// Ctrl+T, Ctrl+F and what the receiver answers, on rows 2 and 25.
#include "app/tune.h"

#include <algorithm>

#include "app/browser.h"
#include "console/number_text.h"
#include "db/text_util.h"

namespace app {

namespace {

constexpr int kFollowRow = 2;
constexpr int kFollowColumn = 61;
constexpr int kFollowWidth = 11;   // columns 61-71, beside the selection line
constexpr uint8_t kBright = 0x1F;  // 15 on 1
constexpr uint8_t kPlain = 0x17;   // 7 on 1

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The mode the text names as a word of its own ("USB/FSK", "lsb"), if any.
std::optional<radio::Mode> SidebandOf(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (!IsLetter(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsLetter(text[end])) ++end;
    const std::optional<radio::Mode> mode = radio::ModeOfName(text.substr(i, end - i));
    if (mode && *mode != radio::Mode::kAm) return mode;
    i = end;
  }
  return std::nullopt;
}

// The first item of a list such as "6070 9395" or "6070,9395" that begins
// with a digit, read as a number.
double FirstListedNumber(std::string_view list) {
  for (size_t i = 0; i < list.size(); ++i) {
    const bool starts_item = i == 0 || list[i - 1] == ' ' || list[i - 1] == ',';
    if (starts_item && IsDigit(list[i])) return console::TextToNumber(list.substr(i));
  }
  return 0;
}

}  // namespace

std::optional<radio::TuneRequest> RecordTuneRequest(std::string_view freq, std::string_view freqs,
                                                    std::string_view days,
                                                    std::string_view remarks) {
  double khz = console::TextToNumber(freq);
  if (!(khz > 0)) khz = FirstListedNumber(freqs);
  if (!(khz > 0)) return std::nullopt;
  radio::TuneRequest request{khz, radio::Mode::kAm};
  if (std::optional<radio::Mode> mode = SidebandOf(days)) {
    request.mode = *mode;
  } else if (std::optional<radio::Mode> named = SidebandOf(remarks)) {
    request.mode = *named;
  }
  return request;
}

void Browser::TuneCursorRecord() {
  std::string why;
  const std::optional<radio::TuneRequest> request = CursorTuneRequest(why);
  if (!request) {
    ShowTuneLine(why, true);
    return;
  }
  const std::string text = radio::TuneText(*request);
  ShowTuneLine("Tuning to " + text + "...", false);
  console_.Flush();
  const std::optional<radio::Answer> answer = tune_.tuner->Tune(*request, kTuneAnswerMillis);
  if (!answer) {
    ShowTuneLine("The receiver has not answered (tuning to " + text + ").", true);
  } else if (answer->ok) {
    ShowTuneLine("Tuned to " + text, false);
  } else {
    ShowTuneLine(answer->error, true);
  }
}

void Browser::ToggleFollow() {
  if (tune_.tuner == nullptr) {
    ShowTuneLine("No receiver to tune.", true);
    return;
  }
  tune_.follow = !tune_.follow;
  tune_.followed.clear();
  if (!tune_.follow) tune_.tuner->CancelFollow();
  PaintFollowState();
}

void Browser::FollowCursor() {
  if (!tune_.follow) return;
  std::string why;
  const std::optional<radio::TuneRequest> request = CursorTuneRequest(why);
  // A record without a frequency leaves the receiver where it is.
  if (!request) return;
  const auto record = static_cast<long long>(window_.Row(current_row_).record_number);
  std::string followed =
      data_file_name_ + " " + std::to_string(record) + " " + radio::TuneText(*request);
  if (followed == tune_.followed) return;
  tune_.followed = std::move(followed);
  tune_.tuner->Follow(*request);
}

int Browser::TuneIdle(int wait_millis) {
  if (tune_.tuner == nullptr) return wait_millis;
  // Only the browse prompt gives row 25 up to an answer; in a dialog it
  // waits until the browse is back.
  if (status_mode_ == kModeBrowse) {
    if (const std::optional<radio::Report> report = tune_.tuner->TakeReport()) {
      if (!report->followed) {
        ShowTuneLine(report->answer.ok ? "Tuned to " + radio::TuneText(report->request)
                                       : report->answer.error,
                     !report->answer.ok);
      } else if (!report->answer.ok && tune_.follow) {
        // A receiver that fails once would fail for every record: following
        // stops, and Ctrl+F starts it again.
        tune_.follow = false;
        tune_.tuner->CancelFollow();
        PaintFollowState();
        ShowTuneLine(report->answer.error + "; follow is off.", true);
      }
    }
  }
  return tune_.tuner->Busy() ? std::min(wait_millis, kTunePollMillis) : wait_millis;
}

void Browser::PaintFollowState() {
  if (tune_.follow) {
    console_.PrintAt(kFollowColumn, kFollowRow, kBright, db::Fit(" FOLLOW", kFollowWidth));
  } else {
    console_.PrintAt(kFollowColumn, kFollowRow, kPlain, std::string(kFollowWidth, ' '));
  }
}

std::optional<radio::TuneRequest> Browser::CursorTuneRequest(std::string& why) {
  if (tune_.tuner == nullptr) {
    why = "No receiver to tune.";
    return std::nullopt;
  }
  if (current_record_.empty()) {
    why = "No record to tune to.";
    return std::nullopt;
  }
  // The fields by name, as the schedule's files have them.
  const char* const kNames[] = {"FREQ", "FREQS", "DAYS", "REMARKS"};
  std::string values[4];
  bool has_frequency = false;
  for (int f = 1; f <= field_count_; ++f) {
    const std::string name = db::Trim(columns_.Field(f).heading);
    for (int i = 0; i < 4; ++i) {
      if (name != kNames[i]) continue;
      std::string no_name;
      table::StatusCode status = 0;
      int16_t number = static_cast<int16_t>(f);
      tables_.GetField(data_handle_, status, number, no_name, values[i], current_record_);
      if (status != 0) values[i].clear();
      has_frequency = has_frequency || i < 2;
    }
  }
  if (!has_frequency) {
    why = "This file has no FREQ or FREQS field to tune from.";
    return std::nullopt;
  }
  std::optional<radio::TuneRequest> request =
      RecordTuneRequest(values[0], values[1], values[2], values[3]);
  if (!request) why = "No frequency to tune to in this record.";
  return request;
}

void Browser::ShowTuneLine(const std::string& text, bool beep) {
  // Painted without moving the cursor, which may stand in a cell being
  // edited; stays until the next key, as an error line does.
  console_.PrintAt(1, kStatusRow, kBright, db::Fit(text, 80));
  error_shown_ = -1;
  if (beep) console_.Beep();
}

}  // namespace app
