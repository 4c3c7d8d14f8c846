// The software back end's band workers: threads started once, on the first render that splits
// into bands, and kept until the state is freed, so a frame costs a wake-up per worker rather
// than a thread start and join (each of which maps and unmaps a stack).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "hob/host/soft_internal.h"

struct hob_soft_pool {
  std::mutex lock;
  std::condition_variable start, finished;
  std::vector<std::thread> threads;
  uint64_t round = 0;  // bumped by each render that hands out bands
  uint8_t quit = 0;
  const hob_soft_band* bands = nullptr;
  int32_t count = 0;
  std::atomic<int32_t> next{0};  // the next band not yet taken
  int32_t busy = 0;              // workers still inside this round
};

namespace {

// Draws bands until none is left; the caller and every worker take them from one counter.
void DrawBands(hob_soft_pool* pool) {
  for (int32_t k; (k = pool->next.fetch_add(1, std::memory_order_relaxed)) < pool->count;)
    if (pool->bands[k].y0 < pool->bands[k].y1) hob_soft_raster(&pool->bands[k]);
}

void Work(hob_soft_pool* pool) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> held(pool->lock);
  for (;;) {
    pool->start.wait(held, [&] { return pool->quit || pool->round != seen; });
    if (pool->quit) return;
    seen = pool->round;
    held.unlock();
    DrawBands(pool);
    held.lock();
    if (--pool->busy == 0) pool->finished.notify_one();
  }
}

}  // namespace

void hob_soft_draw_bands(hob_soft* soft, const hob_soft_band* bands, int32_t count) {
  if (!soft->pool) soft->pool = new hob_soft_pool();
  hob_soft_pool* pool = soft->pool;
  if (!soft->fail_threads) {
    while (static_cast<int32_t>(pool->threads.size()) < count - 1) {
      try {
        pool->threads.push_back(vantel::startThread("hob-raster", [pool] { Work(pool); }));
      } catch (const std::system_error&) {
        break;  // the bands it would have drawn are drawn by the others and the caller
      }
    }
  }
  int32_t helpers = soft->fail_threads ? 0 : static_cast<int32_t>(pool->threads.size());
  if (helpers > count - 1) helpers = count - 1;
  {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->bands = bands;
    pool->count = count;
    pool->next.store(0, std::memory_order_relaxed);
    // Every worker wakes for the round; those beyond the bands find none left.
    pool->busy = helpers > 0 ? static_cast<int32_t>(pool->threads.size()) : 0;
    if (helpers > 0) ++pool->round;
  }
  if (helpers > 0) pool->start.notify_all();
  DrawBands(pool);
  std::unique_lock<std::mutex> held(pool->lock);
  pool->finished.wait(held, [&] { return pool->busy == 0; });
}

void hob_soft_pool_free(hob_soft* soft) {
  hob_soft_pool* pool = soft->pool;
  if (!pool) return;
  {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->quit = 1;
  }
  pool->start.notify_all();
  for (std::thread& t : pool->threads) t.join();
  delete pool;
  soft->pool = nullptr;
}
