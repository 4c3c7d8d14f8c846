// The two SQLite backup methods: a whole file is copied by the engine (VACUUM INTO); a
// schema-only or one-table backup, and every backup of a SQLite-dialect connection that is not a
// local file, is written as an SQL text dump that rebuilds the database when replayed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/client.h"
#include "dbclient/drivers/values.h"
#include "dbclient/transfer/backup.h"

namespace vantel::db {

// A connection of the backup's own: a new handle on the file (which the release closes) or a
// connection borrowed from the catalog pool (which the release gives back).
class sqliteReadLease {
 public:
  explicit sqliteReadLease(std::unique_ptr<driverConn> own) : own_(std::move(own)) {}
  explicit sqliteReadLease(Client::catalogLease lease) : lease_(std::move(lease)) {}
  driverConn& conn() { return own_ ? *own_ : lease_->conn(); }

 private:
  std::unique_ptr<driverConn> own_;
  std::optional<Client::catalogLease> lease_;
};

// `forVacuum`: the file is opened read-only but not query-only (VACUUM INTO writes a new file).
[[nodiscard]] Result<sqliteReadLease> sqliteReadConn(const Context& ctx, Client& client,
                                                     bool forVacuum);

[[nodiscard]] Result<BackupResult> backupSQLiteVacuum(const Context& ctx, Client& client,
                                                      const std::string& target, bool overwrite,
                                                      const BackupProgressFunc& onProgress);
[[nodiscard]] Result<BackupResult> backupSQLiteSQL(const Context& ctx, Client& client,
                                                   const std::string& target,
                                                   const BackupProgressFunc& onProgress,
                                                   const BackupOptions& options);

// One value as the dump reads it: the kind, its bytes (text, BLOB, or the printed form of the
// other kinds), and for a REAL read from the engine its exact value.
struct dumpValue {
  Kind kind = Kind::Null;
  std::string_view data;
  std::optional<double> real;
};

// The SQL literal of a value: NULL, digits, 1/0, a REAL that reads back the same (9e999 and
// -9e999 for infinities, NULL for NaN), X'..' for BLOBs, quoted text.
[[nodiscard]] std::string formatSQLiteLiteral(const dumpValue& value);
// Text between single quotes (inner ones doubled); a NUL splits it into quoted pieces joined by
// ||char(0)||.
[[nodiscard]] std::string formatSQLiteTextLiteral(std::string_view text);
// The shortest decimal of `value` that reads back the same, in exponent form when its decimal
// exponent is below -4 or at least 6, with ".0" added when it would read as an integer.
[[nodiscard]] std::string formatSQLiteReal(double value);

}  // namespace vantel::db
