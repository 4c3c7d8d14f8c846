// The one entry that builds a whole frame: key and frame statistics, the id scope of the shown
// record, the HUD and the debug snapshot.
#include <string.h>

#include "gui/shell/frame_internal.h"
#include "hob/core/hob_text.h"

namespace {

// Runs one whole frame: gui_frame updates the statistics, points the target at the shown record,
// builds the window and publishes a snapshot. While the window is built the status bar reports
// through gui_debug_seen into g_seen, which RebuildSnapshot then completes with counts and
// cursors. Frame times go into a ring that gives the average, maximum and rate.
gui_frame_stats g_stats = {};
gui_debug_snapshot g_snapshot = {};
gui_debug_snapshot g_seen = {};  // what this frame's status bar showed
bool g_in_frame = false;

void KeyStatistics(hob_ctx* ctx) {
  int largest = 0, total = 0;
  for (int key = 1; key < HOB_KEY_COUNT; ++key) {
    int n = hob_key_press_count(ctx, key);
    if (n > largest) largest = n;
    total += n;
  }
  g_stats.key_max = largest;
  g_stats.key_total = total;
  // Keeps the last peak that was not zero: after a frame with counts 2 and 1, an idle frame resets
  // key_max to 0 but this stays 2.
  if (largest > 0) g_stats.key_last_max = largest;
}

void FrameStatistics(hob_ctx* ctx) {
  // A frame index already recorded is skipped, so it enters the ring once.
  if (!g_gui.perf_hud || hob_frame_index(ctx) == g_stats.last_frame) return;
  hob_app_diag d{};
  if (!hob_app_info(nullptr, &d)) return;
  auto phases = static_cast<float>(d.build_ms + d.end_frame_ms + d.draw_ms);
  gui_frame_stats_record(hob_frame_index(ctx), static_cast<float>(d.frame_interval_ms), phases);
}

void RebuildSnapshot(const gui_debug_snapshot& seen) {
  // Must come first: it overwrites the whole snapshot, including the fields set below.
  g_snapshot = seen;
  g_snapshot.modal_count = gui_modal_count(g_gui.shown);
  g_snapshot.connecting = g_snapshot.open = 0;
  for (gui_conn* c : g_gui.slots) {
    // Empty slots are null and add 0.
    g_snapshot.connecting += c && c->status == 3;
    g_snapshot.open += c && c->status == 1;
  }
  g_snapshot.limit = g_gui.limit;
  g_snapshot.hud = g_gui.perf_hud;
  g_snapshot.cursor = g_gui.shown ? g_gui.shown->results.cur_row : 0;
  g_snapshot.tree_cursor = g_gui.shown ? g_gui.shown->explorer_cursor : 0;
  g_gui.frame_built = 1;
}

}  // namespace

void gui_frame_stats_record(uint64_t frame, float frame_ms, float phase_ms) {
  // Written as a negation so that NaN is rejected along with zero and negative times.
  if (!(frame_ms > 0.0f)) return;
  if (frame_ms > GUI_FRAME_MAX_MS) {
    g_stats.dropped = 1;  // a stall would swamp the average it is meant to explain
    return;
  }
  g_stats.last_frame = frame;
  g_stats.frame_ms[g_stats.index] = frame_ms;
  g_stats.phase_ms[g_stats.index] = phase_ms;
  g_stats.index = (g_stats.index + 1) % GUI_FRAME_RING;
  if (g_stats.samples < GUI_FRAME_RING) ++g_stats.samples;
  g_stats.dropped = 0;
  // At least 1 here, because a sample was just stored, so the division below is defined.
  int n = g_stats.samples < GUI_FRAME_AVERAGED ? g_stats.samples : GUI_FRAME_AVERAGED;
  float sum = 0, largest = 0;
  for (int k = 1; k <= n; ++k) {
    // Walks back from the newest sample; adding the ring size keeps the index from going negative,
    // so index 0 with k 1 reads the last entry.
    float v = g_stats.frame_ms[(g_stats.index - k + GUI_FRAME_RING) % GUI_FRAME_RING];
    sum += v;
    if (v > largest) largest = v;
  }
  g_stats.average = sum / static_cast<float>(n);
  g_stats.maximum = largest;
  // An average of 20 ms gives 50; one close to zero gives 0 rather than a huge rate.
  g_stats.fps = g_stats.average > 0.001f ? 1000.0f / g_stats.average : 0.0f;
}

const gui_frame_stats* gui_frame_stats_get(void) { return &g_stats; }

void gui_debug_seen(int busy, int loading, int agent_running) {
  g_seen.busy = busy;
  g_seen.loading = loading;
  g_seen.agent_running = agent_running;
}

const gui_debug_snapshot* gui_debug_snapshot_get(void) {
  return g_gui.frame_built ? &g_snapshot : nullptr;
}

void gui_frame(hob_ctx* ctx, void* user) {
  (void)user;
  if (!ctx || g_in_frame) return;  // the host's live-resize frame while this one is being built
  g_in_frame = true;
  KeyStatistics(ctx);
  FrameStatistics(ctx);
  // Without a shown record no status bar runs, and the snapshot then reports zeros.
  g_seen = gui_debug_snapshot{};
  g_gui.target = g_gui.shown;
  if (gui_conn* c = g_gui.shown) {
    // Scopes widget ids by record, so two connections do not share widget state.
    hob_push_id_int(ctx, c->seq);
    gui_frame_main(ctx);
    hob_pop_id(ctx);
  }
  gui_perf_hud_toggle(ctx);
  g_gui.focused_field = hob_text_input_active(ctx) ? hob_focused_id(ctx) : 0;
  RebuildSnapshot(g_seen);
  g_in_frame = false;
}
