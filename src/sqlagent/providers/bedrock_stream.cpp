/*
 * Turns the bytes of a streamed answer into checked frames and hands them to a handler.
 * readEventStream pulls chunks from a reader and pushes them into a bedrockFrameDecoder, which
 * buffers them, compares both checksums, reads the headers and calls the handler from inside feed.
 * The offset at_ separates frames already handed out from bytes still waiting. The first error
 * ends the loop, and finish tells a clean end from one inside a frame.
 */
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

// The bytes 00 00 01 2C give 300. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the higher bits.
std::uint64_t bigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

// Reads the header section into the frame; false when a header runs past the section.
bool readHeaders(std::string_view section, bedrockFrame& frame) {
  std::size_t at = 0;
  while (at < section.size()) {
    std::size_t rest = section.size() - at;
    auto nameLength = static_cast<unsigned char>(section[at]);
    // The 2 stands for the length byte before the name and the type byte after it, so both can be
    // read once this holds.
    if (rest < std::size_t{nameLength} + 2) return false;
    std::string_view name = section.substr(at + 1, nameLength);
    auto type = static_cast<unsigned char>(section[at + 1 + nameLength]);
    at += std::size_t{nameLength} + 2;
    rest = section.size() - at;
    std::size_t valueSize = 0;
    std::size_t lengthSize = 0;
    // The type fixes the size of the value, except for 6 and 7, which put a two-byte length in
    // front. Values that are not used must still be measured, or the next header would be read
    // from the wrong place.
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

Status bedrockFrameDecoder::feed(std::string_view bytes) {
  held_.append(bytes);
  for (;;) {
    std::string_view rest = std::string_view(held_).substr(at_);
    if (rest.size() < 12) break;
    std::string_view prelude = rest.substr(0, 12);
    // Computed in 64 bits: a header length near 2^32 must not wrap past the total.
    std::uint64_t total = bigEndian(prelude.substr(0, 4));
    std::uint64_t headerLength = bigEndian(prelude.substr(4, 4));
    auto preludeCRC = static_cast<std::uint32_t>(bigEndian(prelude.substr(8, 4)));
    // The prelude is checked before waiting for the rest, or a damaged length could leave the
    // decoder waiting for bytes that never come. The 16 is the prelude (12) plus the message
    // checksum (4); as smaller totals are refused first, total - 16 cannot wrap.
    if (crcOf(0, prelude.substr(0, 8)) != preludeCRC || total > kBedrockFrameLimit || total < 16 ||
        headerLength > total - 16) {
      return Fail(std::string(kBedrockBadEvent));
    }
    if (rest.size() < total) break;
    std::string_view whole = rest.substr(0, static_cast<std::size_t>(total));
    auto messageCRC = static_cast<std::uint32_t>(bigEndian(whole.substr(whole.size() - 4)));
    if (crcOf(0, whole.substr(0, whole.size() - 4)) != messageCRC) {
      return Fail(std::string(kBedrockBadEvent));
    }
    // The frame is reused, so a header this frame lacks must not keep the text of the one before.
    frame_.eventType.clear();
    frame_.messageType.clear();
    frame_.exceptionType.clear();
    auto headers = static_cast<std::size_t>(headerLength);
    if (!readHeaders(whole.substr(12, headers), frame_)) {
      return Fail(std::string(kBedrockBadEvent));
    }
    // With a total of 100 and 30 bytes of headers, the payload starts at 42 and is 54 long, ending
    // at 96 before the checksum. It is a view into held_, which stays unchanged until the loop is
    // over.
    frame_.payload = whole.substr(12 + headers, whole.size() - 16 - headers);
    at_ += whole.size();
    if (auto st = handler_(frame_); !st) return st;
  }
  // Whole frames are dropped from the front once they make up most of what is held, so a long
  // stream costs one move per frame at most and the buffer keeps its capacity.
  if (at_ == held_.size()) {
    held_.clear();
    at_ = 0;
  } else if (at_ > held_.size() / 2) {
    held_.erase(0, at_);
    at_ = 0;
  }
  return Ok();
}

Status bedrockFrameDecoder::finish() const {
  if (at_ < held_.size()) return Fail(std::string(kBedrockCutEvent));
  return Ok();
}

Status readEventStream(const bedrockReader& read, const bedrockFrameHandler& handler) {
  bedrockFrameDecoder decoder(handler);
  std::vector<char> buffer(kBedrockReadBuffer);
  for (;;) {
    auto filled = read(std::span<char>(buffer.data(), buffer.size()));
    if (!filled) return Fail(std::string(kBedrockCutEvent));
    if (*filled == 0) return decoder.finish();
    // The min keeps the view inside the buffer even if a reader reports more than it was given
    // room for.
    if (auto st = decoder.feed(std::string_view(buffer.data(), std::min(*filled, buffer.size())));
        !st) {
      return st;
    }
  }
}

bedrockReader bedrockBytesReader(std::string_view bytes, std::size_t step) {
  // The offset is shared, so copies of the returned function carry on from one position. The bytes
  // themselves are not copied and must outlive the reader; a step of 0 would read as the end of
  // the body.
  auto at = std::make_shared<std::size_t>(0);
  return [bytes, step, at](std::span<char> buffer) -> Result<std::size_t> {
    std::size_t n = std::min({step, buffer.size(), bytes.size() - *at});
    std::memcpy(buffer.data(), bytes.data() + *at, n);
    *at += n;
    return n;
  };
}

}  // namespace vantel::agent
