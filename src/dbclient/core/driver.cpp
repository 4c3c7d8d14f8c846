/*
 * Finds the driver for an engine id and converts error positions and floats to and from text.
 * driverFor answers the built-in ids directly and looks up others in a locked, process-wide
 * registry that RegisterDriver fills. driverError stores a byte offset as the cause of an error,
 * and ErrorOffset later digs it out of the cause chain.
 */
#include "dbclient/core/driver.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "base/assert.h"
#include "dbclient/core/libsql_driver.h"
#include "dbclient/core/mysql_driver.h"
#include "dbclient/core/postgres_driver.h"
#include "dbclient/core/sqlite_driver.h"
#include "dbclient/core/sqlserver_driver.h"

namespace vantel::db {

namespace {

// Carries an engine's error position inside a driver error's cause chain.
inline constexpr ErrorKind errPosition{"error position"};

struct driverRegistry {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<engineDriver>, std::less<>> drivers;
};

// The local static is built on first use, so a registration made during another file's static
// initialisation still finds a live map.
driverRegistry& registry() {
  static driverRegistry r;
  return r;
}

}  // namespace

engineDriver* driverFor(std::string_view engineID) {
  if (engineID == "sqlite") return &sqliteDriver();
  if (engineID == "postgres") return &postgresDriver();
  if (engineID == "mysql") return &mysqlDriver("mysql");
  if (engineID == "mariadb") return &mysqlDriver("mariadb");
  if (engineID == "turso") return &libsqlDriver();
  if (engineID == "sqlserver") return &sqlserverDriver();
  driverRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.drivers.find(engineID);
  // The raw pointer outlives the lock because entries are never replaced or removed; the registry
  // keeps ownership.
  return it == r.drivers.end() ? nullptr : it->second.get();
}

Status RegisterDriver(std::string_view engineID, std::unique_ptr<engineDriver> driver) {
  VANTEL_ASSERT(driver != nullptr, "RegisterDriver needs a driver");
  if (engineID == "sqlite") return Fail("the SQLite driver cannot be replaced");
  driverRegistry& r = registry();
  std::lock_guard lock(r.mu);
  if (r.drivers.contains(engineID)) {
    return Fail(fmt::format("engine {} has a driver already", engineID));
  }
  r.drivers.emplace(std::string(engineID), std::move(driver));
  return Ok();
}

Error driverError(std::string message, int offset) {
  // A negative offset means the position is unknown, so the error gets no cause.
  if (offset < 0) return Error::Of(errDatabase, std::move(message));
  return Error::Of(errDatabase, std::move(message), Error::Of(errPosition, std::to_string(offset)));
}

int ErrorOffset(const Error& error, std::string_view sql) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() != &errPosition) continue;
    int offset = -1;
    const std::string& m = e->message();
    std::from_chars(m.data(), m.data() + m.size(), offset);
    // An offset equal to the size is valid and points just past the text. For 10 bytes of SQL, 10
    // is returned, while 11 is skipped and the walk goes on to the next cause.
    if (offset >= 0 && static_cast<size_t>(offset) <= sql.size()) return offset;
  }
  // SQLite and others name the token they stopped at: `near "FROM": syntax error`.
  const std::string& m = error.message();
  const size_t near = m.find("near \"");
  if (near != std::string::npos) {
    const size_t start = near + 6;
    const size_t end = m.find('"', start);
    if (end != std::string::npos && end > start) {
      // The first occurrence of the token counts: for `SELECT FROM t` and the token FROM the
      // result is 7.
      const size_t at = sql.find(std::string_view(m).substr(start, end - start));
      if (at != std::string_view::npos) return static_cast<int>(at);
    }
  }
  return -1;
}

std::string FloatText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  const double a = std::fabs(value);
  // Zero is exempt, so it prints as "0"; 1e-6 itself still takes the fixed form, 1e21 the exponent
  // form.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    // Shortest digits in exponent form, with at least two exponent digits ("1e-07", "1e+21").
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, end);
  }
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, end);
}

}  // namespace vantel::db
