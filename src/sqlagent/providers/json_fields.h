// Members of decoded service answers read the way a typed decoder reads them: a missing member,
// or one of another type, is the zero value. Readers that must refuse members of the wrong type
// check them with `typed` first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantel::agent {

// A text member, or empty text.
inline std::string textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An object member, or an empty object; never a copy.
inline const Json& member(const Json& object, const char* key) {
  static const Json empty = Json::object();
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? *it : empty;
}

// An integer member, or 0.
inline int64_t countOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Whether the member is missing, null, or of the type given (any number for number_float).
inline bool typed(const Json& object, const char* key, Json::value_t type) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (type == Json::value_t::number_float) return it->is_number();
  if (type == Json::value_t::number_integer) return it->is_number_integer();
  return it->type() == type;
}

// A member matched without regard to ASCII letter case, the exact name first; null when missing.
inline const Json* memberFold(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  if (const auto it = object.find(key); it != object.end()) return &*it;
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  };
  const std::string want = lower(key);
  for (const auto& [name, value] : object.items()) {
    if (lower(name) == want) return &value;
  }
  return nullptr;
}

}  // namespace vantel::agent
