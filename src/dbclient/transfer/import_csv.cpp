/*
 * Parses CSV text strictly, one record per call, and matches the first records of a file to the
 * columns of a database table for an import preview. Bytes go from a file descriptor through a
 * counting reader into a buffer, from which the parser cuts fields. Opening a file builds that
 * chain, and the returned object owns the descriptor and both readers, so a reader must not
 * outlive it. Line number, consumed bytes and expected field count carry over between records. The
 * preview parses the file first and queries the catalog afterwards, so a malformed file fails
 * without a query.
 */
#include "dbclient/transfer/import_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/records.h"
#include "dbclient/sql/unicode_tables.h"
#include "dbclient/writes/structure.h"

namespace vantel::db {

namespace {

constexpr char kRegularFile[] = "choose a regular file, not a directory or device";
// The preview ends at 200 data records or at the first record that ends beyond 1 MiB, whichever
// comes first.
constexpr int kPreviewRecords = 200;
constexpr int64_t kPreviewInput = int64_t{1} << 20;
constexpr size_t kSampleRecords = 5;

// Strips ASCII white space only. An all-blank text returns early, since there is no last character
// to measure to. The preview uses it for header names; data fields keep their spaces.
std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t start = s.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(kSpace) - start + 1);
}

std::string lineText(int64_t line) { return "line " + std::to_string(line); }

}  // namespace

bool CSVOptions::isNull(std::string_view field, bool quoted) const {
  // Tested before the mode, so quoting overrides each of them: with Null = 4 and NullText "NA", a
  // bare NA is NULL and a quoted one is text.
  if (quoted) return false;
  switch (Null) {
    case 0:
      return field.empty() || field == "\\N";
    case 1:
      return field == "\\N";
    case 2:
      return field.empty();
    case 4:
      return field == NullText;
    default:
      return false;
  }
}

Result<size_t> countingReader::read(char* into, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, size);
    if (got >= 0) {
      // The count publishes no other data to its readers, so relaxed ordering is enough.
      n_.fetch_add(got, std::memory_order_relaxed);
      return static_cast<size_t>(got);
    }
    // A signal that interrupts the read before any byte arrives is no failure; the loop reads
    // again.
    if (errno != EINTR)
      return Fail("cannot read the CSV file: " + std::string(std::strerror(errno)));
  }
}

csvReader::csvReader(countingReader& source, char32_t delimiter, int fixedFields)
    : source_(source), delimiter_(EncodeRune(delimiter)), fields_(fixedFields) {
  // Room for the few unread bytes fill keeps plus one whole new chunk, so the buffer normally
  // never reallocates.
  buffer_.reserve(2 * kCSVBuffer);
}

// The result may exceed `want`, and falls below it only at the end of the input. Consumed bytes
// are erased before a refill, which moves the rest, so callers index from pos_ again after each
// call.
Result<size_t> csvReader::fill(size_t want) {
  while (buffer_.size() - pos_ < want && !eof_) {
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    const size_t old = buffer_.size();
    buffer_.resize(old + kCSVBuffer);
    auto got = source_.read(buffer_.data() + old, kCSVBuffer);
    if (!got) {
      // Cuts off the space that was never filled, so that it cannot be taken for file content.
      buffer_.resize(old);
      return Fail(std::move(got).error());
    }
    buffer_.resize(old + *got);
    // Only a read of zero bytes marks the end; a short read just goes round the loop again.
    if (*got == 0) eof_ = true;
  }
  return buffer_.size() - pos_;
}

std::unexpected<Error> csvReader::fault(const ErrorKind& kind, int64_t line,
                                        std::string_view what) {
  return Fail(Error::Of(kind, lineText(line) + ": " + std::string(what)));
}

Result<bool> csvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  quoted_.clear();
  // Runs once, before the first record. The mark is added to both consumed_ and bom_, so offset()
  // still starts at 0 behind it.
  if (!started_) {
    started_ = true;
    VANTEL_TRY(size_t have, fill(3));
    if (have >= 3 && buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0) {
      pos_ += 3;
      consumed_ += 3;
      bom_ = 3;
    }
  }
  // Moves both positions together. fill resets pos_ when it compacts the buffer, while consumed_
  // keeps counting from the start of the file.
  auto take = [this](size_t n) {
    pos_ += n;
    consumed_ += static_cast<int64_t>(n);
  };
  // Empty lines between records.
  for (;;) {
    VANTEL_TRY(size_t have, fill(2));
    if (have == 0) return false;
    if (buffer_[pos_] == '\n') {
      take(1), ++line_;
    } else if (have >= 2 && buffer_[pos_] == '\r' && buffer_[pos_ + 1] == '\n') {
      take(2), ++line_;
    } else {
      break;
    }
  }
  // Set after the skipped empty lines and left alone while quoted line breaks advance line_, so a
  // fault can name the line where the record begins.
  recordLine_ = line_;
  size_t recordBytes = 0;
  const size_t dl = delimiter_.size();
  // The longest token to recognise: CR LF, or a delimiter of up to four UTF-8 bytes. Asking fill
  // for this many bytes keeps a token that is split between two reads from being missed. A comma
  // gives 2, a three-byte delimiter 3.
  const size_t look = std::max<size_t>(dl, 2);
  auto atDelimiter = [&](size_t have) {
    return have >= dl && buffer_.compare(pos_, dl, delimiter_) == 0;
  };
  // A turn ends after a delimiter or at the end of the record. A delimiter just before the line
  // end therefore opens one more, empty field: "a,b," has three.
  for (;;) {  // one field a turn
    std::string field;
    bool endRecord = false;
    VANTEL_TRY(size_t have, fill(1));
    const bool quoted = have > 0 && buffer_[pos_] == '"';
    if (quoted) {
      // Line breaks inside the field advance line_, so the opening line is kept for the message
      // about a missing closing quote.
      const int64_t opened = line_;
      take(1);
      for (;;) {
        VANTEL_TRY(have, fill(2));
        if (have == 0) return fault(errCSVSyntax, opened, "a quoted field is not closed");
        if (buffer_[pos_] != '"') {
          // Copies everything up to the next quote, or to the end of the buffered bytes, in one
          // step. Delimiters and line breaks in the run are plain text here.
          size_t run = 1;
          while (run < have && buffer_[pos_ + run] != '"') ++run;
          // Checked before the bytes are added, so the field never grows past the limit.
          if (recordBytes + field.size() + run > kMaxCSVRecord)
            return fault(errCSVSyntax, recordLine_, "a record is larger than 16 MiB");
          line_ += std::count(buffer_.begin() + static_cast<ptrdiff_t>(pos_),
                              buffer_.begin() + static_cast<ptrdiff_t>(pos_ + run), '\n');
          field.append(buffer_, pos_, run);
          take(run);
          continue;
        }
        // Two quotes stand for one: "a""b" in the file reads as a"b. fill(2) above ensures that a
        // pair split between two reads is not mistaken for a closing quote.
        if (have >= 2 && buffer_[pos_ + 1] == '"') {
          field.push_back('"');
          take(2);
          continue;
        }
        take(1);  // the closing quote
        // Only a delimiter, a line end or the end of the input may follow a closing quote; even a
        // space there is a fault.
        VANTEL_TRY(have, fill(look));
        if (have == 0) {
          endRecord = true;
        } else if (atDelimiter(have)) {
          take(dl);
        } else if (buffer_[pos_] == '\n') {
          take(1), ++line_, endRecord = true;
        } else if (have >= 2 && buffer_[pos_] == '\r' && buffer_[pos_ + 1] == '\n') {
          take(2), ++line_, endRecord = true;
        } else {
          return fault(errCSVSyntax, line_, "text after a closing quote");
        }
        break;
      }
    } else {
      for (;;) {
        VANTEL_TRY(have, fill(look));
        if (have == 0) {
          endRecord = true;
          break;
        }
        const char c = buffer_[pos_];
        // The one-byte test spares the full comparison for most characters.
        if (c == delimiter_[0] && atDelimiter(have)) {
          take(dl);
          break;
        }
        if (c == '\n') {
          take(1), ++line_, endRecord = true;
          break;
        }
        // A CR without a following LF is not a line end and stays in the field as data.
        if (c == '\r' && have >= 2 && buffer_[pos_ + 1] == '\n') {
          take(2), ++line_, endRecord = true;
          break;
        }
        if (c == '"') return fault(errCSVSyntax, line_, "a double quote inside an unquoted field");
        if (recordBytes + field.size() + 1 > kMaxCSVRecord)
          return fault(errCSVSyntax, recordLine_, "a record is larger than 16 MiB");
        field.push_back(c);
        take(1);
      }
    }
    recordBytes += field.size();
    // Checked on the finished field, because a multi-byte character may be split between two
    // chunks. The field number in the message counts from 1.
    if (!ValidUTF8(field)) {
      return fault(errCSVSyntax, recordLine_,
                   "field " + std::to_string(fields.size() + 1) +
                       " is not valid UTF-8; save the file as UTF-8");
    }
    fields.push_back(std::move(field));
    quoted_.push_back(quoted);
    if (endRecord) break;
  }
  // Without a fixed count the first record sets it, and that is the header where the file has one.
  // Each later record must match.
  if (fields_ <= 0) fields_ = static_cast<int>(fields.size());
  if (static_cast<int>(fields.size()) != fields_) {
    return Fail(Error::Of(errCSVFieldCount,
                          lineText(recordLine_) +
                              " has a different number of fields than the first row; nothing is "
                              "shifted, fix the file"));
  }
  return true;
}

csvFile::~csvFile() {
  if (fd >= 0) ::close(fd);
}

Result<std::unique_ptr<csvFile>> openCSV(const std::string& path, const CSVOptions& options,
                                         int fixedFields) {
  const char32_t d = options.Delimiter;
  if (d == 0 || d == U'\n' || d == U'\r' || d == U'"' || !ValidRune(d))
    return Fail("choose a delimiter");
  // The path is checked before the open, so that a device or FIFO is not opened at all, and the
  // descriptor again after it. Comparing device and inode refuses a path that has come to name
  // another file in between.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0)
    return Fail("cannot open the CSV file: " + std::string(std::strerror(errno)));
  if (!S_ISREG(before.st_mode)) return Fail(kRegularFile);
  auto file = std::make_unique<csvFile>();
  // Without blocking: a FIFO swapped in after the check must not hang the open.
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file->fd < 0) return Fail("cannot open the CSV file: " + std::string(std::strerror(errno)));
  struct stat after {};
  if (::fstat(file->fd, &after) != 0)
    return Fail("cannot read the CSV file: " + std::string(std::strerror(errno)));
  if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
    return Fail(kRegularFile);
  const int flags = ::fcntl(file->fd, F_GETFL);
  // Non-blocking mode was needed for the open alone; reads are to block normally.
  if (flags >= 0) (void)::fcntl(file->fd, F_SETFL, flags & ~O_NONBLOCK);
  file->size = after.st_size;
  file->counter = std::make_unique<countingReader>(file->fd);
  // The reader keeps a reference to the counter. Both live on the heap, so handing the csvFile
  // pointer on does not move them.
  file->reader = std::make_unique<csvReader>(*file->counter, d, fixedFields);
  return file;
}

// The reader words its faults with their line already; other errors pass unchanged.
Error csvError(Error error) { return error; }

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const DecodedRune d = DecodeRune(text);
    AppendRune(out, foldRune(d.rune));
    // Steps at least one byte even if the decoder reports size 0, so the loop ends on any input.
    text.remove_prefix(d.size > 0 ? d.size : 1);
  }
  return out;
}

Result<std::vector<TableColumn>> importColumns(const Context& ctx, const Client& client,
                                               Session& session, std::string_view table) {
  // Supplies the values bound to the placeholders; each branch below replaces only the SQL. Every
  // query must return name, type, not-null flag and generated flag in this order, since the cells
  // are read by position.
  VANTEL_TRY(Statement st, client.TableStatement(table, true, ""));
  const std::string& dialect = client.Dialect();
  if (dialect == "sqlite") {
    // Unlike table_info, table_xinfo also lists generated and hidden columns, with a nonzero
    // `hidden`, so they can be recognised and dropped below.
    st.SQL = "SELECT name, type, \"notnull\", hidden <> 0 FROM pragma_table_xinfo(?) ORDER BY cid";
  } else if (dialect == "postgres") {
    // System columns have attnum below 1, and dropped columns keep their row in pg_attribute, so
    // both are filtered out.
    st.SQL =
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, "
        "a.attgenerated <> ''\nFROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON "
        "c.oid = a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\nWHERE "
        "n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY "
        "a.attnum";
  } else if (dialect == "sqlserver") {
    st.SQL =
        "SELECT c.name, TYPE_NAME(c.user_type_id), CASE WHEN c.is_nullable = 0 THEN 1 ELSE 0 END, "
        "c.is_computed\nFROM sys.columns c JOIN sys.objects o ON o.object_id = c.object_id\nJOIN "
        "sys.schemas s ON s.schema_id = o.schema_id\nWHERE s.name = @p1 AND o.name = @p2 ORDER "
        "BY c.column_id";
  } else {
    // The patterns name the kinds of generated column in full. A search for "generated" alone
    // would also drop MySQL columns marked DEFAULT_GENERATED, which merely have an expression as
    // default and accept values.
    st.SQL =
        "SELECT column_name, data_type, is_nullable = 'NO',\nLOWER(extra) LIKE '%virtual "
        "generated%' OR LOWER(extra) LIKE '%stored generated%' OR LOWER(extra) LIKE "
        "'%persistent generated%'\nFROM information_schema.columns WHERE table_schema = ? AND "
        "table_name = ? ORDER BY ordinal_position";
  }
  st.Limit = kMaxRowLimit;
  std::vector<Row> rows;
  auto done = session.query(
      ctx, false, Duration::zero(),
      [&rows](const Context&, Event& e) -> Status {
        for (Row& r : e.Rows) rows.push_back(std::move(r));
        return Ok();
      },
      st);
  if (!done) return Fail(std::move(done).error());
  std::vector<TableColumn> out;
  for (const Row& r : rows) {
    // The size test must come first, as the flag is read from the fourth cell. Generated columns
    // are left out because an INSERT cannot give them a value.
    if (r.size() < 4 || cellTrue(r[3])) continue;
    TableColumn c;
    c.Name = r[0].Data;
    c.Type = r[1].Kind == Kind::Null ? std::string() : r[1].Data;
    c.NotNull = cellTrue(r[2]);
    out.push_back(std::move(c));
  }
  // The catalog queries return no rows for an unknown table instead of failing, so both causes end
  // here.
  if (out.empty())
    return Fail("this table has no columns that can be inserted, or it no longer exists");
  return out;
}

// Appends to the lists in `preview` and counts on from its Rows, so the caller must pass a fresh
// one.
Status previewImport(const Context& ctx, const Client& client, Session& session,
                     std::string_view table, const std::string& path, const CSVOptions& options,
                     CSVPreview& preview) {
  VANTEL_TRY(auto file, openCSV(path, options));
  preview.Size = file->size;
  csvReader& reader = *file->reader;
  std::vector<std::string> fields;
  bool first = true;
  int64_t headerEnd = 0;
  while (preview.Rows < kPreviewRecords) {
    auto more = reader.next(fields);
    if (!more) return Fail(csvError(std::move(more).error()));
    if (!*more) {
      // Set only when the reader reports the end. A file of exactly 200 data records leaves the
      // loop by its condition, and its count stays an estimate.
      preview.Exact = true;
      break;
    }
    if (first) {
      first = false;
      for (size_t i = 0; i < fields.size(); ++i) {
        preview.Header.push_back(options.Header ? std::string(trimSpace(fields[i]))
                                                : "column " + std::to_string(i + 1));
      }
      if (options.Header) {
        // Marks where the data begins, which keeps the header's bytes out of the average record
        // size. Without a header the first record falls through and counts as data.
        headerEnd = reader.offset();
        continue;
      }
    }
    ++preview.Rows;
    if (preview.Sample.size() < kSampleRecords) {
      std::vector<bool> nulls;
      for (size_t i = 0; i < fields.size(); ++i)
        nulls.push_back(options.isNull(fields[i], reader.quoted(i)));
      preview.Sample.push_back(fields);
      preview.Null.push_back(std::move(nulls));
    }
    if (reader.offset() > kPreviewInput) break;
  }
  // No record at all was read: the file has no bytes, or only a byte-order mark and empty lines. A
  // file with just a header passes with zero rows.
  if (first) return Fail("the file is empty");
  preview.EstimatedRows = preview.Rows;
  const int64_t at = reader.offset();
  // Scales the rows read by the share of data bytes they took. With the header ending at byte 100,
  // 200 rows read up to byte 20,100 and a size of 1,000,100, this gives 200 * 1,000,000 / 20,000 =
  // 10,000.
  if (!preview.Exact && at > headerEnd) {
    preview.EstimatedRows = static_cast<int64_t>(static_cast<double>(preview.Rows) *
                                                 static_cast<double>(preview.Size - headerEnd) /
                                                 static_cast<double>(at - headerEnd));
  }
  VANTEL_TRY(preview.Columns, importColumns(ctx, client, session, table));
  // With a header, the first column whose folded name equals the trimmed header text is taken, so
  // "name" finds NAME. Without one, fields map by position. A field with no counterpart gets -1.
  for (size_t i = 0; i < preview.Header.size(); ++i) {
    int target = -1;
    if (options.Header) {
      const std::string want = foldCase(preview.Header[i]);
      for (size_t c = 0; c < preview.Columns.size() && target < 0; ++c)
        if (foldCase(preview.Columns[c].Name) == want) target = static_cast<int>(c);
    } else if (i < preview.Columns.size()) {
      target = static_cast<int>(i);
    }
    preview.Mapping.push_back(target);
  }
  return Ok();
}

Result<std::vector<TableColumn>> importColumns(const Context& ctx, Workspace& ws,
                                               std::string_view table) {
  // The pointers that are checked are the ones passed on, so the workspace is not asked a second
  // time between check and use.
  auto client = ws.client();
  auto session = ws.session();
  if (client == nullptr || session == nullptr) return Fail("open a connection first");
  return importColumns(ctx, *client, *session, table);
}

Status PreviewImport(const Context& ctx, Workspace& ws, std::string_view table,
                     const std::string& path, const CSVOptions& options, CSVPreview& preview) {
  auto client = ws.client();
  auto session = ws.session();
  // Tested before the path is touched, so without a connection the file is never opened.
  if (client == nullptr || session == nullptr) return Fail("open a connection first");
  return previewImport(ctx, *client, *session, table, path, options, preview);
}

}  // namespace vantel::db
