// Bedrock stream frames built byte by byte for the tests, checksums included.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::agent {

inline void putBig(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline std::uint32_t crcOf(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline std::string stringHeader(std::string_view name, std::string_view value) {
  std::string h;
  h.push_back(static_cast<char>(name.size()));
  h += name;
  h.push_back(7);
  putBig(h, value.size(), 2);
  h += value;
  return h;
}

// A frame around raw header bytes and a payload; `totalDelta` shifts the stated total length
// and the checksums are made to fit what is stated.
inline std::string frameOf(std::string_view headers, std::string_view payload,
                           std::int64_t totalDelta = 0, std::uint64_t statedHeaders = UINT64_MAX) {
  std::uint64_t headerLength = statedHeaders == UINT64_MAX ? headers.size() : statedHeaders;
  std::uint64_t total = headers.size() + payload.size() + 16 + totalDelta;
  std::string f;
  putBig(f, total, 4);
  putBig(f, headerLength, 4);
  putBig(f, crcOf(f), 4);
  f += headers;
  f += payload;
  putBig(f, crcOf(f), 4);
  return f;
}

inline std::string eventFrame(std::string_view eventType, std::string_view payload) {
  return frameOf(stringHeader(":event-type", eventType) + stringHeader(":message-type", "event"),
                 payload);
}

}  // namespace vantel::agent
