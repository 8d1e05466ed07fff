// The receiver's own thread. A call to a receiver can take long: a radio
// that does not answer keeps Hamlib waiting for its timeouts, and a network
// connect can take longer still. So the browser and swdb never call the
// receiver themselves: they hand requests to a Tuner, whose worker thread
// makes the calls one at a time, in order, while the caller waits for an
// answer only as long as it chooses.
//
//   Tune    waits for the answer up to a time; an answer that comes later
//           is kept for TakeReport.
//   Follow  never waits. A newer request takes the place of one not begun,
//           and followed requests begin at most once per follow interval,
//           so that a cursor scrolling through the schedule asks the radio
//           only a few times a second, and the last record it stops on is
//           always tuned.
//
// Only the newest answer is kept, and only while no newer one has been
// handed out: TakeReport never tells what the caller has since overtaken.
// The worker starts with the first request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "radio/receiver.h"

namespace radio {

// An answer that was not waited for.
struct Report {
  TuneRequest request;
  bool followed = false;
  Answer answer;
};

class Tuner {
 public:
  // How long the destructor waits for a call under way before leaving the
  // worker to end by itself.
  static constexpr int kStopWaitMillis = 1000;

  Tuner(std::unique_ptr<Receiver> receiver, int follow_interval_millis);
  // Drops a request not begun and lets the worker end; see kStopWaitMillis.
  ~Tuner();
  Tuner(const Tuner&) = delete;
  Tuner& operator=(const Tuner&) = delete;

  // Sends the request ahead of any not begun and waits up to wait_millis
  // for its answer; nullopt when none came in time (it is kept for
  // TakeReport when it comes).
  std::optional<Answer> Tune(const TuneRequest& request, int wait_millis);
  // Queues the request in place of any not begun. Never waits.
  void Follow(const TuneRequest& request);
  // Drops a followed request not begun.
  void CancelFollow();
  // The answer not waited for, once; nullopt when there is none new.
  std::optional<Report> TakeReport();
  // True while a request is queued or under way, so an answer may come.
  bool Busy() const;

 private:
  struct Shared;
  static void Work(std::shared_ptr<Shared> shared);
  // REQUIRES: shared_->mutex held.
  void StartWorker();

  // Shared with the worker, which may outlive this object (see the
  // destructor).
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace radio
