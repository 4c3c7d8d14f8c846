// Reading a CSV file for an import into an existing table: the strict reader, the shared
// opening and error wording, the preview of the first records and the target table's
// insertable columns. Nothing here writes to the database.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel::db {

class Client;
class Session;
class Workspace;

// Reading options chosen in the import dialog.
struct CSVOptions {
  char32_t Delimiter = U',';
  bool Header = true;
  // 0: empty or \N; 1: \N; 2: empty; 3: never; 4: exactly NullText. Others behave as 3.
  int Null = 0;
  std::string NullText;

  // Whether a raw field text reads as NULL (no trimming, case-sensitive). A field that was
  // quoted in the file is text whatever it holds, as in PostgreSQL's CSV COPY: "" is an empty
  // text and "\N" the two characters.
  [[nodiscard]] bool isNull(std::string_view field, bool quoted = false) const;
};

// One insertable column of the target table.
struct TableColumn {
  std::string Name;
  std::string Type;  // as the catalog spells it
  bool NotNull = false;
};

struct CSVPreview {
  int64_t Size = 0;
  int64_t Rows = 0;  // data records read, the header not counted
  int64_t EstimatedRows = 0;
  bool Exact = false;
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Sample;
  std::vector<std::vector<bool>> Null;
  std::vector<TableColumn> Columns;
  std::vector<int> Mapping;  // per CSV field: index into Columns, or -1
};

// Counts the bytes read from a file descriptor; the count may be read from another thread.
class countingReader {
 public:
  explicit countingReader(int fd) : fd_(fd) {}
  // Reads up to `size` bytes; 0 at the end of the file.
  [[nodiscard]] Result<size_t> read(char* into, size_t size);
  [[nodiscard]] int64_t count() const { return n_.load(std::memory_order_relaxed); }

 private:
  int fd_;
  std::atomic<int64_t> n_{0};
};

// CSV reading faults; the messages are already the user's wording with the line.
inline constexpr ErrorKind errCSVFieldCount{"a record has a different number of fields"};
inline constexpr ErrorKind errCSVSyntax{"the CSV file is malformed"};

// Largest record the reader holds (16 MiB).
inline constexpr size_t kMaxCSVRecord = size_t{16} << 20;
// The read buffer behind the counter (256 KiB).
inline constexpr size_t kCSVBuffer = size_t{256} << 10;

// A strict RFC 4180 reader: double-quote quoting, empty lines skipped, CR before LF dropped,
// every field valid UTF-8, every record with the field count of the first (or a fixed count).
class csvReader {
 public:
  csvReader(countingReader& source, char32_t delimiter, int fixedFields);
  // The next record into `fields`; false at the end of the input.
  [[nodiscard]] Result<bool> next(std::vector<std::string>& fields);
  // Whether field `i` of the last record was quoted.
  [[nodiscard]] bool quoted(size_t i) const { return i < quoted_.size() && quoted_[i]; }
  // The line on which the last record's first field begins (1-based).
  [[nodiscard]] int64_t line() const { return recordLine_; }
  // Bytes of the input consumed so far, counted after the byte-order mark.
  [[nodiscard]] int64_t offset() const { return consumed_ - bom_; }

 private:
  // Makes at least `want` bytes available unless the input ends first; how many are.
  Result<size_t> fill(size_t want);
  static std::unexpected<Error> fault(const ErrorKind& kind, int64_t line, std::string_view what);

  countingReader& source_;
  std::string delimiter_;
  int fields_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool started_ = false;
  int64_t consumed_ = 0;
  int64_t bom_ = 0;
  int64_t line_ = 1;
  int64_t recordLine_ = 0;
  std::vector<bool> quoted_;
};

// An open CSV file with its reader; the file closes with it.
struct csvFile {
  csvFile() = default;
  csvFile(const csvFile&) = delete;
  csvFile& operator=(const csvFile&) = delete;
  ~csvFile();

  int fd = -1;
  int64_t size = 0;
  std::unique_ptr<countingReader> counter;
  std::unique_ptr<csvReader> reader;
};

// Opens `path` for reading with `options` (a fixed field count when `fixedFields` > 0).
[[nodiscard]] Result<std::unique_ptr<csvFile>> openCSV(const std::string& path,
                                                       const CSVOptions& options,
                                                       int fixedFields = 0);
// The user wording of a CSV reading error; other errors unchanged.
[[nodiscard]] Error csvError(Error error);

// Header matching: the text with Unicode case folding applied.
[[nodiscard]] std::string foldCase(std::string_view text);

// The insertable columns of `table` (a catalog identity), read on `session`.
[[nodiscard]] Result<std::vector<TableColumn>> importColumns(const Context& ctx,
                                                             const Client& client, Session& session,
                                                             std::string_view table);
// The preview of `path` for `table`; on failure `preview` holds what was read so far.
[[nodiscard]] Status previewImport(const Context& ctx, const Client& client, Session& session,
                                   std::string_view table, const std::string& path,
                                   const CSVOptions& options, CSVPreview& preview);

// The same on the workspace's client and read-only session.
[[nodiscard]] Result<std::vector<TableColumn>> importColumns(const Context& ctx, Workspace& ws,
                                                             std::string_view table);
[[nodiscard]] Status PreviewImport(const Context& ctx, Workspace& ws, std::string_view table,
                                   const std::string& path, const CSVOptions& options,
                                   CSVPreview& preview);

}  // namespace vantel::db
