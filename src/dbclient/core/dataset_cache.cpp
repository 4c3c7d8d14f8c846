/*
 * Holds finished responses in a deque and answers a lookup by scanning back from the newest. The
 * byte total grows on put and shrinks on eviction by a fresh count of the same entry, so the two
 * agree only because entries are const once stored.
 */
#include "dbclient/core/dataset_cache.h"

#include <atomic>

namespace vantel::db {

namespace {

std::atomic<uint64_t> lastDatasetID{0};

bool sameView(const Response& a, const Response& templ) {
  if (a.Table != templ.Table) return false;
  // A template without a page never matches a cached table page, even when Table and Query are
  // equal.
  if (!templ.TablePage) return !a.TablePage && a.Query == templ.Query;
  if (!a.TablePage) return false;
  const TablePage& p = *a.TablePage;
  const TablePage& t = *templ.TablePage;
  return p.Page == t.Page && p.Filter == t.Filter && p.OrderColumn == t.OrderColumn &&
         p.OrderDescending == t.OrderDescending;
}

}  // namespace

// fetch_add returns the old value, so the first call gives 0 + 1 = 1.
uint64_t DatasetID() { return lastDatasetID.fetch_add(1, std::memory_order_relaxed) + 1; }

int64_t heldBytes(const ResultSet& result) {
  int64_t n = 0;
  for (const Row& row : result.Rows) {
    for (const Cell& cell : row) n += static_cast<int64_t>(cell.Data.size());
  }
  return n;
}

std::shared_ptr<const Response> datasetCache::find(const Response& templ) const {
  std::lock_guard lock(mu_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (sameView(**it, templ)) return *it;
  }
  return nullptr;
}

void datasetCache::put(Response response) {
  const int64_t held = heldBytes(response);
  // Without this check an oversized response would make the loop below evict every entry, itself
  // included.
  if (held > kCacheHeldBytes) return;
  auto entry = std::make_shared<const Response>(std::move(response));
  std::lock_guard lock(mu_);
  entries_.push_back(std::move(entry));
  held_ += held;
  while (entries_.size() > kCacheResponses || held_ > kCacheHeldBytes) {
    held_ -= heldBytes(*entries_.front());
    entries_.pop_front();
  }
}

uint64_t datasetCache::generation() const {
  std::lock_guard lock(mu_);
  return generation_;
}

void datasetCache::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
  held_ = 0;
  ++generation_;
}

size_t datasetCache::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace vantel::db
