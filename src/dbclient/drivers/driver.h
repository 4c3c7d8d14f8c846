// The seam between sessions and the database engines. An engine driver opens connections; a
// connection runs one statement at a time and hands its rows out as cells already clipped to
// the read's limits. SQLite is built on it here; the server engines and plug-in engines join
// through the same interfaces. Not thread-safe except where a method says so: a connection and
// its rows are used by one thread at a time (the session hands them between threads in turn).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/records.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// Size limits of one read.
inline constexpr int32_t kFullReadCellBytes = 8 * 1024 * 1024;
inline constexpr int64_t kFullReadRowBytes = 16 * 1024 * 1024;

// How long a server driver's undo of a read's wrapper (a rollback of its savepoint or READ ONLY
// transaction) may take; past it the statement is cancelled and the connection counts as lost.
inline constexpr Duration kUndoTimeout = std::chrono::seconds(3);

struct readOptions {
  // A full read passes values whole (up to kFullReadCellBytes a cell and kFullReadRowBytes a
  // row, larger fails with errFullReadLimit); otherwise values are clipped to kPreviewBytes.
  bool full = false;
  // The statement must not change the database (checked by the engine where it can tell).
  bool readOnly = true;
  // The read's encoded-result budget in bytes (0: kDefaultMaxBytes). Engines that receive a
  // result whole (libSQL over HTTP) cap what they read by it.
  int64_t maxBytes = 0;
  // An explain read: engines whose plans come from a session switch rather than a statement
  // (SQL Server's SHOWPLAN_XML) answer the statement's estimated plan instead of running it.
  bool plan = false;
  // The statement is a SELECT of this system's own making that is read to its end (a table
  // export): engines may fetch its rows in batches (PostgreSQL: through a cursor).
  bool batched = false;
};

// The rows of one running statement. Destroying it ends the statement.
class driverRows {
 public:
  virtual ~driverRows() = default;
  [[nodiscard]] virtual const std::vector<Column>& columns() const = 0;
  // Reads the next row into `row` (replacing its cells); false after the last row. Counts the
  // cells it clipped into `clipped`.
  [[nodiscard]] virtual Result<bool> next(Row& row, int64_t& clipped) = 0;
  // How many result sets the statement returned (a procedure may return several; the rows are
  // those of the last one).
  [[nodiscard]] virtual int64_t resultSets() const { return 1; }
  // Whether the engine stopped reading the answer at its size cap, so the rows next() gave are
  // only the first part of the result. Valid once next() returned false.
  [[nodiscard]] virtual bool cutShort() const { return false; }
};

// A statement prepared once on a connection and run again with new arguments (the full batches
// of an import). Used by the thread that uses its connection; destroy it before the connection.
class driverStmt {
 public:
  virtual ~driverStmt() = default;
  // Runs the statement to its end with `args`; the rows it changed (-1 when unknown).
  [[nodiscard]] virtual Result<int64_t> exec(const std::vector<Arg>& args) = 0;
};

// What a connection is for: the role decides its read-only switches and value limits.
enum class connRole : uint8_t { read, writer, catalog };

class driverConn {
 public:
  virtual ~driverConn() = default;
  // Starts a statement that returns rows.
  [[nodiscard]] virtual Result<std::unique_ptr<driverRows>> query(std::string_view sql,
                                                                  const std::vector<Arg>& args,
                                                                  const readOptions& options) = 0;
  // Runs a statement to its end; the rows it changed (-1 when unknown).
  [[nodiscard]] virtual Result<int64_t> exec(std::string_view sql,
                                             const std::vector<Arg>& args) = 0;
  // Prepares a statement to run many times. Engines without prepared statements (plug-ins) give
  // one that runs the text through exec() each time.
  [[nodiscard]] virtual Result<std::unique_ptr<driverStmt>> prepare(std::string_view sql);
  // Whether the connection still answers.
  [[nodiscard]] virtual Status ping(const Context& ctx) = 0;
  // Stops the running statement, or the next one when none runs yet, which then fails with
  // errInterrupted. Safe from any thread, also while another thread runs a statement on this
  // connection. Stays in force until clearInterrupt.
  virtual void interrupt() = 0;
  // Ends the effect of an earlier interrupt; call before watching a new statement.
  virtual void clearInterrupt() = 0;
  // Whether the server reads a backslash inside quotes as an escape (MySQL: unless its
  // NO_BACKSLASH_ESCAPES mode is on), as of the connection's last answer; unknown (nullopt)
  // where the dialect fixes it.
  [[nodiscard]] virtual std::optional<bool> backslashEscapes() const { return std::nullopt; }
  // Whether query() with readOnly wraps the read itself on every connection role, so that the
  // session adds no savepoint of its own on the writer.
  [[nodiscard]] virtual bool wrapsReads() const { return false; }
  // Whether a transaction is open on the connection; unknown (nullopt) where the engine cannot
  // tell without a round trip. An interrupted SQLite statement can end the transaction itself.
  [[nodiscard]] virtual std::optional<bool> inTransaction() const { return std::nullopt; }
};

// Where and how to connect, resolved from a Config.
struct connectTarget {
  std::string path;  // local file (file engines)
  std::string url;   // connection URL (server engines)
  connRole role = connRole::read;
  Duration connectTimeout{};
  // Through a tunnel: the port of the LoopbackRelay on 127.0.0.1 that leads to the URL's host
  // and port (0 for a direct connection). TLS still verifies the URL's host name.
  int relayPort = 0;
  // Through a tunnel: the relay makes the engine's verified TLS itself (SQL Server, whose
  // library would check the relay's address), so the driver asks for no encryption of its own.
  bool relayTLS = false;
  // A sign-in obtained for this connection (AWS): used in place of the URL's user (when not
  // empty) and password (when set). The URL of such a connection carries no password.
  std::string user{};
  std::optional<std::string> password{};
};

class engineDriver {
 public:
  virtual ~engineDriver() = default;
  [[nodiscard]] virtual std::string_view dialect() const = 0;
  [[nodiscard]] virtual Result<std::unique_ptr<driverConn>> connect(
      const Context& ctx, const connectTarget& target) = 0;
};

// The driver of an engine ID ("sqlite", ...); null when this build has none for it.
[[nodiscard]] engineDriver* driverFor(std::string_view engineID);

// Makes `driver` the driver of engine `engineID` (a plug-in engine, added to the engine table by
// its own code) for the rest of the process; the built-in drivers cannot be replaced. Fails when
// the ID has a driver already. Safe from any thread.
[[nodiscard]] Status RegisterDriver(std::string_view engineID,
                                    std::unique_ptr<engineDriver> driver);

// The identity of an error the database itself reported for a statement.
inline constexpr ErrorKind errDatabase{"database error"};
// A statement was stopped by interrupt().
inline constexpr ErrorKind errInterrupted{"interrupted"};

// A database error with its message and, when the engine reported one, the byte position of
// the fault inside the statement (kept in the cause chain for ErrorOffset).
[[nodiscard]] Error driverError(std::string message, int offset = -1);

// Whose numbering an engine's own error code follows.
enum class codeFamily : uint8_t {
  sqlstate,   // PostgreSQL's five-character SQLSTATE
  mysql,      // MySQL and MariaDB error numbers
  sqlite,     // SQLite extended result codes
  sqlserver,  // SQL Server error numbers
};

// The code an engine gave a failed statement.
struct engineCode {
  codeFamily family = codeFamily::sqlstate;
  std::string code;

  friend bool operator==(const engineCode&, const engineCode&) = default;
};

// A database error that also carries the engine's code, hidden from its text (kept in the cause
// chain for EngineCode).
[[nodiscard]] Error driverError(std::string message, engineCode code, int offset = -1);

// The engine's code of the first database error in the chain that carries one.
[[nodiscard]] std::optional<engineCode> EngineCode(const Error& error);

// Whether the database refused a write because the transaction is read-only: PostgreSQL's
// SQLSTATE 25006 or MySQL's error 1792; never on SQLite or SQL Server.
[[nodiscard]] bool readOnlyRefusal(const Error& error);

// One sentence (ending in ". ") on a NOT NULL, foreign key, unique or CHECK violation, to put in
// front of the database's own error; empty for any other error.
[[nodiscard]] std::string constraintHint(const Error& error);

// The byte offset of the error's position within `sql`, negative when unknown.
[[nodiscard]] int ErrorOffset(const Error& error, std::string_view sql);

// The text form of a float cell: the shortest decimal that reads back as the same double, in
// exponent form below 1e-6 and from 1e21; "NaN", "+Inf", "-Inf".
[[nodiscard]] std::string FloatText(double value);

}  // namespace vantel::db
