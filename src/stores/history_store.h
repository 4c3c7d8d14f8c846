// The query history: per history key (a profile id, or "locator:" and the saved connection
// path; older runs kept every connection without a profile under the empty key) a bounded list of
// the statements run, kept in one JSON-lines file per key in the "history" folder of the
// configuration folder. A run appends one line; the file is rewritten whole only when it grows past
// 10,000 lines or 32 MiB. Used on the UI thread only: the store has no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "stores/private_file.h"
#include "stores/time_stamp.h"
#include "stores/workspace_migrate.h"

namespace vantel::store {

inline constexpr ErrorKind kUnsafeHistoryFile{"unsafe query history file"};
inline constexpr ErrorKind kHistoryNotCleared{
    "the query history file could not be read, so it was not cleared; this session shows none"};

// The bounds of a history (bytes count the entries' SQL).
inline constexpr std::size_t kHistorySQLMax = 65535;
inline constexpr std::size_t kHistoryStatusMax = 64;
inline constexpr std::size_t kHistoryEntriesMax = 5000;
inline constexpr std::uint64_t kHistoryBytesMax = 16u << 20;
inline constexpr std::int64_t kHistoryFileLinesMax = 10000;
inline constexpr std::uint64_t kHistoryFileBytesMax = 32u << 20;
inline constexpr std::uint64_t kHistoryFileReadMax = 256u << 20;

// One statement run.
struct historyEntry {
  timeStamp At;            // when it ran
  std::string Status;      // "OK", "Limited", "Error / cancelled", or an imported label's rest
  std::int64_t Rows = -1;  // -1: unknown
  double MS = -1;          // duration in milliseconds; -1: unknown
  std::string SQL;

  // "2025-03-01 14:05:09 / OK / 12 rows / 35 ms"; rows and milliseconds below 0 are left out.
  [[nodiscard]] std::string label() const;
};

// "<1 ms", "999 ms", "1.5 s", "2m 05s".
[[nodiscard]] std::string formatDuration(double ms);

// 1 to 65,535 bytes, no NUL byte, valid UTF-8.
[[nodiscard]] bool validHistorySQL(std::string_view sql);

// One key's history in memory.
struct historyLog {
  std::deque<historyEntry> entries;  // oldest first
  std::uint64_t bytes = 0;           // the entries' SQL in all
  std::int64_t fileEntries = 0;      // lines known to be in the file
  std::uint64_t fileBytes = 0;       // bytes known to be in the file
  bool broken = false;  // the file could not be read in this run, so it is never written
};

// What `search` found: pointers into the key's log, valid until the next call that changes
// the store.
struct historyMatches {
  std::vector<const historyEntry*> entries;  // newest first
  std::size_t total = 0;                     // entries the log holds
};

class historyStore final : public legacyHistoryImporter {
 public:
  // A store over the history folder `dir`; an empty path keeps everything in memory only.
  explicit historyStore(std::filesystem::path dir = {}) : dir_(std::move(dir)) {}

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  // Records one run. An SQL that validHistorySQL rejects is ignored without error. Fails with
  // "unsafe query history file" or the private-file errors; the entry stays in memory then.
  [[nodiscard]] Status add(const std::string& key, SystemTime at, std::string_view status,
                           std::int64_t rows, double ms, std::string_view sql);
  // As add, with the time as given (its offset kept).
  [[nodiscard]] Status add(const std::string& key, historyEntry entry);

  // The entries matching `text` (all of them when it is blank), newest first.
  [[nodiscard]] historyMatches search(const std::string& key, std::string_view text);

  // Empties the key's history and its file. Fails for a log whose file could not be read.
  [[nodiscard]] Status clear(const std::string& key);

  // Forgets the key and deletes its file.
  void remove(const std::string& key);

  // Imports a connection's history from a workspace before version 7, unless its file exists.
  [[nodiscard]] Status importLegacy(const std::string& key,
                                    const std::vector<historyState>& history) override;

  // Moves `from`'s history into `to`'s (see legacyHistoryImporter); the merged list keeps the
  // store's bounds, so past them its oldest entries go. Nothing moves while either file cannot
  // be read; `from`'s file is removed only once `to`'s is written.
  [[nodiscard]] Status moveHistory(const std::string& from, const std::string& to) override;

  // The key's loaded log (loading it first). For the driver's tests and the benchmark.
  [[nodiscard]] const historyLog& log(const std::string& key) { return load(key); }

 private:
  [[nodiscard]] workspaceStore file(const std::string& key) const;
  historyLog& load(const std::string& key);
  [[nodiscard]] Status append(const std::string& key, historyLog& log, std::string_view line);
  [[nodiscard]] Status rewrite(const std::string& key, historyLog& log);

  std::filesystem::path dir_;
  std::map<std::string, historyLog> logs_;
};

// The store of this run: "history" in the configuration folder, or in memory only in demo
// mode or when there is no configuration folder. Never fails.
[[nodiscard]] historyStore openHistoryStore(bool demo);

// "<64 lower-case hex digits of the key's SHA-256>.jsonl".
[[nodiscard]] std::string historyFileName(std::string_view key);

}  // namespace vantel::store
