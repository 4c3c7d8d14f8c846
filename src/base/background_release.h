// Freeing large values off the calling thread. A result of a million rows takes tens of
// milliseconds to free; handed here, its memory goes back on a thread of its own, so the UI
// thread that replaced it never waits for the free. Thread-safe.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "base/clock.h"

namespace vantel {

namespace release_detail {
// One value waiting to be freed.
struct held {
  virtual ~held() = default;
};
void hand(std::unique_ptr<held> value);
}  // namespace release_detail

// Takes `value` (leaving it default-constructed, e.g. an empty vector) and frees it on the
// release thread, after every value handed over before it.
template <class T>
void ReleaseInBackground(T& value) {
  struct box final : release_detail::held {
    explicit box(T&& v) : value(std::move(v)) {}
    T value;
  };
  release_detail::hand(std::make_unique<box>(std::exchange(value, T{})));
}

// Waits until every value handed over before the call is freed, at most `limit` of real time;
// whether they are.
[[nodiscard]] bool WaitForReleases(Duration limit);

}  // namespace vantel
