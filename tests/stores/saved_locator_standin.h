// A stand-in for the database side's saved form of a connection locator, for the store tests:
// a URL keeps its user name and loses password, query and fragment; a path becomes absolute.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::store::testing {

inline Result<std::string> SavedLocator(std::string_view locator) {
  std::size_t scheme = locator.find("://");
  if (scheme == std::string_view::npos) {
    if (locator.find('\0') != std::string_view::npos) return Fail("invalid path");
    return std::filesystem::absolute(std::string(locator)).string();
  }
  std::string_view rest = locator.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  std::string out(locator.substr(0, scheme + 3));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view user = authority.substr(0, at);
    out.append(user.substr(0, user.find(':')));
    out.push_back('@');
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return Fail("missing host");
  out.append(authority);
  out.append(path);
  return out;
}

}  // namespace vantel::store::testing
