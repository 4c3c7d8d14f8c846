// A tab's cache of responses (table pages and catalog views), shared by the tab's workspace and
// its background twin. Thread-safe under its own lock. Bounded to kCacheResponses responses and
// kCacheHeldBytes of held cell bytes; the oldest entries go first. The process-wide dataset id
// counter lives here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "dbclient/core/request.h"

namespace vantel::db {

inline constexpr size_t kCacheResponses = 64;
inline constexpr int64_t kCacheHeldBytes = 256LL * 1024 * 1024;

// The next dataset id: one atomic counter for the whole process, shared by Execute,
// ReadStatement and Run All. Never 0; every call gives a larger value than the last.
[[nodiscard]] uint64_t DatasetID();

// The sum of the stored cell bytes of a response's rows.
[[nodiscard]] int64_t heldBytes(const ResultSet& result);

class datasetCache {
 public:
  // The newest cached response with the template's Table and, when the template has a
  // TablePage, the same Page, Filter, OrderColumn and OrderDescending (without one: the same
  // Query); null when none. The entry stays valid after the cache drops it.
  [[nodiscard]] std::shared_ptr<const Response> find(const Response& templ) const;
  // Adds a response as the newest entry, dropping the oldest past the bounds. A response over
  // the byte bound on its own is not kept.
  void put(Response response);
  [[nodiscard]] uint64_t generation() const;
  // Empties the cache and raises the generation.
  void clear();
  [[nodiscard]] size_t size() const;

 private:
  mutable std::mutex mu_;
  std::deque<std::shared_ptr<const Response>> entries_;  // oldest first
  int64_t held_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace vantel::db
