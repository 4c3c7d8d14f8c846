/*
 * Turns a backup request into a command line for pg_dump, mysqldump or mariadb-dump and streams
 * what the program prints into a backup file. Both engine functions find the tool, check the
 * requested table, build the arguments and hand them to runDumpCommand through inputsOf. That
 * function creates the output, starts the program, copies, waits, and publishes the file after a
 * successful exit. The overloads taking a Client derive a toolSource and call the others.
 */
#include "dbclient/transfer/dump_run.h"

#include <optional>

#include "base/process.h"
#include "base/process_errors.h"
#include "dbclient/core/client.h"

namespace vantel::db {

namespace {

// Counted in bytes, quotes included.
constexpr size_t kMaxTableIdentity = 32'768;

// Doubles inner quotes, so a"b becomes "a""b". It writes double quotes whatever the dialect, so it
// suits the PostgreSQL path and not the MySQL one.
std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The program's path and the connection arguments come first; callers append options and then any
// positional names.
std::vector<std::string> commandLine(const std::string& tool, const toolConnection& conn) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), conn.args.begin(), conn.args.end());
  return argv;
}

dumpRunInputs inputsOf(std::vector<std::string> argv, const toolConnection& conn,
                       const std::string& target, const BackupOptions& options,
                       const BackupProgressFunc& onProgress) {
  return dumpRunInputs{std::move(argv), conn.env,          conn.secret,
                       target,          options.Overwrite, onProgress};
}

}  // namespace

// Splits a table identity without consulting the database. With double quotes, "sales"."a""b"
// gives schema sales and table a"b, while a bare orders gives an empty schema and table orders.
// Errors leave nothing half parsed for the caller.
Result<tableIdentity> parseBackupTableIdentity(std::string_view dialect, std::string_view text) {
  const char q = dialect == "mysql" ? '`' : '"';
  // The explicit length 3 keeps the NUL in the searched set; without it the literal would end at
  // its first character.
  if (text.empty() || text.size() > kMaxTableIdentity ||
      text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return Fail("invalid or oversized table identity");
  }
  constexpr const char* kNotFromCatalog =
      "table identity must be a quoted schema and table from the catalog";
  if (text.front() != q) {
    // A bare name is taken whole, so one with a dot is refused: a.b could be a schema and a table
    // or a single name. A leading '-' is refused because it could read as an option.
    if (text.find(q) == std::string_view::npos && text.find('.') == std::string_view::npos &&
        !text.starts_with('-')) {
      return tableIdentity{"", std::string(text)};
    }
    return Fail(kNotFromCatalog);
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // Each pass reads one quoted part, and then either the text ends or a dot must lead to another
  // part.
  for (;;) {
    if (i >= text.size() || text[i] != q) return Fail(kNotFromCatalog);
    ++i;
    std::string part;
    bool closed = false;
    while (i < text.size()) {
      if (text[i] == q) {
        // Two quotes in a row are one quote of the name; a single one closes the part.
        if (i + 1 < text.size() && text[i + 1] == q) {
          part += q;
          i += 2;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      part += text[i++];
    }
    // Rejects a part whose closing quote never came, and the empty name "".
    if (!closed || part.empty()) return Fail("invalid quoted table identity");
    parts.push_back(std::move(part));
    if (i == text.size()) break;
    // Only a dot may follow a closing quote, and not as the last character, so "a". fails here.
    if (text[i] != '.' || i + 1 == text.size()) return Fail("invalid qualified table identity");
    ++i;
  }
  if (parts.size() == 1) return tableIdentity{"", std::move(parts[0])};
  if (parts.size() == 2) return tableIdentity{std::move(parts[0]), std::move(parts[1])};
  return Fail("table identity requires schema and table");
}

Result<BackupResult> runDumpCommand(const Context& ctx, std::string_view name, std::string method,
                                    const dumpRunInputs& run) {
  const std::string program(name);
  // The output is made before the program starts, so an unusable target fails without running a
  // dump.
  VANTEL_TRY(auto out, backupOutput::create(ctx, run.target, run.onProgress));
  ProcessSpec spec;
  spec.argv = run.argv;
  spec.env = run.env;
  spec.stderr_limit = kDumpStderrBytes;
  // A cancel stops the program's group, and kills it when it has not ended a second later.
  spec.term_grace = std::chrono::duration_cast<std::chrono::milliseconds>(kDumpStopGrace);
  auto proc = Process::Start(spec);
  if (!proc && proc.error().Is(kPipeFailed))
    return Fail(Error::Wrap("preparing " + program + " stdout", std::move(proc).error()));
  if (!proc) return Fail(Error::Wrap("starting " + program, std::move(proc).error()));

  // The dump streams through the 64 KiB buffer into the file; it is never held whole.
  std::optional<Error> copyFailed;
  // An empty chunk is the normal end of output. A read that fails because of a cancel is not
  // recorded as a copy error, so that ctx.Err() below reports it.
  for (;;) {
    auto chunk = proc->Read(ctx, kBackupBufferBytes);
    if (!chunk) {
      if (!ctx.IsDone()) copyFailed = std::move(chunk).error();
      break;
    }
    if (chunk->empty()) break;
    if (auto w = out->write(*chunk); !w) {
      copyFailed = std::move(w).error();
      break;
    }
  }
  // Nobody reads the pipe after a failed copy, so a program still writing could block and Wait
  // would not return.
  if (copyFailed && !ctx.IsDone()) proc->Kill();
  auto exit = proc->Wait(ctx);
  // The order of these checks picks the message: a cancel comes before a copy error, a copy error
  // before a failed wait, and that before the exit status, since killing the program also spoils
  // its exit.
  VANTEL_TRY_STATUS(ctx.Err());
  if (copyFailed) return Fail(Error::Wrap("writing " + program + " output", *copyFailed));
  if (!exit) return Fail(Error::Wrap(program + " failed", std::move(exit).error()));
  if (!exit->success()) {
    // The secret is passed so that it can be removed from the program's error text. When nothing
    // is left to show, the exit status describes the failure.
    const std::string shown = sanitizeDumpStderr(proc->err(), run.secret);
    if (!shown.empty()) return Fail(program + " failed: " + shown);
    return Fail(program + " failed: " + exit->Describe());
  }
  // Published last, after a clean exit and a successful close, so a partial dump does not take the
  // target name.
  VANTEL_TRY_STATUS(out->close());
  return out->publish(run.overwrite, std::move(method));
}

Result<BackupResult> backupPostgres(const Context& ctx, const toolSource& source,
                                    const std::string& target, const BackupProgressFunc& onProgress,
                                    const BackupOptions& options) {
  const foundTool tool = findBackupTool("pg_dump", postgresToolDirs());
  if (tool.path.empty()) return Fail("pg_dump not found on PATH; install PostgreSQL client tools");
  std::string tableArg;
  if (!options.Table.empty()) {
    VANTEL_TRY(tableIdentity id, parseBackupTableIdentity("postgres", options.Table));
    // pg_dump reads --table as a pattern; the double quotes keep upper case and characters such as
    // * literal. A bare Orders is passed as "Orders".
    tableArg = id.schema.empty() ? quoteIdentifier(id.table)
                                 : quoteIdentifier(id.schema) + "." + quoteIdentifier(id.table);
  }
  VANTEL_TRY(toolConnection conn, pgToolConnection(ctx, source, tool.pathEnv));
  std::vector<std::string> argv = commandLine(tool.path, conn);
  argv.emplace_back("--format=plain");
  if (options.SchemaOnly) argv.emplace_back("--schema-only");
  if (!tableArg.empty()) argv.push_back("--table=" + tableArg);
  return runDumpCommand(ctx, "pg_dump", "pg_dump",
                        inputsOf(std::move(argv), conn, target, options, onProgress));
}

Result<BackupResult> backupMySQL(const Context& ctx, const toolSource& source,
                                 const std::string& target, const BackupProgressFunc& onProgress,
                                 const BackupOptions& options) {
  // The name follows the tool that was found, for the connection arguments and the messages; the
  // method label stays "mysqldump" either way.
  std::string program = "mysqldump";
  foundTool tool = findBackupTool(program, mysqlToolDirs());
  if (tool.path.empty()) {
    program = "mariadb-dump";
    tool = findBackupTool(program, mysqlToolDirs());
  }
  if (tool.path.empty()) {
    return Fail(
        "mysqldump (or mariadb-dump) not found on PATH; install MySQL or MariaDB client tools");
  }
  VANTEL_TRY(toolConnection conn,
             mysqlToolConnection(ctx, source, program, tool.path, tool.pathEnv));
  std::string database = conn.database;
  std::string table;
  if (!options.Table.empty()) {
    VANTEL_TRY(tableIdentity id, parseBackupTableIdentity("mysql", options.Table));
    // A schema in the table identity replaces the connection's database: `shop`.`orders` dumps
    // orders from shop.
    if (!id.schema.empty()) database = std::move(id.schema);
    table = std::move(id.table);
  }
  if (database.empty()) return Fail("MySQL backup requires a database name");
  // Both go in as plain positional arguments, where a leading "-" would read as an option.
  if (database.starts_with('-') || table.starts_with('-')) {
    return Fail("mysqldump cannot back up a database or table whose name starts with '-'");
  }
  std::vector<std::string> argv = commandLine(tool.path, conn);
  // Dumps from one transaction, which gives InnoDB tables a consistent snapshot without locking
  // them.
  argv.emplace_back("--single-transaction");
  // Stored routines belong to the whole database, so a dump of one table leaves them out.
  if (table.empty()) argv.emplace_back("--routines");
  if (options.SchemaOnly) argv.emplace_back("--no-data");
  // The first positional argument is read as the database and the next as a table, so this order
  // is fixed.
  argv.push_back(database);
  if (!table.empty()) argv.push_back(table);
  return runDumpCommand(ctx, program, "mysqldump",
                        inputsOf(std::move(argv), conn, target, options, onProgress));
}

Result<BackupResult> backupPostgres(const Context& ctx, Client& client, const std::string& target,
                                    const BackupProgressFunc& onProgress,
                                    const BackupOptions& options) {
  return backupPostgres(ctx, toolSourceOf(client), target, onProgress, options);
}

Result<BackupResult> backupMySQL(const Context& ctx, Client& client, const std::string& target,
                                 const BackupProgressFunc& onProgress,
                                 const BackupOptions& options) {
  return backupMySQL(ctx, toolSourceOf(client), target, onProgress, options);
}

}  // namespace vantel::db
