// Profile actions end to end on a headless app: loading a saved profile (code 28) from a store
// of 512 profiles until the form is filled and the lists pushed again, against `load` of the
// store alone; and a connection test (code 26) on PostgreSQL (VANTEL_TEST_PG_URL), against
// `psql -c 'SELECT 1'`, the one-shot check a user would run instead.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/loop/completion_apply.h"
#include "app/loop/connect_calls.h"
#include "app/loop/requests.h"
#include "base/process.h"
#include "gui/connect/connect_state.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"

namespace {

namespace fs = std::filesystem;
using namespace vantel;

// Runs profile actions through the app's dispatch and completion path on the calling thread, with
// no frame loop. The fixture owns the headless app, one tab and a filled store in a temporary
// folder; post() carries one action from the GUI to its applied completion. The store benchmark
// calls load on the same fixture directly, and the psql one needs no fixture. GUI state such as
// g_connect is shared by the process, so each benchmark keeps its fixture local.
struct profileDriver {
  app::driver d;
  app::conn* c = nullptr;
  fs::path dir;

  profileDriver() {
    std::string tmpl = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    c = &app::makeSlot(d, 0);
    d.shown = d.slots[0];
    app::installRequestHooks(d);
    app::installCompletionApply(d);
    app::enginesToC();
    d.configDir = dir;
    store::profileStoreOptions o;
    o.file = dir / "profiles.json";
    o.secrets = {nullptr, nullptr};
    d.profiles = std::move(*store::profileStore::open(o));
    std::vector<db::Profile> list;
    for (int i = 0; i < 512; ++i) {
      db::Profile p;
      // 24 zeros and an eight-digit number make 32 characters; counting from 10000000 keeps the
      // width fixed, up to 10000511 for the last profile.
      p.ID = std::string(24, '0') + std::to_string(10000000 + i);
      p.Name = "Personal " + std::to_string(i);
      p.Environment = "development";
      p.Engine = "postgres";
      p.Host = "db" + std::to_string(i) + ".internal";
      p.Database = "app";
      p.TLS = "verify-full";
      list.push_back(p);
    }
    (void)d.profiles.write(list);
  }
  ~profileDriver() {
    // Closing the tabs is waited for before the app and the GUI are destroyed; the folder goes
    // last, with an error code so that a failed removal does not throw.
    app::closeAllSlots(d);
    d.closes->Wait();
    hob_app_destroy(d.app);
    gui_destroy();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Posts `code` and applies its completion, as one frame loop would.
  bool post(int code) {
    gui_conn_use(c->slot);
    gui_post_action(code);
    (void)gui_take_action();
    gui_conn_use(-1);
    app::dispatchAction(d, code, *c);
    // Blocks until a completion arrives, so post() suits only actions that produce one.
    auto done = d.q.completions->Recv(Context::Background());
    if (!done) return false;
    app::applyCompletion(d, std::move(*done));
    return true;
  }
};

void BM_LoadProfileAction(benchmark::State& state) {
  profileDriver t;
  int row = 0;
  for (auto _ : state) {
    g_connect.selected = row;
    // 97 shares no factor with 512, so the walk 0, 97, 194, 291, 388, 485, 70 and on reaches all
    // 512 rows before one repeats.
    row = (row + 97) % 512;
    if (!t.post(GUI_ACTION_LOAD_PROFILE)) state.SkipWithError("no completion");
  }
}
BENCHMARK(BM_LoadProfileAction)->Unit(benchmark::kMicrosecond);

void BM_StoreLoadAlone(benchmark::State& state) {
  profileDriver t;
  std::size_t row = 0;
  for (auto _ : state) {
    auto loaded = t.d.profiles.load(row);
    row = (row + 97) % 512;
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_StoreLoadAlone)->Unit(benchmark::kMicrosecond);

void BM_TestConnectionPostgres(benchmark::State& state) {
  const char* url = std::getenv("VANTEL_TEST_PG_URL");
  if (!url) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  profileDriver t;
  g_connect.form.structured = 0;
  std::string path = url;
  // Captured by value: the local string is destroyed before t, whose destructor still closes the
  // tab.
  t.d.screens.path = [path] { return path; };
  for (auto _ : state) {
    if (!t.post(GUI_ACTION_TEST_CONNECTION)) state.SkipWithError("no completion");
  }
  // post() tells only that a completion came, so the label carries the status text left by the
  // last test.
  state.SetLabel(g_connect.status);
}
BENCHMARK(BM_TestConnectionPostgres)->Unit(benchmark::kMillisecond);

void BM_PsqlSelect1(benchmark::State& state) {
  const char* url = std::getenv("VANTEL_TEST_PG_URL");
  if (!url) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  ProcessSpec spec;
  spec.argv = {"psql", url, "-qAt", "-c", "SELECT 1"};
  spec.env = {"PATH=/usr/bin:/bin"};
  for (auto _ : state) {
    auto out = Run(Context::Background(), spec);
    if (!out || !out->exit.success()) state.SkipWithError("psql failed");
  }
}
BENCHMARK(BM_PsqlSelect1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
