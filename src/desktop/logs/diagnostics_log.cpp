/*
 * Turns events into sanitised JSON lines, appends them to a file with one older generation, and
 * reads them back as entries or display text. Record cleans and encodes before it takes the lock,
 * then rotates and appends while holding it. Recent holds the same lock while it reads both
 * generations through readEntries, which takes no lock itself. Decoding is more lenient than
 * encoding, so a bad line costs just that line.
 */
#include "desktop/logs/diagnostics_log.h"

#include <sys/stat.h>

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "base/text_space.h"
#include "desktop/logs/log_files.h"
#include "desktop/logs/log_text.h"
#include "stores/private_file.h"

namespace vantel::desktop::applog {

namespace fs = std::filesystem;
using logs::OpenMode;

fs::path Log::previousPath() const {
  if (path_.filename() == "diagnostics.jsonl")
    return path_.parent_path() / "diagnostics-previous.jsonl";
  fs::path prev = path_;
  prev += ".prev";
  return prev;
}

std::string encodeEntry(const Entry& entry) {
  Json doc = Json::object();
  doc["time"] = FormatRFC3339Nano(entry.Time.value_or(SystemTime{}));
  doc["category"] = entry.Category;
  if (!entry.Action.empty()) doc["action"] = entry.Action;
  if (!entry.Engine.empty()) doc["engine"] = entry.Engine;
  if (!entry.Provider.empty()) doc["provider"] = entry.Provider;
  doc["message"] = entry.Message;
  return GoJSON(doc);
}

void Log::Record(std::optional<SystemTime> time, std::string_view category, std::string_view action,
                 std::string_view engine, std::string_view provider, std::string_view message) {
  if (path_.empty()) return;
  Entry entry;
  // The message comes first because an event without one is dropped before any file or folder is
  // touched.
  entry.Message = SanitizeMessage(message);
  if (entry.Message.empty()) return;
  entry.Time = time.value_or(std::chrono::system_clock::now());
  entry.Category = sanitizeField(category);
  // Tested after sanitising, so a category that is cleaned away to nothing also becomes "app".
  if (entry.Category.empty()) entry.Category = "app";
  entry.Action = sanitizeField(action);
  entry.Engine = sanitizeField(engine);
  entry.Provider = sanitizeField(provider);
  std::string line = encodeEntry(entry);
  // Added to the entry rather than written separately, so that line and line feed normally go out
  // in a single write.
  line += '\n';

  std::lock_guard lock(mu_);
  if (!logs::makeFolders(path_.parent_path())) return;
  // The entry itself is tested, not a link's target: a link is never written through.
  struct stat st;
  // The size is tested before the new line is added, so the file may end slightly above the limit:
  // at 262,143 bytes it still takes this entry, and the next call rotates. The rename replaces the
  // older generation, and if it fails, the entry is appended to the current file.
  if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) >= kRotateAt) {
    (void)std::rename(path_.c_str(), previousPath().c_str());
  }
  auto fd = logs::openLogFile(path_, OpenMode::kAppend);
  if (!fd) return;
  (void)logs::writeAll(fd->get(), line, path_);
  (void)fd->close(path_);
}

namespace {

// A time string, only within the years a system clock time holds.
std::optional<SystemTime> parseTime(const std::string& text) {
  if (text.size() < 4) return std::nullopt;
  int year = 0;
  for (int i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    year = year * 10 + (text[i] - '0');
  }
  // A signed 64-bit count of nanoseconds around 1970 runs from September 1677 to April 2262, so
  // 1678 to 2261 are the whole years that fit. Checking the digits first keeps a time such as year
  // 0001 from reaching the conversion.
  if (year < 1678 || year > 2261) return std::nullopt;
  auto t = ParseRFC3339(text);
  if (!t) return std::nullopt;
  return *t;
}

// Ignores case for ASCII letters, so "Message" matches "message"; other bytes must be identical.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One line as an entry, with a JSON decoder's rules: unknown keys ignored, null leaves a field
// alone, a wrong type fails the line.
std::optional<Entry> decodeEntry(std::string_view line) {
  if (!ValidUTF8(line)) return std::nullopt;
  // The last argument turns exceptions off: malformed JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  Entry entry;
  // A bare null is a valid line with no fields; readEntries then drops it for its empty message.
  if (doc.is_null()) return entry;
  if (!doc.is_object()) return std::nullopt;
  // Paired with kTextKeys by index, so the two lists must keep the same order.
  std::string* const texts[] = {&entry.Category, &entry.Action, &entry.Engine, &entry.Provider,
                                &entry.Message};
  constexpr std::string_view kTextKeys[] = {"category", "action", "engine", "provider", "message"};
  // Keys arrive in sorted order, capitals before small letters, and a later match overwrites an
  // earlier one: with both "Message" and "message" present, the latter wins.
  for (const auto& [key, value] : doc.items()) {
    if (value.is_null()) continue;
    if (sameKey(key, "time")) {
      if (!value.is_string()) return std::nullopt;
      auto t = parseTime(value.get<std::string>());
      if (!t) return std::nullopt;
      entry.Time = *t;
      continue;
    }
    for (std::size_t i = 0; i < std::size(kTextKeys); ++i) {
      if (!sameKey(key, kTextKeys[i])) continue;
      if (!value.is_string()) return std::nullopt;
      *texts[i] = value.get<std::string>();
    }
  }
  return entry;
}

}  // namespace

std::vector<Entry> readEntries(const fs::path& path) {
  std::vector<Entry> entries;
  auto fd = logs::openLogFile(path, OpenMode::kRead);
  if (!fd) return entries;
  logs::FdReader reader(fd->get(), path);
  logs::LineReader lines(reader, kReadLineStart, kMaxReadLine);
  for (;;) {
    auto line = lines.Next();
    // A read error and the end of the file both stop here, and the entries gathered so far are
    // kept.
    if (!line || !line->has_value()) break;
    std::string_view text = TrimSpace(**line);
    if (text.empty()) continue;
    auto entry = decodeEntry(text);
    if (entry && !entry->Message.empty()) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<Entry> Log::Recent(int count) {
  if (path_.empty()) return {};
  // Zero and negative counts are handled before the conversion to an unsigned type, where -1 would
  // turn into a huge number and give kMaxRecent.
  std::size_t want = count <= 0 ? kDefaultRecent : std::min<std::size_t>(count, kMaxRecent);
  // Held across both reads: a rotation between them could make entries appear twice or replace the
  // older file unseen.
  std::lock_guard lock(mu_);
  std::vector<Entry> current = readEntries(path_);
  if (current.size() >= want) {
    return std::vector<Entry>(std::make_move_iterator(current.end() - want),
                              std::make_move_iterator(current.end()));
  }
  std::vector<Entry> previous = readEntries(previousPath());
  // The older generation fills up what the current one lacks. With 30 wanted, 12 current and 50
  // previous entries, the last 18 previous ones come first, followed by the 12.
  std::size_t fromPrevious = std::min(previous.size(), want - current.size());
  std::vector<Entry> out(std::make_move_iterator(previous.end() - fromPrevious),
                         std::make_move_iterator(previous.end()));
  out.insert(out.end(), std::make_move_iterator(current.begin()),
             std::make_move_iterator(current.end()));
  return out;
}

std::string FormatText(const std::vector<Entry>& entries) {
  if (entries.empty()) return "No recent errors recorded.";
  std::string out;
  for (const Entry& e : entries) {
    if (!out.empty()) out += '\n';
    std::string time = e.Time ? FormatRFC3339(*e.Time) : "0001-01-01T00:00:00Z";
    std::string tag = e.Category;
    if (!e.Action.empty()) tag += "/" + e.Action;
    std::string where = e.Engine;
    // Engine "a" and provider "b" give "a, b"; a provider alone gives "b" without the comma.
    if (!e.Provider.empty()) where += (where.empty() ? "" : ", ") + e.Provider;
    if (where.empty()) {
      out += fmt::format("{} [{}] {}", time, tag, e.Message);
    } else {
      out += fmt::format("{} [{} ({})] {}", time, tag, where, e.Message);
    }
  }
  return out;
}

Result<std::unique_ptr<Log>> Open() {
  VANTEL_TRY(fs::path dir, store::configDirectory());
  // Held by pointer because the Log's mutex makes it neither copyable nor movable.
  return std::make_unique<Log>(dir / "diagnostics.jsonl");
}

}  // namespace vantel::desktop::applog
