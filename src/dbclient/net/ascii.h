// ASCII case folding for host names and configuration keywords, which compare without regard
// to ASCII case only.
#pragma once

#include <string>
#include <string_view>

namespace vantel::db {

inline std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vantel::db
