// The layered layout and the graph view: layers, bend points and sizes; re-layout only on input
// change (counted allocator calls); clicks, drags, the wheel and the keys through real input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views_fixture.h"

namespace {

using hob_test::ViewTest;

// Checks the layered layout by itself, then the graph view that draws it and reacts to input. The
// layout tests read boxes, edges and bends straight from the built structure. The view tests queue
// input and then run a frame to apply it, with press and release in separate frames. They observe
// the outcome in the returned result, in the selection variable and in the state the view keeps in
// the context. Pointer targets are computed from that state, so they follow the current pan and
// zoom.
class GraphLayout : public ViewTest {
 protected:
  hob_graph_layout* Lay(const std::vector<hob_graph_node>& nodes,
                        const std::vector<hob_graph_edge>& edges, uint8_t ttb = 0) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_graph_layout* l =
        hob_graph_layout_build(ctx, nodes.data(), static_cast<int32_t>(nodes.size()), edges.data(),
                               static_cast<int32_t>(edges.size()), ttb);
    hob_end_frame(ctx);
    // Layouts are read after their frame has ended and stay alive until TearDown frees them, so a
    // test must not free one itself.
    layouts.push_back(l);
    return l;
  }
  void TearDown() override {
    for (auto* l : layouts) hob_graph_layout_free(ctx, l);
  }
  std::vector<hob_graph_layout*> layouts;
};

TEST_F(GraphLayout, AChainRunsLeftToRight) {
  hob_graph_layout* l =
      Lay({{"a", nullptr, 0}, {"bb", nullptr, 0}, {"c", nullptr, 0}}, {{0, 1}, {1, 2}});
  ASSERT_TRUE(l);
  float w0 = l->boxes[0].w, w1 = l->boxes[1].w;
  EXPECT_FLOAT_EQ(l->boxes[0].x, 0);
  EXPECT_FLOAT_EQ(l->boxes[1].x, w0 + 64);
  // Layers are 64 px apart, so the third box starts after two boxes and two gaps: w0 + 64 + w1 +
  // 64.
  EXPECT_FLOAT_EQ(l->boxes[2].x, w0 + w1 + 128);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l->boxes[i].layer, i);
  EXPECT_FLOAT_EQ(l->boxes[0].h, 34);
  // Top to bottom: rows 38.4 apart.
  hob_graph_layout* t = Lay({{"a", nullptr, 0}, {"b", "sub", 0}}, {{0, 1}}, 1);
  EXPECT_FLOAT_EQ(t->boxes[1].y, 34 + 38.4f);
  // A subtitle makes the box taller, 48 instead of 34. The first row has only a title, which is
  // why the second starts at 34 plus the gap.
  EXPECT_FLOAT_EQ(t->boxes[1].h, 48);
}

TEST_F(GraphLayout, CyclesLongEdgesAndInvalidEdges) {
  // Taken literally, the two edges would put each node before the other. The edge that closes the
  // cycle has no say in the layers, so a stays on 0 and b on 1.
  hob_graph_layout* cyc = Lay({{"a", nullptr, 0}, {"b", nullptr, 0}}, {{0, 1}, {1, 0}});
  EXPECT_EQ(cyc->boxes[0].layer, 0);
  EXPECT_EQ(cyc->boxes[1].layer, 1);
  EXPECT_EQ(cyc->edge_count, 2);  // the back edge is still laid
  EXPECT_EQ(cyc->bend_count, 0);

  // The path 0, 1, 3 puts node 3 on layer 2, so the direct edge 0 to 3 passes over layer 1 and
  // needs one bend there.
  hob_graph_layout* bend =
      Lay({{"0", nullptr, 0}, {"1", nullptr, 0}, {"2", nullptr, 0}, {"3", nullptr, 0}},
          {{0, 1}, {1, 3}, {0, 3}, {2, 2}, {0, 9}});
  EXPECT_EQ(bend->edge_count, 3);  // the self-loop and the out-of-range edge are dropped
  EXPECT_EQ(bend->boxes[3].layer, 2);
  ASSERT_EQ(bend->edges[2].bend_count, 1);
  // A bend is stored as an index into boxes, behind the real nodes: with nodes 0 to 3, the first
  // bend is box 4. A loop over the nodes must therefore stop at the node count.
  int32_t b = bend->bends[bend->edges[2].bend_start];
  EXPECT_EQ(b, 4);
  EXPECT_EQ(bend->boxes[b].layer, 1);
  EXPECT_FLOAT_EQ(bend->boxes[b].h, 10);
  EXPECT_FLOAT_EQ(bend->boxes[b].w, bend->boxes[1].w);  // the layer's thickness
}

TEST_F(GraphLayout, BoxWidthsAreClamped) {
  std::string wide(70, 'W');  // 70 x 0.6 x 12 = 504 px
  hob_graph_layout* l =
      Lay({{wide.c_str(), nullptr, 0}, {"", nullptr, 0}, {nullptr, nullptr, 0}}, {});
  // Widths are held within 72..220: 504 comes down to 220, and an empty or a null title comes up
  // to 72.
  EXPECT_FLOAT_EQ(l->boxes[0].w, 220);
  EXPECT_FLOAT_EQ(l->boxes[1].w, 72);
  EXPECT_FLOAT_EQ(l->boxes[2].w, 72);
}

TEST(GraphHash, KindsDoNotCountTitlesDo) {
  hob_graph_node a[2] = {{"users", "table", 0}, {"orders", nullptr, 0}};
  hob_graph_node b[2] = {{"users", "table", 5}, {"orders", nullptr, 3}};
  hob_graph_node c[2] = {{"userz", "table", 0}, {"orders", nullptr, 0}};
  hob_graph_edge e[1] = {{0, 1}};
  // The kind does not affect positions, so it must not change the hash; the direction flag does,
  // and must.
  EXPECT_EQ(hob_graph_hash(a, 2, e, 1, 0), hob_graph_hash(b, 2, e, 1, 0));
  EXPECT_NE(hob_graph_hash(a, 2, e, 1, 0), hob_graph_hash(c, 2, e, 1, 0));
  EXPECT_NE(hob_graph_hash(a, 2, e, 1, 0), hob_graph_hash(a, 2, e, 1, 1));
  // A null subtitle and an empty one hash alike (no bytes), but moving text between parts does not.
  hob_graph_node d[1] = {{"ab", nullptr, 0}}, f[1] = {{"a", "b", 0}};
  // Simply joining title and subtitle would give "ab" for both nodes, so the boundary between them
  // has to count.
  EXPECT_NE(hob_graph_hash(d, 1, nullptr, 0, 0), hob_graph_hash(f, 1, nullptr, 0, 0));
}

class GraphView : public ViewTest {
 protected:
  std::vector<hob_graph_node> nodes = {{"a", nullptr, 0}, {"b", "second", 1}, {"c", nullptr, 2}};
  std::vector<hob_graph_edge> edges = {{0, 1}, {1, 2}};
  hob_graph_opts opts = {};
  int32_t selected = -1;
  hob_graph_result res = {};

  // The view writes the selection through this pointer, and -1 means none. Three frames let the
  // first layout and the one-time fit finish before a test begins.
  void SetUp() override {
    opts.selected = &selected;
    opts.height = 300;
    Run(3);
  }
  // Only the last frame's result survives in res. Run one frame when checking a click, since a
  // later frame would replace it.
  void Run(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Frame([&] {
        Box(600, 400, [&] {
          res = hob_graph(ctx, "graph", nodes.data(), static_cast<int32_t>(nodes.size()),
                          edges.data(), static_cast<int32_t>(edges.size()), &opts);
        });
      });
    }
  }
  uint32_t Id() { return hob_id(ctx, "graph"); }
  hob_graph_state* State() {
    return static_cast<hob_graph_state*>(
        hob_state(ctx, Id() ^ HOB_GRAPH_STATE_SALT, sizeof(hob_graph_state)));
  }
  // Screen centre of node i.
  hob_vec2 Centre(int32_t i) {
    // A graph point maps to box origin + offset + point x zoom. With the box at 10, an offset of
    // 20 and zoom 0.5, a centre at 100 lands at 10 + 20 + 50 = 80. Ask again after a pan or zoom,
    // because the old answer no longer fits.
    hob_graph_state* s = State();
    hob_rect box = Rect(Id());
    const hob_graph_box& b = s->layout->boxes[i];
    return {box.x + s->offset_x + (b.x + b.w * 0.5f) * s->zoom,
            box.y + s->offset_y + (b.y + b.h * 0.5f) * s->zoom};
  }
};

TEST_F(GraphView, FitsOnceAndStaysWithinZoomLimits) {
  hob_graph_state* s = State();
  EXPECT_FALSE(s->fit_pending);
  // The fit may shrink a graph but does not enlarge it beyond its natural size; the wheel can go
  // further, up to 2.5.
  EXPECT_LE(s->zoom, 1.0f);
  EXPECT_GE(s->zoom, 0.2f);
  EXPECT_EQ(s->relayouts, 1);
}

TEST_F(GraphView, ClickSelectsASecondClickActivates) {
  hob_vec2 c = Centre(1);
  Move(c.x, c.y);
  Run();
  EXPECT_EQ(res.hovered, 1);
  Down();
  Run();
  Up();
  Run();
  // The click is reported in the frame that handles the release. The first click only selects; the
  // next one on the selected node reports both clicked and activated.
  EXPECT_EQ(res.clicked, 1);
  EXPECT_EQ(res.activated, -1);
  EXPECT_EQ(selected, 1);
  Down();
  Run();
  Up();
  Run();
  EXPECT_EQ(res.clicked, 1);
  EXPECT_EQ(res.activated, 1);
  // A click on empty space clears the selection.
  hob_rect box = Rect(Id());
  Move(box.x + 3, box.y + 3);
  Run();
  Down();
  Run();
  Up();
  Run();
  EXPECT_EQ(res.clicked, -1);
  EXPECT_EQ(selected, -1);
}

TEST_F(GraphView, AFourPixelDragPansAndSelectsNothing) {
  hob_vec2 c = Centre(0);
  Move(c.x, c.y);
  Run();
  float ox = State()->offset_x;
  Down();
  Run();
  Move(c.x + 4, c.y);
  Run();
  Move(c.x + 10, c.y + 2);
  Run();
  Up();
  Run();
  EXPECT_EQ(res.clicked, -1);
  EXPECT_EQ(selected, -1);
  // The pan counts from the press point: the full 10 px arrive, including the first 4 that turned
  // the press into a drag. The release then selects nothing, although the press was on node 0.
  EXPECT_NEAR(State()->offset_x, ox + 10, 0.01);  // the content follows the pointer
}

TEST_F(GraphView, WheelZoomsAboutThePointer) {
  hob_vec2 c = Centre(2);
  Move(c.x + 3, c.y + 2);
  Run();
  hob_graph_state* s = State();
  hob_rect box = Rect(Id());
  // Copied before the frame runs, because s points at the live state that the wheel will change.
  float z0 = s->zoom;
  // The graph point under the pointer.
  float gx = (c.x + 3 - box.x - s->offset_x) / z0, gy = (c.y + 2 - box.y - s->offset_y) / z0;
  hob_input_scroll(ctx, 0, 1);
  Run();
  s = State();
  EXPECT_NEAR(s->zoom, std::fmin(z0 * 1.12f, 2.5f), 1e-4);
  // The point under the pointer must stay there, so the offset makes up for the zoom. With the
  // pointer 100 px into the box, offset 0 and zoom 1, one notch to 1.12 needs an offset of -12.
  EXPECT_NEAR(box.x + s->offset_x + gx * s->zoom, c.x + 3, 0.01);
  EXPECT_NEAR(box.y + s->offset_y + gy * s->zoom, c.y + 2, 0.01);
  // Even from zoom 0.2, 23 notches of 1.12 pass 2.5, so 40 surely reach the cap.
  for (int i = 0; i < 40; ++i) {
    hob_input_scroll(ctx, 0, 1);
    Run();
  }
  EXPECT_FLOAT_EQ(State()->zoom, 2.5f);
}

TEST_F(GraphView, WheelNeedsCtrlLeavesTheWheelToTheParent) {
  opts.wheel_needs_ctrl = 1;
  Run();
  hob_vec2 c = Centre(1);
  Move(c.x, c.y);
  Run();
  float z0 = State()->zoom;
  hob_input_scroll(ctx, 0, 1);
  taps.clear();
  // The frame is opened by hand because the remaining wheel amount has to be read before the frame
  // ends, which Run would not allow.
  hob_begin_frame(ctx, 1.0f / 60.0f);
  Box(600, 400, [&] { res = hob_graph(ctx, "graph", nodes.data(), 3, edges.data(), 2, &opts); });
  EXPECT_NE(ctx->wheel_y, 0.0f);  // not consumed
  hob_end_frame(ctx);
  EXPECT_FLOAT_EQ(State()->zoom, z0);
  // With Ctrl held the graph takes it.
  hob_input_key(ctx, HOB_KEY_NONE, 1, HOB_MOD_CTRL);
  Run(2);
  hob_input_scroll(ctx, 0, 1);
  Run();
  EXPECT_GT(State()->zoom, z0);
}

TEST_F(GraphView, ArrowKeysWalkTheGraph) {
  // Keys reach the graph only while it has the focus. The selection then goes from -1 to 0, along
  // the edge to 1, back to 0, and Escape returns it to -1.
  hob_set_focus(ctx, Id());
  Run();
  Key(HOB_KEY_RIGHT);
  Run();
  EXPECT_EQ(selected, 0);  // the first arrow selects node 0
  Key(HOB_KEY_RIGHT);
  Run();
  EXPECT_EQ(selected, 1);
  Key(HOB_KEY_LEFT);
  Run();
  EXPECT_EQ(selected, 0);
  Key(HOB_KEY_ENTER);
  Run();
  EXPECT_EQ(res.activated, 0);
  Key(HOB_KEY_ESCAPE);
  Run();
  EXPECT_EQ(selected, -1);
}

TEST_F(GraphView, UnchangedFramesAllocateNothing) {
  // A separate context with its own counting allocator keeps the fixture's allocations out of the
  // count. The counter has to outlive the context, which is destroyed at the end of the test.
  hob_test::CountingAllocator counter;
  hob_allocator a = counter.Make();
  hob_ctx* c2 = hob_ctx_create_ex(0, HOB_ACCENT_BLUE, &a);
  UseFixedMetric(c2);
  auto frame = [&](const std::vector<hob_graph_node>& ns) {
    hob_begin_frame(c2, 1.0f / 60.0f);
    hob_graph(c2, "g", ns.data(), static_cast<int32_t>(ns.size()), edges.data(), 2, nullptr);
    hob_end_frame(c2);
  };
  // These frames let the layout and the buffers settle, so that the count taken afterwards covers
  // only repeated frames.
  for (int i = 0; i < 5; ++i) frame(nodes);
  auto* st = static_cast<hob_graph_state*>(
      hob_state(c2, hob_id(c2, "g") ^ HOB_GRAPH_STATE_SALT, sizeof(hob_graph_state)));
  int32_t layouts = st->relayouts;
  int64_t before = counter.calls;
  for (int i = 0; i < 3; ++i) frame(nodes);
  EXPECT_EQ(counter.calls, before);
  auto kinds = nodes;
  kinds[0].kind = 7;
  frame(kinds);
  EXPECT_EQ(st->relayouts, layouts);
  auto title = nodes;
  // One changed title changes the hash and costs exactly one new layout, whereas the changed kind
  // above cost none.
  title[0].title = "b";
  frame(title);
  EXPECT_EQ(st->relayouts, layouts + 1);
  hob_ctx_destroy(c2);
}

TEST_F(GraphView, NoNodesSaysSo) {
  nodes.clear();
  edges.clear();
  Run(2);
  EXPECT_TRUE(Tapped("No nodes"));
}

TEST_F(GraphView, HoveringANodeWithASubtitleShowsItsTooltip) {
  hob_vec2 c = Centre(1);
  Move(c.x, c.y);
  for (int i = 0; i < 60; ++i) Run();  // past the hover delay
  EXPECT_EQ(res.hovered, 1);
  bool shown = false;
  for (const auto& t : taps) shown = shown || t.text.find("second") != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST_F(GraphView, ZoomingOutDropsTheTexts) {
  hob_graph_state* s = State();
  // Writes into the live state, which the next frame draws with. The one-time fit is already done,
  // so it does not replace the value.
  s->zoom = 0.3f;  // 12 x 0.3 = 3.6 px titles
  Run();
  EXPECT_FALSE(Tapped("a"));
  s->zoom = 1;
  Run();
  EXPECT_TRUE(Tapped("a"));
}

}  // namespace
