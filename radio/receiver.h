// The receiver the schedule tunes: a frequency in kHz and a mode, sent to a
// radio that Hamlib controls (or, in tests, to a fake behind the same
// interface). The browser and swdb reach it only through a Tuner
// (radio/tuner.h), which keeps the slow and possibly silent receiver off
// their own thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "radio/rig_choice.h"

namespace radio {

// The modes a schedule entry asks for: AM unless it says USB or LSB.
enum class Mode { kAm, kUsb, kLsb };

// "AM", "USB" or "LSB".
const char* ModeName(Mode mode);
// The mode of a name in any case ("usb" too); nullopt for any other text.
std::optional<Mode> ModeOfName(std::string_view name);

struct TuneRequest {
  double khz = 0;  // REQUIRES: above 0
  Mode mode = Mode::kAm;
};

// "9420.0 kHz AM": at least one decimal, at most three (1 Hz).
std::string TuneText(const TuneRequest& request);

// What the receiver made of a call: done, or why not in its own words.
struct Answer {
  bool ok = false;
  std::string error;  // "" when ok
};

// What the receiver is set to, as it reports it.
struct Reading {
  double khz = 0;
  std::string mode;  // the receiver's name of its mode: "AM", "USB", "FM"...
};

// One receiver. Calls may block for as long as the receiver's own timeouts
// allow; each object is used by one thread at a time.
class Receiver {
 public:
  virtual ~Receiver() = default;
  // Opens the receiver unless it is open (and stays open), then sets the
  // frequency and the mode. A failed open is tried again by the next call.
  virtual Answer Tune(const TuneRequest& request) = 0;
  // Opens as Tune does, then reads what the receiver is set to.
  virtual Answer Read(Reading& reading) = 0;
};

// The receiver the choice names, through Hamlib; in a build without Hamlib
// one whose every call answers kBuiltWithoutReceiverControl.
std::unique_ptr<Receiver> MakeReceiver(const RigChoice& choice);
// Whether this build talks to receivers (Hamlib was found).
bool ReceiverControlBuilt();

inline constexpr char kBuiltWithoutReceiverControl[] =
    "This program was built without receiver control (Hamlib).";

}  // namespace radio
