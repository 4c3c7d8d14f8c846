// The published app pointer, the UI thread's identity and wakeUI.
//
// The pointer is the running window's hob_app, or null before the window exists and after the
// way out withdrew it. A read-write lock guards it, so wakeUI can never reach a window that is
// being destroyed: the way out withdraws the pointer under the write lock first.
#pragma once

#include "base/assert.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

// Sets the pointer under the write lock (null withdraws it). Returns the previous value.
hob_app* publishApp(hob_app* app);

// Wakes the UI thread's idle wait when a window is published; does nothing otherwise. Any
// thread, any time. Every task calls it after a successful send onto a queue the UI reads.
void wakeUI();

// Binds the calling thread as the UI thread (start-up), or ends the binding.
void bindUIThread();
void unbindUIThread();
// True on the bound UI thread, and always when nothing is bound (tests that run the driver's
// functions one by one bind nothing).
[[nodiscard]] bool onUIThread();

}  // namespace vantel::app

// Asserted wherever the driver is about to call the app UI layer or the toolkit.
#define VANTEL_ASSERT_UI_THREAD() \
  VANTEL_ASSERT(::vantel::app::onUIThread(), "gui_ and hob_ run on the UI thread only")
