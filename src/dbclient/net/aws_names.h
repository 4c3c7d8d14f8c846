// The checks every AWS profile name and region passes before it reaches an AWS command line or
// a look-up in the AWS files. Both patterns are compiled once and matched against the whole
// text.
#pragma once

#include <string_view>

namespace re2 {
class RE2;
}

namespace vantel::db {

// 1 to 127 characters of letters, digits and _.@+=,:/- with no leading hyphen.
[[nodiscard]] const re2::RE2& profileNamePattern();
// Two lower-case letters, one or more hyphenated lower-case words, a hyphen and one or two
// digits ("eu-central-2").
[[nodiscard]] const re2::RE2& regionPattern();

[[nodiscard]] bool validProfileName(std::string_view name);
[[nodiscard]] bool validRegion(std::string_view region);

}  // namespace vantel::db
