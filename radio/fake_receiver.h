// A receiver for session tests, behind the same interface as the real one:
// it keeps every request it was sent, answers as the test tells it, and can
// hold its calls to stand for a radio that does not answer.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "radio/receiver.h"

namespace radio {

// The fake radio's state, shared between the test and the receiver (which
// the Tuner owns and calls on its own thread).
class FakeRadio {
 public:
  // The next times calls fail with error, as the receiver would say it.
  void FailNext(const std::string& error, int times = 1);
  // From now on calls wait inside the receiver until Release.
  void Hold();
  void Release();
  // The requests received so far, in order (a held one included).
  std::vector<TuneRequest> requests() const;
  // Waits until count calls have been answered, at most wait_millis;
  // false when they have not.
  bool WaitForAnswers(size_t count, int wait_millis) const;

  // The receiver's side.
  Answer Take(const TuneRequest& request);
  Answer Read(Reading& reading);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<TuneRequest> requests_;
  // The last request answered without a failure: what Read tells.
  std::optional<TuneRequest> tuned_;
  size_t answered_ = 0;
  std::string error_;
  int failures_left_ = 0;
  bool held_ = false;
};

std::unique_ptr<Receiver> MakeFakeReceiver(std::shared_ptr<FakeRadio> radio);

}  // namespace radio
