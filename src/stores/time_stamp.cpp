/*
 * Converts between instants, RFC 3339 text and local clock text. A timeStamp without an instant is
 * the zero time, which each function handles apart because SystemTime cannot hold it. Both local
 * conversions go through localStamp, which asks the C library for the zone offset at that very
 * instant, so daylight saving is followed.
 */
#include "stores/time_stamp.h"

#include <ctime>

#include <fmt/format.h>

#include "base/text.h"

namespace vantel::store {

namespace {

using namespace std::chrono;

// The years a nanosecond SystemTime holds whole.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

// Gives -1 for a non-digit or when the text ends too soon, so callers need no length check:
// Digits("2024-05", 5, 2) is 5 and Digits("2024-5", 5, 2) is -1.
int Digits(std::string_view s, std::size_t at, std::size_t width) {
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// Accepts only the "Z" form, with or without a fraction made of zeros: "0001-01-01T00:00:00.000Z"
// passes, while a bare dot before the "Z" does not.
bool ZeroInstant(std::string_view text) {
  if (text.starts_with("0001-01-01T00:00:00Z")) return text.size() == 20;
  if (!text.starts_with("0001-01-01T00:00:00.")) return false;
  std::string_view rest = text.substr(20);
  std::size_t zeros = rest.find_first_not_of('0');
  return zeros != std::string_view::npos && zeros > 0 && rest.substr(zeros) == "Z";
}

}  // namespace

// Testing `other` first makes two zero times compare false both ways, as a strict ordering for
// sorting needs. Offsets play no part.
bool timeStamp::before(const timeStamp& other) const {
  if (!other.at) return false;
  if (!at) return true;
  return *at < *other.at;
}

timeStamp localStamp(SystemTime t) {
  const std::time_t secs = system_clock::to_time_t(time_point_cast<system_clock::duration>(t));
  std::tm tm{};
  long offset = 0;
  // If the conversion fails, the offset stays 0 and the stamp is shown in UTC.
  if (::localtime_r(&secs, &tm) != nullptr) offset = tm.tm_gmtoff;
  return timeStamp{t, seconds(offset)};
}

std::string formatStamp(const timeStamp& t) {
  if (!t.at) return "0001-01-01T00:00:00Z";
  return FormatRFC3339Nano(*t.at, t.offset);
}

std::optional<timeStamp> parseStamp(std::string_view text) {
  const int year = Digits(text, 0, 4);
  // Text that does not begin with four digits gives -1 here, fails ZeroInstant as well and so
  // yields nothing.
  if (year < kFirstYear || year > kLastYear) {
    if (ZeroInstant(text)) return timeStamp{};
    return std::nullopt;
  }
  seconds offset{0};
  auto parsed = ParseRFC3339(text, &offset);
  if (!parsed) return std::nullopt;
  return timeStamp{*parsed, offset};
}

std::string localClockText(const timeStamp& t) {
  if (!t.at) return "0001-01-01 00:00:00";
  const timeStamp local = localStamp(*t.at);
  // The stamp's own offset is ignored in favour of the machine's. floor rounds down before 1970
  // too, where truncation would be a second late. With an offset of 3600, 23:30 UTC shifts to
  // 00:30 of the next day, and the date follows.
  const auto shifted = floor<seconds>(*t.at) + local.offset;
  const auto day = floor<days>(shifted);
  const year_month_day date(day);
  const hh_mm_ss<seconds> clock(shifted - day);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", int(date.year()),
                     unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

std::optional<timeStamp> parseLocalClock(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const int y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  const int h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
  // Catches what the digit checks let through, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  // A real date outside the range becomes the zero time here, whereas parseStamp gives nothing for
  // it.
  if (y < kFirstYear || y > kLastYear) return timeStamp{};
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  const std::time_t secs = ::mktime(&tm);
  return localStamp(system_clock::from_time_t(secs));
}

}  // namespace vantel::store
