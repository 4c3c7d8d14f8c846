// Raw DEFLATE decoding into a buffer of known size (zlib, windowBits -15).
#include <zlib.h>

#include <climits>
#include <cstring>

#include "hob/core/hob_text.h"

int64_t hob_inflate(const void* src, size_t src_len, void* out, size_t out_size) {
  if (!src || !out || src_len > UINT_MAX || out_size > UINT_MAX) return -1;
  z_stream zs;
  std::memset(&zs, 0, sizeof(zs));
  if (inflateInit2(&zs, -15) != Z_OK) return -1;
  zs.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  zs.avail_in = static_cast<uInt>(src_len);
  zs.next_out = static_cast<Bytef*>(out);
  zs.avail_out = static_cast<uInt>(out_size);
  int rc = inflate(&zs, Z_FINISH);
  int64_t written = static_cast<int64_t>(zs.total_out);
  inflateEnd(&zs);
  // Only a stream that ended inside the buffer counts: a full buffer with more to come (the
  // buffer is too small) is a failure, not a short success.
  if (rc != Z_STREAM_END) return -1;
  return written;
}
