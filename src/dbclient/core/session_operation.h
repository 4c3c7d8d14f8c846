// Inside the session: the busy marker of a running operation and the transaction words of a
// write run, shared by the files that define Session's members.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "dbclient/core/session.h"

namespace vantel::db {

// The busy marker of one running operation: set when made, cleared (and waiters woken) when
// it goes.
class Session::operation {
 public:
  // Keeps the session alive while the operation runs: Close may return before a connect ends.
  explicit operation(Session* s) : s_(s), keep_(s->weak_from_this().lock()) {}
  operation(operation&& o) noexcept : s_(std::exchange(o.s_, nullptr)), keep_(std::move(o.keep_)) {}
  operation& operator=(operation&&) = delete;
  ~operation() {
    if (s_ == nullptr) return;
    {
      std::lock_guard lock(s_->mu_);
      s_->busy_ = false;
      s_->cancel_ = nullptr;
    }
    s_->idle_.notify_all();
  }

 private:
  Session* s_;
  std::shared_ptr<Session> keep_;
};

inline constexpr const char* kWriteUnavailable =
    "write session is unavailable; turn write mode off and on again";

// The transaction statements of a write run.
struct runWords {
  const char* begin;
  const char* step;
  const char* release;  // null: the saved point stays (SQL Server)
};

[[nodiscard]] runWords wordsOf(std::string_view dialect);

}  // namespace vantel::db
