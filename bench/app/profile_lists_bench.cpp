// Pushing the profile lists of a full store to the screens: 512 personal profiles in 64 groups
// and a project sharing 64 more, on a headless app, against the 16.7 ms of one frame at 60 Hz.
// Reports the allocator calls per push.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/connect/profile_lists.h"
#include "base/json.h"
#include "gui/gui.h"
#include "stores/profile_store.h"
#include "stores/project.h"
#include "stores/secrets_file.h"
#include "support/alloc_count.h"

namespace {

namespace fs = std::filesystem;
using namespace vantel;

// Measures one push of the profile lists from two filled stores to the GUI. The constructor writes
// the personal profiles, then their group data, then a project file that it opens like a real one;
// the benchmark calls profilesToC on both stores and counts allocations around that call alone. If
// the project does not open, the optional stays empty and the benchmark is skipped.
struct fullStores {
  fs::path dir;
  // The path is worked out when asked for, because dir is still empty while this member is
  // initialized. The lambda holds this and the stores are given the address of file, so the
  // fixture must not move; file is declared before them and so outlives them.
  store::SecretFile file{[this] { return Result<fs::path>(dir / "secrets.enc"); }};
  store::profileStore profiles;
  std::optional<store::project> project;
  hob_app* app = nullptr;

  fullStores() {
    std::string tmpl = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    gui_init(nullptr, 0);
    app = gui_create_headless_app(0, 0);
    store::profileStoreOptions o;
    o.file = dir / "profiles.json";
    o.secrets = {nullptr, &file};
    profiles = std::move(*store::profileStore::open(o));
    std::vector<db::Profile> list;
    for (int i = 0; i < 512; ++i) {
      db::Profile p;
      p.ID = std::string(24, '0') + std::to_string(10000000 + i);
      p.Name = "Personal " + std::to_string(i);
      p.Environment = "development";
      p.Engine = "postgres";
      p.Host = "db" + std::to_string(i) + ".internal";
      p.Port = "5432";
      p.Database = "app";
      p.TLS = "verify-full";
      list.push_back(p);
    }
    (void)profiles.write(list);
    // i % 64 puts 8 profiles in each group, for example 0, 64, 128 up to 448 in group 0; the last
    // argument is true for 74 of them (0, 7, up to 511).
    for (int i = 0; i < 512; ++i)
      (void)profiles.setMeta(list[static_cast<std::size_t>(i)].ID,
                             "group " + std::to_string(i % 64), "teal", i % 7 == 0);
    Json shared = Json::array();
    for (int i = 0; i < 64; ++i) {
      shared.push_back({{"id", "shared-" + std::to_string(i)},
                        {"name", "Shared " + std::to_string(i)},
                        {"environment", "production"},
                        {"engine", "postgres"},
                        {"host", "shared.internal"}});
    }
    fs::create_directories(dir / "project" / ".vantel");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before openProject reads it.
    std::ofstream(dir / "project" / ".vantel" / "project.json")
        << GoJSONIndent(Json{{"version", 1}, {"name", "bench"}, {"profiles", shared}});
    auto opened = store::openProject(dir / "project", dir, {nullptr, &file});
    if (opened) project = std::move(*opened);
  }
  ~fullStores() {
    hob_app_destroy(app);
    gui_destroy();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_ProfilesToC(benchmark::State& st) {
  fullStores s;
  if (!s.project) {
    st.SkipWithError("project not opened");
    return;
  }
  std::int64_t allocations = 0;
  for (auto _ : st) {
    // Read inside the loop so that the allocations of the fixture and of the benchmark loop stay
    // out of the total.
    const std::int64_t before = bench::Allocations();
    app::profilesToC(&s.profiles, &*s.project);
    allocations += bench::Allocations() - before;
  }
  st.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_ProfilesToC)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
