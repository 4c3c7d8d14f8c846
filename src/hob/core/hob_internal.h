// hob internals: the context layout and helpers shared by the toolkit's own files.
//
// ************************************************************************************************
// NO COMPATIBILITY PROMISE. Fields and helpers here change whenever the toolkit needs them to.
// Widgets inside the toolkit include this; code outside it should use hob.h.
// ************************************************************************************************
//
// Index of this file:
// [SECTION] Limits
// [SECTION] Frame hooks
// [SECTION] Frame arena
// [SECTION] Per-id state table
// [SECTION] Layout and drawing state (filled in by the layout and draw-list step)
// [SECTION] Text and atlas state (filled in by the text step)
// [SECTION] Context
// [SECTION] Helpers
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] Limits
//-----------------------------------------------------------------------------------------------

#define HOB_ARENA_CHUNK (64u * 1024u)  // arena chunk size; chunks are kept between frames
#define HOB_STATE_INDEX_START 1024u    // per-id index slots at start (power of two)
#define HOB_STATE_LOAD_NUM 7u          // index doubles above 7/10 load
#define HOB_STATE_LOAD_DEN 10u
#define HOB_STATE_CHECK_EVERY 60u   // frames between collection checks
#define HOB_STATE_UNSEEN 30u        // frames unseen before a plain entry is collected
#define HOB_STATE_UNSEEN_LONG 300u  // frames for entries with a destructor or grown storage
#define HOB_STATE_SCOPE_MAX 64      // state scope stack depth
#define HOB_DISABLED_STACK_MAX 32
#define HOB_PARENT_STACK_MAX 256
#define HOB_CLIP_STACK_MAX 64
#define HOB_LAYER_STACK_MAX 32
#define HOB_TRANSFORM_STACK_MAX 32
#define HOB_VLIST_STACK_MAX 8
#define HOB_POPUP_LAYERS_MAX 32
#define HOB_MODAL_STACK_MAX 16
#define HOB_COLLAPSIBLE_STACK_MAX 32
#define HOB_SPLIT_STACK_MAX 16
#define HOB_TABLE_STACK_MAX 8
#define HOB_TITLE_REGIONS_MAX 4
#define HOB_FONTS_EMBEDDED 5
#define HOB_FONT_ROLES 32
#define HOB_ATLAS_START 1024  // atlas width and height at start
#define HOB_CARET_BLINK 0.53  // seconds between caret-blink edges

//-----------------------------------------------------------------------------------------------
// [SECTION] Frame hooks
//-----------------------------------------------------------------------------------------------
// Later steps plug into the frame cycle here; every hook is optional and called with the context.
// Steps of the same library install theirs from hob_ctx_create (see the marked call site in
// context.cpp); an empty hook is skipped.

typedef void (*hob_frame_hook)(hob_ctx* ctx);

typedef struct hob_frame_hooks {
  // hob_begin_frame, after the frame index advanced: choose hovered id, hovered layer and wheel
  // target from the previous frame's hit regions (layout step).
  hob_frame_hook pick_hover;
  // hob_end_frame step 1: unwind popup layers whose end was not called (popups).
  hob_frame_hook end_popups;
  // hob_end_frame step 2: the notification stack (toasts).
  hob_frame_hook end_toasts;
  // hob_end_frame step 3: the tooltip.
  hob_frame_hook end_tooltip;
  // hob_end_frame step 4: lay out the tree and floating layers, run the render pass, fill the
  // draw list (layout step).
  hob_frame_hook layout_render;
  // hob_end_frame step 5: upload the glyph atlas through the texture operations (text step).
  hob_frame_hook upload_atlas;
  // hob_ctx_destroy, before the context's own memory is freed: each step frees what it owns.
  hob_frame_hook destroy_layout;
  hob_frame_hook destroy_text;
  hob_frame_hook destroy_widgets;
  // A text node was added while a search highlight is pushed: marks its matches (widgets).
  void (*highlight_text)(hob_ctx* ctx, int32_t node, const char* query);
} hob_frame_hooks;

//-----------------------------------------------------------------------------------------------
// [SECTION] Frame arena
//-----------------------------------------------------------------------------------------------

typedef struct hob_arena_chunk {
  struct hob_arena_chunk* next;
  size_t capacity;  // usable bytes after the header
  size_t used;
} hob_arena_chunk;

typedef struct hob_arena {
  hob_arena_chunk* first;    // chunks in order; kept between frames
  hob_arena_chunk* current;  // chunk being filled
} hob_arena;

//-----------------------------------------------------------------------------------------------
// [SECTION] Per-id state table
//-----------------------------------------------------------------------------------------------

// An entry and what the table keeps about it.
typedef struct hob_state_slot {
  hob_state_entry entry;  // handed out by hob_state_entry_get; first member
  union {
    void* managed;       // in use: storage last set by hob_state (any other storage is a blob)
    uint32_t next_free;  // free: number + 1 of the next free slot, 0 = none
  };
} hob_state_slot;

// Slots come from pages that never move, so entry pointers stay valid until collection. Slot
// number n lives in pages[n / HOB_STATE_PAGE_SLOTS].
#define HOB_STATE_PAGE_SLOTS 256u
typedef struct hob_state_page {
  hob_state_slot slots[HOB_STATE_PAGE_SLOTS];
} hob_state_page;

// Open addressing with linear probing and backward-shift deletion (no tombstones). Eight bytes a
// slot keep the index dense in cache.
typedef struct hob_state_index_slot {
  uint32_t id;    // 0 = empty (ids are never 0)
  uint32_t slot;  // slot number
} hob_state_index_slot;

typedef struct hob_state_table {
  hob_state_index_slot* index;
  uint32_t capacity;  // power of two
  uint32_t count;
  hob_state_page** pages;
  uint32_t page_count, page_capacity;
  uint32_t free_head;  // number + 1 of the first free slot, 0 = none
} hob_state_table;

//-----------------------------------------------------------------------------------------------
// [SECTION] Layout and drawing state (filled in by the layout and draw-list step)
//-----------------------------------------------------------------------------------------------

typedef struct hob_hit_region {
  uint32_t id;
  hob_rect rect;
  uint32_t flags;  // HOB_HIT_*
  uint32_t layer;
  uint32_t sequence;
} hob_hit_region;

typedef struct hob_hit_list {
  hob_hit_region* items;
  int32_t count, capacity;
} hob_hit_list;

typedef struct hob_render_transform {
  float scale, offset_x, offset_y, opacity;
} hob_render_transform;

typedef struct hob_vlist_entry {
  int32_t row_count;
  float row_height;
  int32_t first_row;
} hob_vlist_entry;

// Text reaches the layout and the render pass only through this table. An empty entry takes the
// text step's function (hob_text_measure, hob_text_wrap, hob_text_draw_ex); a caller may put its
// own metric in place, as the tests do for fixed advances, and then sets `replaced`.
typedef hob_vec2 (*hob_text_measure_fn)(hob_ctx* ctx, int32_t role, float size, const char* text,
                                        int32_t len);  // widest line, one line box high per line
typedef int32_t (*hob_text_wrap_fn)(hob_ctx* ctx, int32_t role, float size, const char* text,
                                    int32_t len, float width, hob_text_span* spans,
                                    int32_t capacity);  // line count
// One line of a text node as the render pass hands it over: top-left (x, y) in UI units through
// the current render transform already applied, its colour with the transform's opacity.
typedef struct hob_seam_line {
  int32_t role;
  float size;
  float x, y;
  uint32_t color;
  const char* text;  // the line's bytes inside the node's text
  int32_t len;
  int32_t tabular;
  float line_height;               // factor of size
  int32_t direction;               // HOB_TEXT_DIR_*
  hob_glyph_color_fn glyph_color;  // the node's hook; byte indexes count from the node's text
  void* glyph_color_data;
  int32_t byte_offset;  // of text within the node's text
} hob_seam_line;
typedef void (*hob_text_draw_fn)(hob_ctx* ctx, const hob_seam_line* line);
typedef struct hob_text_seam {
  hob_text_measure_fn measure;
  hob_text_wrap_fn wrap;
  hob_text_draw_fn draw;
  uint8_t replaced;  // the entries are not the text step's: widgets measure through the seam too
} hob_text_seam;

// Per-node values the layout passes keep beside the node array.
typedef struct hob_layout_scratch {
  float intrinsic_w, intrinsic_h;
  int32_t lines;     // text nodes: line count at the final width
  float wrap_width;  // text nodes: the width those lines were broken for (before snapping)
  int32_t row;       // grid row or wrapping-row line of the node within its parent
  int32_t clamped;   // a grow share of the node hit its min or max (re-distribution round)
} hob_layout_scratch;

// One floating layer of the frame, in creation order.
typedef struct hob_layer_record {
  uint32_t id;
  uint32_t parent;  // layer that was current when it opened, 0 = base
  int32_t order;
  int32_t node;
} hob_layer_record;

// One interactive id registered by a behaviour call this frame.
typedef struct hob_registration {
  uint32_t id;
  uint32_t options;
  uint32_t layer;
} hob_registration;

typedef struct hob_registration_list {
  hob_registration* items;
  int32_t count, capacity;
} hob_registration_list;

typedef struct hob_layer_list {
  hob_layer_record* items;
  int32_t count, capacity;
} hob_layer_list;

typedef struct hob_layout_state {
  hob_node* nodes;
  int32_t node_count, node_capacity;
  int32_t parents[HOB_PARENT_STACK_MAX];
  int32_t parent_depth;
  int32_t parent_overflow;  // pushes beyond the stack, whose pops are ignored too
  hob_rect clips[HOB_CLIP_STACK_MAX];
  int32_t clip_depth;
  uint32_t layer;  // current layer id, 0 = base
  uint32_t layers[HOB_LAYER_STACK_MAX];
  int32_t layer_depth;
  hob_render_transform transforms[HOB_TRANSFORM_STACK_MAX];
  int32_t transform_depth;
  hob_hit_list hits;        // being filled this frame
  hob_hit_list hits_prev;   // last completed frame
  hob_hit_list hits_prev2;  // the frame before
  hob_vertex* vertices;
  int32_t vertex_capacity;
  uint32_t* indices;
  int32_t index_capacity;
  hob_draw_cmd* commands;
  int32_t command_capacity;
  // Overflow counts of the stacks whose extra pushes are ignored, so their pops are ignored too.
  int32_t clip_overflow;
  int32_t layer_overflow;
  int32_t transform_overflow;
  int32_t disabled_overflow;
  // Layout passes.
  int32_t root_first, root_last;  // nodes made without an open parent, in order
  hob_layout_scratch* scratch;
  int32_t scratch_capacity;
  struct hob_layout_origin {
    float x, y;
  } * snap_origin;  // each node's corner before rounding, kept for its children
  int32_t snap_origin_capacity;
  hob_layer_list layers_frame;  // layers opened this frame
  hob_layer_list layers_prev;   // those of the last completed frame (modal chains, hover order)
  int32_t* order_buf;           // layer indices sorted by order
  int32_t order_capacity;
  // Draw list being built.
  int32_t vertex_count, index_count, command_count;
  uint64_t texture;            // texture of the next reserve
  uint32_t* reserved_indices;  // where the last reserve's indices go
  uint32_t hit_sequence;
  uint32_t render_layer;  // layer of the node being drawn
  int32_t render_order;
  // Interaction and focus.
  hob_registration_list registered;    // this frame, in registration order
  hob_registration* registered_index;  // frame-arena hash of it for the render pass (id 0 empty)
  uint32_t registered_mask;            // index capacity - 1
  uint8_t tab_captured;
  uint8_t focus_by_key;  // the focus arrived by Tab
  hob_text_seam text_seam;
} hob_layout_state;

//-----------------------------------------------------------------------------------------------
// [SECTION] Text and atlas state (filled in by the text step)
//-----------------------------------------------------------------------------------------------

typedef struct hob_atlas_state {
  uint64_t texture;  // 0 = none
  uint8_t* pixels;   // 8-bit, rows of width bytes
  int32_t width, height;
  int32_t texture_width, texture_height;  // size of the texture last created
  uint8_t dirty;
  int32_t dirty_x0, dirty_y0, dirty_x1, dirty_y1;
} hob_atlas_state;

typedef struct hob_text_state {
  int32_t embedded[HOB_FONTS_EMBEDDED];  // font numbers, -1 while not loaded
  int32_t roles[HOB_FONT_ROLES];         // role -> font number
  hob_atlas_state atlas;
  uint8_t plain_text;  // no shaping or bidi while set
  hob_text_tap_fn tap;
  void* tap_user;
  struct hob_text_impl* impl;  // fonts, glyph cache, packer, wrap cache (text_internal.h)
} hob_text_state;

//-----------------------------------------------------------------------------------------------
// [SECTION] Context
//-----------------------------------------------------------------------------------------------

#define HOB_INPUT_LOG_MAX 512  // key presses and typed texts a frame

// One key press or one typed text of the frame, in arrival order.
typedef struct hob_input_entry {
  uint8_t kind;      // HOB_INPUT_KEY or HOB_INPUT_TEXT
  uint8_t live;      // no widget has taken it yet
  uint8_t deferred;  // handed on to the next frame
  uint8_t attached;  // text: came with the key press just before it
  uint8_t commit;    // text: an input method's commit
  uint8_t carried;   // text: already handed on once because the focus moved
  uint8_t key;
  uint8_t mods;
  int16_t text_at, text_len;  // text: bytes in input_log_text
} hob_input_entry;

enum { HOB_INPUT_KEY = 1, HOB_INPUT_TEXT = 2 };

struct hob_ctx {
  hob_allocator allocator;
  hob_frame_hooks hooks;

  // Display (written by the window host before each frame).
  float viewport_w, viewport_h;  // UI units
  float total_scale;             // device px per UI unit = zoom x display scale
  float logical_w, logical_h;    // before zoom
  float display_scale;
  float zoom;  // 0.75..2

  // Loop.
  uint64_t frame;       // index of the current (or last) frame
  uint64_t next_frame;  // index the next hob_begin_frame takes
  uint8_t in_frame;
  uint8_t redraw;
  uint8_t rebuild;  // this frame's picture is stale (hob_request_rebuild)
  int32_t frames_to_draw;
  float wakeup;  // seconds, negative = none
  uint8_t input_happened;
  int32_t node_count_frame;

  // Time.
  double time;
  float dt;      // animation step, clamped
  float raw_dt;  // as given

  // Pointer.
  float mouse_x, mouse_y;                  // UI units
  float mouse_prev_x, mouse_prev_y;        // position the previous frame saw
  float mouse_seen_x, mouse_seen_y;        // position at the last frame start
  float mouse_logical_x, mouse_logical_y;  // unzoomed
  uint8_t mouse_known;
  uint8_t mouse_down[HOB_MOUSE_COUNT];
  uint8_t mouse_pressed[HOB_MOUSE_COUNT];
  uint8_t mouse_released[HOB_MOUSE_COUNT];
  float release_x, release_y;  // left button, UI units
  int32_t click_count;
  double last_press_time;
  float last_press_lx, last_press_ly;  // logical pixels
  int32_t last_press_button;
  float wheel_x, wheel_y;
  uint32_t wheel_target;

  // Keys and text.
  uint8_t key_down[HOB_KEY_COUNT];
  uint8_t key_presses[HOB_KEY_COUNT];
  uint8_t key_press_mods[HOB_KEY_COUNT];
  // Presses of a key this frame under each modifier mask, each press with its own event's mask.
  uint8_t key_presses_by_mods[HOB_KEY_COUNT][16];
  uint32_t mods;
  char typed[HOB_TYPED_TEXT_MAX + 1];
  int32_t typed_len;
  char preedit[HOB_PREEDIT_MAX + 1];  // input method composition, kept until it ends
  int32_t preedit_cursor;
  uint8_t preedit_ended;  // a composition ended this frame
  uint8_t typed_commit;   // this frame's typed text is an input method's commit
  uint8_t window_focused;
  int32_t input_blocked;
  // The frame's key presses and typed texts in the order they arrived (input_log.cpp).
  hob_input_entry input_log[HOB_INPUT_LOG_MAX];
  int32_t input_log_count;
  char input_log_text[HOB_TYPED_TEXT_MAX + 1];  // the text entries' bytes
  int32_t input_log_text_used;
  uint8_t input_key_open;     // the last event was a key press whose text may follow
  uint32_t input_focus_seen;  // the focus when the last frame ended

  // Ids and focus.
  uint32_t hovered_id;
  uint32_t hovered_layer;
  uint32_t active_id;
  uint32_t focused_id;
  uint8_t focus_visible;
  uint32_t last_id;
  int32_t last_node;
  uint32_t active_text_field;
  uint8_t text_field_was_active;
  uint32_t select_all_id;
  uint64_t select_all_frame;
  double caret_move_time;  // negative = never
  uint32_t tooltip_candidate;
  double tooltip_hover_start;
  uint32_t state_scope;  // owner recorded into accessed entries
  uint32_t state_scopes[HOB_STATE_SCOPE_MAX];
  int32_t state_scope_depth;
  int32_t state_scope_overflow;

  // Stacks.
  uint32_t id_stack[HOB_ID_STACK_MAX];
  int32_t id_depth;
  int32_t id_overflow;  // pushes beyond the stack; their pops are ignored too
  uint32_t auto_ids[HOB_AUTO_ID_COUNTERS];
  uint8_t disabled_stack[HOB_DISABLED_STACK_MAX];
  int32_t disabled_stack_depth;
  int32_t disabled_depth;  // pushed true flags
  uint32_t popup_layers[HOB_POPUP_LAYERS_MAX];
  int32_t popup_layer_count;
  uint32_t modal_keys[HOB_MODAL_STACK_MAX];
  int32_t modal_count;
  uint32_t modal_candidate_key;
  int32_t modal_candidate_order;
  uint32_t top_modal_key;
  int32_t top_modal_order;
  uint32_t collapsibles[HOB_COLLAPSIBLE_STACK_MAX];
  int32_t collapsible_depth;
  int32_t highlight_depth;           // search-highlight pushes, also beyond four
  const char* highlight_queries[4];  // borrowed; the first four pushes
  hob_vlist_entry vlists[HOB_VLIST_STACK_MAX];
  int32_t vlist_depth;
  uint32_t splits[HOB_SPLIT_STACK_MAX];
  int32_t split_depth;
  uint32_t tables[HOB_TABLE_STACK_MAX];
  int32_t table_depth;

  // Cursor request of this frame.
  int32_t cursor;

  // Hooks and records owned by the context.
  hob_platform platform;
  hob_texture_ops textures;
  hob_renderer_event_fn renderer_event;
  hob_event_filter event_filter;
  void* event_filter_user;
  hob_theme_callback theme_callback;
  void* theme_callback_user;

  // Dropped files of this frame.
  char* drop_text;
  size_t drop_used, drop_capacity;
  int32_t drop_offsets[HOB_DROP_MAX];
  int32_t drop_count;
  float drop_x, drop_y;

  // Clipboard text handed out by hob_clipboard_get.
  char* clip_text;
  size_t clip_capacity;

  // Title-bar regions (nothing in the toolkit registers them).
  uint32_t title_regions[HOB_TITLE_REGIONS_MAX];
  int32_t title_region_count;
  uint32_t maximize_button_id;
  uint64_t title_regions_frame;

  // Theme.
  int32_t dark;
  int32_t accent;
  hob_theme theme;         // current
  hob_theme theme_build;   // as built
  hob_theme theme_target;  // being approached

  hob_arena arena;
  hob_state_table state;
  hob_layout_state layout;
  hob_text_state text;
  hob_draw_list draw_list;

  struct hob_widgets_state* widgets;  // the widget layer's own record (widgets/), owned
};

//-----------------------------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------------------------
// Allocation through the context's allocator; a failure stops the program.

void* hob_mem_alloc(hob_ctx* ctx, size_t size);   // uninitialised
void* hob_mem_calloc(hob_ctx* ctx, size_t size);  // zero-filled
void* hob_mem_realloc(hob_ctx* ctx, void* ptr, size_t old_size, size_t new_size);
void hob_mem_free(hob_ctx* ctx, void* ptr);

// Arena lifetime (frame cycle).
void hob_arena_reset(hob_ctx* ctx);
void hob_arena_release(hob_ctx* ctx);

// State table lifetime and collection (frame cycle).
void hob_state_table_init(hob_ctx* ctx);
void hob_state_table_release(hob_ctx* ctx);  // runs remaining destructors once
void hob_state_collect(hob_ctx* ctx);        // unseen entries; called at frame end
// Records the rectangle of an id's node for the next frame (layout pass).
void hob_state_set_rect(hob_ctx* ctx, uint32_t id, hob_rect rect);

// Input per-frame reset (frame end).
void hob_input_end_frame(hob_ctx* ctx);
void hob_input_release(hob_ctx* ctx);

// The ordered input record (input_log.cpp). Appends return 0 when the record is full.
uint8_t hob_input_log_key(hob_ctx* ctx, int32_t key, uint32_t mods);
uint8_t hob_input_log_text(hob_ctx* ctx, const char* text, int32_t len, uint8_t commit);
// Brings the record in line with what widgets took through the counts and the typed text, and
// drops the text that came with a key press a widget took as a shortcut.
void hob_input_sync(hob_ctx* ctx);
// Keeps the entries handed on for the next frame as its first input; drops the rest.
void hob_input_log_next_frame(hob_ctx* ctx);

// A step of an ordered replay: HOB_STEP_NEXT goes on, HOB_STEP_STOP hands the entries after the
// current one to the next frame (the focus or the owner of the keys changes with this one), and
// HOB_STEP_DEFER hands the current one on with them, untaken (another widget acts on it first
// in the next frame, after what came before it).
enum { HOB_STEP_NEXT = 0, HOB_STEP_STOP = 1, HOB_STEP_DEFER = 2 };
typedef int32_t (*hob_input_step_fn)(hob_ctx* ctx, void* user);
// Calls step once for each key press and typed text of the frame still untaken, in arrival
// order; during a step the frame's key queries and typed text show only that entry, and
// ctx->mods is the mask it came with. What a step takes is gone for the rest of the frame.
void hob_input_replay(hob_ctx* ctx, hob_input_step_fn step, void* user);

// Layout, drawing and interaction steps (layout_frame.cpp installs them as frame hooks).
void hob_layout_install(hob_ctx* ctx);      // from hob_ctx_create
void hob_layout_begin_frame(hob_ctx* ctx);  // hover, wheel target, fresh tree
void hob_layout_end_frame(hob_ctx* ctx);    // focus keys, layout, render pass, draw list
void hob_layout_destroy(hob_ctx* ctx);
void hob_layout_solve(hob_ctx* ctx);      // lays out the tree and the layers
void hob_render_pass(hob_ctx* ctx);       // draws the laid-out tree into the draw list
void hob_draw_list_begin(hob_ctx* ctx);   // empties the list, root clip and transform
void hob_draw_list_finish(hob_ctx* ctx);  // publishes it in ctx->draw_list
void hob_pick_hover(hob_ctx* ctx);        // from the previous frame's hit regions
void hob_focus_end_frame(hob_ctx* ctx);   // Tab and Shift+Tab, list rotation
uint8_t hob_layer_in_modal_chain(hob_ctx* ctx, uint32_t layer);  // this frame's layers
// Whether layer or one of its parent layers in list is modal (always when modal is 0).
uint8_t hob_layer_chain_reaches(const hob_layer_list* list, uint32_t layer, uint32_t modal);
uint32_t hob_color_with_opacity(hob_ctx* ctx, uint32_t color);  // resolved, transform opacity
// Text through the seam (the text step's functions where an entry is empty).
hob_vec2 hob_seam_measure(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len);
int32_t hob_seam_wrap(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                      float width, hob_text_span* spans, int32_t capacity);
void hob_seam_draw(hob_ctx* ctx, const hob_seam_line* line);
// Fills the seam's empty entries with the text step's functions and routes its glyph quads into
// the draw list.
void hob_text_seam_connect(hob_ctx* ctx);

// FNV-1a and the id finaliser, for derived ids.
uint32_t hob_fnv1a(uint32_t hash, const void* data, size_t len);
uint32_t hob_id_finish(uint32_t hash);  // finaliser; 0 becomes 1
