// Threads kept to share the items of one job with the thread that hands it out, for work done
// many times a second (a frame's raster bands): a job costs a wake-up per thread instead of a
// thread start and join, each of which maps or unmaps a stack. One caller at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace vantel {

class WorkCrew {
 public:
  // Threads are named `name` (a string literal) and started on the first job that needs them.
  explicit WorkCrew(const char* name) : name_(name) {}
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  // Calls work(k) once for each k in [0, count), on the calling thread and on up to `helpers`
  // kept threads (started as needed, at most kMaxHelpers), each taking the next item left;
  // returns when every call has returned. A thread that cannot start leaves its share to the
  // others; helpers 0 runs everything on the caller.
  template <class F>
  void Run(int32_t count, int32_t helpers, F&& work) {
    Run(
        count, helpers,
        [](void* w, int32_t k) { (*static_cast<std::remove_reference_t<F>*>(w))(k); }, &work);
  }
  void Run(int32_t count, int32_t helpers, void (*work)(void*, int32_t), void* context);

  // Threads started so far.
  int32_t threads() const { return static_cast<int32_t>(threads_.size()); }

  static constexpr int32_t kMaxHelpers = 15;

 private:
  void work(int32_t index, std::uint64_t seen);
  void takeItems(void (*work)(void*, int32_t), void* context, int32_t count);

  const char* name_;
  std::mutex lock_;
  std::condition_variable start_, finished_;
  std::vector<std::thread> threads_;
  std::uint64_t round_ = 0;  // bumped by each job handed to the threads
  bool quit_ = false;
  void (*job_)(void*, int32_t) = nullptr;
  void* context_ = nullptr;
  int32_t count_ = 0;
  int32_t helpers_ = 0;  // threads of the round that take items: those of index below it
  int32_t next_ = 0;     // the next item not yet taken, under lock_
  int32_t busy_ = 0;     // threads still inside this round
};

}  // namespace vantel
