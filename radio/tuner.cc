#include "radio/tuner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace radio {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct Tuner::Shared {
  struct Queued {
    uint64_t number;  // requests are numbered from 1 in the order made
    TuneRequest request;
    bool followed;
  };

  std::mutex mutex;
  // Signalled when a request is queued, an answer comes, or the worker is
  // to stop or has ended.
  std::condition_variable changed;
  std::unique_ptr<Receiver> receiver;
  Clock::duration follow_interval;

  std::optional<Queued> pending;
  bool working = false;
  uint64_t last_number = 0;
  // The newest answer, with its request's number.
  std::optional<std::pair<uint64_t, Report>> latest;
  // The number of the newest answer handed out; older ones are stale.
  uint64_t handed_out = 0;
  // A followed request does not begin before this time.
  Clock::time_point next_follow{};
  bool stopping = false;
  bool ended = false;
};

Tuner::Tuner(std::unique_ptr<Receiver> receiver, int follow_interval_millis)
    : shared_(std::make_shared<Shared>()) {
  shared_->receiver = std::move(receiver);
  shared_->follow_interval = std::chrono::milliseconds(follow_interval_millis);
}

Tuner::~Tuner() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->pending.reset();
  shared_->changed.notify_all();
  if (!worker_.joinable()) return;
  // A call that hangs (a connect to a host that never answers) must not
  // hold the program's end: the worker is left to finish it alone, holding
  // its share of the state.
  const bool ended = shared_->changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMillis),
                                               [this] { return shared_->ended; });
  lock.unlock();
  if (ended) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

void Tuner::StartWorker() {
  if (!worker_.joinable()) worker_ = std::thread(Work, shared_);
}

void Tuner::Work(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->mutex);
  while (!shared->stopping) {
    if (!shared->pending) {
      shared->changed.wait(lock);
      continue;
    }
    if (shared->pending->followed && Clock::now() < shared->next_follow) {
      shared->changed.wait_until(lock, shared->next_follow);
      continue;
    }
    const Shared::Queued queued = *shared->pending;
    shared->pending.reset();
    shared->working = true;
    if (queued.followed) shared->next_follow = Clock::now() + shared->follow_interval;
    lock.unlock();
    Answer answer = shared->receiver->Tune(queued.request);
    lock.lock();
    shared->working = false;
    shared->latest = {queued.number, Report{queued.request, queued.followed, std::move(answer)}};
    shared->changed.notify_all();
  }
  // The receiver is closed on the thread that used it.
  std::unique_ptr<Receiver> receiver = std::move(shared->receiver);
  lock.unlock();
  receiver.reset();
  lock.lock();
  shared->ended = true;
  shared->changed.notify_all();
}

std::optional<Answer> Tuner::Tune(const TuneRequest& request, int wait_millis) {
  std::unique_lock lock(shared_->mutex);
  StartWorker();
  const uint64_t number = ++shared_->last_number;
  shared_->pending = Shared::Queued{number, request, false};
  shared_->changed.notify_all();
  const bool answered = shared_->changed.wait_for(
      lock, std::chrono::milliseconds(wait_millis),
      [&] { return shared_->latest && shared_->latest->first == number; });
  if (!answered) return std::nullopt;
  shared_->handed_out = number;
  return shared_->latest->second.answer;
}

void Tuner::Follow(const TuneRequest& request) {
  std::unique_lock lock(shared_->mutex);
  StartWorker();
  shared_->pending = Shared::Queued{++shared_->last_number, request, true};
  shared_->changed.notify_all();
}

void Tuner::CancelFollow() {
  std::unique_lock lock(shared_->mutex);
  if (shared_->pending && shared_->pending->followed) shared_->pending.reset();
}

std::optional<Report> Tuner::TakeReport() {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->latest || shared_->latest->first <= shared_->handed_out) return std::nullopt;
  shared_->handed_out = shared_->latest->first;
  return shared_->latest->second;
}

bool Tuner::Busy() const {
  std::unique_lock lock(shared_->mutex);
  return shared_->pending.has_value() || shared_->working;
}

}  // namespace radio
