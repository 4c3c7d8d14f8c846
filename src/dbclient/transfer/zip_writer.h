// A streaming ZIP archive writer: Deflate entries whose sizes and CRC-32 follow their data in a
// data descriptor, zero dates, no comment, and ZIP64 sizes and offsets where they pass 4 GiB.
// Errors are values; after the first failure of the sink every call returns it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/transfer/byte_sink.h"

namespace vantel::db {

class ZipWriter {
 public:
  explicit ZipWriter(ByteSink& out);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Ends the open entry, if any, and begins a Deflate entry named `name`.
  [[nodiscard]] Status Create(std::string_view name);
  // Adds bytes to the open entry.
  [[nodiscard]] Status Write(std::string_view bytes);
  // Ends the open entry and writes the central directory. The writer is done afterwards.
  [[nodiscard]] Status Close();

 private:
  struct entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
  };

  [[nodiscard]] Status emit(std::string_view bytes);
  [[nodiscard]] Status deflateInto(int flush);
  [[nodiscard]] Status endEntry();

  ByteSink& out_;
  z_stream z_{};
  bool zOpen_ = false;
  bool open_ = false;  // an entry is open
  uint64_t written_ = 0;
  std::vector<entry> entries_;
  std::string chunk_;
  Status failed_;
};

}  // namespace vantel::db
