// Random trees of every node kind (seeded): layout and rendering stay finite and inside their
// stacks, and a second build of the same tree gives the same rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;

// Seeded pseudo-random trees are built through the public node calls and solved, and the results
// are checked for general rules instead of exact positions. A seed fixes the whole sequence of
// choices, so building it twice in one context must give matching x and width for the ids
// compared. The same frames also have their draw list checked for index bounds and command
// coverage.
class RandomTrees : public FrameTest {
 protected:
  hob_size RandomSize(std::mt19937& rng) {
    // The ranges include edge values on purpose of coverage: grow weight 0, fixed size 0 and
    // percentages up to 119, above the whole parent.
    switch (rng() % 4) {
      case 0:
        return {HOB_SIZE_FIT, 0};
      case 1:
        return {HOB_SIZE_GROW, static_cast<float>(rng() % 4)};
      case 2:
        return {HOB_SIZE_FIXED, static_cast<float>(rng() % 300)};
      default:
        return {HOB_SIZE_PERCENT, static_cast<float>(rng() % 120)};
    }
  }

  void Build(uint32_t seed) {
    std::mt19937 rng(seed);
    uint32_t next_id = 1;
    int depth = 0;
    for (int k = 0; k < 400; k++) {
      int action = static_cast<int>(rng() % 10);
      // With nothing open, a close action falls through and creates an ordinary node instead; so
      // does action 3 once depth reaches 6.
      if (action < 2 && depth > 0) {
        hob_close(ctx);
        depth--;
        continue;
      }
      int32_t n;
      if (action == 2) {
        n = hob_text(ctx, "lorem ipsum dolor sit amet", -1, 0, 8.0f + rng() % 8, 0xFF000000u,
                     static_cast<int32_t>(rng() % 2));
        N(n)->id = next_id++;
      } else if (action == 3 && depth < 6) {
        uint32_t anchor = 0, id = next_id++;  // anchors would move layers between the passes
        int32_t order = static_cast<int32_t>(rng() % 3);
        n = hob_floating_begin(ctx, id, order, anchor, static_cast<int32_t>(rng() % 12), 4);
        N(n)->width = RandomSize(rng);
        depth++;
        continue;
      } else {
        n = hob_node_new_id(ctx, next_id++);
        // The pointer p is used only until the next node is created, since creating one can grow
        // the node array; the index n is what gets pushed.
        hob_node* p = N(n);
        p->direction = static_cast<uint8_t>(rng() % 4);
        p->width = RandomSize(rng);
        p->height = RandomSize(rng);
        p->justify = static_cast<uint8_t>(rng() % 5);
        p->align_items = static_cast<uint8_t>(rng() % 5);
        p->align_self = static_cast<uint8_t>(rng() % 2 ? 0 : 7);
        p->gap = static_cast<float>(rng() % 10);
        p->pad_left = p->pad_top = static_cast<float>(rng() % 6);
        p->min_cell_width = static_cast<float>(rng() % 3 == 0 ? rng() % 120 : 0);
        // The cast comes before the subtraction, so a draw of 0 gives -1 and not a wrapped
        // unsigned value; the range is -1 to 2.
        p->grid_columns = static_cast<int32_t>(rng() % 4) - 1;
        p->min_w = static_cast<float>(rng() % 3 == 0 ? rng() % 200 : 0);
        p->background = 0xFF202020u;
        p->border_width = static_cast<float>(rng() % 2);
        p->border_color = 0xFF404040u;
        p->flags |= (rng() % 3 == 0 ? HOB_NODE_WRAP_ROW : 0u) |
                    (rng() % 4 == 0 ? HOB_NODE_CLIP : 0u) |
                    (rng() % 4 == 0 ? HOB_NODE_HIT_REGION : 0u);
        p->opacity = rng() % 4 == 0 ? 0.5f : 1.0f;
        p->scale = rng() % 5 == 0 ? 0.9f : 1.0f;
        if (rng() % 6 == 0) {
          p->scroll =
              static_cast<hob_scroll_state*>(hob_state(ctx, p->id, sizeof(hob_scroll_state)));
          // Scroll state is looked up by node id, so y is set on each build to give both passes
          // the same starting offset.
          p->scroll->y = static_cast<float>(rng() % 100);
        }
        if (rng() % 2 && depth < 40) {
          hob_push_parent(ctx, n);
          depth++;
        }
      }
    }
    while (depth-- > 0) hob_close(ctx);
    // Floating layers opened above were closed as parents; close their layers too.
    while (ctx->layout.layer_depth > 0) hob_floating_end(ctx);
  }
};

TEST_F(RandomTrees, StayFiniteAndRepeatable) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    // Pass 0 stores the known rectangles in id order and pass 1 takes them from the front, so the
    // two line up only while both passes know the same ids.
    std::vector<hob_rect> first;
    for (int pass = 0; pass < 2; pass++) {
      Begin();
      Build(seed);
      End();
      for (uint32_t id = 1; id < 200; id++) {
        hob_prev_rect r = hob_rect_of(ctx, id);
        if (!r.known) continue;
        ASSERT_TRUE(std::isfinite(r.rect.x) && std::isfinite(r.rect.y)) << seed << " " << id;
        // A NaN fails the >= 0 comparisons too, so width and height are both covered against it.
        ASSERT_TRUE(r.rect.w >= 0 && r.rect.h >= 0 && std::isfinite(r.rect.w)) << seed;
        if (pass == 0) {
          first.push_back(r.rect);
        } else if (!first.empty()) {
          hob_rect a = first.front();
          first.erase(first.begin());
          EXPECT_FLOAT_EQ(a.x, r.rect.x) << seed << " " << id;
          EXPECT_FLOAT_EQ(a.w, r.rect.w) << seed << " " << id;
        }
      }
      const hob_draw_list* d = hob_get_draw_list(ctx);
      for (int32_t i = 0; i < d->index_count; i++) {
        ASSERT_LT(d->indices[i], static_cast<uint32_t>(d->vertex_count));
      }
      // Together the commands must account for the full index count, so a batch that is dropped or
      // counted twice changes the sum.
      uint32_t covered = 0;
      for (int32_t c = 0; c < d->command_count; c++) covered += d->commands[c].index_count;
      EXPECT_EQ(covered, static_cast<uint32_t>(d->index_count));
    }
  }
}

}  // namespace
