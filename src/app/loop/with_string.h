// withString: hands a text to the app UI layer as a NUL-terminated C string.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace vantel::app {

// Copies `text` into a new buffer from the C allocator, calls `call(buffer)` and frees the
// buffer when the call returns or throws. The buffer is valid only during the call; the app UI
// layer copies what it keeps. Nest calls for setters that take several texts.
template <typename Call>
decltype(auto) withString(std::string_view text, Call&& call) {
  struct Owned {
    char* p;
    ~Owned() { std::free(p); }
  } owned{static_cast<char*>(std::malloc(text.size() + 1))};
  if (owned.p == nullptr) std::abort();
  if (!text.empty()) std::memcpy(owned.p, text.data(), text.size());
  owned.p[text.size()] = '\0';
  return std::forward<Call>(call)(static_cast<const char*>(owned.p));
}

}  // namespace vantel::app
