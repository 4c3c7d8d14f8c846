// Frames of the engine plug-in protocol: a 4-byte big-endian length, then that many bytes of
// JSON (one object), at most 32 MiB. A length above the limit is refused as soon as its four
// bytes are read, before any room is made for the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::rpc {

inline constexpr std::size_t kMaxFrameBody = std::size_t{32} << 20;  // 33,554,432 bytes
inline constexpr std::size_t kFrameHeader = 4;

// A frame announced a body larger than kMaxFrameBody.
inline constexpr ErrorKind kFrameTooLarge{"plug-in frame too large"};

// The four header bytes of a body of `size` bytes followed by the body. Fails with
// kFrameTooLarge when the body is over the limit.
[[nodiscard]] Result<std::string> EncodeFrame(std::string_view body);

// The body length a header announces.
[[nodiscard]] std::uint32_t DecodeFrameLength(const char header[kFrameHeader]);

// Cuts frames out of a byte stream fed in arbitrary pieces. One thread at a time.
class FrameDecoder {
 public:
  explicit FrameDecoder(std::size_t max_body = kMaxFrameBody) : max_body_(max_body) {}

  // Appends bytes read from the stream.
  void Feed(std::string_view bytes);
  // The next complete body, nothing when more bytes are needed, or kFrameTooLarge as soon as a
  // header announces too much (the decoder is then unusable: the stream has lost its framing).
  [[nodiscard]] Result<std::optional<std::string>> Next();
  // Bytes fed but not yet returned as a frame.
  [[nodiscard]] std::size_t buffered() const { return buf_.size() - pos_; }
  // Room the decoder holds now (for tests of the allocation rule).
  [[nodiscard]] std::size_t capacity() const { return buf_.capacity(); }

 private:
  std::size_t max_body_;
  std::string buf_;
  std::size_t pos_ = 0;  // start of the unread bytes in buf_
};

}  // namespace vantel::rpc
