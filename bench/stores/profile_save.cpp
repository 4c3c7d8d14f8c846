// Saving one profile with 512 saved (name and id scan, validation, the secrets step with nothing
// opted in, encoding and the atomic replace of profiles.json), against writing the same bytes
// with the private-file write alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stores/profile_store.h"

namespace {

namespace fs = std::filesystem;
using namespace vantel;

struct Fixture {
  fs::path dir;
  store::profileStore profiles;
  std::string bytes;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    auto opened = store::profileStore::open({dir / "profiles.json", {}, {}});
    if (!opened) std::abort();
    profiles = std::move(*opened);
    for (int i = 0; i < 512; ++i) {
      db::Profile p;
      p.Name = "Profile number " + std::to_string(i);
      p.Environment = "staging";
      p.Engine = "postgres";
      p.Host = "db" + std::to_string(i) + ".internal";
      p.Database = "app";
      p.Username = "reader";
      if (!profiles.save("", "", p)) std::abort();
    }
    std::ifstream in(dir / "profiles.json");
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SaveOneOf512(benchmark::State& state) {
  Fixture& f = fixture();
  db::Profile p = f.profiles.Profiles[256];
  for (auto _ : state) {
    auto saved = f.profiles.save("", "", p);
    if (!saved) state.SkipWithError(saved.error().message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_SaveOneOf512)->Unit(benchmark::kMicrosecond);

void BM_PrivateFileWriteAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const store::workspaceStore file{f.dir / "plain.json"};
  for (auto _ : state) {
    if (!file.write(f.bytes)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_PrivateFileWriteAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
