// Paint records and callbacks of list markers and block quotes.
#pragma once

#include <stdint.h>

#include "hob/markdown/hob_markdown.h"

struct hob_md_marker_paint {
  uint8_t ordered;
  int32_t depth;
  uint32_t color;
  const char* number;  // "%d%c", ordered lists only
  hob_md_text_style style;
};

void hob_md_paint_marker(hob_ctx* ctx, hob_node* node, void* data);     // hob_md_marker_paint
void hob_md_paint_quote_bar(hob_ctx* ctx, hob_node* node, void* data);  // uint32_t colour
