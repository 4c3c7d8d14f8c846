// Fuzzes the strict CSV reader of the import. The first byte picks the delimiter; the rest is
// the file. Records keep one field count, valid UTF-8 fields and lines that never go back; the
// offset never passes the input. Any broken invariant traps.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "dbclient/transfer/import_csv.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  static const char32_t kDelimiters[] = {U',', U';', U'\t', U'|', U'§', U' '};
  const char32_t delimiter = kDelimiters[data[0] % 6];
  const int fixed = (data[0] >> 4) % 3;
  const int fd = ::memfd_create("csv", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return 0;
  }
  countingReader counter(fd);
  csvReader reader(counter, delimiter, fixed);
  std::vector<std::string> fields;
  size_t count = 0;
  int64_t line = 0;
  for (;;) {
    auto more = reader.next(fields);
    if (!more) {
      check(more.error().message().starts_with("line "));
      break;
    }
    if (!*more) break;
    check(!fields.empty() && reader.line() > line);
    line = reader.line();
    if (count == 0) count = fields.size();
    check(fields.size() == count && (fixed == 0 || static_cast<int>(count) == fixed));
    for (const std::string& f : fields) check(vantel::ValidUTF8(f));
    check(reader.offset() <= static_cast<int64_t>(size - 1));
  }
  check(counter.count() == static_cast<int64_t>(size - 1));
  ::close(fd);
  return 0;
}
