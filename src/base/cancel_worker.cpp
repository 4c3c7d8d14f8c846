#include "base/cancel_worker.h"
#include "base/thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantel {

namespace {

// A job left waiting past this many running ones gets a thread of its own.
constexpr int kMaxThreads = 4;

}  // namespace

struct CancelTicket::state {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

namespace {

struct job {
  std::function<void()> fn;
  std::shared_ptr<CancelTicket::state> ticket;
};

class worker {
 public:
  void add(job j) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(j));
    if (idle_ > 0 || threads_ >= kMaxThreads) {
      cv_.notify_one();
      return;
    }
    ++threads_;
    // Detached: the worker is never destroyed, and a job stuck on a silent server must not hold
    // up the process's exit.
    startThread("cancel worker", [this] { run(); }).detach();
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      job j = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      j.fn();
      {
        std::lock_guard done(j.ticket->mu);
        j.ticket->done = true;
      }
      j.ticket->cv.notify_all();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<job> queue_;
  int threads_ = 0;
  int idle_ = 0;
};

worker& theWorker() {
  // Never destroyed, so its threads stay valid during static destruction.
  static auto* w = new worker;
  return *w;
}

}  // namespace

bool CancelTicket::done() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mu);
  return state_->done;
}

bool CancelTicket::wait(Duration limit) const {
  if (!state_) return true;
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, limit, [&] { return state_->done; });
}

CancelTicket RunCancel(std::function<void()> job) {
  CancelTicket t;
  t.state_ = std::make_shared<CancelTicket::state>();
  theWorker().add({std::move(job), t.state_});
  return t;
}

}  // namespace vantel
