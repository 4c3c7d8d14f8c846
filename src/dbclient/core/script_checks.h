// The Writing-mode checks of a write run's statements, made ahead of the run: for a long script
// a thread of its own checks the statements in order while the run executes the earlier ones,
// so the run takes each statement's verdict ready instead of reading the statement first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "dbclient/sql/script_split.h"

namespace vantel::db {

// What the run needs of one statement's check.
struct statementCheck {
  std::optional<Error> error;  // the check refused it
  bool rows = false;           // read for its rows (returnsRows) rather than for a count
  bool countless = false;      // its changed-row count means nothing (DO, SET, VACUUM, ANALYZE)
};

// The check of one statement: MySQL runs one statement a call (the connection allows no
// multi-statement text), so a routine whose body holds semicolons, which the splitter cut as
// one statement, counts as one.
[[nodiscard]] statementCheck checkScriptStatement(const ScriptStatement& s,
                                                  std::string_view dialect);

// Statements from which a helper thread checks ahead.
inline constexpr size_t kChecksAheadFrom = 64;

// The checks of `statements` (which must outlive it); take(i) gives statement i's once, in any
// order. Checks nothing before they are taken when the script is short.
class checksAhead {
 public:
  checksAhead(const std::vector<ScriptStatement>& statements, std::string_view dialect);
  ~checksAhead();
  checksAhead(const checksAhead&) = delete;
  checksAhead& operator=(const checksAhead&) = delete;

  // Statement i's check: the helper's when it has made it, else made here (the helper then
  // passes it).
  [[nodiscard]] statementCheck take(size_t i);

 private:
  enum : uint8_t { kOpen = 0, kTaken = 1, kDone = 2 };
  void ahead();

  const std::vector<ScriptStatement>& statements_;
  std::string_view dialect_;
  std::vector<statementCheck> checks_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

}  // namespace vantel::db
