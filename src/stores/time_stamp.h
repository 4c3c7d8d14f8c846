// Times as the stores write them: an instant with the zone offset it is shown in, where the
// zero time (the first instant of year 1, UTC) stands for "no time" and lies outside the range
// of SystemTime. Internal to the stores.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace vantel::store {

struct timeStamp {
  std::optional<SystemTime> at;    // none: the zero time
  std::chrono::seconds offset{0};  // east of UTC, as shown and written

  [[nodiscard]] bool zero() const { return !at.has_value(); }
  // Orders by instant; the zero time comes first.
  [[nodiscard]] bool before(const timeStamp& other) const;
};

// `t` with the machine's offset from UTC at that instant (follows TZ).
[[nodiscard]] timeStamp localStamp(SystemTime t);

// RFC 3339 with the fraction of the second as needed and the stamp's offset; the zero time is
// "0001-01-01T00:00:00Z".
[[nodiscard]] std::string formatStamp(const timeStamp& t);

// Reads an RFC 3339 time, keeping its offset. Times before 1678 or after 2261 do not fit a
// SystemTime: the zero instant reads as the zero time, any other gives nothing.
[[nodiscard]] std::optional<timeStamp> parseStamp(std::string_view text);

// "yyyy-mm-dd hh:mm:ss" of the instant in local time (the zero time: "0001-01-01 00:00:00").
[[nodiscard]] std::string localClockText(const timeStamp& t);

// The local time that "yyyy-mm-dd hh:mm:ss" names (four, two and two digits, then two, two and
// two), or nothing when the text is not in that form or names no time.
[[nodiscard]] std::optional<timeStamp> parseLocalClock(std::string_view text);

}  // namespace vantel::store
