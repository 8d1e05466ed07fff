// The receiver of a build without Hamlib: every call says so. Built in
// place of hamlib_receiver.cc where Hamlib is not installed.
#include "radio/receiver.h"

namespace radio {

namespace {

class UnavailableReceiver : public Receiver {
 public:
  Answer Tune(const TuneRequest&) override { return {false, kBuiltWithoutReceiverControl}; }
  Answer Read(Reading&) override { return {false, kBuiltWithoutReceiverControl}; }
};

}  // namespace

std::unique_ptr<Receiver> MakeReceiver(const RigChoice&) {
  return std::make_unique<UnavailableReceiver>();
}

bool ReceiverControlBuilt() { return false; }

}  // namespace radio
