// The diagnostics log: a short, credential-free history of what went wrong, one JSON object a
// line in "diagnostics.jsonl" of the configuration folder. At 256 KiB the file becomes the
// previous generation ("diagnostics-previous.jsonl") and a new one starts.
//
// - One Log per process. A Log with an empty path is the absent log of demo mode: Record keeps
//   nothing and Recent gives nothing.
// - Record and Recent may be called from any thread; the Log's lock covers the files, so Recent
//   never sees a rotation half done. Neither ever fails visibly.
// - No file is kept open between calls. The folder is created 0700, the files 0600; a link or a
//   non-regular file in a log file's place is never written through.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "desktop/logs/sanitize.h"

namespace vantel::desktop::applog {

// One event. Plain data.
struct Entry {
  std::optional<SystemTime> Time{};  // in UTC; none: the zero time (a line without one)
  std::string Category{};            // "app" when none was given
  std::string Action{};              // left out when empty
  std::string Engine{};              // left out when empty
  std::string Provider{};            // left out when empty
  std::string Message{};             // sanitised; never empty in the file
};

inline constexpr std::uint64_t kRotateAt = 262'144;      // bytes of the current file
inline constexpr std::size_t kDefaultRecent = 30;        // Recent of zero or less
inline constexpr std::size_t kMaxRecent = 100;           // the most Recent gives
inline constexpr std::size_t kReadLineStart = 8 * 1024;  // line buffer of readEntries at first
inline constexpr std::size_t kMaxReadLine = 64 * 1024;   // a longer line ends the reading

class Log {
 public:
  Log() = default;  // the absent log
  explicit Log(std::filesystem::path path) : path_(std::move(path)) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  // "diagnostics-previous.jsonl" beside "diagnostics.jsonl"; any other name plus ".prev".
  [[nodiscard]] std::filesystem::path previousPath() const;

  // Sanitises and appends one event (time none: now). A message that sanitises to nothing, and
  // every failure, records nothing.
  void Record(std::optional<SystemTime> time, std::string_view category, std::string_view action,
              std::string_view engine, std::string_view provider, std::string_view message);

  // The newest `count` entries of both generations (zero or less: kDefaultRecent; at most
  // kMaxRecent), oldest first.
  [[nodiscard]] std::vector<Entry> Recent(int count);

 private:
  std::filesystem::path path_;
  std::mutex mu_;
};

// The log at "diagnostics.jsonl" in the configuration folder. Creates nothing; fails only when
// the configuration folder cannot be determined.
[[nodiscard]] Result<std::unique_ptr<Log>> Open();

// The entries of one log file, in file order. Unreadable files give none; malformed lines and
// entries without a message are skipped; a line over kMaxReadLine ends the reading.
[[nodiscard]] std::vector<Entry> readEntries(const std::filesystem::path& path);

// One line an entry ("<time> [category/action (engine, provider)] message"), joined by line
// feeds; "No recent errors recorded." for none.
[[nodiscard]] std::string FormatText(const std::vector<Entry>& entries);

// The JSON line (without its line feed) that Record writes for a sanitised entry with its time.
[[nodiscard]] std::string encodeEntry(const Entry& entry);

}  // namespace vantel::desktop::applog
