// Saving one profile with 512 saved, the most the store keeps (the file's lock, reading and
// checking the file again, name and id scan, validation, the secrets step with nothing opted
// in, encoding and the atomic replace of profiles.json with its folder flush), against writing
// the same bytes with the private-file write alone; and the save when another window wrote the
// file just before, so that it is read again.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stores/profile_codec.h"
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

// The same save when another window saved just before (outside the timing): the file is read,
// decoded and checked again under the lock.
void BM_SaveOneOf512AfterAnotherWindow(benchmark::State& state) {
  Fixture& f = fixture();
  auto other = store::profileStore::open({f.dir / "profiles.json", {}, {}});
  if (!other) std::abort();
  db::Profile mine = f.profiles.Profiles[256];
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db::Profile theirs = other->Profiles[10];
    theirs.Database = "app" + std::to_string(++n % 2);
    if (!other->save("", "", theirs)) state.SkipWithError("the other window's save failed");
    state.ResumeTiming();
    auto saved = f.profiles.save("", "", mine);
    if (!saved) state.SkipWithError(saved.error().message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_SaveOneOf512AfterAnotherWindow)->Unit(benchmark::kMicrosecond);

void BM_PrivateFileWriteAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const store::workspaceStore file{f.dir / "plain.json"};
  for (auto _ : state) {
    if (!file.write(f.bytes)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_PrivateFileWriteAlone)->Unit(benchmark::kMicrosecond);

// Decoding the 512-profile file with one entry changed: in full, as a first read does, and
// with the entries of the read before at hand, as a save after another window's does.
std::string withOneEntryChanged(const std::string& bytes) {
  std::string text = bytes;
  const std::size_t at = text.find("Profile number 10\"");
  if (at == std::string::npos) std::abort();
  text.replace(at, 17, "Profile number 1X");
  return text;
}

void BM_DecodeWhole(benchmark::State& state) {
  const std::string text = withOneEntryChanged(fixture().bytes);
  for (auto _ : state) {
    auto doc = store::detail::decodeProfiles(text);
    if (!doc) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_DecodeWhole)->Unit(benchmark::kMicrosecond);

void BM_DecodeWithEarlierEntries(benchmark::State& state) {
  const std::string& before = fixture().bytes;
  const std::string text = withOneEntryChanged(before);
  store::detail::profileEntryCache known;
  for (auto _ : state) {
    state.PauseTiming();
    if (!store::detail::decodeProfiles(before, known)) state.SkipWithError("decode failed");
    state.ResumeTiming();
    auto doc = store::detail::decodeProfiles(text, known);
    if (!doc) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_DecodeWithEarlierEntries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
