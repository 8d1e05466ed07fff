/*
 * Passes each receiver call to a FakeRadio that the test also holds, so the test can steer and
 * inspect it from another thread. One mutex guards all its state, and one condition variable
 * serves both directions: Release wakes held tunes, and each answered tune wakes WaitForAnswers.
 * Read is not held, counted or made to fail by FailNext.
 */
#include "radio/fake_receiver.h"

#include <chrono>
#include <utility>

namespace radio {

namespace {

class FakeReceiver : public Receiver {
 public:
  explicit FakeReceiver(std::shared_ptr<FakeRadio> radio) : radio_(std::move(radio)) {}
  Answer Tune(const TuneRequest& request) override { return radio_->Take(request); }
  Answer Read(Reading& reading) override { return radio_->Read(reading); }

 private:
  std::shared_ptr<FakeRadio> radio_;
};

}  // namespace

void FakeRadio::FailNext(const std::string& error, int times) {
  std::lock_guard lock(mutex_);
  error_ = error;
  failures_left_ = times;
}

void FakeRadio::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeRadio::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

std::vector<TuneRequest> FakeRadio::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeRadio::WaitForAnswers(size_t count, int wait_millis) const {
  std::unique_lock lock(mutex_);
  // Counts every answer since construction, failures included, not just those after this call.
  return changed_.wait_for(lock, std::chrono::milliseconds(wait_millis),
                           [&] { return answered_ >= count; });
}

Answer FakeRadio::Take(const TuneRequest& request) {
  std::unique_lock lock(mutex_);
  // Recorded before the wait, so a test can see a held request; the wait gives up the mutex, which
  // lets Release in.
  requests_.push_back(request);
  changed_.wait(lock, [this] { return !held_; });
  ++answered_;
  changed_.notify_all();
  if (failures_left_ > 0) {
    --failures_left_;
    // Leaves tuned_ alone, so Read still tells the last successful tune.
    return {false, error_};
  }
  tuned_ = request;
  return {true, ""};
}

Answer FakeRadio::Read(Reading& reading) {
  std::lock_guard lock(mutex_);
  if (!tuned_) return {false, "nothing tuned yet"};
  reading = {tuned_->khz, ModeName(tuned_->mode)};
  return {true, ""};
}

std::unique_ptr<Receiver> MakeFakeReceiver(std::shared_ptr<FakeRadio> radio) {
  return std::make_unique<FakeReceiver>(std::move(radio));
}

}  // namespace radio
