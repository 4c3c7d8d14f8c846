#include "driverrpc/frame.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vantel::rpc {

Result<std::string> EncodeFrame(std::string_view body) {
  if (body.size() > kMaxFrameBody) {
    return Fail(Error::Of(kFrameTooLarge,
                          fmt::format("a plug-in frame of {} bytes is over the 32 MiB limit",
                                      GroupDigits(static_cast<std::int64_t>(body.size())))));
  }
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out;
  out.reserve(kFrameHeader + body.size());
  out.push_back(static_cast<char>((n >> 24) & 0xFF));
  out.push_back(static_cast<char>((n >> 16) & 0xFF));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
  out.append(body);
  return out;
}

std::uint32_t DecodeFrameLength(const char header[kFrameHeader]) {
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void FrameDecoder::Feed(std::string_view bytes) {
  // Drop what was already handed out before growing, so the buffer holds one frame's worth.
  if (pos_ > 0 && (pos_ == buf_.size() || pos_ >= buf_.size() / 2)) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(bytes);
}

Result<std::optional<std::string>> FrameDecoder::Next() {
  if (buffered() < kFrameHeader) return std::optional<std::string>();
  const std::size_t len = DecodeFrameLength(buf_.data() + pos_);
  if (len > max_body_) {
    return Fail(
        Error::Of(kFrameTooLarge,
                  fmt::format("the plug-in announced a frame of {} bytes, over the 32 MiB limit",
                              GroupDigits(static_cast<std::int64_t>(len)))));
  }
  if (buffered() < kFrameHeader + len) {
    // The length is within the limit now, so the room for the whole frame can be made at once.
    buf_.reserve(pos_ + kFrameHeader + len);
    return std::optional<std::string>();
  }
  std::string body = buf_.substr(pos_ + kFrameHeader, len);
  pos_ += kFrameHeader + len;
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  return std::optional<std::string>(std::move(body));
}

}  // namespace vantel::rpc
