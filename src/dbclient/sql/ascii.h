// ASCII case folding for host names and configuration keywords, which compare without regard
// to ASCII case only, and ASCII trimming of configuration lines.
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

// `s` without the ASCII white space around it.
inline std::string_view asciiTrim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace vantel::db
