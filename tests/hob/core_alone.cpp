// The toolkit core on its own: this program links the core library and nothing above it, so a
// call or include from the core into the widget layer fails its build. The frames it runs lay out
// and draw boxes and text with no widget record or widget hook in the context.
#include <gtest/gtest.h>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"

namespace {

TEST(CoreAlone, FramesDrawBoxesAndTextWithoutTheWidgetLayer) {
  hob_ctx* ctx = hob_ctx_create(0, 0);
  ASSERT_NE(ctx, nullptr);
  hob_load_embedded_fonts(ctx);
  for (int frame = 0; frame < 2; ++frame) {
    hob_begin_frame(ctx, 0.016f);
    int32_t box = hob_node_new(ctx);
    hob_node_at(ctx, box)->background = 0xFF336699u;
    hob_node_at(ctx, box)->width = {HOB_SIZE_FIXED, 120};
    hob_node_at(ctx, box)->height = {HOB_SIZE_FIXED, 40};
    hob_push_parent(ctx, box);
    (void)hob_text_str(ctx, "orders", HOB_FONT_MEDIUM, 14, 0xFF000000u, 0);
    hob_close(ctx);
    hob_end_frame(ctx);
  }
  EXPECT_EQ(ctx->widgets, nullptr);
  EXPECT_EQ(ctx->hooks.end_popups, nullptr);
  EXPECT_EQ(ctx->hooks.highlight_text, nullptr);
  const hob_draw_list* list = hob_get_draw_list(ctx);
  ASSERT_NE(list, nullptr);
  EXPECT_GT(list->vertex_count, 4);  // the box and the text's glyphs
  hob_ctx_destroy(ctx);
}

}  // namespace
