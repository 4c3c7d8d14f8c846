// Backups of an open database into one file the user names. Whatever the method (a SQLite copy
// or SQL dump, pg_dump, mysqldump), the bytes go to a private temporary file in the target's
// folder first, and the backup appears under the target name only when it is complete and on
// disk; a failed or cancelled backup leaves nothing behind, and an existing file is replaced
// only when overwriting was asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/unique_fd.h"

namespace vantel::db {

class Client;

struct BackupOptions {
  std::string OutputPath;  // the file to write, as entered
  bool SchemaOnly = false;
  // Only this table (empty: the whole database); a plain name on SQLite, a bare or quoted
  // schema and table on the server engines.
  std::string Table;
  bool Overwrite = false;  // an existing regular file at the target may be replaced
};

struct BackupProgress {
  int64_t Bytes = 0;  // written so far
  Duration Elapsed{};
};

// Called on the task that writes the bytes: it must return quickly and never block.
using BackupProgressFunc = std::function<void(const BackupProgress&)>;

struct BackupResult {
  std::string Path;    // the published file, absolute
  int64_t Bytes = 0;   // bytes written (dumps) or the file size (VACUUM INTO)
  Duration Elapsed{};  // since the backup started
  std::string Method;  // "VACUUM INTO", "SQLite SQL dump", "pg_dump" or "mysqldump"
};

// The platform's already-exists error, wrapped by "backup target already exists".
inline constexpr ErrorKind errFileExists{"file already exists"};

// The only entry point. Times come from ctx's clock; a cancelled ctx's error comes back
// unchanged and leaves no file.
[[nodiscard]] Result<BackupResult> Backup(const Context& ctx, Client* client,
                                          const BackupOptions& options,
                                          const BackupProgressFunc& onProgress);

// The absolute target of `path`, after the checks of checkBackupDestination.
[[nodiscard]] Result<std::string> validateBackupTarget(std::string_view path, bool overwrite);
// Accepts a missing target, or an existing regular file when overwriting; refuses links,
// folders and every other kind of file. Run at validation and again at publication.
[[nodiscard]] Status checkBackupDestination(const std::string& path, bool overwrite);

// A new private (0600) file ".vantel-backup-<random>" in the target's folder.
struct backupTempFile {
  UniqueFd fd;
  std::string path;
};
[[nodiscard]] Result<backupTempFile> createBackupTempFile(const std::string& target);

// Gives the temporary file the target name: replacing an existing file in one step when
// overwriting, otherwise never replacing any name. Then flushes the folder entry.
[[nodiscard]] Status publishBackupFile(const std::string& tempPath, const std::string& target,
                                       bool overwrite);

// A byte sink that reports progress while it passes bytes on: every 262,144 bytes or 100 ms,
// and once more at the end (finish) unless the last report already carried the total.
class backupProgressWriter {
 public:
  using Sink = std::function<Status(std::string_view)>;
  backupProgressWriter(Sink w, std::shared_ptr<Clock> clock, SteadyTime start,
                       BackupProgressFunc onProgress);

  // Passes `bytes` on; the count the sink took (all of them, or an error).
  [[nodiscard]] Result<size_t> Write(std::string_view bytes);
  void finish(int64_t total);
  [[nodiscard]] int64_t written() const { return written_; }

 private:
  void report(int64_t bytes, SteadyTime now);

  Sink w_;
  std::shared_ptr<Clock> clock_;
  SteadyTime start_;
  BackupProgressFunc onProgress_;
  int64_t written_ = 0;
  int64_t lastBytes_ = 0;
  SteadyTime lastReport_;
  bool reportedAny_ = false;
};

inline constexpr int64_t kBackupReportBytes = 262'144;
inline constexpr Duration kBackupReportInterval = std::chrono::milliseconds(100);
inline constexpr size_t kBackupBufferBytes = 64 * 1024;

// The temporary file of one dump with the progress writer and the 64 KiB buffer in front of
// it. Removed on destruction unless published.
class backupOutput {
 public:
  [[nodiscard]] static Result<std::unique_ptr<backupOutput>> create(
      const Context& ctx, const std::string& target, const BackupProgressFunc& onProgress);
  ~backupOutput();
  backupOutput(const backupOutput&) = delete;
  backupOutput& operator=(const backupOutput&) = delete;

  [[nodiscard]] Status write(std::string_view bytes);
  [[nodiscard]] int64_t written() const { return progress_.written(); }
  // Flushes the buffer, syncs and closes the file; every failure comes back unchanged.
  [[nodiscard]] Status close();
  // publishBackupFile, then the closing report; the result of a dump labelled `method`.
  [[nodiscard]] Result<BackupResult> publish(bool overwrite, std::string method);

 private:
  backupOutput(const Context& ctx, const std::string& target, backupTempFile file,
               const BackupProgressFunc& onProgress);
  Status buffer(std::string_view bytes);
  Status writeAll(std::string_view bytes);
  Status flush();

  std::shared_ptr<Clock> clock_;
  SteadyTime start_;
  std::string target_;
  backupTempFile file_;
  std::string buffer_;
  backupProgressWriter progress_;
  bool published_ = false;
};

}  // namespace vantel::db
