#include "dbclient/transfer/zip_writer.h"

#include <limits>

namespace vantel::db {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDataDescriptor = 0x08074b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfCentral = 0x06054b50;
constexpr uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUTF8 = 0x0800;
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kVersion20 = 20;
constexpr uint16_t kVersion45 = 45;  // ZIP64
constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr uint16_t kMax16 = std::numeric_limits<uint16_t>::max();

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool asciiName(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

ZipWriter::ZipWriter(ByteSink& out) : out_(out) {}

ZipWriter::~ZipWriter() {
  if (zOpen_) deflateEnd(&z_);
}

Status ZipWriter::emit(std::string_view bytes) {
  if (!failed_) return failed_;
  auto [n, status] = out_.Write(bytes);
  written_ += n;
  if (!status) {
    failed_ = status;
  } else if (n != bytes.size()) {
    failed_ = Fail("short write");
  }
  return failed_;
}

Status ZipWriter::Create(std::string_view name) {
  if (!failed_) return failed_;
  if (open_) VANTEL_TRY_STATUS(endEntry());
  if (name.size() > kMax16) return Fail("archive entry name is too long");
  entry e;
  e.name = std::string(name);
  e.offset = written_;
  std::string head;
  put32(head, kLocalHeader);
  put16(head, kVersion20);
  put16(head, static_cast<uint16_t>(kFlagDescriptor | (asciiName(name) ? 0 : kFlagUTF8)));
  put16(head, kDeflate);
  put16(head, 0);  // time
  put16(head, 0);  // date
  put32(head, 0);  // CRC-32, in the data descriptor
  put32(head, 0);  // compressed size, in the data descriptor
  put32(head, 0);  // size, in the data descriptor
  put16(head, static_cast<uint16_t>(name.size()));
  put16(head, 0);  // extra field
  head.append(name);
  entries_.push_back(std::move(e));
  VANTEL_TRY_STATUS(emit(head));
  if (!zOpen_) {
    if (deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return Fail("cannot start the Deflate compressor");
    }
    zOpen_ = true;
  } else if (deflateReset(&z_) != Z_OK) {
    return Fail("cannot reset the Deflate compressor");
  }
  open_ = true;
  return Ok();
}

Status ZipWriter::deflateInto(int flush) {
  constexpr size_t kChunk = 65'536;
  entry& e = entries_.back();
  for (;;) {
    chunk_.resize(kChunk);
    z_.next_out = reinterpret_cast<Bytef*>(chunk_.data());
    z_.avail_out = static_cast<uInt>(chunk_.size());
    const int rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) return Fail("Deflate compression failed");
    const size_t n = chunk_.size() - z_.avail_out;
    if (n > 0) {
      e.compressed += n;
      VANTEL_TRY_STATUS(emit(std::string_view(chunk_.data(), n)));
    }
    if (flush == Z_FINISH ? rc == Z_STREAM_END : z_.avail_out != 0) return Ok();
  }
}

Status ZipWriter::Write(std::string_view bytes) {
  if (!failed_) return failed_;
  if (!open_) return Fail("no archive entry is open");
  entry& e = entries_.back();
  e.size += bytes.size();
  // zlib takes at most 4 GiB at once.
  while (!bytes.empty()) {
    const size_t take = std::min<size_t>(bytes.size(), kMax32);
    e.crc =
        static_cast<uint32_t>(crc32_z(e.crc, reinterpret_cast<const Bytef*>(bytes.data()), take));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z_.avail_in = static_cast<uInt>(take);
    VANTEL_TRY_STATUS(deflateInto(Z_NO_FLUSH));
    bytes.remove_prefix(take);
  }
  return Ok();
}

Status ZipWriter::endEntry() {
  z_.next_in = nullptr;
  z_.avail_in = 0;
  VANTEL_TRY_STATUS(deflateInto(Z_FINISH));
  open_ = false;
  const entry& e = entries_.back();
  const bool zip64 = e.size >= kMax32 || e.compressed >= kMax32;
  std::string d;
  put32(d, kDataDescriptor);
  put32(d, e.crc);
  if (zip64) {
    put64(d, e.compressed);
    put64(d, e.size);
  } else {
    put32(d, static_cast<uint32_t>(e.compressed));
    put32(d, static_cast<uint32_t>(e.size));
  }
  return emit(d);
}

Status ZipWriter::Close() {
  if (!failed_) return failed_;
  if (open_) VANTEL_TRY_STATUS(endEntry());
  const uint64_t start = written_;
  std::string dir;
  for (const entry& e : entries_) {
    const bool bigSize = e.size >= kMax32 || e.compressed >= kMax32;
    const bool bigOffset = e.offset >= kMax32;
    std::string extra;
    if (bigSize || bigOffset) {
      std::string fields;
      if (bigSize) {
        put64(fields, e.size);
        put64(fields, e.compressed);
      }
      if (bigOffset) put64(fields, e.offset);
      put16(extra, kZip64Extra);
      put16(extra, static_cast<uint16_t>(fields.size()));
      extra += fields;
    }
    put32(dir, kCentralHeader);
    put16(dir, kVersion45);  // made by
    put16(dir, extra.empty() ? kVersion20 : kVersion45);
    put16(dir, static_cast<uint16_t>(kFlagDescriptor | (asciiName(e.name) ? 0 : kFlagUTF8)));
    put16(dir, kDeflate);
    put16(dir, 0);  // time
    put16(dir, 0);  // date
    put32(dir, e.crc);
    put32(dir, bigSize ? kMax32 : static_cast<uint32_t>(e.compressed));
    put32(dir, bigSize ? kMax32 : static_cast<uint32_t>(e.size));
    put16(dir, static_cast<uint16_t>(e.name.size()));
    put16(dir, static_cast<uint16_t>(extra.size()));
    put16(dir, 0);  // comment
    put16(dir, 0);  // disk
    put16(dir, 0);  // internal attributes
    put32(dir, 0);  // external attributes
    put32(dir, bigOffset ? kMax32 : static_cast<uint32_t>(e.offset));
    dir += e.name;
    dir += extra;
  }
  const uint64_t size = dir.size();
  const uint64_t count = entries_.size();
  std::string end;
  if (count >= kMax16 || size >= kMax32 || start >= kMax32) {
    const uint64_t record = start + size;
    put32(end, kZip64EndOfCentral);
    put64(end, 44);  // size of the rest of this record
    put16(end, kVersion45);
    put16(end, kVersion45);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, size);
    put64(end, start);
    put32(end, kZip64Locator);
    put32(end, 0);
    put64(end, record);
    put32(end, 1);
  }
  put32(end, kEndOfCentral);
  put16(end, 0);
  put16(end, 0);
  put16(end, count >= kMax16 ? kMax16 : static_cast<uint16_t>(count));
  put16(end, count >= kMax16 ? kMax16 : static_cast<uint16_t>(count));
  put32(end, size >= kMax32 ? kMax32 : static_cast<uint32_t>(size));
  put32(end, start >= kMax32 ? kMax32 : static_cast<uint32_t>(start));
  put16(end, 0);  // comment
  dir += end;
  return emit(dir);
}

}  // namespace vantel::db
