// The AWS database list and the SSH host select of the connection form: the frame after one
// filter keystroke over 200 databases, and a frame with the select of 256 hosts open, each
// against 10. A frame has 16.7 ms at 60 Hz.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gui/connect/picker_state.h"
#include "gui/gui_action_codes.h"
#include "hob/core/hob_text.h"

namespace {

// Times whole frames of the connection form with long lists behind it. Both benchmarks add the
// engines, set a form on engine 1 and fill their list by hand, so nothing is looked up on a
// network. The database one changes the filter text before each frame; the host one first finds
// the select through the text tap, clicks it open and checks that it opened, then times plain
// frames.
void AddDatabases(int n) {
  gui_rds_reset(1);
  for (int i = 0; i < n; ++i) {
    gui_rds_row r{};
    std::snprintf(r.label, sizeof(r.label), "orders-%d", i);
    std::snprintf(r.detail, sizeof(r.detail), "Aurora PostgreSQL 16 - %s - eu-west-1 - cluster-%d",
                  i % 3 ? "staging" : "prod", i);
    std::snprintf(r.host, sizeof(r.host), "orders-%d.abc.eu-west-1.rds.amazonaws.com", i);
    r.engine = 1;
    gui_rds_add(&r);
  }
}

// The order matters: PostgreSQL is added second, and the forms and database rows here refer to it
// as engine 1.
void Engines() {
  gui_engine_info sqlite{}, pg{};
  std::snprintf(sqlite.label, sizeof(sqlite.label), "SQLite");
  std::snprintf(pg.label, sizeof(pg.label), "PostgreSQL");
  std::snprintf(pg.port, sizeof(pg.port), "5432");
  pg.remote = pg.rds = pg.aws_iam = pg.aws_secret = 1;
  gui_engine_add(&sqlite);
  gui_engine_add(&pg);
}

void Frame(hob_app* app, hob_ctx* ctx) {
  gui_open_conn_dialog(ctx);
  gui_open_conn_closing(ctx);
  (void)hob_app_frame(app);
}

void BM_DatabaseFilterKeystroke(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init(nullptr, 0);
  Engines();
  gui_connection_form f{};
  f.structured = 1;
  f.engine = 1;
  gui_connection_set(&f);
  g_connect.aws_mode = 1;
  Frame(app, ctx);  // lists once
  (void)gui_take_action();
  // Whatever action the first frame queued has been taken, and the request is ended here before
  // the rows are added by hand in place of a real listing.
  gui_request_finish();
  AddDatabases(static_cast<int>(state.range(0)));
  const char* queries[] = {"p", "pr", "pro", "prod", "orders-1"};
  int q = 0;
  for (auto _ : state) {
    gui_copy_text(g_pick.rds_filter, sizeof(g_pick.rds_filter), queries[q++ % 5]);
    Frame(app, ctx);
  }
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_DatabaseFilterKeystroke)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_SshHostSelectOpen(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init(nullptr, 0);
  hob_get_theme(ctx)->motion = 0;
  Engines();
  char alias[32], label[64];
  for (int i = 0; i < state.range(0); ++i) {
    std::snprintf(alias, sizeof(alias), "host-%d", i);
    // Splitting at 250 keeps each part of the address in range: host 255 becomes 10.0.1.5.
    std::snprintf(label, sizeof(label), "host-%d (10.0.%d.%d)", i, i / 250, i % 250);
    gui_ssh_host_add(alias, label, "ec2-user", "22", "", "");
  }
  gui_connection_form f{};
  f.structured = 1;
  f.engine = 1;
  f.tunnel = 1;
  gui_connection_set(&f);
  gui_test_tap_install(ctx);
  // Clearing before each frame leaves the tap with the third frame's texts alone, so the click
  // below aims at the latest positions and not at those of an earlier layout.
  for (int i = 0; i < 3; ++i) {
    gui_test_tap_clear();
    Frame(app, ctx);
  }
  // A click on the select's placeholder opens it.
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    if (std::strcmp(t.text, "Choose a host") != 0) continue;
    // Aims at the middle of the text. Pointer move, press and release each get a frame of their
    // own, the release through the Frame call after the loop, so they arrive as separate steps.
    gui_test_mouse_move(ctx, t.x + t.w / 2, t.y + t.h / 2);
    Frame(app, ctx);
    gui_test_mouse_button(ctx, 0, 1);
    Frame(app, ctx);
    gui_test_mouse_button(ctx, 0, 0);
    break;
  }
  gui_test_tap_clear();
  Frame(app, ctx);
  // The label of host 1 exists at both list sizes and serves as proof that the list is showing.
  // Without this check a missed click would time the closed form; the error makes the timed loop
  // below run no iterations.
  bool open = false;
  for (int i = 0; i < gui_test_tap_count(); ++i)
    open |= std::strcmp(gui_test_tap_get(i).text, "host-1 (10.0.0.1)") == 0;
  if (!open) state.SkipWithError("the select did not open");
  hob_set_text_tap(ctx, nullptr, nullptr);  // frames without the tap, as a user runs them
  for (auto _ : state) Frame(app, ctx);
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_SshHostSelectOpen)->Arg(10)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
