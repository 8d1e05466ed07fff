#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "radio/receiver.h"
#include "tools/swdb_context.h"

namespace tools {

// How long swdb tune waits for the receiver's answer.
constexpr int kTuneCommandWaitMillis = 5000;

// swdb tune KHZ [--mode AM|USB|LSB] [--rig MODEL[:DEVICE]]: tunes the
// receiver (from --rig, else SWB_RIG, else rigctld on localhost:4532) to
// KHZ in the mode (AM unless given). "Tuned to 9420.0 kHz AM" on out; the
// receiver's error, or that it did not answer within
// kTuneCommandWaitMillis, on err with exit status 1.
int TuneCommand(SwdbContext& context, const std::vector<std::string>& arguments);

// The same with the receiver that make_receiver makes for the choice.
using ReceiverMaker = std::function<std::unique_ptr<radio::Receiver>(const radio::RigChoice&)>;
int TuneCommandWith(SwdbContext& context, const std::vector<std::string>& arguments,
                    const ReceiverMaker& make_receiver);

}  // namespace tools
