// hob markdown: the markdown view (headings, paragraphs, lists, quotes, tables, code blocks), its
// inline parser and the read-only code block.
//
// Everything runs on the UI thread between hob_begin_frame and hob_end_frame. Results live in the
// frame arena and stay valid until the next frame begins. The view keeps nothing of the text
// between frames: the caller may change it every frame. The text is never modified; a click on a
// task box only reports the toggle.
//
// Link targets are reported verbatim (any scheme). The view never opens a link: a caller that
// opens a clicked link must go through hob_app_open_url, which accepts http and https only.
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// Inline runs
//-----------------------------------------------------------------------------------------------

#define HOB_MD_STRONG 1u
#define HOB_MD_EMPHASIS 2u
#define HOB_MD_STRIKE 4u
#define HOB_MD_CODE 8u
#define HOB_MD_BREAK 16u  // hard line break, no text

typedef struct hob_md_run {
  const char* text;  // into the source text, or a constant replacement string
  int32_t length;    // bytes
  uint8_t flags;     // HOB_MD_*
  int32_t link;      // index into hob_md_runs.links, -1 none
} hob_md_run;

typedef struct hob_md_link {
  const char* target;  // into the source text; null for a pending link
  int32_t target_length;
  uint8_t www;       // a "www." autolink: the target needs "http://" before it
  uint8_t pending;   // destination still being written; no target
  uint8_t autolink;  // the text is its own target
} hob_md_link;

typedef struct hob_md_runs {
  hob_md_run* runs;  // frame arena
  int32_t run_count;
  hob_md_link* links;  // frame arena
  int32_t link_count;
} hob_md_runs;

// Parses one paragraph, heading or cell. Runs point into text, which must live until the frame is
// drawn. streaming_at_end: the text's end is still arriving. length <= 0 gives an all-zero result.
HOB_NODISCARD hob_md_runs hob_markdown_inline(hob_ctx* ctx, const char* text, int32_t length,
                                              int32_t streaming_at_end);

//-----------------------------------------------------------------------------------------------
// Rich-text style
//-----------------------------------------------------------------------------------------------

typedef struct hob_md_text_style {
  int32_t regular_role, bold_role, code_role;        // HOB_FONT_*
  float size, code_size, line_height, code_padding;  // already times the theme's text_scale
} hob_md_text_style;

//-----------------------------------------------------------------------------------------------
// The markdown view
//-----------------------------------------------------------------------------------------------

typedef struct hob_markdown_opts {
  hob_size width;  // mode 0: grow 1; HOB_SIZE_FIXED also makes value the wrap width
  uint8_t fit;     // size to the content (the widest block)
  int32_t length;  // <= 0: up to the first NUL
  float size;      // body size in points; <= 0: the theme's body size
  uint32_t color;  // 0 theme colours; a token: that colour; alpha > 0: one custom colour
  uint8_t streaming;
  uint8_t compact;
} hob_markdown_opts;

typedef struct hob_markdown_result {
  const char* clicked_link;  // frame-arena target of the link clicked this frame, or null
  const char* hovered_link;  // target of the link under the mouse, or null
  int32_t task_offset;       // byte offset of the clicked task box's character, -1 none
  int32_t task_line;         // 1-based line of that task
  int32_t task_checked;      // the state asked for: 1 checked, 0 unchecked
  float previous_height;     // the view's height in the previous frame, 0 before
} hob_markdown_result;

// label null: "markdown"; text null: "".
hob_markdown_result hob_markdown(hob_ctx* ctx, const char* label, const char* text,
                                 const hob_markdown_opts* opts);

//-----------------------------------------------------------------------------------------------
// The code block
//-----------------------------------------------------------------------------------------------

typedef struct hob_code_block_opts {
  const char* language;  // highlighter language ("json" is JSON); also the header label
  const char* title;     // header title; with a language too, the language becomes a chip
  uint8_t line_numbers;
  int32_t first_highlighted_line;  // 1-based; <= 0 none
  int32_t last_highlighted_line;   // inclusive; <= 0 the first
  float max_height;                // > 0: the body scrolls vertically above it
  float size;                      // monospace size; <= 0: 13
  uint8_t no_header;
} hob_code_block_opts;

#define HOB_CODE_BLOCK_SCROLL_SALT 0x5C0Du  // body scroll area id = widget id XOR this

void hob_code_block(hob_ctx* ctx, const char* label, const char* text,
                    const hob_code_block_opts* opts);
// The widget without setting its first node's text direction.
void hob_code_block_body(hob_ctx* ctx, const char* label, const char* text,
                         const hob_code_block_opts* opts);
