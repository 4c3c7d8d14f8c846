/*
 * Turns a connection's settings into the arguments, environment and temporary resources with which
 * a PostgreSQL or MySQL-family client program reaches the same server. A caller first looks up the
 * program, which also yields the PATH string that the two connection builders place in the child's
 * environment. Each builder resolves the URL, then the credentials, then starts a loopback relay
 * if there is a route, and settles TLS after that. Whatever must be undone later is queued in the
 * returned toolConnection, so that object has to live until the program has ended. Passwords
 * travel in the environment and not in the arguments.
 */
#include "dbclient/transfer/tool_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/process.h"
#include "base/random.h"
#include "dbclient/core/client.h"
#include "dbclient/core/loopback_relay.h"
#include "dbclient/core/route.h"
#include "dbclient/drivers/tls/rds_roots.h"
#include "dbclient/drivers/tls/system_roots.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/sql/message_text.h"
#include "dbclient/sql/text.h"

extern char** environ;

namespace vantel::db {

namespace {

constexpr Duration kVersionProbe = std::chrono::seconds(5);

// stat() follows symbolic links, so a link to a program counts. One execute bit of the three is
// enough, whoever it belongs to.
bool executableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string option(const connectionURL& url, std::string_view key) {
  return url.Option(key).value_or("");
}

// The connection's URL, or the locator's error; a file locator has none.
Result<connectionURL> serverURL(const Config& config) {
  VANTEL_TRY(Locator loc, config.locator());
  if (!loc.URL) return Fail("client tools need a server connection");
  return std::move(*loc.URL);
}

// The user and password after the URL's and, with an AWS sign-in, the sign-in's.
Result<urlCredentials> credentialsOf(const Context& ctx, const Config& config,
                                     const connectionURL& url) {
  urlCredentials c = extractURLCredentials(url);
  if (config.Auth) {
    VANTEL_TRY(AWSAuth::Credentials signIn, config.Auth->credentials(ctx));
    // A sign-in without a user name keeps the URL's user, but its password always replaces the
    // URL's.
    if (!signIn.User.empty()) c.user = std::move(signIn.User);
    c.password = std::move(signIn.Password);
    c.passwordGiven = true;
  }
  return c;
}

// Through a tunnel route: a loopback relay to the URL's host and port, registered in cleanup.
Result<int> startRelay(const Context& ctx, const toolSource& source, const std::string& host,
                       const std::string& port, toolConnection& tool) {
  // Checked before the relay starts, so that a route that is down is reported in its own words and
  // not as a failed connection of the client program.
  if (auto live = source.route->live(ctx); !live) {
    return Fail(source.route->explain(std::move(live).error()));
  }
  // An IPv6 host needs brackets to keep its colons apart from the port: ::1 and 5432 give
  // [::1]:5432.
  const std::string target =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  const Duration timeout = source.config.Pool.ConnectTimeout > Duration::zero()
                               ? source.config.Pool.ConnectTimeout
                               : kDefaultConnectTimeout;
  // The callback owns its copies of the route pointer and the target, because it is called after
  // this function has returned and `source` may be gone.
  auto relay = LoopbackRelay::Start(
      [r = source.route, target](const Context& dctx) { return r->dial(dctx, "tcp", target); },
      timeout);
  if (!relay) {
    return Fail(Error::Wrap("starting local tunnel forwarder", std::move(relay).error()));
  }
  // std::function needs a copyable callable, hence the shared pointer. The cleanup step is also
  // what keeps the relay alive once this function returns.
  std::shared_ptr<LoopbackRelay> shared = std::move(*relay);
  tool.cleanup.emplace_back([shared] { shared->close(); });
  return shared->port();
}

// A temporary CA file of `pem`, its removal registered; empty when none was written.
std::string tempCA(std::string_view pem, toolConnection& tool) {
  std::string path = writeTempCA(pem);
  if (!path.empty()) tool.cleanup.emplace_back([path] { (void)::unlink(path.c_str()); });
  return path;
}

}  // namespace

// Each step is taken off the list before it runs, so a second close(), or the destructor after an
// explicit one, does not repeat it.
void toolConnection::close() {
  while (!cleanup.empty()) {
    auto step = std::move(cleanup.back());
    cleanup.pop_back();
    if (step) step();
  }
}

std::vector<std::string> postgresToolDirs() {
  std::vector<std::pair<int, std::string>> versions;
  std::error_code ec;
  // If the folder is missing, `ec` is set and the iterator equals the end, so only the fixed
  // folders remain.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit names are versions. The limit of six digits keeps std::stoi from overflowing.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit) || name.size() > 6) {
      continue;
    }
    versions.emplace_back(std::stoi(name), entry.path().string() + "/bin");
  }
  // Compared as numbers: 16 comes before 9, while a text comparison would put "9" first.
  std::sort(versions.begin(), versions.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<std::string> dirs;
  for (auto& v : versions) dirs.push_back(std::move(v.second));
  dirs.emplace_back("/usr/local/pgsql/bin");
  dirs.emplace_back("/usr/local/bin");
  return dirs;
}

std::vector<std::string> mysqlToolDirs() { return {"/usr/local/mysql/bin", "/usr/local/bin"}; }

foundTool findBackupTool(std::string_view name, const std::vector<std::string>& extraDirs) {
  const std::string processPath = envValue("PATH");
  foundTool found{{}, processPath};
  std::vector<std::string> dirs;
  for (const std::string& d : extraDirs) {
    // Empty names are skipped because an empty PATH entry means the current directory.
    if (d.empty() || std::find(dirs.begin(), dirs.end(), d) != dirs.end()) continue;
    dirs.push_back(d);
  }
  for (const std::string& d : dirs) {
    // No separator goes before the first entry: with PATH unset, a leading ':' would add the
    // current directory to the search.
    if (!found.pathEnv.empty()) found.pathEnv += ':';
    found.pathEnv += d;
  }
  // The search uses the process's own PATH first, so a program found there wins over the extra
  // folders. found.pathEnv is already complete, whichever way the function returns.
  if (auto p = LookPath(name, processPath)) {
    found.path = std::move(*p);
    return found;
  }
  for (const std::string& d : dirs) {
    std::string candidate = d + "/" + std::string(name);
    if (executableFile(candidate)) {
      found.path = std::move(candidate);
      return found;
    }
  }
  return found;
}

// The result refers to the configuration instead of owning a copy, so it must not outlive it; the
// route is shared.
toolSource toolSourceOf(const Client& client) {
  return toolSource{client.config(), client.route()};
}

urlCredentials extractURLCredentials(const connectionURL& url) {
  urlCredentials c{url.User, url.Password, url.HasPassword};
  // The first match in query order wins: user=a&user=b gives "a".
  auto first = [&](std::string_view key) -> const std::string* {
    for (const auto& [k, v] : url.Query) {
      if (k == key) return &v;
    }
    return nullptr;
  };
  if (c.user.empty()) {
    if (const std::string* u = first("user")) c.user = *u;
  }
  // The test is whether a password was given, not whether it is empty: an explicitly empty one in
  // the URL still rules out the query's.
  if (!c.passwordGiven) {
    if (const std::string* p = first("password")) {
      c.password = *p;
      c.passwordGiven = true;
    }
  }
  return c;
}

std::vector<std::string> processEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> cleanBackupEnv(const std::vector<std::string>& inherited,
                                        std::string_view pathEnv,
                                        const std::vector<std::string>& drop,
                                        std::string_view dropPrefix) {
  std::vector<std::string> env;
  for (const std::string& entry : inherited) {
    // Split at the first '=', since a value may contain more of them. Entries without one are
    // dropped.
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = std::string_view(entry).substr(0, eq);
    // The inherited PATH is left out so that the entry appended at the end is the only one.
    if (name == "PATH" || std::find(drop.begin(), drop.end(), name) != drop.end()) continue;
    if (!dropPrefix.empty() && name.starts_with(dropPrefix)) continue;
    env.push_back(entry);
  }
  env.push_back("PATH=" + std::string(pathEnv));
  return env;
}

std::string systemCAFile() {
  std::string f = envValue("SSL_CERT_FILE");
  struct stat st {};
  if (f.empty() || ::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return f;
}

bool mariaDBTool(const Context& ctx, std::string_view program, std::string_view toolPath,
                 const std::vector<std::string>& env) {
  if (program.starts_with("mariadb")) return true;
  // The limit is derived from `ctx`, so cancelling the backup also ends the probe.
  auto [probeCtx, cancel] = WithTimeout(ctx, kVersionProbe);
  ProcessSpec spec;
  spec.argv = {std::string(toolPath), "--version"};
  spec.env = env;
  spec.stdout_limit = 64 * 1024;
  auto out = Run(probeCtx, spec);
  cancel();
  return out && out->out.find("MariaDB") != std::string::npos;
}

std::string sanitizeDumpStderr(std::string_view text, std::string_view secret) {
  const size_t b = text.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  text = text.substr(b, text.find_last_not_of(" \t\r\n\v\f") - b + 1);
  std::string s(text);
  // An empty secret would match at every position, so it is skipped.
  if (!secret.empty()) {
    // The search resumes after the 10 characters of "[REDACTED]". Otherwise a secret such as "RED"
    // would be found again inside its own replacement and the loop would not end.
    for (size_t at = s.find(secret); at != std::string::npos; at = s.find(secret, at + 10)) {
      s.replace(at, secret.size(), "[REDACTED]");
    }
  }
  // Cut only after the secret is replaced: cutting first could leave part of a secret at the edge,
  // which no longer matches. A UTF-8 character split by the cut is left for MessageText() to
  // escape.
  if (s.size() > kShownStderrBytes) s.resize(kShownStderrBytes);
  return MessageText(s);
}

Result<toolConnection> pgToolConnection(const Context& ctx, const toolSource& source,
                                        std::string_view pathEnv) {
  VANTEL_TRY(connectionURL url, serverURL(source.config));
  std::string port = url.Port.empty() ? "5432" : url.Port;
  std::string database = url.Database.empty() ? option(url, "dbname") : url.Database;
  VANTEL_TRY(urlCredentials creds, credentialsOf(ctx, source.config, url));
  toolConnection tool;
  std::string hostAddr;
  if (source.route) {
    VANTEL_TRY(const int relayPort, startRelay(ctx, source, url.Host, port, tool));
    port = std::to_string(relayPort);
    hostAddr = LoopbackRelay::host();
  }
  // The real host name stays here even through the relay. libpq connects to PGHOSTADDR when it is
  // set but checks the certificate against the host name, so verify-full keeps working.
  tool.args.push_back("--host=" + url.Host);
  tool.args.push_back("--port=" + port);
  if (!creds.user.empty()) tool.args.push_back("--username=" + creds.user);
  if (!database.empty()) {
    // The name is wrapped in a connection string because libpq would read a bare name containing
    // '=' as one. Backslashes and quotes are escaped: it's becomes dbname='it\'s'.
    std::string quoted;
    for (char c : database) {
      if (c == '\\' || c == '\'') quoted += '\\';
      quoted += c;
    }
    tool.args.push_back("--dbname=dbname='" + quoted + "'");
  }
  // Without a usable password the program fails instead of waiting at a prompt.
  tool.args.emplace_back("--no-password");

  // libpq reads many PG* variables (service files, options, TLS files): none is inherited, nor
  // the other engine's password.
  tool.env = cleanBackupEnv(processEnvironment(), pathEnv, {"MYSQL_PWD"}, "PG");
  // The PG variables are added after the cleaning, which would have removed them by their prefix.
  if (!hostAddr.empty()) tool.env.push_back("PGHOSTADDR=" + hostAddr);
  if (creds.passwordGiven) tool.env.push_back("PGPASSWORD=" + creds.password);
  std::string mode = option(url, "sslmode");
  // A token or secret from an AWS sign-in travels only over verified TLS.
  if (source.config.Auth && mode.empty()) mode = "verify-full";
  std::string rootCert = option(url, "sslrootcert");
  // A CA file named in the URL wins. Otherwise an RDS host gets the RDS roots, with the system
  // bundle as the fallback.
  if (rootCert.empty() && (mode == "verify-full" || mode == "verify-ca")) {
    if (isRDSHost(url.Host)) rootCert = rdsRootCAs();
    // As the driver does: a verified mode without a CA file checks against the system roots.
    if (rootCert.empty()) rootCert = systemCABundle();
  }
  if (!mode.empty()) tool.env.push_back("PGSSLMODE=" + mode);
  if (!rootCert.empty()) tool.env.push_back("PGSSLROOTCERT=" + rootCert);
  if (auto v = url.Option("sslcert"); v && !v->empty()) tool.env.push_back("PGSSLCERT=" + *v);
  if (auto v = url.Option("sslkey"); v && !v->empty()) tool.env.push_back("PGSSLKEY=" + *v);
  tool.secret = creds.password;
  tool.database = std::move(database);
  return tool;
}

Result<toolConnection> mysqlToolConnection(const Context& ctx, const toolSource& source,
                                           std::string_view program, std::string_view toolPath,
                                           std::string_view pathEnv) {
  VANTEL_TRY(connectionURL url, serverURL(source.config));
  std::string host = url.Host;
  std::string port = url.Port.empty() ? "3306" : url.Port;
  VANTEL_TRY(urlCredentials creds, credentialsOf(ctx, source.config, url));
  toolConnection tool;
  // Here the relay's address replaces the host name itself, which is why the certificate's name
  // cannot be checked further down.
  if (source.route) {
    VANTEL_TRY(const int relayPort, startRelay(ctx, source, url.Host, port, tool));
    host = LoopbackRelay::host();
    port = std::to_string(relayPort);
  }
  const bool viaRoute = static_cast<bool>(source.route);
  const AWSAuth* auth = source.config.Auth.get();
  // Option files could set a password, an init command or another server: none is read.
  tool.args = {"--no-defaults", "--host=" + host, "--port=" + port};
  // Appended after --no-defaults, which these programs accept only as the first option; the
  // caller's arguments must follow it too.
  if (!creds.user.empty()) tool.args.push_back("--user=" + creds.user);
  // For the host "localhost" the client would otherwise use the Unix socket and ignore the port.
  tool.args.emplace_back("--protocol=TCP");
  // The token is sent through the cleartext plugin, which the client keeps off unless asked, so it
  // relies on the TLS flags chosen below.
  if (auth != nullptr && auth->usesIAMToken()) tool.args.emplace_back("--enable-cleartext-plugin");

  // Kept free of the password, since the version probe runs with it too; MYSQL_PWD is added only
  // to the final copy.
  const std::vector<std::string> env =
      cleanBackupEnv(processEnvironment(), pathEnv, {"MYSQL_PWD"}, "PG");
  const std::string tls = option(url, "tls");
  // A token or secret from an AWS sign-in travels only over verified TLS.
  const bool verify = tls == "true" || (auth != nullptr && tls != "skip-verify");
  // An AWS sign-in without a "tls" option verifies, and with "skip-verify" it only encrypts.
  // Without a sign-in, values other than "true" and "skip-verify" add no TLS flags.
  if (verify || tls == "skip-verify") {
    // This system's MySQL URLs name the TLS files "ca", "cert" and "key".
    std::string ca = option(url, "ca");
    if (ca.empty() && verify) {
      if (isRDSHost(url.Host)) ca = rdsRootCAs();
      if (ca.empty()) ca = systemCAFile();
      if (ca.empty()) ca = tempCA(systemRootsPEM(), tool);
      if (ca.empty()) {
        tool.close();
        return Fail(
            "no CA certificate file was found to verify the server's TLS certificate; set "
            "SSL_CERT_FILE to a PEM bundle and try again");
      }
    }
    // The two families spell their TLS options differently, so the program is probed only when
    // such options are needed.
    const bool maria = mariaDBTool(ctx, program, toolPath, env);
    // Only skip-verify arrives here without a CA file; the verified case has found one or
    // returned.
    if (ca.empty()) {
      tool.args.emplace_back(maria ? "--ssl" : "--ssl-mode=REQUIRED");
    } else if (maria) {
      tool.args.emplace_back("--ssl");
      tool.args.push_back("--ssl-ca=" + ca);
      if (!viaRoute) tool.args.emplace_back("--ssl-verify-server-cert");
    } else {
      // Through the relay the client sees a loopback address that the certificate does not name,
      // so VERIFY_CA checks the chain but not the name.
      tool.args.emplace_back(viaRoute ? "--ssl-mode=VERIFY_CA" : "--ssl-mode=VERIFY_IDENTITY");
      tool.args.push_back("--ssl-ca=" + ca);
    }
    if (auto v = url.Option("cert"); v && !v->empty()) tool.args.push_back("--ssl-cert=" + *v);
    if (auto v = url.Option("key"); v && !v->empty()) tool.args.push_back("--ssl-key=" + *v);
  }
  tool.env = env;
  if (creds.passwordGiven) tool.env.push_back("MYSQL_PWD=" + creds.password);
  tool.secret = creds.password;
  // No argument names the database; the caller gets it through this field alone.
  tool.database = url.Database;
  return tool;
}

}  // namespace vantel::db
