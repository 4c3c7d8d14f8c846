/*
 * Converts audit log lines to CSV records or JSON lines, stopping at the first line that cannot be
 * read or decoded. exportEntries passes each non-empty line through one EntryDecoder, which a JSON
 * parser drives by callbacks and which must be reset before each line. JSON output goes through
 * the same decoding, but only as a check: the line's own text is what gets written. Output already
 * written when a line fails stays written, so the caller has to discard it.
 */
#include "desktop/logs/audit_export.h"

#include <array>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/text_space.h"
#include "desktop/logs/audit_log.h"
#include "desktop/logs/log_text.h"

namespace vantel::desktop::audit {

namespace {

constexpr std::size_t kCSVBuffer = 4096;

// The decoded fields of one log line, as text ready for a CSV record.
enum Field : int {
  kTime,
  kProfile,
  kProfileID,
  kEnvironment,
  kActor,
  kAction,
  kSQL,
  kRows,
  kOutcome,
  kError,
  kReason,
  kFieldCount,
  kUnknown = -1
};
// Indexed by Field and also written as the CSV header, so its order has to match the enum's; the
// decoder's fields become columns in that same order.
constexpr std::array<std::string_view, kFieldCount> kNames = {
    "time", "profile", "profile_id", "environment", "actor", "action",
    "sql",  "rows",    "outcome",    "error",       "reason"};

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Field fieldOf(std::string_view key) {
  for (int f = 0; f < kFieldCount; ++f) {
    if (sameKey(key, kNames[f])) return Field(f);
  }
  return kUnknown;
}

// An RFC 3339 time as the CSV shows it: to the second, in its own offset ("Z" for zero). Any
// year from 0000 to 9999 is accepted: the date is checked on a stand-in year of the same leap
// kind, since the text is only reshaped, never converted.
std::optional<std::string> secondsForm(const std::string& text) {
  if (text.size() < 20) return std::nullopt;
  int year = 0;
  for (int i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    year = year * 10 + (text[i] - '0');
  }
  // 1900 is not a leap year and is checked as 2001; 0000 is one and is checked as 2000.
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  std::string probe = (leap ? "2000" : "2001") + text.substr(4);
  std::chrono::seconds offset{0};
  if (!ParseRFC3339(probe, &offset)) return std::nullopt;
  // Cut from the given text, not from the probe, so the true year comes back; a fraction of a
  // second is dropped without rounding.
  std::string out = text.substr(0, 19);
  if (offset.count() == 0) {
    out += 'Z';
  } else {
    // The sign is written apart, so the division works on a positive number: -19800 seconds are
    // 330 minutes, shown as "-05:30".
    auto minutes = std::abs(offset.count()) / 60;
    out += fmt::format("{}{:02}:{:02}", offset.count() < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

// Decodes one line as an entry the way a JSON decoder fills a record: unknown keys are ignored,
// null leaves a field alone, a value of the wrong type fails; the last of repeated keys wins.
class EntryDecoder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::array<std::string, kFieldCount> fields;
  bool failed = false;

  void Reset() {
    for (auto& f : fields) f.clear();
    // What the CSV shows for a field the line does not hold: "{}" is a valid entry with this time,
    // zero rows and the rest empty.
    fields[kTime] = "0001-01-01T00:00:00Z";
    fields[kRows] = "0";
    failed = false;
    depth_ = 0;
    current_ = kUnknown;
    top_seen_ = false;
  }

  bool null() override {
    return scalar([] { return true; });
  }
  bool boolean(bool) override {
    return scalar([] { return false; });
  }
  bool number_integer(number_integer_t v) override {
    return scalar([&] { return setRows(fmt::format("{}", v)); });
  }
  // The parser reports non-negative integers here and negative ones through number_integer, so a
  // row count of 5 and one of -1 take different paths. A value above 9223372036854775807 fails in
  // a known field and is ignored under an unknown key.
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return scalar([] { return false; });
    }
    return scalar([&] { return setRows(fmt::format("{}", v)); });
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar([] { return false; });
  }
  bool string(string_t& v) override {
    return scalar([&] { return setText(v); });
  }
  bool binary(binary_t&) override { return fail(); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Keys inside nested containers are passed over. Such containers are entered only under an
    // unknown key, so current_ stays kUnknown until the next top-level key.
    if (depth_ == 1) current_ = fieldOf(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  int depth_ = 0;
  Field current_ = kUnknown;
  bool top_seen_ = false;

  bool fail() {
    failed = true;
    return false;
  }
  // A value outside any container or a member value of the top-level object.
  template <typename Apply>
  bool scalar(Apply apply) {
    if (depth_ == 0) {  // the whole line: only null decodes (as the empty entry)
      top_seen_ = true;
      return apply() ? true : fail();
    }
    if (depth_ > 1 || current_ == kUnknown) return true;
    return apply() ? true : fail();
  }
  bool setText(const std::string& v) {
    // At depth 0 current_ is kUnknown, -1, which must not index fields; a line that is just a bare
    // string fails here.
    if (depth_ == 0 || current_ == kRows) return false;
    if (current_ == kTime) {
      auto shown = secondsForm(v);
      if (!shown) return false;
      fields[kTime] = std::move(*shown);
      return true;
    }
    fields[current_] = v;
    return true;
  }
  bool setRows(std::string v) {
    if (depth_ == 0 || current_ != kRows) return false;
    fields[kRows] = std::move(v);
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) {
      if (!object) return fail();
    } else if (depth_ == 1 && current_ != kUnknown) {
      return fail();  // a known field holds a container
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
};

void writeCSVField(logs::BufferedWriter& out, std::string_view field) {
  bool quote = false;
  if (!field.empty()) {
    // Quotes are added for a comma, a quote or a line break, for a leading space and for a field
    // that is exactly "\."; an empty field stays bare.
    quote = field == "\\." || field.find_first_of("\",\r\n") != std::string_view::npos;
    if (!quote) {
      DecodedRune first = DecodeRune(field);
      quote = !(first.rune == kRuneError && first.size == 1) && IsSpaceRune(first.rune);
    }
  }
  if (!quote) {
    out.Write(field);
    return;
  }
  out.Put('"');
  for (std::size_t at = 0;;) {
    std::size_t q = field.find('"', at);
    if (q == std::string_view::npos) {
      out.Write(field.substr(at));
      break;
    }
    // Each piece goes out with its quote, then a second quote follows: say "hi" becomes "say
    // ""hi""".
    out.Write(field.substr(at, q + 1 - at));
    out.Put('"');
    at = q + 1;
  }
  out.Put('"');
}

template <typename Fields>
void writeCSVRecord(logs::BufferedWriter& out, const Fields& fields) {
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out.Put(',');
    first = false;
    writeCSVField(out, f);
  }
  out.Put('\n');
}

bool decodeLine(EntryDecoder& decoder, std::string_view line) {
  decoder.Reset();
  if (!ValidUTF8(line)) return false;
  // The last argument makes the parser refuse text after the value, so two objects on one line are
  // an error.
  bool ok = nlohmann::json::sax_parse(line.begin(), line.end(), &decoder,
                                      nlohmann::json::input_format_t::json, true);
  return ok && !decoder.failed;
}

}  // namespace

Exported exportEntries(logs::ByteReader& in, logs::ByteWriter& out, std::string_view format) {
  const bool csv = format == "csv";
  logs::BufferedWriter buffered(out, kCSVBuffer);
  if (csv) writeCSVRecord(buffered, kNames);

  Exported done;
  std::vector<Error> errors;
  logs::LineReader lines(in, kExportLineStart, kMaxExportLine);
  EntryDecoder decoder;
  std::int64_t number = 0;
  for (;;) {
    auto line = lines.Next();
    if (!line) {
      errors.push_back(line.error());
      break;
    }
    if (!line->has_value()) break;
    std::string_view text = **line;
    if (text.empty()) continue;
    ++number;
    if (!decodeLine(decoder, text)) {
      errors.push_back(Error(
          fmt::format("audit log line {} is not a valid entry; nothing was exported", number)));
      break;
    }
    if (csv) {
      writeCSVRecord(buffered, decoder.fields);
    } else {
      buffered.Write(text);
      buffered.Put('\n');
    }
    ++done.entries;
  }
  // Runs after a failure too. It is the one output result looked at here, so the entry count may
  // include lines that never reached the output; the caller has to check the error first.
  if (auto flushed = buffered.Flush(); !flushed) errors.push_back(flushed.error());
  if (!errors.empty()) done.error = logs::joinErrors(std::move(errors));
  return done;
}

}  // namespace vantel::desktop::audit
