// Tuning the receiver from the browse (SWSKED and DXSHOWS pairs): Ctrl+T
// sends the cursor record's frequency, Ctrl+F toggles "follow", in which
// every record the cursor comes to is sent. The calls go through a
// radio::Tuner, so the browse waits at most kTuneAnswerMillis for an
// answer and never for a followed record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "radio/tuner.h"

namespace app {

// How long Ctrl+T waits for the receiver's answer before saying it has
// none (the answer is shown when it comes).
constexpr int kTuneAnswerMillis = 1000;
// Followed records go to the receiver at most once per this interval.
constexpr int kFollowIntervalMillis = 250;
// How often the idle browse looks for an answer while one may come.
constexpr int kTunePollMillis = 50;

// The request a record asks for, from its field values ("" for a field the
// data file lacks): the kHz of FREQ, or else the first number of FREQS (a
// blank- or comma-separated list); USB or LSB when DAYS or REMARKS holds
// that word (in any case, DAYS first), else AM. nullopt when it names no
// frequency above 0.
std::optional<radio::TuneRequest> RecordTuneRequest(std::string_view freq, std::string_view freqs,
                                                    std::string_view days,
                                                    std::string_view remarks);

// The browse's part of tuning.
struct TuneState {
  radio::Tuner* tuner = nullptr;  // nullptr: no receiver to tune
  bool follow = false;
  // The data file, record and request last sent while following: the
  // cursor coming back to the same record sends nothing again.
  std::string followed;
};

}  // namespace app
