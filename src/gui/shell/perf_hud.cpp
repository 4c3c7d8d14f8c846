// The renderer heads-up display: a box of frame timing drawn over the window.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "hob/core/hob_text.h"

namespace {

// Draws timing figures and a graph of recent frames in a canvas over the window. While
// g_gui.perf_hud is set, gui_perf_hud_toggle fills a new gui_hud_record from the app's diagnostics
// and the frame statistics, then hands it to the overlay with gui_perf_hud as its painter. The
// painter takes its figures from that record alone, so the text rows, the rate color and the graph
// all show one snapshot. Colors are packed with alpha in the high byte, then red, green and blue.
uint32_t Rgba(int r, int g, int b, int a = 255) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

double TargetRate(const gui_hud_record* r) {
  // A rate below 24, including 0 for an unknown one, counts as 60, which also keeps the division
  // in DrawGraph away from zero.
  return r->refresh_rate < 24.0 ? 60.0 : r->refresh_rate;
}

void Line(hob_ctx* ctx, float x, float y, float size, uint32_t color, const char* text) {
  hob_text_draw(ctx, HOB_FONT_MONO, size, x, y, color, text, -1, 0);
}

void DrawGraph(hob_ctx* ctx, const gui_hud_record* r, hob_rect g) {
  const float radii[4] = {4, 4, 4, 4};
  hob_draw_rect_border(ctx, g, radii, Rgba(5, 8, 12, 224), Rgba(255, 255, 255, 24), 1.0f);
  double budget = 1000.0 / TargetRate(r);
  // The graph spans 2.5 frame budgets but at least 35 ms. At 60 Hz the budget is 16.7 ms, the span
  // 41.7 ms and the budget line sits at 40% of the height; at 144 Hz 2.5 budgets are only 17.4 ms,
  // so 35 applies.
  float scale = static_cast<float>(budget * 2.5 > 35.0 ? budget * 2.5 : 35.0);
  float by = g.y + g.h - g.h * static_cast<float>(budget) / scale;
  hob_draw_line(ctx, hob_vec2{g.x, by}, hob_vec2{g.x + g.w, by}, 1.0f, Rgba(74, 222, 128, 68));
  // The width is divided into 95 gaps between samples. A graph 284 wide gives a step of about 2.97
  // and bars of about 2.47, leaving half a unit between them.
  float step = (g.w - 2.0f) / 95.0f;
  float bar = step <= 1.5f ? 1.0f : step - 0.5f;
  hob_vec2 pts[GUI_HUD_SAMPLES];
  int n = r->count < GUI_HUD_SAMPLES ? r->count : GUI_HUD_SAMPLES;
  for (int k = 0; k < n; ++k) {
    // pos is the slot after the newest sample, so k runs from the oldest to the newest. With pos 3
    // and n 5 the first index is -2 before the added term, which keeps the left side of % from
    // going negative.
    int idx = (r->pos - n + k + 2 * GUI_HUD_SAMPLES) % GUI_HUD_SAMPLES;
    // Samples are laid out from the right edge, so a history that is not yet full leaves its gap
    // on the left.
    float x = g.x + g.w - 1.0f - static_cast<float>(n - 1 - k) * step;
    // Values above the span are cut to it, so a 50 ms spike on a 35 ms span fills the height
    // without leaving the box.
    float cpu = r->cpu_ms[idx] < scale ? r->cpu_ms[idx] : scale;
    float hgt = g.h * cpu / scale;
    if (hgt >= 1.0f)
      hob_draw_rect(ctx, hob_rect{x - bar, g.y + g.h - hgt, bar, hgt}, nullptr,
                    Rgba(56, 189, 248, 102));
    float fr = r->frame_ms[idx] < scale ? r->frame_ms[idx] : scale;
    pts[k] = hob_vec2{x, g.y + g.h - g.h * fr / scale};
  }
  if (n >= 2) hob_draw_polyline(ctx, pts, n, 1.0f, Rgba(74, 222, 128), 0);
}

}  // namespace

// Grey while idle or without samples, otherwise graded against the target rate: at 60 Hz green
// from 54 FPS, amber from 36 and red below.
void gui_hud_rate_rgb(const gui_hud_record* r, int out[3]) {
  int rgb[3] = {148, 163, 184};
  double target = TargetRate(r);
  if (!r->idle && r->count > 0) {
    if (r->fps >= 0.9 * target) {
      rgb[0] = 74, rgb[1] = 222, rgb[2] = 128;
    } else if (r->fps >= 0.6 * target) {
      rgb[0] = 251, rgb[1] = 191, rgb[2] = 36;
    } else {
      rgb[0] = 248, rgb[1] = 113, rgb[2] = 113;
    }
  }
  memcpy(out, rgb, sizeof(rgb));
}

void gui_perf_hud(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* r = static_cast<const gui_hud_record*>(data);
  if (!ctx || !node || !r) return;
  hob_rect box{node->x, node->y, node->w, node->h};
  const float radii[4] = {7, 7, 7, 7};
  hob_draw_rect_border(ctx, box, radii, Rgba(11, 15, 20, 220), Rgba(255, 255, 255, 40), 1.0f);
  // Long renderer or adapter names are cut at the padding instead of running out of the box.
  hob_push_clip(ctx, hob_rect{box.x + 8, box.y + 6, box.w - 16, box.h - 12});
  int rgb[3];
  gui_hud_rate_rgb(r, rgb);
  uint32_t rate = Rgba(rgb[0], rgb[1], rgb[2]), grey = Rgba(148, 163, 184);
  uint32_t text = Rgba(226, 232, 240);
  float x = box.x + 10, y = box.y + 8;
  Line(ctx, x, y, 11, Rgba(56, 189, 248), "RENDERER HUD");
  Line(ctx, x + 90, y, 10, grey, "[F12]");
  Line(ctx, x + 132, y, 10, r->idle ? grey : Rgba(74, 222, 128), r->idle ? "IDLE" : "LIVE");
  char buf[160];
  if (r->count > 0)
    snprintf(buf, sizeof(buf), "%5.1f FPS", static_cast<double>(r->fps));
  else
    snprintf(buf, sizeof(buf), "   -- FPS");
  Line(ctx, box.x + box.w - 78, y, 12, rate, buf);
  y += 17;
  if (r->refresh_rate > 0)
    snprintf(buf, sizeof(buf), "%s \xc2\xb7 %s \xc2\xb7 %s %.0fHz", r->renderer, r->backend,
             r->vsync, r->refresh_rate);
  else
    snprintf(buf, sizeof(buf), "%s \xc2\xb7 %s \xc2\xb7 %s", r->renderer, r->backend, r->vsync);
  Line(ctx, x, y, 10.5f, text, buf);
  // y advances inside the call, so without an adapter name the later rows move up and no blank
  // line is left.
  if (r->adapter[0]) Line(ctx, x, y += 15, 10, grey, r->adapter);
  snprintf(buf, sizeof(buf), "frame %4.1fms  p99 %4.1fms  cpu %4.1fms",
           static_cast<double>(r->avg_ms), static_cast<double>(r->p99_ms),
           r->ui_ms + r->layout_ms + r->present_ms);
  Line(ctx, x, y += 15, 10.5f, text, buf);
  snprintf(buf, sizeof(buf), "ui %.2f \xc2\xb7 lay %.2f \xc2\xb7 pres %.2f ms", r->ui_ms,
           r->layout_ms, r->present_ms);
  Line(ctx, x, y += 15, 10, grey, buf);
  double zoom = static_cast<double>(r->zoom) * 100.0, scale = static_cast<double>(r->scale);
  if (r->damage)
    snprintf(buf, sizeof(buf), "%.0fx%.0f @%.2gx z%.0f%% \xc2\xb7 dmg %dx%d",
             static_cast<double>(r->logical_w), static_cast<double>(r->logical_h), scale, zoom,
             r->damage_w, r->damage_h);
  else
    snprintf(buf, sizeof(buf), "%.0fx%.0f (%dx%d) @%.2gx z%.0f%%",
             static_cast<double>(r->logical_w), static_cast<double>(r->logical_h), r->physical_w,
             r->physical_h, scale, zoom);
  Line(ctx, x, y += 15, 10, text, buf);
  snprintf(buf, sizeof(buf), "%dc %.1fkv %dn \xc2\xb7 ev %d q%d \xc2\xb7 krep %dx", r->commands,
           r->vertices / 1000.0, r->nodes, r->events, r->queued, r->key_repeats);
  Line(ctx, x, y += 15, 10, text, buf);
  hob_pop_clip(ctx);
  // The graph takes what the text leaves. In a box 174 high with an adapter row, y ends 100 below
  // the top and 47 units remain; without that row the box is 158 high and 46 remain. Below 18
  // units no graph is drawn.
  hob_rect g{box.x + 10, y + 18, box.w - 20, box.y + box.h - 9 - (y + 18)};
  if (g.h >= 18 && g.w > 20) DrawGraph(ctx, r, g);
}

void gui_perf_hud_toggle(hob_ctx* ctx) {
  if (!ctx || !g_gui.perf_hud) return;
  hob_app_diag d{};
  if (!hob_app_info(nullptr, &d)) return;
  gui_hud_record r{};
  snprintf(r.renderer, sizeof(r.renderer), "%s", d.renderer ? d.renderer : "");
  snprintf(r.backend, sizeof(r.backend), "%s", d.backend ? d.backend : "");
  snprintf(r.vsync, sizeof(r.vsync), "%s", d.pacing ? d.pacing : "");
  snprintf(r.adapter, sizeof(r.adapter), "%s", d.gl_renderer ? d.gl_renderer : "");
  r.refresh_rate = d.refresh_rate;
  r.ui_ms = d.build_ms;
  r.layout_ms = d.end_frame_ms;
  r.present_ms = d.draw_ms;
  r.logical_w = d.ui_width;
  r.logical_h = d.ui_height;
  // pixels_per_unit includes the interface zoom, so dividing it out leaves the display scale: 3.0
  // at a zoom of 1.5 gives 2. A zoom of 0 divides by 1.
  r.scale = d.pixels_per_unit / (d.zoom > 0 ? d.zoom : 1.0f);
  r.zoom = d.zoom;
  r.physical_w = d.frame_width;
  r.physical_h = d.frame_height;
  r.damage = d.software_active && d.changed_width > 0;
  r.damage_w = d.changed_width;
  r.damage_h = d.changed_height;
  r.commands = d.command_count;
  r.vertices = d.vertex_count;
  r.nodes = d.node_count;
  r.events = d.event_count;
  r.queued = d.queue_count;
  const gui_frame_stats* st = gui_frame_stats_get();
  // The record's arrays set the byte count here and in the next copy, so the arrays of the
  // statistics must be at least as large.
  memcpy(r.frame_ms, st->frame_ms, sizeof(r.frame_ms));
  memcpy(r.cpu_ms, st->phase_ms, sizeof(r.cpu_ms));
  r.pos = st->index;
  r.count = st->samples;
  r.fps = st->fps;
  r.avg_ms = st->average;
  r.p99_ms = st->maximum;
  r.key_repeats = st->key_last_max;
  r.idle = st->samples == 0;
  // The extra 16 units make room for the adapter row; change these heights together with the row
  // spacing in gui_perf_hud.
  float h = r.adapter[0] ? 174.0f : 158.0f;
  hob_vec2 vp = hob_viewport_size(ctx);
  hob_overlay_canvas(ctx, "renderer-debug-hud", hob_rect{vp.x - 12 - 304, 12, 304, h}, gui_perf_hud,
                     &r, static_cast<int32_t>(sizeof(r)));
}
