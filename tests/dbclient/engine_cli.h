// Test helper: runs an engine's own command-line client (sqlite3, psql, mariadb) with a script
// on its standard input, as a user would, to compare its end state with a split run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vantel::testing {

struct CliResult {
  int status = -1;     // exit status, or -1 when it did not run or died by a signal
  std::string output;  // standard output and error together
};

// Runs argv[0] (looked up on PATH) with `input` as standard input and `extraEnv` ("NAME=value")
// added to the environment. `scratch` is a folder for the input and output files.
inline CliResult RunCli(const std::vector<std::string>& argv, const std::string& input,
                        const std::vector<std::string>& extraEnv,
                        const std::filesystem::path& scratch) {
  const auto in = scratch / "cli-input.sql";
  const auto out = scratch / "cli-output.txt";
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& e : extraEnv) env.push_back(e);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  CliResult result;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  result.output = ss.str();
  return result;
}

struct MariaURL {
  std::string user, password, host, database;
  unsigned port = 3306;
};

inline std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// mysql://user:password@host:port/database
inline MariaURL ParseMariaURL(std::string_view url) {
  MariaURL u;
  url.remove_prefix(url.find("://") + 3);
  const size_t at = url.rfind('@');
  const std::string_view cred = url.substr(0, at);
  std::string_view rest = url.substr(at + 1);
  u.user = PercentDecode(cred.substr(0, cred.find(':')));
  u.password = PercentDecode(cred.substr(cred.find(':') + 1));
  rest = rest.substr(0, rest.find('?'));
  const size_t slash = rest.find('/');
  const std::string_view hostport = rest.substr(0, slash);
  u.database = std::string(rest.substr(slash + 1));
  const size_t colon = hostport.rfind(':');
  u.host = std::string(hostport.substr(0, colon));
  if (colon != std::string_view::npos) u.port = std::stoul(std::string(hostport.substr(colon + 1)));
  return u;
}

// Runs the mariadb shell on the database of a mysql:// URL with `input`.
inline CliResult RunMariaDB(const std::string& url, const std::string& input,
                            const std::filesystem::path& scratch) {
  const MariaURL u = ParseMariaURL(url);
  return RunCli({"mariadb", "--no-defaults", "--batch", "--skip-column-names", "--host=" + u.host,
                 "--port=" + std::to_string(u.port), "--user=" + u.user, u.database},
                input, {"MYSQL_PWD=" + u.password}, scratch);
}

// Runs psql on a postgres:// URL with `input`, printing bare rows.
inline CliResult RunPsql(const std::string& url, const std::string& input,
                         const std::filesystem::path& scratch) {
  return RunCli({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", url}, input, {}, scratch);
}

}  // namespace vantel::testing
