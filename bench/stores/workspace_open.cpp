// openWorkspaceStore of a 200 MB workspace.json (129 workspaces of 32 inline drafts each),
// against reading the same file and parsing it with nlohmann alone.
//
// Times come from Google Benchmark. Peak memory is the peak resident set (VmHWM) of a fresh
// child process (this program re-run with --peak-child) doing the work once, so that one
// measurement never inherits the pages of another.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "stores/private_file.h"
#include "stores/workspace_store.h"

// Passed to posix_spawn so that the child gets this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vantel::store;

// With the top-level entry there are 130 entries of 32 drafts, 4,160 in all. At about 45,500 bytes
// each that is 189 MB of text, and JSON escapes bring the file to about 200 MB.
constexpr int kWorkspaces = 129;
constexpr int kDrafts = 32;
constexpr std::size_t kDraftBytes = 45'500;  // inline: below the 65,536-byte draft-file size

// main sets this before anything reads it: from the new temporary folder in the parent, from the
// last argument in a peak-memory child.
fs::path gDir;  // the configuration folder holding the generated workspace.json

// Repeats one line until another would pass kDraftBytes, so the text ends on a whole line. A
// four-digit seed gives 72-byte lines, 631 of them, 45,432 bytes. The quotes, backslash and
// newline in each line give a JSON parser escapes to undo.
std::string DraftText(int seed) {
  std::string line = "select id, name, \"email\" from users where id = " + std::to_string(seed) +
                     " and note <> 'a\\tb';\n";
  std::string text;
  text.reserve(kDraftBytes + line.size());
  while (text.size() + line.size() <= kDraftBytes) text += line;
  return text;
}

// Appends the members without surrounding braces, because Generate uses them both at the top level
// and inside each workspace. The caller writes the braces and the commas around them.
void AppendEntry(std::string& out, int seed) {
  nlohmann::ordered_json drafts = nlohmann::ordered_json::array();
  for (int d = 0; d < kDrafts; ++d) {
    // The seeds don't overlap between entries: entry 2, draft 5 gets 69, and entry 3 starts at 96.
    // No two drafts therefore hold the same text.
    drafts.push_back({{"query", DraftText(seed * kDrafts + d)},
                      {"path", ""},
                      {"cursor", 12},
                      {"anchor", 12},
                      {"open", true},
                      {"dirty", false}});
  }
  out += "\"layout\": \"dock1 v0.5([*Results],[Explorer])\", \"drafts\": ";
  out += drafts.dump(2);
  out += ", \"active_draft\": 0, \"table\": \"users\", \"search\": \"\", \"tab\": 0, ";
  out += "\"explorer_cursor\": -1, \"row\": -1, \"column\": 0";
}

std::string Generate() {
  std::string out = "{";
  AppendEntry(out, 0);
  out += ", \"version\": 7, \"connection\": {\"Path\": \"postgres://u@h/db\"}, ";
  out += "\"workspaces\": {";
  for (int w = 0; w < kWorkspaces; ++w) {
    char key[40];
    // Keys are 32 zero-padded hex digits counting from 1, so the last, for w = 128, ends in 81.
    // The buffer has room for them and the terminating null.
    std::snprintf(key, sizeof key, "%032x", w + 1);
    out += w ? ", \"" : "\"";
    out += key;
    out += "\": {";
    AppendEntry(out, w + 1);
    out += "}";
  }
  out += "}, \"width\": 1280, \"height\": 800, \"query\": \"\", \"theme\": 0, \"zoom\": 0, ";
  out += "\"agent\": {\"provider\": 1}, \"mcp_gateway\": {}, \"active_panel\": 0, ";
  out += "\"editor_cursor\": 0, \"editor_anchor\": 0}";
  return out;
}

workspaceOpenOptions Options() {
  workspaceOpenOptions options;
  options.configDir = gDir;
  // Returns the locator unchanged, so the callback adds next to nothing to the measured open.
  options.savedLocator = [](std::string_view locator) -> vantel::Result<std::string> {
    return std::string(locator);
  };
  return options;
}

std::string ReadBytes() {
  // The limit passed is 512 MiB, well above the generated file. A failed read and an empty
  // optional both abort, since no figure would mean anything without the bytes.
  auto bytes = workspaceStore{gDir / "workspace.json"}.read(536'870'912);
  if (!bytes || !*bytes) std::abort();
  // Moved out, because a copy would hold the 200 MB twice and raise the peak being measured.
  return std::move(**bytes);
}

// This process's peak resident set in KiB (VmHWM: per address space, so fresh after exec).
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of the label; atol passes over the blanks and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The work of one peak-memory child; prints its peak resident set in KiB.
int RunChild(std::string_view what) {
  if (what == "open") {
    auto opened = openWorkspaceStore(Options());
    if (!opened || !opened->state) return 1;
    std::printf("%ld\n", PeakKiB());
    return 0;
  }
  // A name that matches no branch, such as "idle", does no work and prints the baseline of the
  // bare process.
  if (what == "nlohmann") {
    std::string bytes = ReadBytes();
    auto parsed = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(parsed);
  } else if (what == "read") {
    benchmark::DoNotOptimize(ReadBytes());
  }
  std::printf("%ld\n", PeakKiB());
  return 0;
}

// Peak resident set of a fresh child doing `what`, in MiB.
double PeakMiB(const char* self, const char* what) {
  // main recognises a child by exactly these four arguments, so the order here and the check there
  // must change together.
  const char* argv[] = {self, "--peak-child", what, gDir.c_str(), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int spawned =
      posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or the loop below would never see end of
  // file.
  close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  // The child prints KiB, so 204800 becomes 200. Every failure above returns -1, which appears as
  // such in the printed line.
  return std::atof(out.c_str()) / 1024.0;
}

void BM_OpenWorkspaceStore(benchmark::State& state) {
  for (auto _ : state) {
    auto opened = openWorkspaceStore(Options());
    if (!opened || !opened->state) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(fs::file_size(gDir / "workspace.json")));
}

void BM_ReadAndParseWithNlohmann(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes = ReadBytes();
    auto parsed = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(fs::file_size(gDir / "workspace.json")));
}

void BM_PrivateReadOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadBytes());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(fs::file_size(gDir / "workspace.json")));
}

BENCHMARK(BM_OpenWorkspaceStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadAndParseWithNlohmann)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PrivateReadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  // Handled before any set-up, so a child measures the parent's file and doesn't generate its own
  // or start the benchmarks.
  if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0) {
    gDir = argv[3];
    return RunChild(argv[2]);
  }
  char tmpl[] = "vantel-bench-XXXXXX";
  fs::path base = fs::temp_directory_path() / tmpl;
  std::string dirName = base.string();
  // mkdtemp replaces the trailing X characters in place, so dirName holds the real folder name
  // only after this call.
  if (mkdtemp(dirName.data()) == nullptr) return 1;
  gDir = fs::path(dirName) / "vantel";
  {
    // The block frees the generated text before the benchmarks start.
    std::string bytes = Generate();
    if (!workspaceStore{gDir / "workspace.json"}.write(bytes)) return 1;
    std::printf("workspace.json: %.1f MB, %d workspaces of %d drafts\n", bytes.size() / 1e6,
                kWorkspaces + 1, kDrafts);
  }
  // C++ leaves the order of these four calls open; that is harmless to the figures, as each runs
  // its own child to the end.
  std::printf(
      "peak resident set (MiB): idle %.0f, private read %.0f, nlohmann %.0f, "
      "openWorkspaceStore %.0f\n",
      PeakMiB(argv[0], "idle"), PeakMiB(argv[0], "read"), PeakMiB(argv[0], "nlohmann"),
      PeakMiB(argv[0], "open"));
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removed last, because every benchmark reads the file in this folder.
  fs::remove_all(dirName);
  return 0;
}
