/*
 * Turns audit entries into JSON lines, appends them to the log file and exports that file. Append
 * wraps its entry as a batch for AppendAll, which encodes before AppendEncoded takes the lock, so
 * on this path the lock covers just the file work in writeLines. Export takes the same lock.
 * Encoding, write and close errors are gathered and joined, so an entry that cannot be encoded
 * does not stop the others from being written.
 */
#include "desktop/logs/audit_log.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "base/assert.h"
#include "base/json.h"
#include "base/json_plain.h"
#include "base/text.h"
#include "desktop/logs/audit_export.h"
#include "desktop/logs/log_files.h"
#include "desktop/logs/log_text.h"
#include "stores/private_file.h"

namespace vantel::desktop::audit {

namespace fs = std::filesystem;
using logs::Fd;
using logs::OpenMode;

namespace {

ZonedTime localNow() {
  SystemTime now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  long offset = 0;
  if (::localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  return ZonedTime{now, std::chrono::seconds(offset)};
}

// The first kMaxSQL bytes less a character split by the cut, and a note of the whole length.
std::string clipSQL(const std::string& sql) {
  if (sql.size() <= kMaxSQL) return sql;
  // The note comes on top of the limit: 70000 bytes become at most 65536, followed by " [clipped;
  // 70000 bytes in all]".
  std::string kept = logs::dropInvalidUTF8(std::string_view(sql).substr(0, kMaxSQL));
  kept += fmt::format(" [clipped; {} bytes in all]", sql.size());
  return kept;
}

// `"key":"value"` after a comma, the value escaped as the JSON writer escapes strings; the
// line is written directly rather than through a document, since a long script writes
// thousands of them at once.
void putText(std::string& line, std::string_view key, std::string_view value) {
  if (GoJSONPlain(value)) {
    // The common field: `,"key":"value"` goes in with one write.
    const size_t at = line.size();
    // Six is the comma, the colon and four quotes: key "actor" and value "user" add 5 + 4 + 6 = 15
    // bytes.
    const size_t size = at + key.size() + value.size() + 6;
    // Growing may move the buffer, so key and value must not point into the line, and p is valid
    // only inside the callback. The text already in the line is kept.
    line.resize_and_overwrite(size, [&](char* p, size_t) {
      char* w = p + at;
      *w++ = ',';
      *w++ = '"';
      w = std::copy(key.begin(), key.end(), w);
      *w++ = '"';
      *w++ = ':';
      *w++ = '"';
      w = std::copy(value.begin(), value.end(), w);
      *w = '"';
      return size;
    });
    return;
  }
  line += ",\"";
  line += key;
  // No opening quote here, as AppendGoJSONString adds the value's own. The key goes in unescaped,
  // so it has to be a plain literal.
  line += "\":";
  AppendGoJSONString(line, value);
}

void putIfSet(std::string& line, std::string_view key, const std::string& value) {
  if (!value.empty()) putText(line, key, value);
}

}  // namespace

namespace {

// RFC 3339 writes whole minutes of offset, less than a day.
Status writableOffset(std::chrono::seconds offset) {
  // 19800 seconds (05:30) pass; 19830 fail for the odd 30, and 86400 fail as a full day.
  if (offset.count() % 60 != 0 || offset >= std::chrono::hours(24) ||
      offset <= -std::chrono::hours(24)) {
    return Fail(fmt::format("audit entry time: UTC offset of {} seconds cannot be written",
                            offset.count()));
  }
  return Ok();
}

// Appends the line of an entry whose time reads `time`, without its line feed.
void appendLine(std::string& line, const Entry& entry, std::string_view time) {
  // The time comes first and has no comma; each later member brings its own in front. The names
  // have to match kNames of the export, which ignores keys it does not know.
  line += "{\"time\":";
  AppendGoJSONString(line, time);
  putText(line, "profile", entry.Profile);
  putIfSet(line, "profile_id", entry.ProfileID);
  putText(line, "environment", entry.Environment);
  putText(line, "actor", entry.Actor);
  putText(line, "action", entry.Action);
  putIfSet(line, "sql", entry.SQL);
  line += ",\"rows\":";
  line += std::to_string(entry.Rows);
  putText(line, "outcome", entry.Outcome);
  putIfSet(line, "error", entry.Error);
  putIfSet(line, "reason", entry.Reason);
  line += '}';
}

// The time text of entries in turn; entries of one batch mostly share their time.
class timeTexts {
 public:
  Result<std::string_view> of(const ZonedTime& t) {
    // known_ is needed because the initial at_ and offset_ are a valid time themselves and would
    // match while text_ is still empty. The offset is compared too, since one instant reads
    // differently in another offset.
    if (!known_ || t.at != at_ || t.utcOffset != offset_) {
      VANTEL_TRY_STATUS(writableOffset(t.utcOffset));
      text_ = FormatRFC3339Nano(t.at, t.utcOffset);
      at_ = t.at;
      offset_ = t.utcOffset;
      known_ = true;
    }
    // The view points into text_ and lasts until a call with another time, so callers use it
    // before asking again.
    return std::string_view(text_);
  }

 private:
  bool known_ = false;
  SystemTime at_{};
  std::chrono::seconds offset_{0};
  std::string text_;
};

}  // namespace

Result<std::string> encodeEntry(const Entry& entry) {
  VANTEL_ASSERT(entry.Time.has_value(), "encodeEntry needs the entry's time");
  timeTexts times;
  VANTEL_TRY(std::string_view time, times.of(*entry.Time));
  std::string line;
  appendLine(line, entry, time);
  return line;
}

Status Log::Append(Entry entry) {
  std::vector<Entry> one;
  one.push_back(std::move(entry));
  return AppendAll(std::move(one));
}

Encoded Encode(std::vector<Entry>& entries) {
  Encoded out;
  const ZonedTime now = localNow();  // the time of every entry that has none
  timeTexts times;
  for (Entry& entry : entries) {
    if (!entry.Time) entry.Time = now;
    if (entry.SQL.size() > kMaxSQL) entry.SQL = clipSQL(entry.SQL);
    // Tested before the line is begun, so an entry whose time cannot be written leaves no partial
    // text among the lines.
    Result<std::string_view> time = times.of(*entry.Time);
    if (!time) {
      out.errors.push_back(time.error());
      continue;
    }
    appendLine(out.lines, entry, *time);
    out.lines += '\n';
  }
  return out;
}

Status Log::AppendAll(std::vector<Entry> entries) {
  if (path_.empty() || entries.empty()) return Ok();
  return AppendEncoded(Encode(entries));
}

Status Log::AppendEncoded(Encoded encoded) {
  if (path_.empty()) return Ok();
  std::vector<Error> errors = std::move(encoded.errors);
  if (!encoded.lines.empty()) {
    std::lock_guard lock(mu_);
    if (Status written = writeLines(encoded.lines); !written) errors.push_back(written.error());
  }
  if (!errors.empty()) return Fail(logs::joinErrors(std::move(errors)));
  return Ok();
}

// One open, write and close of the file; the caller holds the lock.
Status Log::writeLines(const std::string& lines) {
  VANTEL_TRY_STATUS(logs::makeFolders(path_.parent_path()));
  VANTEL_TRY(Fd fd, logs::openLogFile(path_, OpenMode::kAppend));
  std::vector<Error> errors;
  if (auto written = logs::writeAll(fd.get(), lines, path_); !written) {
    errors.push_back(written.error());
  }
  if (auto closed = fd.close(path_); !closed) errors.push_back(closed.error());
  if (!errors.empty()) return Fail(logs::joinErrors(std::move(errors)));
  return Ok();
}

Result<std::int64_t> Log::Export(const fs::path& output, std::string_view format) {
  VANTEL_ASSERT(!path_.empty(), "Export needs an audit log");
  if (format != "csv" && format != "jsonl") return Fail("export the audit log as csv or jsonl");

  std::lock_guard lock(mu_);
  int err = 0;
  // Opened before the output, so a missing log leaves no new file behind.
  auto in = logs::openLogFile(path_, OpenMode::kRead, &err);
  if (!in) {
    if (err == ENOENT) return Fail("the audit log is empty: nothing has been recorded yet");
    return Fail(in.error());
  }
  // Exclusive creation refuses any existing file, the log itself included, and the removal below
  // is reached only once this call has created the output.
  auto out = logs::openLogFile(output, OpenMode::kCreateExclusive, &err);
  if (!out) {
    if (err == EEXIST) return Fail("output already exists; choose a new filename");
    return Fail(out.error());
  }

  logs::FdReader reader(in->get(), path_);
  logs::FdWriter writer(out->get(), output);
  Exported done = exportEntries(reader, writer, format);
  std::vector<Error> errors;
  if (done.error) errors.push_back(*done.error);
  // Sync comes before close, which gives up the descriptor, and runs even when the conversion
  // failed; any error gathered here removes the output.
  if (::fsync(out->get()) != 0) errors.push_back(logs::fileError("sync", output, errno));
  if (auto closed = out->close(output); !closed) errors.push_back(closed.error());
  if (!errors.empty()) {
    ::unlink(output.c_str());
    return Fail(logs::joinErrors(std::move(errors)));
  }
  return done.entries;
}

Result<std::unique_ptr<Log>> Open() {
  VANTEL_TRY(fs::path dir, store::configDirectory());
  // Log owns a mutex and can be neither copied nor moved, so it is handed out by pointer.
  return std::make_unique<Log>(dir / "audit.jsonl");
}

}  // namespace vantel::desktop::audit
