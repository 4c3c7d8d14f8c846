/*
 * Finds the driver for an engine ID and gives engine failures one common shape. An engine's code
 * and error position travel as tagged links in the error's cause chain, put there by driverError.
 * EngineCode and ErrorOffset walk the chain to read them back, and constraintHint and
 * readOnlyRefusal decide from the code. The registry of added drivers is the only shared state and
 * is guarded by its mutex.
 */
#include "dbclient/drivers/driver.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>

#include "base/assert.h"
#include "dbclient/drivers/libsql/libsql_driver.h"
#include "dbclient/drivers/mysql/mysql_driver.h"
#include "dbclient/drivers/postgres/postgres_driver.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"
#include "dbclient/drivers/sqlserver/sqlserver_driver.h"

namespace vantel::db {

namespace {

// Carries an engine's error position inside a driver error's cause chain.
inline constexpr ErrorKind errPosition{"error position"};
// Carry an engine's own error code inside a driver error's cause chain, one kind a family.
inline constexpr ErrorKind errSQLState{"SQLSTATE"};
inline constexpr ErrorKind errMySQLNumber{"MySQL error number"};
inline constexpr ErrorKind errSQLiteCode{"SQLite result code"};
inline constexpr ErrorKind errSQLServerNumber{"SQL Server error number"};

// Returns a reference to the one object of each kind, because familyOf recognizes kinds by
// address.
const ErrorKind& codeKind(codeFamily family) {
  switch (family) {
    case codeFamily::sqlstate:
      return errSQLState;
    case codeFamily::mysql:
      return errMySQLNumber;
    case codeFamily::sqlite:
      return errSQLiteCode;
    case codeFamily::sqlserver:
      return errSQLServerNumber;
  }
  return errSQLState;
}

// The inverse of codeKind. A new family must be added to this list too, or EngineCode will not
// find its codes.
std::optional<codeFamily> familyOf(const ErrorKind* kind) {
  for (codeFamily f :
       {codeFamily::sqlstate, codeFamily::mysql, codeFamily::sqlite, codeFamily::sqlserver}) {
    if (kind == &codeKind(f)) return f;
  }
  return std::nullopt;
}

enum class violation : uint8_t { none, notNull, foreignKey, unique, check };

// Codes are compared as text within their own family, so equal numbers of two engines do not mix.
// An unlisted code gives none.
violation violationOf(const engineCode& c, const Error& error) {
  auto in = [&](std::initializer_list<std::string_view> codes) {
    return std::find(codes.begin(), codes.end(), c.code) != codes.end();
  };
  switch (c.family) {
    case codeFamily::sqlstate:
      if (in({"23502"})) return violation::notNull;
      if (in({"23503"})) return violation::foreignKey;
      if (in({"23505"})) return violation::unique;
      if (in({"23514"})) return violation::check;
      break;
    case codeFamily::mysql:
      if (in({"1048", "1364"})) return violation::notNull;
      if (in({"1216", "1217", "1451", "1452"})) return violation::foreignKey;
      if (in({"1062", "1586"})) return violation::unique;
      if (in({"3819", "4025"})) return violation::check;
      break;
    case codeFamily::sqlite:
      // These are SQLite's extended result codes, where the base code 19 carries a subtype: 787 is
      // 3 * 256 + 19. A plain 19 does not say which constraint failed and gives none.
      if (in({"1299"})) return violation::notNull;
      if (in({"787"})) return violation::foreignKey;
      if (in({"2067", "1555"})) return violation::unique;
      if (in({"275"})) return violation::check;
      break;
    case codeFamily::sqlserver:
      if (in({"515"})) return violation::notNull;
      if (in({"2601", "2627"})) return violation::unique;
      // SQL Server uses this number for more than one kind of constraint, so the number alone
      // cannot decide.
      if (in({"547"})) {
        return error.message().find("FOREIGN KEY") != std::string::npos ? violation::foreignKey
                                                                        : violation::check;
      }
      break;
  }
  return violation::none;
}

struct driverRegistry {
  std::mutex mu;
  // The transparent comparison lets a string_view be looked up without building a string. Entries
  // are not removed, so a pointer from driverFor stays valid after the lock is released.
  std::map<std::string, std::unique_ptr<engineDriver>, std::less<>> drivers;
};

driverRegistry& registry() {
  // Created on first use, which also makes it available to code that runs during static
  // initialization.
  static driverRegistry r;
  return r;
}

// The prepared form of an engine without prepared statements: the text runs each time.
class textStmt final : public driverStmt {
 public:
  // Copies the SQL but only refers to the connection, which must outlive the statement.
  textStmt(driverConn& conn, std::string_view sql) : conn_(conn), sql_(sql) {}
  Result<int64_t> exec(const std::vector<Arg>& args) override { return conn_.exec(sql_, args); }

 private:
  driverConn& conn_;
  const std::string sql_;
};

}  // namespace

// Nothing is sent to the database here, so an error in the SQL shows up at exec.
Result<std::unique_ptr<driverStmt>> driverConn::prepare(std::string_view sql) {
  return std::unique_ptr<driverStmt>(std::make_unique<textStmt>(*this, sql));
}

// Built-in engines are answered before the registry and without its lock. An unknown ID gives
// nullptr, which callers must test.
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
  return it == r.drivers.end() ? nullptr : it->second.get();
}

Status RegisterDriver(std::string_view engineID, std::unique_ptr<engineDriver> driver) {
  VANTEL_ASSERT(driver != nullptr, "RegisterDriver needs a driver");
  if (engineID == "sqlite") return Fail("the SQLite driver cannot be replaced");
  driverRegistry& r = registry();
  std::lock_guard lock(r.mu);
  // The test and the insertion share one lock, so two threads cannot both register an ID. The
  // first driver stays and the refused one is destroyed.
  if (r.drivers.contains(engineID)) {
    return Fail(fmt::format("engine {} has a driver already", engineID));
  }
  r.drivers.emplace(std::string(engineID), std::move(driver));
  return Ok();
}

// A negative offset means that the position is unknown, and no position link is added.
Error driverError(std::string message, int offset) {
  if (offset < 0) return Error::Of(errDatabase, std::move(message));
  return Error::Of(errDatabase, std::move(message), Error::Of(errPosition, std::to_string(offset)));
}

Error driverError(std::string message, engineCode code, int offset) {
  // The chain runs from the database error to the code and then to the position, so either can be
  // found independently of the other.
  Error carried = offset < 0 ? Error::Of(codeKind(code.family), std::move(code.code))
                             : Error::Of(codeKind(code.family), std::move(code.code),
                                         Error::Of(errPosition, std::to_string(offset)));
  return Error::Of(errDatabase, std::move(message), std::move(carried));
}

std::optional<engineCode> EngineCode(const Error& error) {
  // Starts at the outermost error, so a code is still found after callers have wrapped the error.
  // The first code met wins.
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (auto family = familyOf(e->kind())) return engineCode{*family, e->message()};
  }
  return std::nullopt;
}

bool readOnlyRefusal(const Error& error) {
  auto c = EngineCode(error);
  if (!c) return false;
  // The codes PostgreSQL and MySQL give for a write in a read-only transaction. An error without a
  // code is not counted, whatever its text says.
  return (c->family == codeFamily::sqlstate && c->code == "25006") ||
         (c->family == codeFamily::mysql && c->code == "1792");
}

// Each hint ends with a space because callers put it directly before the database's text. An empty
// result means there is nothing to add.
std::string constraintHint(const Error& error) {
  auto c = EngineCode(error);
  if (!c) return {};
  switch (violationOf(*c, error)) {
    case violation::notNull:
      return "NOT NULL violation: a required column has no value and no default; enter a value. ";
    case violation::foreignKey:
      return "foreign key violation: the referenced row does not exist, or other rows still "
             "reference this one. ";
    case violation::unique:
      return "unique violation: another row already has this key or unique value. ";
    case violation::check:
      return "CHECK violation: a value is outside what the table allows. ";
    case violation::none:
      break;
  }
  return {};
}

int ErrorOffset(const Error& error, std::string_view sql) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() != &errPosition) continue;
    int offset = -1;
    const std::string& m = e->message();
    std::from_chars(m.data(), m.data() + m.size(), offset);
    // An offset equal to the length is accepted, as an error can lie at the end of the text. Text
    // that is not a number leaves -1, and the walk goes on.
    if (offset >= 0 && static_cast<size_t>(offset) <= sql.size()) return offset;
  }
  // SQLite and others name the token they stopped at: `near "FROM": syntax error`.
  const std::string& m = error.message();
  const size_t near = m.find("near \"");
  if (near != std::string::npos) {
    // Skips the six characters of the prefix up to the opening quote. With the token FROM, "SELECT
    // FROM t" gives 7, its first occurrence; an empty token is ignored.
    const size_t start = near + 6;
    const size_t end = m.find('"', start);
    if (end != std::string::npos && end > start) {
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
  // Zero is excluded so that it prints as "0" and not in exponent form. 0.0000005 becomes "5e-07",
  // while 0.000001 is still written out in full.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    // Shortest digits in exponent form, with at least two exponent digits ("1e-07", "1e+21").
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, end);
  }
  char buf[400];
  // Without a precision, to_chars writes the shortest digits that read back as the same double, so
  // 0.1 stays "0.1". Values here are below 1e21, so the buffer has ample room.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, end);
}

}  // namespace vantel::db
