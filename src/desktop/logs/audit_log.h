// The audit log: one JSON object a line in "audit.jsonl" of the configuration folder, recording
// every write, commit, rollback, Writing-mode switch and agent-access change. The file only
// grows; it can be exported as CSV or as JSON lines.
//
// - One Log per process. A Log with an empty path is the absent log of demo mode: Append accepts
//   entries and records nothing.
// - Append and Export may be called from any thread; the Log's lock serialises them, and an
//   export holds it throughout, so an append waits and lands after the export.
// - No file is kept open between calls. The folder is created 0700, the file 0600; a link or a
//   non-regular file in the file's place is refused and left untouched.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace vantel::desktop::audit {

// A point in time with the UTC offset it is shown in ("Z" for zero).
struct ZonedTime {
  SystemTime at{};
  std::chrono::seconds utcOffset{0};
};

// One audit event. Plain data.
struct Entry {
  std::optional<ZonedTime> Time{};  // none: the current local time at Append
  std::string Profile{};            // connection profile's name; always written
  std::string ProfileID{};          // left out when empty
  std::string Environment{};        // "development", "staging" or "production"; always written
  std::string Actor{};              // "user", "agent" or "mcp:<client>"
  std::string Action{};             // the driver's action word or the agent tool's name
  std::string SQL{};                // left out when empty; clipped at kMaxSQL bytes
  std::int64_t Rows = 0;            // rows affected, -1 when the event has none
  std::string Outcome{};            // "ok", "failed", "on", "off", ...; always written
  std::string Error{};              // error text of a failed event; left out when empty
  std::string Reason{};             // reason given by the user or the agent; left out when empty
};

inline constexpr std::size_t kMaxSQL = 65'536;              // SQL bytes kept before the clip note
inline constexpr std::size_t kExportLineStart = 64 * 1024;  // export line buffer at first
inline constexpr std::size_t kMaxExportLine = 1024 * 1024;  // longest log line an export reads

// Entries turned into their lines ahead of the write, on any thread: the lines in order, each
// with its line feed, and the errors of the entries that could not be encoded (left out).
struct Encoded {
  std::string lines{};
  std::vector<Error> errors{};
};

// Encodes the entries as AppendAll writes them; an entry without a time gets the current local
// time, and its SQL is clipped as Append clips it (both kept in `entries`).
[[nodiscard]] Encoded Encode(std::vector<Entry>& entries);

class Log {
 public:
  Log() = default;  // the absent log
  explicit Log(std::filesystem::path path) : path_(std::move(path)) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

  // Appends one line. Fails with the folder, open, write and close errors as they are (write
  // and close failures together, one per line); the entry is then lost.
  [[nodiscard]] Status Append(Entry entry);
  // Appends the entries' lines in order with one open and one write of the file. An entry that
  // cannot be encoded is left out and its error returned with any write error; the others
  // are written.
  [[nodiscard]] Status AppendAll(std::vector<Entry> entries);
  // Appends lines Encode made with one open and one write, and returns their encoding errors
  // with any write error.
  [[nodiscard]] Status AppendEncoded(Encoded encoded);

  // Writes the whole log to a new file at `output` as "csv" or "jsonl" and returns the number
  // of entries. On any failure after the output was created it is deleted again. Must not be
  // called on the absent log.
  [[nodiscard]] Result<std::int64_t> Export(const std::filesystem::path& output,
                                            std::string_view format);

 private:
  [[nodiscard]] Status writeLines(const std::string& lines);

  std::filesystem::path path_;
  std::mutex mu_;
};

// The log at "audit.jsonl" in the configuration folder. Creates nothing; fails only when the
// configuration folder cannot be determined.
[[nodiscard]] Result<std::unique_ptr<Log>> Open();

// The one JSON line (without its line feed) that Append writes for an entry that already has
// its time; fails when the time cannot be written as RFC 3339 (an offset of seconds).
[[nodiscard]] Result<std::string> encodeEntry(const Entry& entry);

}  // namespace vantel::desktop::audit
