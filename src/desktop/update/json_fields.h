// Typed reads of JSON members for the signed manifests, with the decoding rules of the
// publisher's Go tools: a member that is absent or null leaves the field alone, a member of the
// wrong JSON type makes the whole object invalid, integers must be whole numbers within the
// signed 64-bit range, and members not read are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"

namespace vantel::desktop {

// The member `name` of object, or nullptr when it is absent or null.
[[nodiscard]] const Json* Member(const Json& object, const char* name);

[[nodiscard]] Status ReadString(const Json& object, const char* name, std::string& out);
[[nodiscard]] Status ReadInt(const Json& object, const char* name, std::int64_t& out);
[[nodiscard]] Status ReadStrings(const Json& object, const char* name,
                                 std::vector<std::string>& out);
// An RFC 3339 date-time member; the zero time (0001-01-01T00:00:00Z) and an absent member
// leave `out` empty.
[[nodiscard]] Status ReadTime(const Json& object, const char* name, std::optional<SystemTime>& out);
// Fails unless value is an object (or null, which reads as empty).
[[nodiscard]] Status ExpectObject(const Json& value, const char* what);

}  // namespace vantel::desktop
