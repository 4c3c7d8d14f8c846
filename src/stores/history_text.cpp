/*
 * Formats history entries for display and converts them to and from one-line JSON records. The
 * encoder writes five fixed members, and the decoder passes each parsed member to a reader by key,
 * giving up on the whole line at the first value of a wrong type. A negative row count or duration
 * means "not known" to the label, while the decoder starts both at zero.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "stores/history_codec.h"
#include "stores/history_store.h"

namespace vantel::store {

std::string formatDuration(double ms) {
  if (ms < 1) return "<1 ms";
  if (ms < 1000) return fmt::format("{:.0f} ms", ms);
  if (ms < 60000) return fmt::format("{:.1f} s", ms / 1000);
  // Both parts truncate: 125900 ms gives 2 minutes and 125 % 60 = 5 seconds, so "2m 05s".
  const auto minutes = static_cast<std::int64_t>(ms / 60000);
  const auto seconds = static_cast<std::int64_t>(ms / 1000) % 60;
  return fmt::format("{}m {:02d}s", minutes, seconds);
}

std::string historyEntry::label() const {
  std::string out = localClockText(At);
  out += " / ";
  out += Status;
  // Zero still shows, as "0 rows"; only a negative count drops the part.
  if (Rows >= 0) out += fmt::format(" / {} row{}", Rows, Rows == 1 ? "" : "s");
  if (MS >= 0) {
    out += " / ";
    out += formatDuration(MS);
  }
  return out;
}

bool validHistorySQL(std::string_view sql) {
  // The limit counts bytes, not characters, and is inclusive.
  return !sql.empty() && sql.size() <= kHistorySQLMax && sql.find('\0') == std::string_view::npos &&
         ValidUTF8(sql);
}

}  // namespace vantel::store

namespace vantel::store::detail {

// Appends without clearing `out`, so one buffer can gather several records.
void appendHistoryLine(std::string& out, const historyEntry& entry) {
  out += "{\"at\":";
  AppendGoJSONString(out, formatStamp(entry.At));
  out += ",\"status\":";
  AppendGoJSONString(out, entry.Status);
  out += fmt::format(",\"rows\":{},\"ms\":", entry.Rows);
  AppendGoJSON(out, Json(entry.MS));
  out += ",\"sql\":";
  AppendGoJSONString(out, entry.SQL);
  out += "}\n";
}

namespace {

using json = nlohmann::json;

bool ReadText(const json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool ReadRows(const json& v, std::int64_t& out) {
  if (v.is_null()) return true;
  // is_number_integer() is also true for unsigned values, and the parser stores 5 as unsigned but
  // -1 as signed, so the two need separate branches.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return true;
  }
  // A larger value would turn negative in the cast; 9223372036854775808 is refused instead.
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return true;
  }
  return false;
}

bool ReadTime(const json& v, timeStamp& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  auto parsed = parseStamp(v.get_ref<const std::string&>());
  if (!parsed) return false;
  out = *parsed;
  return true;
}

// Zero values for members that are absent, as the file's first writers read them.
bool ReadMember(const std::string& key, const json& v, historyEntry& e) {
  if (key == "at") return ReadTime(v, e.At);
  if (key == "status") return ReadText(v, e.Status);
  if (key == "sql") return ReadText(v, e.SQL);
  if (key == "rows") return ReadRows(v, e.Rows);
  if (key == "ms") {
    if (v.is_null()) return true;
    if (!v.is_number()) return false;
    e.MS = v.get<double>();
    return true;
  }
  // Unknown keys are accepted and ignored.
  return true;
}

}  // namespace

std::optional<historyEntry> decodeHistoryLine(std::string_view line) {
  // With exceptions off, bad JSON comes back as a discarded value.
  json doc = json::parse(line, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  historyEntry e;
  // Set before the loop, because an absent or null member leaves its field untouched.
  e.Rows = 0;
  e.MS = 0;
  for (const auto& [key, value] : doc.items()) {
    if (!ReadMember(key, value, e)) return std::nullopt;
  }
  return e;
}

}  // namespace vantel::store::detail
