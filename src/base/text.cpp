/*
 * Decodes, checks, cuts and encodes UTF-8, quotes text in Go's style, and converts numbers,
 * durations and times to text and RFC 3339 text to a time. DecodeRune carries the UTF-8 rules:
 * ValidUTF8 and Quote advance by the size it returns, which is at least 1 for non-empty input.
 * kRuneError together with size 1 marks an invalid byte, so callers test both. The functions keep
 * no state between calls.
 */
#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantel {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

struct RuneRange {
  char32_t first;
  char32_t last;
};

// IsPrint bisects this table, so the ranges must be sorted and must not overlap; last is
// inclusive.
constexpr RuneRange kPrintable[] = {
#include "base/text_print_table.inc"
};

constexpr char kLowerHex[] = "0123456789abcdef";

// Writes exactly digits characters, highest first, zero-padded: 0x7 with 2 digits gives "07".
// Higher bits of value are dropped.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kLowerHex[(value >> shift) & 0xF];
}

// One character of Go's strconv.Quote, after the byte-level \xNN case.
void AppendQuotedRune(std::string& out, char32_t r) {
  // Both characters are printable, so this test must come before IsPrint.
  if (r == '"' || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  AppendRuneEscape(out, r);
}

}  // namespace

void AppendRuneEscape(std::string& out, char32_t r) {
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  constexpr DecodedRune kBad{kRuneError, 1};
  std::size_t size;
  char32_t r;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return kBad;  // a continuation byte, an always-overlong C0/C1, or F5..FF
  }
  // A sequence cut off by the end of s counts as one bad byte, so the caller goes on at the next
  // byte.
  if (s.size() < size) return kBad;
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(b)) return kBad;
    // Each continuation byte adds six bits. For E2 82 AC, r goes from 0x2 to 0x82 to 0x20AC, the
    // euro sign.
    r = (r << 6) | (b & 0x3F);
  }
  // min refuses overlong forms: E0 80 80 decodes to 0, below 0x800. ValidRune refuses surrogates,
  // such as ED A0 80 (U+D800), and values above kMaxRune.
  if (r < min || !ValidRune(r)) return kBad;
  return {r, size};
}

bool ValidRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void AppendRune(std::string& out, char32_t r) {
  // Replacing an invalid value keeps the appended bytes valid UTF-8.
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::string EncodeRune(char32_t r) {
  std::string out;
  AppendRune(out, r);
  return out;
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    // Eight ASCII bytes at a time: most text is ASCII.
    if (s.size() >= 8) {
      // memcpy allows any alignment. The mask tests the top bit of each byte, so byte order does
      // not matter.
      uint64_t w;
      std::memcpy(&w, s.data(), 8);
      if ((w & 0x8080808080808080ull) == 0) {
        s.remove_prefix(8);
        continue;
      }
    }
    if (static_cast<unsigned char>(s[0]) < 0x80) {
      s.remove_prefix(1);
      continue;
    }
    DecodedRune d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) return false;
    s.remove_prefix(d.size);
  }
  return true;
}

std::string_view CutUTF8(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // Only the character that straddles the cut matters: find where it starts (at most three
  // bytes back) and keep it only when it ends by the cut. Stray continuation bytes and invalid
  // sequences are one-byte characters, so cutting between them is fine.
  std::size_t start = max_bytes;
  // s is longer than max_bytes here, so s[start] exists. For "a€b" (61 E2 82 AC 62) cut at 3,
  // start moves back from 3 to 1, the euro sign would end at 4, and only "a" is kept. Cut at 4,
  // start stays put and "a€" is kept.
  while (start > 0 && max_bytes - start < 3 &&
         IsContinuation(static_cast<unsigned char>(s[start]))) {
    --start;
  }
  if (start == max_bytes || IsContinuation(static_cast<unsigned char>(s[start]))) {
    return s.substr(0, max_bytes);
  }
  DecodedRune d = DecodeRune(s.substr(start));
  if (start + d.size > max_bytes) return s.substr(0, start);
  return s.substr(0, max_bytes);
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // Finds the first range that starts after r; only the range before it can hold r.
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), r,
                             [](char32_t v, const RuneRange& range) { return v < range.first; });
  if (it == std::begin(kPrintable)) return false;
  return r <= std::prev(it)->last;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) {
      // The raw byte is shown, so invalid input stays recognisable: a lone FF becomes \xff.
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      AppendQuotedRune(out, d.rune);
    }
    s.remove_prefix(d.size);
  }
  out += '"';
  return out;
}

std::string GroupDigits(std::int64_t n) {
  // Through the unsigned magnitude, so the most negative value has a magnitude too.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : n;
  std::string digits = std::to_string(magnitude);
  std::string out;
  if (n < 0) out += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three: 1234567 gets one at i = 1 and i = 4, giving 1,234,567. i > 0 prevents a leading comma
    // in 123.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string ByteSize(std::int64_t bytes) {
  const auto b = static_cast<double>(bytes);
  if (bytes < 1'000'000) return fmt::format("{:.1f} KB", b / 1e3);
  if (bytes < 1'000'000'000) return fmt::format("{:.1f} MB", b / 1e6);
  return fmt::format("{:.2f} GB", b / 1e9);
}

std::string ElapsedText(Duration d) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(d).count();
  constexpr std::int64_t kTenth = 100'000'000;
  // In tenths, away from zero on a half; unsigned so the most negative duration cannot overflow.
  const std::uint64_t magnitude =
      ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  // 250 ms becomes 3 tenths and prints as "300ms"; anything under 50 ms becomes "0s" without a
  // sign.
  const std::uint64_t tenths = (magnitude + kTenth / 2) / kTenth;
  if (tenths == 0) return "0s";
  std::string out = ns < 0 ? "-" : "";
  if (tenths < 10) return out + fmt::format("{}ms", tenths * 100);
  const std::uint64_t seconds = tenths / 10, tenth = tenths % 10;
  const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) out += fmt::format("{}h", h);
  // Zero minutes are still written after hours: 3600 s gives "1h0m0s".
  if (h > 0 || m > 0) out += fmt::format("{}m", m);
  out += tenth == 0 ? fmt::format("{}s", s) : fmt::format("{}.{}s", s, tenth);
  return out;
}

namespace {

std::string FormatTime(SystemTime t, std::chrono::seconds utc_offset, bool with_fraction) {
  using namespace std::chrono;
  const auto local = time_point_cast<nanoseconds>(t) + utc_offset;
  // floor rounds towards the past, so the time of day is never negative: one second before 1970 is
  // 23:59:59 on 1969-12-31.
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss<nanoseconds> clock(local - day);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", int(date.year()),
                                unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
                                clock.minutes().count(), clock.seconds().count());
  if (with_fraction && clock.subseconds().count() != 0) {
    std::string fraction = fmt::format("{:09d}", clock.subseconds().count());
    // 120000000 ns is cut to ".12", and 5000 ns, padded to 000005000, to ".000005". The non-zero
    // test above leaves at least one digit.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  const auto offset_minutes = duration_cast<minutes>(utc_offset).count();
  if (offset_minutes == 0) {
    out += 'Z';
  } else {
    // The sign is written once, so both parts must come from the magnitude: -90 minutes gives
    // "-01:30".
    const auto magnitude = std::abs(offset_minutes);
    out += fmt::format("{}{:02d}:{:02d}", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                       magnitude % 60);
  }
  return out;
}

// The digits s[at, at + width) as a number within [min, max]; -1 when they are not.
int Field(std::string_view s, std::size_t at, std::size_t width, int min, int max) {
  // The caller must make sure that s reaches at + width. -1 can mean failure because no caller
  // passes a negative min.
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value < min || value > max ? -1 : value;
}

}  // namespace

std::string FormatRFC3339(SystemTime t, std::chrono::seconds utc_offset) {
  return FormatTime(t, utc_offset, false);
}

std::string FormatRFC3339Nano(SystemTime t, std::chrono::seconds utc_offset) {
  return FormatTime(t, utc_offset, true);
}

Result<SystemTime> ParseRFC3339(std::string_view s, std::chrono::seconds* utc_offset) {
  using namespace std::chrono;
  auto bad = [&] { return Fail(fmt::format("cannot parse {} as an RFC 3339 time", Quote(s))); };
  constexpr std::string_view kShape = "2006-01-02T15:04:05";
  // Only kShape's length matters. Testing it first keeps the fixed indexes and the Field reads
  // below inside s.
  if (s.size() < kShape.size() || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':') {
    return bad();
  }
  const int y = Field(s, 0, 4, 0, 9999), mo = Field(s, 5, 2, 1, 12), d = Field(s, 8, 2, 1, 31);
  const int h = Field(s, 11, 2, 0, 23), mi = Field(s, 14, 2, 0, 59), sec = Field(s, 17, 2, 0, 59);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0) return bad();
  const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
  // Field lets any day up to 31 through; this refuses dates such as 30 February.
  if (!date.ok()) return bad();
  std::string_view rest = s.substr(kShape.size());

  std::int64_t nanos = 0;
  if (rest.size() >= 2 && rest[0] == '.' && rest[1] >= '0' && rest[1] <= '9') {
    std::size_t n = 1;
    for (; n < rest.size() && rest[n] >= '0' && rest[n] <= '9'; ++n) {
      // Digits after the ninth are consumed but dropped, not rounded.
      if (n <= 9) nanos = nanos * 10 + (rest[n] - '0');
    }
    // n is one past the last digit. For ".25" it is 3, so 25 is multiplied by ten seven times,
    // giving 250000000.
    for (std::size_t i = n; i <= 9; ++i) nanos *= 10;  // fewer than nine digits
    rest.remove_prefix(n);
  }

  int offset_seconds = 0;
  if (rest != "Z") {
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') return bad();
    const int oh = Field(rest, 1, 2, 0, 23), om = Field(rest, 4, 2, 0, 59);
    if (oh < 0 || om < 0) return bad();
    // The offset is subtracted below to reach UTC: 12:00:00+02:00 gives 7200 and so 10:00:00 UTC.
    offset_seconds = (oh * 60 + om) * 60 * (rest[0] == '-' ? -1 : 1);
  }
  if (utc_offset != nullptr) *utc_offset = seconds(offset_seconds);
  // SystemTime counts nanoseconds in 64 bits (about the years 1678 to 2262); compute in whole
  // seconds first so a time outside that span is refused instead of overflowing.
  const sys_seconds utc = sys_days(date) + hours(h) + minutes(mi) + seconds(sec - offset_seconds);
  // The one-second margin leaves room for the nanoseconds added at the end.
  const auto limit = duration_cast<seconds>(SystemTime::duration::max()) - seconds(1);
  if (utc.time_since_epoch() > limit || utc.time_since_epoch() < -limit) {
    return Fail(fmt::format("time {} is outside the supported range", Quote(s)));
  }
  return time_point_cast<SystemTime::duration>(utc) + nanoseconds(nanos);
}

}  // namespace vantel
