// Shared records of the markdown view: the per-call renderer, nesting frames, lines, placed
// pieces of rich text and the paint records. Everything here lives for one call or one frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/markdown/hob_markdown.h"

// Zero-filled frame-arena memory; out of memory aborts with the toolkit's message.
void* md_alloc(hob_ctx* ctx, size_t size);
bool md_is_space(unsigned char c);  // NUL, tab, line feed, carriage return, space

struct hob_md_line {
  const char* text;
  int32_t length;  // without the line feed and a carriage return before it
  int32_t offset;  // of the first byte in the whole text
};

struct hob_md_frame {
  float width;
  int32_t depth;
  uint8_t tight;
  uint32_t color;
};

struct hob_md_renderer {
  hob_ctx* ctx;
  uint32_t id;
  const char* text;
  int32_t length;
  int32_t trimmed;
  uint8_t streaming, compact, fit, custom;
  float size, k;
  uint32_t text_color, secondary, link, code_bg, marker, rule, quote_bar;
  hob_markdown_result* result;
  int32_t code_counter, table_counter, link_counter;
};

struct hob_md_piece {
  const char* text;
  int32_t length;
  float x, width;
  int32_t line, run, link;
  uint8_t flags;
  uint8_t starts_run;
};

struct hob_md_pieces {
  hob_md_piece* items;
  int32_t count, capacity;
};

struct hob_md_text_paint {
  hob_md_piece* pieces;
  int32_t count;
  hob_md_text_style style;
  uint32_t color, link_color, code_bg;
  float* hover;
  float* focus;
  uint8_t custom;
};

// Rich text (md_layout.cpp, md_paint.cpp).
float hob_md_layout_runs(hob_md_renderer* r, const hob_md_runs* runs, const hob_md_text_style* st,
                         uint32_t color, int32_t align, float width);
void hob_md_piece_add(hob_ctx* ctx, hob_md_pieces* list, const hob_md_runs* runs, int32_t run,
                      const char* text, int32_t length, float x, float width, int32_t line);
void hob_md_paint_text(hob_ctx* ctx, hob_node* node, void* data);
// Width of runs side by side, the widest stretch between hard breaks, code padding included.
float md_runs_natural_width(hob_ctx* ctx, const hob_md_runs* runs, const hob_md_text_style* st);
hob_md_text_style md_paragraph_style(const hob_md_renderer* r);

// Line tests (md_lines.cpp).
int32_t md_indent(const hob_md_line& l, int32_t* first_byte);  // columns; tabs to multiples of 4
bool md_blank(const hob_md_line& l);
struct md_atx {
  int32_t level;
  const char* text;
  int32_t length;
};
bool hob_md_atx_heading(const hob_md_line& l, md_atx* out);
struct md_fence {
  char ch;
  int32_t length;
  const char* info;
  int32_t info_length;
};
bool hob_md_fence_open(const hob_md_line& l, md_fence* out);
struct md_marker {
  uint8_t ordered;
  char ch;
  int32_t start;
  int32_t width;
};
bool hob_md_list_marker(const char* text, int32_t length, md_marker* out);
bool md_thematic_break(const hob_md_line& l);
bool hob_md_starts_block(const hob_md_line& l);
// Joined paragraph text in the frame arena.
const char* hob_md_join_lines(hob_md_renderer* r, const hob_md_line* lines, int32_t count,
                              int32_t* out_length);

// Blocks (md_blocks.cpp, md_lists.cpp).
float hob_markdown_render(hob_md_renderer* r, const hob_md_line* lines, int32_t count,
                          const hob_md_frame* frame);
float md_list(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t* index,
              const hob_md_frame* frame, const md_marker& first);
void hob_md_spacer(hob_ctx* ctx, float height);

// Tables (md_table.cpp).
#define HOB_MD_MAX_COLUMNS 32
struct md_cell {
  const char* text;
  int32_t length;
  int32_t offset;
};
int32_t hob_md_table_cells(const hob_md_line& l, md_cell* cells);
int32_t hob_md_table_delims(const hob_md_line& l, uint8_t* align, int32_t partial);
int32_t hob_md_table_start(hob_md_renderer* r, const hob_md_line* lines, int32_t count,
                           int32_t index, uint8_t* align);
int32_t hob_md_table(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t index,
                     int32_t columns, const uint8_t* align, const hob_md_frame* frame,
                     float* natural);

// Code block (code_block.cpp): the width of its widest line in font role 3 at size.
float md_code_width(hob_ctx* ctx, const char* text, int32_t length, float size);
