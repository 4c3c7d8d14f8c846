/*
 * Writes one export job to a new file in stages: a check that the destination is free, a temporary
 * file in the same folder, the content for the job's mode through a buffered sink, then flush,
 * sync and close, and last a hard link under the chosen name. A failure or a cancelled context at
 * any stage before the link returns an error, and the guard object that owns the temporary file
 * cleans up on return.
 */
#include "stores/file_export.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/unique_fd.h"
#include "dbclient/drivers/values.h"
#include "dbclient/transfer/byte_sink.h"
#include "dbclient/transfer/export.h"

namespace vantel::store {
namespace {

constexpr size_t kExportBuffer = 256 * 1024;

// "/a/b.csv" gives "/a", "/b.csv" gives "/", and a bare "b.csv" gives ".".
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The temporary file and its removal on every way out but a publish.
struct tempFile {
  std::string name;
  UniqueFd fd;
  // This runs after a successful publish too, where it drops only the temporary name: the data
  // stays reachable through the destination's link. An empty name means that no file was created.
  ~tempFile() {
    fd.Reset();
    if (!name.empty()) ::unlink(name.c_str());
  }
};

// Produces the output of `job` into `sink`; the message of its mode.
Result<std::string> Produce(const fileExport& job, const Context& ctx, db::Workspace& workspace,
                            db::ByteSink& sink) {
  switch (job.mode) {
    case 0: {
      if (Status s = db::ExportLoaded(ctx, sink, job.format, job.dialect, job.source, job.order);
          !s) {
        return Fail(s.error());
      }
      std::string message = fmt::format(
          "Saved {} visible loaded rows with headers. No SQL executed; not a full-query export.",
          job.order.size());
      // Rows of a read that was cut short: the file is no complete result, and says so only
      // where its format can (JSON's source_complete).
      if (!job.source.Error.empty()) message += " Incomplete source: " + job.source.Error + ".";
      return message;
    }
    case 1: {
      auto sum =
          db::ExportQuery(workspace, ctx, sink, job.query, job.params, job.progress, job.format);
      if (!sum) return Fail(sum.error());
      return fmt::format(
          "Saved all {} rows from the new execution with headers. Cached results were not "
          "changed.",
          sum->Rows);
    }
    case 2: {
      auto value = workspace.FullValue(ctx, static_cast<size_t>(job.row),
                                       static_cast<size_t>(job.column), job.source);
      if (!value) return Fail(value.error());
      // Refused because a file of raw bytes could not tell NULL from an empty value.
      if (value->Kind == db::Kind::Null) {
        return Fail(
            "the value is SQL NULL, not a byte stream; use typed JSON export to preserve NULL");
      }
      if (Status s = db::WriteAll(sink, value->Data); !s) return Fail(s.error());
      std::string message =
          fmt::format("Saved {} raw bytes ({}).", value->Data.size(), db::KindText(value->Kind));
      const auto& rows = job.source.Rows;
      // The signs are tested before the casts, since -1 as size_t would be a huge index. A cell
      // outside the cached rows just gets no extra sentence.
      if (job.row >= 0 && static_cast<size_t>(job.row) < rows.size() && job.column >= 0 &&
          static_cast<size_t>(job.column) < rows[static_cast<size_t>(job.row)].size() &&
          rows[static_cast<size_t>(job.row)][static_cast<size_t>(job.column)].Truncated) {
        message +=
            " Fetched by primary key in a NEW read, not the cached snapshot; the value may have "
            "changed.";
      }
      return message;
    }
    case 3: {
      if (job.table.empty())
        return Fail("this table is no longer in the catalog (dropped or renamed)");
      auto sum = db::ExportTable(workspace, ctx, sink, job.table, job.filter, job.orderColumn,
                                 job.descending, job.format, job.progress);
      if (!sum) return Fail(sum.error());
      return fmt::format(
          "Saved {} rows, {}, from a new read. Cached results were not changed.", sum->Rows,
          Blank(job.filter) ? "every row of the table" : "every row matching the tab's WHERE");
    }
    default:
      return Fail("unknown file export");
  }
}

Error SystemError(std::string_view what, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path, std::strerror(err)));
}

}  // namespace

Result<std::string> fileExport::save(const Context& ctx, db::Workspace& workspace) const {
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as an existing output. This
  // refuses early, before any rows are read; the link call below has the final say.
  if (::lstat(path.c_str(), &st) == 0) return Fail(kOutputExists);
  if (errno != ENOENT) return Fail(SystemError("lstat", path, errno));

  tempFile temp;
  // A hard link cannot cross file systems, so the temporary file must lie beside the destination.
  // mkstemp replaces the six X in this string in place, which gives the guard the real name.
  temp.name = Folder(path) + "/.vantel-export-XXXXXX";
  temp.fd.Reset(::mkstemp(temp.name.data()));
  if (!temp.fd.valid()) {
    int err = errno;
    // Emptying the name keeps the guard from unlinking a file that was never created. errno is
    // saved first because later calls may change it.
    std::string name = std::exchange(temp.name, {});
    return Fail(SystemError("create", name, err));
  }
  ::fchmod(temp.fd.get(), 0600);

  db::FdSink file(temp.fd.get());
  db::BufferedSink sink(file, kExportBuffer);
  Result<std::string> message = Produce(*this, ctx, workspace, sink);
  Status done = message ? sink.Flush() : Status(Fail(message.error()));
  if (done) done = ctx.Err();
  // Synced before the link, so the destination name does not appear ahead of its data.
  if (done && ::fsync(temp.fd.get()) != 0) done = Fail(SystemError("sync", temp.name, errno));
  // release() gives up the descriptor so that the guard does not close it again. The close runs
  // even after an earlier failure, whose error is then the one kept.
  if (::close(temp.fd.release()) != 0 && done) done = Fail(SystemError("close", temp.name, errno));
  if (!done) return Fail(done.error());
  if (Status s = ctx.Err(); !s) return Fail(s.error());

  // Unlike rename, link fails when the name exists, so a file created since the lstat check is not
  // replaced.
  if (::link(temp.name.c_str(), path.c_str()) != 0) {
    Error cause(std::strerror(errno));
    std::string text = fmt::format(
        "could not publish completed output (destination must be new and support hard links): "
        "{}",
        cause.message());
    return Fail(Error::WithCause(std::move(text), std::move(cause)));
  }
  return message;
}

}  // namespace vantel::store
