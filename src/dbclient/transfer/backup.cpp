/*
 * Checks a backup request, picks the dump method for the client's dialect, and does the file
 * handling for dumps streamed through backupOutput. A dump's bytes pass through the progress
 * writer into a buffer and from there to a temporary file beside the target. The order is create,
 * write, close, publish: close puts the bytes on disk, publish gives the file its final name. The
 * target is checked before the dump starts and again at publication, since it can change in
 * between. Until publication succeeds, destroying the output deletes the temporary file.
 */
#include "dbclient/transfer/backup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/random.h"
#include "base/text.h"
#include "dbclient/core/client.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/transfer/dump_run.h"
#include "dbclient/transfer/sqlite_backup.h"

namespace vantel::db {

namespace {

Error sysError(int err) { return Error(std::strerror(err)); }

// Shared by the check and the publishing step, so a file found early and one that turns up at the
// last moment give the same error.
Error alreadyExists() {
  return Error::Wrap("backup target already exists", Error::Of(errFileExists));
}

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// The folder `path` lies in ("." for a bare name).
std::string parentOf(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

Result<BackupResult> Backup(const Context& ctx, Client* client, const BackupOptions& options,
                            const BackupProgressFunc& onProgress) {
  if (client == nullptr) {
    return Fail("open a SQLite file or PostgreSQL/MySQL connection first");
  }
  if (client->closed()) return Fail(errSessionClosed);
  VANTEL_TRY_STATUS(ctx.Err());
  VANTEL_TRY(const std::string target, validateBackupTarget(options.OutputPath, options.Overwrite));
  const std::string& dialect = client->Dialect();
  if (dialect == "sqlite") {
    // VACUUM INTO copies a whole database, so a schema-only or single-table backup, or a client
    // with an empty DSN, takes the SQL dump instead.
    if (!client->dsn().empty() && !options.SchemaOnly && options.Table.empty()) {
      return backupSQLiteVacuum(ctx, *client, target, options.Overwrite, onProgress);
    }
    return backupSQLiteSQL(ctx, *client, target, onProgress, options);
  }
  if (dialect == "postgres") return backupPostgres(ctx, *client, target, onProgress, options);
  if (dialect == "mysql") return backupMySQL(ctx, *client, target, onProgress, options);
  return Fail("backup is not supported for dialect " + Quote(dialect));
}

Result<std::string> validateBackupTarget(std::string_view path, bool overwrite) {
  // A NUL byte would cut the path short at c_str(), and the system calls would then act on a
  // different name.
  if (blank(path) || path.find('\0') != std::string_view::npos) {
    return Fail("backup output path is required and must not contain NUL bytes");
  }
  if (path.ends_with('/') || path.ends_with('\\')) {
    return Fail("backup target must not be a directory");
  }
  std::error_code ec;
  const auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return Fail(Error::Wrap("invalid backup output path", Error(ec.message())));
  // Purely textual: with /home/u as the working directory, "a/../b.sql" becomes "/home/u/b.sql"
  // without any link being resolved.
  const std::string target = abs.lexically_normal().string();
  struct stat st {};
  // stat follows links, so the folder itself may be reached through one; only the target name is
  // held to the no-link rule, by lstat.
  if (::stat(parentOf(target).c_str(), &st) != 0) {
    return Fail(Error::Wrap("backup directory is not accessible", sysError(errno)));
  }
  if (!S_ISDIR(st.st_mode)) return Fail("backup parent path is not a directory");
  VANTEL_TRY_STATUS(checkBackupDestination(target, overwrite));
  return target;
}

Status checkBackupDestination(const std::string& path, bool overwrite) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok();
    return Fail(Error::Wrap("inspecting backup target", sysError(errno)));
  }
  if (S_ISLNK(st.st_mode)) return Fail("backup target must not be a symlink");
  if (S_ISDIR(st.st_mode)) return Fail("backup target must not be a directory");
  if (!S_ISREG(st.st_mode)) return Fail("backup target must be a regular file");
  if (!overwrite) return Fail(alreadyExists());
  return Ok();
}

Result<backupTempFile> createBackupTempFile(const std::string& target) {
  // Staying in the target's folder keeps both names on one file system, which rename and link
  // require.
  const std::string dir = parentOf(target);
  for (int attempt = 0;; ++attempt) {
    std::string path =
        dir + "/.vantel-backup-" + std::to_string(RealRandom()->Next() % 1'000'000'000'000);
    // O_EXCL makes a taken name fail with EEXIST instead of opening someone else's file; only that
    // error draws a new random number, any other ends the loop at once.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST && attempt < 10'000) continue;
      return Fail(Error::Wrap("creating temporary backup file", sysError(errno)));
    }
    // The mode is set again whatever the umask made of it.
    if (::fchmod(fd.get(), 0600) != 0) {
      // Saved first, because closing and unlinking may overwrite errno.
      const int err = errno;
      fd.Reset();
      ::unlink(path.c_str());
      return Fail(Error::Wrap("setting backup file permissions", sysError(err)));
    }
    return backupTempFile{std::move(fd), std::move(path)};
  }
}

Status publishBackupFile(const std::string& tempPath, const std::string& target, bool overwrite) {
  // Something may have been made at the target meanwhile.
  VANTEL_TRY_STATUS(checkBackupDestination(target, overwrite));
  if (overwrite) {
    // rename swaps the name in one step, so a reader finds either the old file or the complete new
    // one.
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
      return Fail(Error::Wrap("publishing backup file", sysError(errno)));
    }
  } else {
    // A rename that refuses an existing name, or a hard link where the file system has no
    // such rename: neither ever replaces a name.
    if (::syscall(SYS_renameat2, AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return Fail(alreadyExists());
      // These three codes mean the kernel or file system lacks the no-replace rename, so link gets
      // its turn; any other error is final.
      if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return Fail(Error::Wrap("publishing backup file", sysError(errno)));
      }
      if (::link(tempPath.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return Fail(alreadyExists());
        return Fail(Error::Wrap("publishing backup file", sysError(errno)));
      }
      (void)::unlink(tempPath.c_str());
    }
  }
  // The new folder entry goes to disk too; a failure here changes nothing for the caller.
  UniqueFd dir(::open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
  return Ok();
}

backupProgressWriter::backupProgressWriter(Sink w, std::shared_ptr<Clock> clock, SteadyTime start,
                                           BackupProgressFunc onProgress)
    : w_(std::move(w)),
      clock_(std::move(clock)),
      start_(start),
      onProgress_(std::move(onProgress)),
      lastReport_(start) {}

// Counts bytes once the sink has accepted them, which for backupOutput may mean buffered and not
// yet in the file. Both report limits run from the last report: with quick writes of 100,000
// bytes, the third one (300,000) reports, and the next report by size comes at 600,000.
Result<size_t> backupProgressWriter::Write(std::string_view bytes) {
  VANTEL_TRY_STATUS(w_(bytes));
  if (bytes.empty()) return 0;
  written_ += static_cast<int64_t>(bytes.size());
  if (onProgress_) {
    const SteadyTime now = clock_->Steady();
    if (written_ - lastBytes_ >= kBackupReportBytes || now - lastReport_ >= kBackupReportInterval) {
      report(written_, now);
    }
  }
  return bytes.size();
}

void backupProgressWriter::finish(int64_t total) {
  if (!onProgress_) return;
  // The flag matters for an empty dump: lastBytes_ starts at 0 and equals the total, yet one
  // report is still due.
  if (reportedAny_ && lastBytes_ == total) return;
  report(total, clock_->Steady());
}

void backupProgressWriter::report(int64_t bytes, SteadyTime now) {
  lastBytes_ = bytes;
  lastReport_ = now;
  reportedAny_ = true;
  onProgress_(BackupProgress{bytes, now - start_});
}

Result<std::unique_ptr<backupOutput>> backupOutput::create(const Context& ctx,
                                                           const std::string& target,
                                                           const BackupProgressFunc& onProgress) {
  VANTEL_TRY(backupTempFile file, createBackupTempFile(target));
  return std::unique_ptr<backupOutput>(new backupOutput(ctx, target, std::move(file), onProgress));
}

// The progress writer's sink captures this, so the object must stay at one address; it is neither
// copied nor moved. progress_ is declared after clock_, start_ and buffer_, which it relies on.
backupOutput::backupOutput(const Context& ctx, const std::string& target, backupTempFile file,
                           const BackupProgressFunc& onProgress)
    : clock_(ctx.clock()),
      start_(clock_->Steady()),
      target_(target),
      file_(std::move(file)),
      progress_([this](std::string_view b) { return buffer(b); }, clock_, start_, onProgress) {
  buffer_.reserve(kBackupBufferBytes);
}

backupOutput::~backupOutput() {
  // Once published, the temporary name is no longer this object's to remove.
  if (published_) return;
  file_.fd.Reset();
  (void)::unlink(file_.path.c_str());
}

// Older bytes are flushed before newer ones are taken, which keeps the file in order. With 60,000
// bytes held, 10,000 more would make 70,000, over the 65,536 limit, so the 60,000 are written and
// the 10,000 buffered. A piece of 65,536 bytes or more skips the buffer.
Status backupOutput::buffer(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBackupBufferBytes) VANTEL_TRY_STATUS(flush());
  if (bytes.size() >= kBackupBufferBytes) return writeAll(bytes);
  buffer_.append(bytes);
  return Ok();
}

Status backupOutput::writeAll(std::string_view bytes) {
  if (!file_.fd.valid()) return Fail("writing backup file: file already closed");
  while (!bytes.empty()) {
    const ssize_t n = ::write(file_.fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::Wrap("writing backup file", sysError(errno)));
    }
    // write may take fewer bytes than offered; the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

Status backupOutput::flush() {
  VANTEL_TRY_STATUS(writeAll(buffer_));
  buffer_.clear();
  return Ok();
}

Status backupOutput::write(std::string_view bytes) {
  VANTEL_TRY_STATUS(progress_.Write(bytes));
  return Ok();
}

// Must succeed before publish, which neither flushes nor syncs: bytes still in the buffer would be
// missing from the published file.
Status backupOutput::close() {
  VANTEL_TRY_STATUS(flush());
  if (::fsync(file_.fd.get()) != 0) {
    return Fail(Error::Wrap("syncing backup file", sysError(errno)));
  }
  // Ownership is given up before closing, so a failed close is not followed by a second one on a
  // descriptor number that may already be reused.
  const int fd = file_.fd.release();
  if (::close(fd) != 0) return Fail(Error::Wrap("closing backup file", sysError(errno)));
  return Ok();
}

Result<BackupResult> backupOutput::publish(bool overwrite, std::string method) {
  VANTEL_TRY_STATUS(publishBackupFile(file_.path, target_, overwrite));
  // Set only after the name is in place; on a failed publication the destructor still removes the
  // temporary file.
  published_ = true;
  progress_.finish(progress_.written());
  return BackupResult{target_, progress_.written(), clock_->Steady() - start_, std::move(method)};
}

}  // namespace vantel::db
