// Which receiver to tune, chosen as Hamlib programs choose it: a Hamlib
// model number and the device it is reached through, a serial device
// ("/dev/ttyUSB0") or "host:port" for the network model. The text form is
// MODEL[:DEVICE], taken from SWB_RIG or --rig:
//   2:localhost:4532    rigctld on this machine (the default)
//   1                   Hamlib's dummy rig, which needs no device
//   3073:/dev/ttyUSB0   a radio on a USB serial port
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace radio {

// Hamlib's model numbers of its dummy rig and of its network client, which
// talks to rigctld (RIG_MODEL_DUMMY and RIG_MODEL_NETRIGCTL).
inline constexpr int kDummyModel = 1;
inline constexpr int kNetworkModel = 2;
inline constexpr char kDefaultRigctld[] = "localhost:4532";

struct RigChoice {
  int model = kNetworkModel;
  // "" for the model's own default device.
  std::string device = kDefaultRigctld;
};

// The choice text MODEL[:DEVICE]: MODEL a whole number from 1, DEVICE
// everything after the first ":" (so "host:port" keeps its own). nullopt
// with error set when the text is not of that form.
std::optional<RigChoice> ParseRigChoice(std::string_view text, std::string& error);

// The choice of the command line when given, else of SWB_RIG when set and
// not empty, else the default; nullopt with error set (naming where the
// bad text came from) when the one taken does not parse.
std::optional<RigChoice> ChooseRig(const std::optional<std::string>& option,
                                   const std::optional<std::string>& environment,
                                   std::string& error);

// "model 2, localhost:4532", or "model 1" without a device.
std::string RigDescription(const RigChoice& choice);

}  // namespace radio
