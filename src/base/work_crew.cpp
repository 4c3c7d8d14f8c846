#include "base/work_crew.h"

#include <system_error>

#include "base/thread.h"

namespace vantel {

WorkCrew::~WorkCrew() {
  {
    std::lock_guard<std::mutex> held(lock_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkCrew::takeItems(void (*job)(void*, int32_t), void* context, int32_t count) {
  for (;;) {
    int32_t k;
    {
      std::lock_guard<std::mutex> held(lock_);
      if (next_ >= count) return;
      k = next_++;
    }
    job(context, k);
  }
}

// Thread `index` joins the rounds after `seen`, the last one handed out before it started, and
// takes items in those that ask for more than `index` helpers.
void WorkCrew::work(int32_t index, std::uint64_t seen) {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    start_.wait(held, [&] { return quit_ || round_ != seen; });
    if (quit_) return;
    seen = round_;
    auto* job = job_;
    void* context = context_;
    int32_t count = count_;
    bool helps = index < helpers_;
    held.unlock();
    if (helps) takeItems(job, context, count);
    held.lock();
    if (--busy_ == 0) finished_.notify_one();
  }
}

void WorkCrew::Run(int32_t count, int32_t helpers, void (*job)(void*, int32_t), void* context) {
  if (count <= 0) return;
  if (helpers > count - 1) helpers = count - 1;
  if (helpers > kMaxHelpers) helpers = kMaxHelpers;
  threads_.reserve(kMaxHelpers);  // a started thread is never dropped by a failed growth
  while (threads() < helpers) {
    try {
      threads_.push_back(
          startThread(name_, [this, index = threads(), seen = round_] { work(index, seen); }));
    } catch (const std::system_error&) {
      break;  // its share goes to the others and the caller
    }
  }
  bool shared = helpers > 0 && threads() > 0;
  {
    std::lock_guard<std::mutex> held(lock_);
    job_ = job;
    context_ = context;
    count_ = count;
    helpers_ = helpers;
    next_ = 0;
    // Every kept thread wakes for the round; those beyond `helpers` take nothing.
    busy_ = shared ? threads() : 0;
    if (shared) ++round_;
  }
  if (shared) start_.notify_all();
  takeItems(job, context, count);
  std::unique_lock<std::mutex> held(lock_);
  finished_.wait(held, [&] { return busy_ == 0; });
}

}  // namespace vantel
