// Unlocking an existing secrets.enc (`Open` of a new run: read, Argon2id at 3 passes over
// 64 MiB in 4 lanes, authenticated decryption), against the reference `argon2` command with the
// same parameters and against the derivation alone. Peak memory is measured in a child process
// that does one unlock and nothing else (its maximum resident set, less that of an idle child).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "stores/secrets_crypto.h"
#include "stores/secrets_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantel::Result;
using vantel::store::SecretFile;

constexpr const char* kPassphrase = "a benchmark passphrase";
const std::string kSalt = "0123456789abcdef";

// A folder holding a secrets.enc with a few secrets, made once and removed at exit.
struct Fixture {
  fs::path dir;
  fs::path file;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    file = dir / "vantel" / "secrets.enc";
    SecretFile made(source());
    if (!made.Open(kPassphrase, kPassphrase)) std::abort();
    for (int i = 0; i < 20; ++i) {
      if (!made.Set("vantel.connection/profile" + std::to_string(i),
                    "password " + std::to_string(i)))
        std::abort();
    }
  }
  ~Fixture() { fs::remove_all(dir); }
  SecretFile::PathSource source() const {
    return [p = file] { return Result<fs::path>(p); };
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void unlockOnce() {
  SecretFile file(fixture().source());
  if (!file.Open(kPassphrase, "")) std::abort();
}

// The maximum resident set (KiB) of a forked child that runs `work`.
long childPeakKiB(void (*work)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

void idle() {}

// Runs argv with `input` on stdin; the child's rusage (for its peak memory).
struct rusage runCommand(const std::vector<std::string>& argv, const std::string& input) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  close(in[1]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return usage;
}

void BM_OpenExisting(benchmark::State& state) {
  fixture();
  for (auto _ : state) unlockOnce();
  const long peak = childPeakKiB(unlockOnce), base = childPeakKiB(idle);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
  state.counters["above_idle_MiB"] = static_cast<double>(peak - base) / 1024;
}
BENCHMARK(BM_OpenExisting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_DeriveKeyOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto key = vantel::store::detail::deriveKey(kPassphrase, kSalt);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DeriveKeyOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Argon2Command(benchmark::State& state) {
  const std::vector<std::string> argv = {"argon2", kSalt, "-id", "-t", "3",  "-m",
                                         "16",     "-p",  "4",   "-l", "32", "-r"};
  long peak = 0;
  for (auto _ : state) peak = runCommand(argv, kPassphrase).ru_maxrss;
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_Argon2Command)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
