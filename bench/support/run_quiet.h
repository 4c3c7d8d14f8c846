// Runs a client program (psql, mariadb, sqlite3) with its output discarded, for benchmarks that
// time what a user would run instead of ours.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace vantel::bench {

// False when the program could not run or failed. `extraEnv` entries are added to this
// process's environment ("NAME=value").
inline bool RunQuiet(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
  envs.insert(envs.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The wall time (ms) of RunQuiet, or -1 when the program failed.
inline double RunQuietMs(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
  const auto start = std::chrono::steady_clock::now();
  if (!RunQuiet(std::move(argv), extraEnv)) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// What statements cost in an open session of a shell: the wall time (ms) of `session` (the shell
// running them) less that of the same shell running only `SELECT 1`, so that its start, TLS and
// login are not counted; -1 when either failed. `connect` is the shell and its connection
// arguments, `statements` its "-c" arguments.
inline double SessionStatementsMs(const std::vector<std::string>& connect,
                                  const std::vector<std::string>& statements,
                                  const std::vector<std::string>& extraEnv) {
  std::vector<std::string> one = connect, all = connect;
  one.insert(one.end(), {"-c", "SELECT 1"});
  for (const std::string& st : statements) all.insert(all.end(), {"-c", st});
  const double base = RunQuietMs(one, extraEnv), whole = RunQuietMs(all, extraEnv);
  if (base < 0 || whole < 0) return -1;
  return whole > base ? whole - base : 0;
}

}  // namespace vantel::bench
