/*
 * Holds one app pointer behind a shared lock and one thread id behind an atomic flag; wakers share
 * the lock while publishApp takes it alone, so once publishApp returns no wake-up still uses the
 * old pointer.
 */
#include "app/loop/wake.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace vantel::app {
namespace {

std::shared_mutex g_app_mu;
hob_app* g_app = nullptr;

std::atomic<bool> g_bound{false};
std::thread::id g_ui_thread;  // written only while g_bound is false

}  // namespace

hob_app* publishApp(hob_app* app) {
  std::unique_lock lock(g_app_mu);
  hob_app* old = g_app;
  g_app = app;
  return old;
}

void wakeUI() {
  std::shared_lock lock(g_app_mu);
  if (g_app != nullptr) hob_app_wake(g_app);
}

void bindUIThread() {
  g_ui_thread = std::this_thread::get_id();
  // The id is written before this release store, so a thread whose acquire load sees true also
  // sees the id.
  g_bound.store(true, std::memory_order_release);
}

void unbindUIThread() { g_bound.store(false, std::memory_order_release); }

bool onUIThread() {
  if (!g_bound.load(std::memory_order_acquire)) return true;
  return g_ui_thread == std::this_thread::get_id();
}

}  // namespace vantel::app
