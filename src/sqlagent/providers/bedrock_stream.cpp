#include "sqlagent/providers/bedrock_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vantel::agent {
namespace {

std::uint32_t crcOf(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::uint64_t bigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

// The body read through a fixed buffer, whole spans at a time.
class bufferedBody {
 public:
  explicit bufferedBody(const bedrockReader& read) : read_(read), buffer_(kBedrockReadBuffer) {}

  // Appends exactly n bytes to out. Returns the count appended: n, or less when the body ended.
  Result<std::size_t> take(std::size_t n, std::string& out) {
    std::size_t got = 0;
    while (got < n) {
      if (begin_ == end_) {
        auto filled = read_(std::span<char>(buffer_.data(), buffer_.size()));
        if (!filled) return Fail(std::move(filled.error()));
        if (*filled == 0) break;
        begin_ = 0;
        end_ = std::min(*filled, buffer_.size());
      }
      std::size_t part = std::min(n - got, end_ - begin_);
      out.append(buffer_.data() + begin_, part);
      begin_ += part;
      got += part;
    }
    return got;
  }

 private:
  const bedrockReader& read_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Reads the header section into the frame; false when a header runs past the section.
bool readHeaders(std::string_view section, bedrockFrame& frame) {
  std::size_t at = 0;
  while (at < section.size()) {
    std::size_t rest = section.size() - at;
    auto nameLength = static_cast<unsigned char>(section[at]);
    if (rest < std::size_t{nameLength} + 2) return false;
    std::string_view name = section.substr(at + 1, nameLength);
    auto type = static_cast<unsigned char>(section[at + 1 + nameLength]);
    at += std::size_t{nameLength} + 2;
    rest = section.size() - at;
    std::size_t valueSize = 0;
    std::size_t lengthSize = 0;
    switch (type) {
      case 2:
        valueSize = 1;
        break;
      case 3:
        valueSize = 2;
        break;
      case 4:
        valueSize = 4;
        break;
      case 5:
      case 8:
        valueSize = 8;
        break;
      case 9:
        valueSize = 16;
        break;
      case 6:
      case 7:
        if (rest < 2) return false;
        lengthSize = 2;
        valueSize = static_cast<std::size_t>(bigEndian(section.substr(at, 2)));
        break;
      default:
        break;  // booleans carry no value; unknown types are taken as carrying none
    }
    if (rest < lengthSize + valueSize) return false;
    std::string_view value = section.substr(at + lengthSize, valueSize);
    at += lengthSize + valueSize;
    if (type != 7) continue;
    if (name == ":event-type")
      frame.eventType = value;
    else if (name == ":message-type")
      frame.messageType = value;
    else if (name == ":exception-type")
      frame.exceptionType = value;
  }
  return true;
}

}  // namespace

Status readEventStream(const bedrockReader& read, const bedrockFrameHandler& handler) {
  bufferedBody body(read);
  std::string frameBytes;
  for (;;) {
    frameBytes.clear();
    auto got = body.take(12, frameBytes);
    if (!got) return Fail(std::string(kBedrockCutEvent));
    if (*got == 0) return Ok();
    if (*got < 12) return Fail(std::string(kBedrockCutEvent));
    std::string_view prelude(frameBytes);
    // Computed in 64 bits: a header length near 2^32 must not wrap past the total.
    std::uint64_t total = bigEndian(prelude.substr(0, 4));
    std::uint64_t headerLength = bigEndian(prelude.substr(4, 4));
    auto preludeCRC = static_cast<std::uint32_t>(bigEndian(prelude.substr(8, 4)));
    if (crcOf(0, prelude.substr(0, 8)) != preludeCRC || total > kBedrockFrameLimit || total < 16 ||
        headerLength > total - 16) {
      return Fail(std::string(kBedrockBadEvent));
    }
    auto rest = static_cast<std::size_t>(total - 12);
    got = body.take(rest, frameBytes);
    if (!got || *got < rest) return Fail(std::string(kBedrockCutEvent));
    std::string_view whole(frameBytes);
    auto messageCRC = static_cast<std::uint32_t>(bigEndian(whole.substr(whole.size() - 4)));
    if (crcOf(0, whole.substr(0, whole.size() - 4)) != messageCRC) {
      return Fail(std::string(kBedrockBadEvent));
    }
    bedrockFrame frame;
    auto headers = static_cast<std::size_t>(headerLength);
    if (!readHeaders(whole.substr(12, headers), frame)) return Fail(std::string(kBedrockBadEvent));
    frame.payload = whole.substr(12 + headers, whole.size() - 16 - headers);
    if (auto st = handler(frame); !st) return st;
  }
}

bedrockReader bedrockBytesReader(std::string_view bytes, std::size_t step) {
  auto at = std::make_shared<std::size_t>(0);
  return [bytes, step, at](std::span<char> buffer) -> Result<std::size_t> {
    std::size_t n = std::min({step, buffer.size(), bytes.size() - *at});
    std::memcpy(buffer.data(), bytes.data() + *at, n);
    *at += n;
    return n;
  };
}

}  // namespace vantel::agent
