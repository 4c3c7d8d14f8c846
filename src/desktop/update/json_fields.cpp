/*
 * Reads typed members out of parsed JSON with Go's lenient rules: a missing or null member leaves
 * the caller's value as it was, and a wrong type is an error. The readers look members up through
 * Member, which makes missing and null the same case, and word type errors through WrongType.
 * Callers preset defaults and run ExpectObject first.
 */
#include "desktop/update/json_fields.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vantel::desktop {
namespace {

Error WrongType(const Json& value, const char* name, const char* want) {
  return Error(fmt::format("json: cannot unmarshal {} into member {} of type {}", value.type_name(),
                           Quote(name), want));
}

// Go's zero time, written in any offset, is the instant 0001-01-01T00:00:00Z. The shared RFC
// 3339 parser counts in nanoseconds since 1970 and so cannot hold years that far back; times
// outside what it holds are refused, except the zero time, which reads as "no time".
constexpr int kFirstYear = 1678;
// Signed 64-bit nanoseconds around 1970 reach from September 1677 to April 2262, so 1678 to 2261
// are the years that fit whole.
constexpr int kLastYear = 2261;

// Text that does not begin with four digits gives no year and is left to the RFC 3339 parser.
std::optional<int> YearOf(std::string_view s) {
  if (s.size() < 4) return std::nullopt;
  int y = 0;
  for (char c : s.substr(0, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
    y = y * 10 + (c - '0');
  }
  return y;
}

bool IsZeroTime(std::string_view s) {
  constexpr std::string_view kZero = "0001-01-01T00:00:00";
  if (!s.starts_with(kZero)) return false;
  s.remove_prefix(kZero.size());
  if (s.starts_with('.')) {
    s.remove_prefix(1);
    // A fraction must consist of zeros: ".000Z" leaves "Z" and passes, ".05Z" leaves "5Z" and
    // fails below, and a '.' without a zero after it fails here.
    const std::size_t digits = s.find_first_not_of('0');
    if (digits == 0) return false;
    s.remove_prefix(digits == std::string_view::npos ? s.size() : digits);
  }
  return s == "Z" || s == "+00:00" || s == "-00:00";
}

}  // namespace

// The pointer refers into `object` and is valid only as long as that value lives unchanged.
const Json* Member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Status ReadString(const Json& object, const char* name, std::string& out) {
  const Json* v = Member(object, name);
  if (v == nullptr) return Ok();
  if (!v->is_string()) return Fail(WrongType(*v, name, "string"));
  out = v->get<std::string>();
  return Ok();
}

Status ReadInt(const Json& object, const char* name, std::int64_t& out) {
  const Json* v = Member(object, name);
  if (v == nullptr) return Ok();
  // is_number_integer is also true for unsigned values, and the parser stores non-negative numbers
  // as unsigned. So -5 is read here and 5 in the next branch, where 9223372036854775808, one above
  // INT64_MAX, is refused; 1.0 is a float and fails both.
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<std::int64_t>();
    return Ok();
  }
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= INT64_MAX) {
    out = static_cast<std::int64_t>(v->get<std::uint64_t>());
    return Ok();
  }
  return Fail(WrongType(*v, name, "int64"));
}

Status ReadStrings(const Json& object, const char* name, std::vector<std::string>& out) {
  const Json* v = Member(object, name);
  if (v == nullptr) return Ok();
  if (!v->is_array()) return Fail(WrongType(*v, name, "[]string"));
  out.clear();
  for (const Json& item : *v) {
    // A null item becomes an empty string: ["a", null] gives "a" and "". A wrong item fails with
    // the earlier ones already in `out`.
    if (!item.is_string() && !item.is_null()) return Fail(WrongType(item, name, "string"));
    out.push_back(item.is_string() ? item.get<std::string>() : std::string());
  }
  return Ok();
}

Status ReadTime(const Json& object, const char* name, std::optional<SystemTime>& out) {
  std::string text;
  const Json* v = Member(object, name);
  if (v == nullptr) return Ok();
  VANTEL_TRY_STATUS(ReadString(object, name, text));
  // Must precede the range check, which would refuse year 1.
  if (IsZeroTime(text)) {
    out.reset();
    return Ok();
  }
  auto year = YearOf(text);
  if (year && (*year < kFirstYear || *year > kLastYear)) {
    return Fail(fmt::format("the time {} of member {} is out of range", Quote(text), Quote(name)));
  }
  auto t = ParseRFC3339(text);
  if (!t) return Fail(t.error());
  out = *t;
  return Ok();
}

Status ExpectObject(const Json& value, const char* what) {
  // null passes because Member finds nothing in it, so it reads like an empty object.
  if (value.is_object() || value.is_null()) return Ok();
  return Fail(fmt::format("json: cannot unmarshal {} into {}", value.type_name(), what));
}

}  // namespace vantel::desktop
