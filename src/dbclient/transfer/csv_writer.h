// The CSV dialect of exports and copies: comma separators, a line feed after every record, and
// a field quoted when it holds a comma, a double quote, a carriage return or a line feed, when
// it begins with a white-space character, or when it is exactly backslash and full stop (so it
// cannot read as the end-of-data marker). A caller may ask for a field to be quoted whatever it
// holds: the export quotes an empty text and a text equal to its NULL marker so that a reader
// tells them from NULL (a quoted field is never NULL).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/transfer/byte_sink.h"

namespace vantel::db {

// Whether a CSV field must be quoted.
[[nodiscard]] bool csvFieldNeedsQuotes(std::string_view field);

// Appends one record of `fields` to `out`, with its line feed; a field whose entry in `quote` is
// set is quoted even when it need not be.
void appendCSVRecord(std::string& out, const std::vector<std::string_view>& fields,
                     const std::vector<bool>& quote = {});

// Writes records through a buffer of `bufferSize` bytes; the first error is kept and returned by
// every later call.
class CSVWriter {
 public:
  CSVWriter(ByteSink& out, size_t bufferSize) : buffer_(out, bufferSize) {}
  [[nodiscard]] Status Write(const std::vector<std::string_view>& fields,
                             const std::vector<bool>& quote = {});
  [[nodiscard]] Status Flush();

 private:
  BufferedSink buffer_;
  std::string record_;
};

}  // namespace vantel::db
