// A byte buffer that keeps only the beginning of what is written to it: the output of a child
// process, whose first bytes say what went wrong and whose rest may be unbounded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel {

// Appends the bytes of `data` that fit while `out` holds at most `limit` bytes; true when some
// did not fit and were dropped.
inline bool AppendBounded(std::string& out, std::size_t limit, std::string_view data) {
  const std::size_t room = out.size() < limit ? limit - out.size() : 0;
  out.append(data.substr(0, room));
  return data.size() > room;
}

// Holds at most `limit` unread bytes. Write always takes the whole input and reports all of it
// written; bytes past the limit are dropped and `truncated` is set.
class limitedBuffer {
 public:
  explicit limitedBuffer(std::size_t limit) : limit(limit) {}

  std::size_t Write(std::string_view data) {
    compact();
    if (AppendBounded(bytes_, limit, data)) truncated = true;
    return data.size();
  }
  // Takes up to `n` unread bytes off the front.
  std::string Read(std::size_t n) {
    std::string out = bytes_.substr(read_, n);
    read_ += out.size();
    return out;
  }
  // The unread bytes.
  [[nodiscard]] std::string_view bytes() const { return std::string_view(bytes_).substr(read_); }
  [[nodiscard]] std::size_t size() const { return bytes_.size() - read_; }
  [[nodiscard]] std::string String() const { return std::string(bytes()); }

  std::size_t limit;
  bool truncated = false;

 private:
  void compact() {
    bytes_.erase(0, read_);
    read_ = 0;
  }
  std::string bytes_;
  std::size_t read_ = 0;
};

}  // namespace vantel
