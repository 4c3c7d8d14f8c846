// hob: the immediate-mode UI toolkit, public interface.
//
// Flat C-style API: plain structs, unsigned flag words, no exceptions, no STL types. Every hob_
// function that works on a context takes the hob_ctx first; there is no hidden global context.
// Everything runs on the UI thread. The context's layout and the helpers that widgets share are in
// hob_internal.h (no compatibility promise).
//
// Spaces: physical (device) pixels for the draw list and textures; logical pixels = device pixels
// / the window's display scale; UI units = logical pixels / the context's zoom. Lengths are in UI
// units unless a comment says otherwise.
//
// Colours: 32-bit 0xAARRGGBB, straight alpha. A value 0x001DC5nn with nn in 1..35 names theme
// colour nn and is resolved when drawn; other values with nn outside 1..35 resolve to transparent;
// 0 is transparent; any other value with alpha 0 is invisible.
//
// Index of this file:
// [SECTION] Basic types and constants
// [SECTION] Allocator
// [SECTION] Records: events, platform hooks, textures
// [SECTION] Records: draw list
// [SECTION] Records: layout nodes
// [SECTION] Records: interaction, per-id state, scrolling
// [SECTION] Records: theme
// [SECTION] Records: painters, text
// [SECTION] Context
// [SECTION] Theme and colour
// [SECTION] Frames
// [SECTION] Input
// [SECTION] Ids and per-id state
// [SECTION] Animation
// [SECTION] Frame arena
// [SECTION] Layout
// [SECTION] Floating layers
// [SECTION] Interaction and focus
// [SECTION] Drawing
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define HOB_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define HOB_PRINTF(fmt_index, first_arg)
#endif

#if defined(__cplusplus)
#define HOB_NODISCARD [[nodiscard]]
#else
#define HOB_NODISCARD
#endif

//-----------------------------------------------------------------------------------------------
// [SECTION] Basic types and constants
//-----------------------------------------------------------------------------------------------

typedef struct hob_ctx hob_ctx;  // the toolkit context; layout in hob_internal.h

typedef struct hob_vec2 {
  float x, y;
} hob_vec2;

typedef struct hob_rect {
  float x, y, w, h;
} hob_rect;

// Theme colour reference: HOB_TOKEN(5) is theme colour 5 (text), resolved when drawn.
#define HOB_TOKEN_BASE 0x001DC500u
#define HOB_TOKEN(n) (HOB_TOKEN_BASE | (uint32_t)(n))
#define HOB_TOKEN_COUNT 35  // references reach colours 1..35 only

// Theme colour roles (indexes into hob_theme.colors; 1..35 are addressable as tokens).
enum {
  HOB_COL_BACKGROUND = 1,
  HOB_COL_SURFACE = 2,
  HOB_COL_SURFACE_2 = 3,
  HOB_COL_SURFACE_3 = 4,
  HOB_COL_TEXT = 5,
  HOB_COL_TEXT_SECONDARY = 6,
  HOB_COL_TEXT_MUTED = 7,
  HOB_COL_BORDER = 8,
  HOB_COL_BORDER_2 = 9,
  HOB_COL_BORDER_3 = 10,
  HOB_COL_ACCENT = 11,
  HOB_COL_ACCENT_2 = 12,
  HOB_COL_ACCENT_3 = 13,
  HOB_COL_ON_ACCENT = 14,
  HOB_COL_SUCCESS = 15,
  HOB_COL_WARNING = 16,
  HOB_COL_DANGER = 17,
  HOB_COL_INFO = 18,
  HOB_COL_INVERSE = 19,
  HOB_COL_FIELD = 20,  // 20..24 field greys
  HOB_COL_FIELD_2 = 21,
  HOB_COL_FIELD_3 = 22,
  HOB_COL_FIELD_4 = 23,
  HOB_COL_FIELD_5 = 24,
  HOB_COL_HOVER = 25,
  HOB_COL_SELECTED = 26,
  HOB_COL_SHADOW = 27,
  HOB_COL_FOCUS_RING = 28,
  HOB_COL_CHART_1 = 29,  // 29..34 chart palette
  HOB_COL_SEARCH_MATCH = 35,
  HOB_COL_HUE_BLUE = 36,  // 36..42 hue colours (not reachable by tokens)
  HOB_COL_HUE_TEAL = 37,
  HOB_COL_HUE_GREEN = 38,
  HOB_COL_HUE_YELLOW = 39,
  HOB_COL_HUE_RED = 40,
  HOB_COL_HUE_PINK = 41,
  HOB_COL_HUE_VIOLET = 42,
  HOB_COL_EXTRA_1 = 43,  // 43..49 further colours
  HOB_COL_COUNT = 50     // size of hob_theme.colors; index 0 unused
};

// Modifier mask bits.
#define HOB_MOD_SHIFT 0x1u  // Shift
#define HOB_MOD_CTRL 0x2u   // Ctrl
#define HOB_MOD_ALT 0x4u    // Alt
#define HOB_MOD_SUPER 0x8u  // Windows / Super / system key

// Key codes 1..67 (0 = a modifier key alone).
enum {
  HOB_KEY_NONE = 0,
  HOB_KEY_TAB = 1,
  HOB_KEY_ENTER = 2,
  HOB_KEY_ESCAPE = 3,
  HOB_KEY_BACKSPACE = 4,
  HOB_KEY_DELETE = 5,
  HOB_KEY_SPACE = 6,
  HOB_KEY_LEFT = 7,
  HOB_KEY_RIGHT = 8,
  HOB_KEY_UP = 9,
  HOB_KEY_DOWN = 10,
  HOB_KEY_HOME = 11,
  HOB_KEY_END = 12,
  HOB_KEY_PAGE_UP = 13,
  HOB_KEY_PAGE_DOWN = 14,
  HOB_KEY_A = 15,  // A..Z = 15..40
  HOB_KEY_Z = 40,
  HOB_KEY_0 = 41,  // digits 0..9 = 41..50
  HOB_KEY_9 = 50,
  HOB_KEY_MINUS = 51,
  HOB_KEY_EQUALS = 52,
  HOB_KEY_COMMA = 53,
  HOB_KEY_PERIOD = 54,
  HOB_KEY_SLASH = 55,
  HOB_KEY_F1 = 56,  // F1..F12 = 56..67
  HOB_KEY_F12 = 67,
  HOB_KEY_COUNT = 68
};

// Mouse buttons.
enum { HOB_MOUSE_LEFT = 0, HOB_MOUSE_RIGHT = 1, HOB_MOUSE_MIDDLE = 2, HOB_MOUSE_COUNT = 3 };

// Cursor shapes requested by a frame (reset to arrow each frame).
enum {
  HOB_CURSOR_ARROW = 0,
  HOB_CURSOR_HAND = 1,
  HOB_CURSOR_IBEAM = 2,
  HOB_CURSOR_RESIZE_EW = 3,
  HOB_CURSOR_RESIZE_NS = 4,
  HOB_CURSOR_MOVE = 5,
  HOB_CURSOR_NOT_ALLOWED = 6
};

// Limits.
#define HOB_ID_STACK_MAX 64      // id stack depth; pushes beyond are counted and ignored
#define HOB_AUTO_ID_COUNTERS 64  // automatic-id counters, depth 64 and deeper share the last
#define HOB_TYPED_TEXT_MAX 255   // bytes of typed text a frame
#define HOB_PREEDIT_MAX 255      // bytes of an input method's pre-edit string
#define HOB_KEY_PRESS_MAX 255    // presses of one key a frame
#define HOB_DROP_MAX 64          // dropped paths a frame
#define HOB_CLICK_TIME 0.4       // seconds between presses of one multi-click
#define HOB_CLICK_DISTANCE 5.0f  // logical pixels between presses of one multi-click
#define HOB_ZOOM_MIN 0.75f
#define HOB_ZOOM_MAX 2.0f

//-----------------------------------------------------------------------------------------------
// [SECTION] Allocator
//-----------------------------------------------------------------------------------------------
// - All toolkit memory outside the frame arena comes from the context's allocator.
// - alloc/realloc return null on failure; the toolkit then calls hob_out_of_memory.

typedef struct hob_allocator {
  void* (*alloc)(size_t size, void* user);
  void* (*realloc)(void* ptr, size_t new_size, void* user, size_t old_size);
  void (*free)(void* ptr, void* user);  // ptr may be null
  void* user;
} hob_allocator;

void* hob_default_malloc(size_t size, void* user);                                   // malloc
void* hob_default_realloc(void* ptr, size_t new_size, void* user, size_t old_size);  // realloc
void hob_default_free(void* ptr, void* user);                                        // free
[[noreturn]] void hob_out_of_memory(void);  // "hob: out of memory" on stderr, then abort

//-----------------------------------------------------------------------------------------------
// [SECTION] Records: events, platform hooks, textures
//-----------------------------------------------------------------------------------------------

enum {
  HOB_EVENT_MOUSE_MOVE = 0,
  HOB_EVENT_MOUSE_BUTTON = 1,
  HOB_EVENT_MOUSE_LEAVE = 2,
  HOB_EVENT_WHEEL = 3,
  HOB_EVENT_KEY = 4,
  HOB_EVENT_TEXT = 5,
  HOB_EVENT_FOCUS = 6
};

// One input event as offered to the event filter; fields a kind does not use are zero.
typedef struct hob_event {
  int32_t kind;    // HOB_EVENT_*
  float x, y;      // pointer position, UI units
  int32_t code;    // mouse button or key code
  uint32_t mods;   // modifier mask
  float wheel_dx;  // wheel notches
  float wheel_dy;
  uint8_t down;          // button/key went down (1) or up (0)
  uint8_t focus_gained;  // kind 6: window gained (1) or lost (0) focus
  const char* text;      // kind 5: UTF-8, valid during the call only
} hob_event;

// Event filter: returns 1 when it consumed the event (the toolkit then only marks input).
typedef uint8_t (*hob_event_filter)(hob_ctx* ctx, const hob_event* ev, void* user);

// Window-system hooks, each optional, each receiving user_data first.
typedef struct hob_platform {
  void* user_data;
  uint8_t (*clipboard_set)(void* ud, const char* utf8);  // 1 = stored
  const char* (*clipboard_get)(void* ud);  // UTF-8 or null; owned by the hook until its next call
  void (*set_cursor)(void* ud, int32_t shape);  // HOB_CURSOR_*, called at the end of every frame
  void (*set_ime_rect)(void* ud, float x, float y, float w, float h);  // logical pixels
  void (*reserved)(void* ud);                                          // stays empty
  uint8_t (*window_state)(void* ud, uint8_t* out_maximized, uint8_t* out_resizable);  // 1 = filled
  void (*window_command)(void* ud, int32_t command);  // 0 minimise, 1 maximise, 2 restore, 3 close
} hob_platform;

// Texture formats of hob_texture_ops.create.
#define HOB_TEX_R8 1     // 8-bit single channel
#define HOB_TEX_RGBA8 4  // 8-bit RGBA

// Renderer texture operations; handles are slot + 1, so 0 never names a texture.
typedef struct hob_texture_ops {
  void* user_data;  // passed first to every operation
  uint64_t (*create)(void* ud, int32_t w, int32_t h, int32_t format,
                     const void* pixels);  // 0 = failure
  void (*update)(void* ud, uint64_t handle, int32_t x, int32_t y, int32_t w, int32_t h,
                 const void* pixels, int32_t stride);  // stride in bytes
  void (*destroy)(void* ud, uint64_t handle);
} hob_texture_ops;

// Renderer-event hook codes.
#define HOB_RENDERER_EVENT_ATLAS_RESET 0  // the periodic shrink pass reset the atlas
#define HOB_RENDERER_EVENT_CHANGED 1      // a renderer was installed or removed
#define HOB_RENDERER_EVENT_DESTROY 2      // the context is being destroyed
typedef void (*hob_renderer_event_fn)(hob_ctx* ctx, int32_t code);

//-----------------------------------------------------------------------------------------------
// [SECTION] Records: draw list
//-----------------------------------------------------------------------------------------------
// - Filled by hob_end_frame; valid until the next hob_end_frame (hob_get_draw_list).

// Shading modes (hob_vertex.param_y).
#define HOB_SHADE_GLYPH 0     // alpha = fill.a x texture.r
#define HOB_SHADE_ROUNDED 1   // rounded box with border (SDF, 0.5 px anti-aliasing)
#define HOB_SHADE_SHADOW 2    // soft shadow, sigma = max(param_x, 0.01)
#define HOB_SHADE_TEXTURED 3  // textured rounded box (also any unknown mode)
#define HOB_SHADE_SOLID 4     // solid, no anti-aliasing
#define HOB_SHADE_DITHER 5    // 8x8 ordered dither; fill alpha = dither level

// 64 bytes, also the GPU vertex layout. All vertices of one shape share half size, radii, params
// and border colour.
typedef struct hob_vertex {
  float x, y;         // position, device pixels (offset 0)
  float u, v;         // texture coordinate (8)
  float lx, ly;       // position relative to the shape's centre (16)
  float hw, hh;       // half size (24)
  float radius[4];    // corner radii TL, TR, BR, BL (32)
  float param_x;      // border width (mode 1), blur sigma (2), dither start (5) (48)
  float param_y;      // shading mode 0..5 (52)
  uint8_t fill[4];    // R, G, B, A (56)
  uint8_t border[4];  // R, G, B, A (60)
} hob_vertex;

typedef struct hob_draw_cmd {
  float clip_x, clip_y, clip_w, clip_h;  // device pixels
  uint64_t texture;                      // 0 = the draw list's default texture
  uint32_t first_index;
  uint32_t index_count;  // 0 draws nothing
} hob_draw_cmd;

typedef struct hob_draw_list {
  hob_vertex* vertices;
  int32_t vertex_count;
  uint32_t* indices;  // three per triangle
  int32_t index_count;
  hob_draw_cmd* commands;
  int32_t command_count;
  int32_t width, height;     // device pixels: logical size x scale, rounded to nearest
  uint8_t clear_color[4];    // R, G, B, A (A ignored when clearing)
  uint64_t default_texture;  // used for commands whose texture is 0: the glyph atlas
} hob_draw_list;

//-----------------------------------------------------------------------------------------------
// [SECTION] Records: layout nodes
//-----------------------------------------------------------------------------------------------

// Sizing of one node dimension; a zeroed hob_size means fit.
#define HOB_SIZE_FIT 0u      // fit the content
#define HOB_SIZE_GROW 1u     // share the remaining space; value = weight (<= 0 counts as 1)
#define HOB_SIZE_FIXED 2u    // value in UI units
#define HOB_SIZE_PERCENT 3u  // value percent of the parent's content size
typedef struct hob_size {
  uint32_t mode;  // HOB_SIZE_*
  float value;
} hob_size;

// Node flags (hob_node.flags).
#define HOB_NODE_TEXT 0x1u            // text node
#define HOB_NODE_HIT_REGION 0x2u      // hover detection under its id; children clipped to it
#define HOB_NODE_BORDER_OVER 0x4u     // border drawn over the children
#define HOB_NODE_RENDER_AFTER 0x8u    // render callback runs after the children
#define HOB_NODE_CLIP 0x10u           // clip children to the (rounded) rectangle
#define HOB_NODE_FLOATING 0x20u       // floating layer, laid out as a root
#define HOB_NODE_DRAW_ON_TOP 0x40u    // drawn after siblings that lack the flag
#define HOB_NODE_WRAP_TEXT 0x80u      // wrapping text
#define HOB_NODE_TABULAR 0x100u       // tabular digits
#define HOB_NODE_BLOCKS_INPUT 0x200u  // hit testing stops at the node
#define HOB_NODE_POSITIONED 0x2000u   // explicitly positioned (pos_x, pos_y), outside the flow
#define HOB_NODE_WRAP_ROW 0x8000u     // wrapping row

// Direction of a node's children.
enum { HOB_DIR_COLUMN = 0, HOB_DIR_ROW = 1, HOB_DIR_STACK = 2, HOB_DIR_GRID = 3 };
// Cross alignment (align_items; align_self adds 0 = the parent's and 7 = none).
enum {
  HOB_ALIGN_DEFAULT = 0,  // rows centre, columns stretch, stacks start
  HOB_ALIGN_START = 1,
  HOB_ALIGN_CENTER = 2,
  HOB_ALIGN_END = 3,
  HOB_ALIGN_STRETCH = 4,
  HOB_ALIGN_NONE = 7  // align_self only: keeps its own width (content_width)
};
// Main-axis distribution.
enum {
  HOB_JUSTIFY_START = 0,
  HOB_JUSTIFY_CENTER = 1,
  HOB_JUSTIFY_END = 2,
  HOB_JUSTIFY_BETWEEN = 3,
  HOB_JUSTIFY_AROUND = 4
};
// Text alignment (for a box, the same codes align its children on the main axis).
enum {
  HOB_TEXT_ALIGN_START = 0,
  HOB_TEXT_ALIGN_CENTER = 1,
  HOB_TEXT_ALIGN_RIGHT = 2,
  HOB_TEXT_ALIGN_LEFT = 3,
  HOB_TEXT_ALIGN_END = 4
};
// Text direction.
enum {
  HOB_TEXT_DIR_INHERIT = 0,
  HOB_TEXT_DIR_LTR = 1,
  HOB_TEXT_DIR_RTL = 2,
  HOB_TEXT_DIR_AUTO = 3
};

typedef struct hob_node hob_node;
typedef struct hob_scroll_state hob_scroll_state;
// Position pass callback: may set the node's final rectangle and opacity.
typedef void (*hob_layout_fn)(hob_ctx* ctx, hob_node* node, void* data);
// Render pass callback (painter): draws with the node's final rectangle through the current
// render transform.
typedef void (*hob_render_fn)(hob_ctx* ctx, hob_node* node, void* data);
// Per-glyph colour hook: byte index where the glyph starts and its colour -> colour to draw.
typedef uint32_t (*hob_glyph_color_fn)(void* data, int32_t byte_index, uint32_t color);

// One node of the frame's layout tree. Nodes live in the context's node array (valid until the
// next frame begins; pointers move when the array grows, indices do not). Links are node indices,
// -1 = none. hob_node_new sets every field to zero except the links (-1), line_height 1.45,
// max_w/max_h 1e9, opacity 1 and scale 1.
struct hob_node {
  uint32_t id;     // 0 = no id (rectangle not recorded)
  uint32_t flags;  // HOB_NODE_*
  int32_t parent, first_child, last_child, next_sibling;
  uint8_t text_dir;     // HOB_TEXT_DIR_*
  uint8_t direction;    // HOB_DIR_*
  uint8_t align_items;  // HOB_ALIGN_* for the children's cross axis
  uint8_t justify;      // HOB_JUSTIFY_*
  uint8_t align_self;   // own cross alignment: 0 the parent's, 1..4, 7 none
  uint8_t text_align;   // HOB_TEXT_ALIGN_*
  hob_size width, height;
  float min_w, min_h, max_w, max_h;
  float pad_top, pad_right, pad_bottom, pad_left;
  float gap;
  int32_t grid_columns;
  float min_cell_width;
  float content_width;  // preferred content width of a fit-sized node (align_self 7)
  // Text.
  const char* text;  // frame-arena text
  int32_t text_len;
  int32_t font_role;
  float font_size;
  float line_height;  // factor of font_size
  uint32_t text_color;
  // Box.
  uint32_t background;
  uint32_t border_color;
  float border_width;
  float radius[4];       // TL, TR, BR, BL
  int32_t shadow_level;  // 0 none, 1..3
  float shadow_strength;
  float opacity;
  float scale;                     // one factor for both axes, around the centre
  float translate_x, translate_y;  // applied after layout
  float pos_x, pos_y;              // explicit position (HOB_NODE_POSITIONED / placement 102)
  // Floating layers (HOB_NODE_FLOATING).
  int32_t layer_order;
  uint32_t anchor_id;
  int32_t placement;
  float placement_offset;
  // Scrolling: the layout pass offsets and clips the children and writes the state back.
  hob_scroll_state* scroll;  // null = not scrollable
  // Callbacks.
  hob_layout_fn layout_fn;
  void* layout_data;
  hob_render_fn render_fn;
  void* render_data;
  hob_glyph_color_fn glyph_color_fn;
  void* glyph_color_data;
  // Final rectangle, valid after layout.
  float x, y, w, h;
};

//-----------------------------------------------------------------------------------------------
// [SECTION] Records: interaction, per-id state, scrolling
//-----------------------------------------------------------------------------------------------

// Behaviour options (hob_behavior_ex).
#define HOB_BEHAVIOR_FOCUSABLE 0x1u        // press takes focus; Tab order; Enter/Space activate
#define HOB_BEHAVIOR_HOLD_OUTSIDE 0x2u     // stays held while button 0 is down outside
#define HOB_BEHAVIOR_KEEP_FOCUS 0x4u       // a press does not take focus from the focused element
#define HOB_BEHAVIOR_NO_KEY_ACTIVATE 0x8u  // Enter and Space do not activate

// Result of one behaviour call, one byte each.
typedef struct hob_interaction {
  uint8_t hovered;         // hovered and no other element holds the pointer
  uint8_t held;            // pressed on it and still down
  uint8_t clicked;         // released over it after a press on it, or keyboard activation
  uint8_t pressed;         // left press over it this frame
  uint8_t right_pressed;   // right press over it this frame
  uint8_t double_clicked;  // this press has click count 2 or more
  uint8_t focused;
  uint8_t active;  // holds the pointer
  uint8_t released;
  uint8_t keyboard_activated;  // the click came from Enter or Space
  uint8_t focus_visible;
  uint8_t keyboard_focused;
} hob_interaction;

// Called with the entry's storage when a collected (or destroyed) entry has a destructor.
typedef void (*hob_state_dtor)(hob_ctx* ctx, void* storage);

// The entry of an id in the per-id state table. Valid until the entry is collected: unseen for
// 30 frames (300 with a destructor or caller-grown storage), checked every 60 frames.
typedef struct hob_state_entry {
  uint32_t id;
  uint32_t owner;      // state scope at the last access, 0 none
  uint64_t last_seen;  // frame index of the last access
  void* storage;       // from the context's allocator; callers may grow it (zero-filling the tail)
  size_t size;
  hob_state_dtor destructor;             // optional
  float rect_x, rect_y, rect_w, rect_h;  // the id's node rectangle in the previous frame
  uint8_t rect_valid;
  uint8_t keep_owned;  // while set on an entry seen this frame, its owned entries stay
} hob_state_entry;

// Scroll state of one scrolling box, kept in per-id state; the layout pass writes content, view
// and laid_out_y.
struct hob_scroll_state {
  float x, y;                // shown offsets
  float target_x, target_y;  // offsets being approached
  float content_w, content_h;
  float view_w, view_h;
  float bar_visibility;  // 0..1
  double last_scroll_time;
  uint8_t dragging;
  float grab_offset;
  uint8_t bar_hovered;
  uint32_t fade_color;  // 0 = no edge fades
  float laid_out_y;     // vertical offset the layout pass applied
};

// Hit-region flags (a word of their own).
#define HOB_HIT_REGION 0x2u               // hover region of a node
#define HOB_HIT_BEHAVIOR 0x40u            // registered by a behaviour call
#define HOB_HIT_FOCUSABLE 0x800u          // focusable (Tab order)
#define HOB_HIT_INTERACTIVE 0x842u        // mask: the interactive bits above
#define HOB_HIT_CAN_SCROLL_UP 0x10000u    // scrollable region with content above the view
#define HOB_HIT_CAN_SCROLL_DOWN 0x20000u  // scrollable region with content below the view
#define HOB_HIT_SCROLL_BOX 0x40000u       // scroll box: ask its hob_scroll_state whether it scrolls

//-----------------------------------------------------------------------------------------------
// [SECTION] Records: theme
//-----------------------------------------------------------------------------------------------

typedef struct hob_shadow_layer {
  float offset_y;
  float blur;
  float alpha;  // of theme colour 27
} hob_shadow_layer;

// Accent indexes; names in order "neutral", "violet", "blue", "green", "amber", "orange",
// "coral", "rose".
enum {
  HOB_ACCENT_NEUTRAL = 0,
  HOB_ACCENT_VIOLET = 1,
  HOB_ACCENT_BLUE = 2,
  HOB_ACCENT_GREEN = 3,
  HOB_ACCENT_AMBER = 4,
  HOB_ACCENT_ORANGE = 5,
  HOB_ACCENT_CORAL = 6,
  HOB_ACCENT_ROSE = 7,
  HOB_ACCENT_COUNT = 8
};

typedef struct hob_theme {
  uint32_t colors[HOB_COL_COUNT];  // 1..35 roles, 36..42 hues, 43..49 further; 0 unused
  uint32_t syntax[8];              // syntax colours 1..7 (7 = 4); 0 unused
  int32_t dark;
  int32_t accent;  // HOB_ACCENT_*
  uint8_t has_accent;
  float control_radius;        // 10
  float popup_radius;          // 14
  float dialog_radius;         // 18
  float control_height_small;  // 30
  float control_height;        // 36
  float control_height_large;  // 44
  float small_size;            // 11
  float caption_size;          // 12
  float body_size;             // 13
  float large_size;            // 15
  float title_size;            // 17
  float display_size[3];       // 22, 28, 36
  float motion;      // 1; durations and periods are multiplied by it; <= 0 finishes at once
  float text_scale;  // 1; multiplies label text sizes
  hob_shadow_layer shadows[4];  // levels 1..3; 0 unused
} hob_theme;

// Runs after every theme build of hob_theme_apply; may change any value.
typedef void (*hob_theme_callback)(hob_theme* theme, int32_t dark, void* user);

//-----------------------------------------------------------------------------------------------
// [SECTION] Records: painters, text
//-----------------------------------------------------------------------------------------------

typedef struct hob_underline_paint_data {
  float amount;  // 0..1 of the content width; nothing at <= 0.01
  uint32_t color;
} hob_underline_paint_data;

typedef struct hob_shadow_paint_data {
  float strength;
} hob_shadow_paint_data;

typedef struct hob_spinner_paint_data {
  uint32_t color;
} hob_spinner_paint_data;

typedef struct hob_stipple_style {
  uint32_t color;  // colour or reference
  float dot_size;  // 0 gives 2
  float offset_x, offset_y;
  float shift;  // pattern shift
} hob_stipple_style;

// One line of hob_text_wrap: byte range [start, end) and its width.
typedef struct hob_text_span {
  int32_t start, end;
  float width;
} hob_text_span;

// One drawn text as the text tap sees it; pointers valid during the call only.
typedef struct hob_text_tap_info {
  const char* text;
  int32_t len;
  hob_rect rect;
  hob_rect clip;
  float font_size;
} hob_text_tap_info;
typedef void (*hob_text_tap_fn)(void* user, const hob_text_tap_info* info);

// Font roles.
enum {
  HOB_FONT_REGULAR = 0,
  HOB_FONT_MEDIUM = 1,
  HOB_FONT_DISPLAY = 2,
  HOB_FONT_MONO = 3,
  HOB_FONT_ICONS = 4,
  HOB_FONT_USER = 16  // roles from 16 name fonts added later
};

//-----------------------------------------------------------------------------------------------
// [SECTION] Context
//-----------------------------------------------------------------------------------------------
// - A context owns every toolkit allocation; destroy it with hob_ctx_destroy.
// - Renderer texture operations must be removed before destroying.

HOB_NODISCARD hob_ctx* hob_ctx_create(int32_t dark, int32_t accent);  // null when out of memory
// As hob_ctx_create with a caller's allocator (copied; its user pointer must outlive the context).
HOB_NODISCARD hob_ctx* hob_ctx_create_ex(int32_t dark, int32_t accent, const hob_allocator* a);
void hob_ctx_destroy(hob_ctx* ctx);  // runs remaining state destructors once; null does nothing
const hob_allocator* hob_get_allocator(hob_ctx* ctx);  // valid for the context's lifetime
void hob_set_platform(hob_ctx* ctx, const hob_platform* platform);  // copied; null clears
void hob_set_event_filter(hob_ctx* ctx, hob_event_filter filter, void* user);  // null clears
// Display metrics from the window host: logical size and display scale (device px per logical px).
void hob_set_display(hob_ctx* ctx, float logical_w, float logical_h, float display_scale);
// Zoom: <= 0 or NaN gives 1; clamped to 0.75..2; a change under 0.001 is ignored.
void hob_set_zoom(hob_ctx* ctx, float zoom);
float hob_zoom(hob_ctx* ctx);
hob_vec2 hob_viewport_size(hob_ctx* ctx);          // UI units
void hob_set_cursor(hob_ctx* ctx, int32_t shape);  // this frame's request, HOB_CURSOR_*

//-----------------------------------------------------------------------------------------------
// [SECTION] Theme and colour
//-----------------------------------------------------------------------------------------------

void hob_theme_build(hob_theme* theme, int32_t dark, int32_t accent);  // fills every value
// Rebuilds from the context's dark flag and accent, keeps motion, runs the callback.
void hob_theme_apply(hob_ctx* ctx);
void hob_set_theme_mode(hob_ctx* ctx, int32_t dark, int32_t accent);  // stores; call apply after
void hob_ctx_set_theme_callback(hob_ctx* ctx, hob_theme_callback cb, void* user);  // null clears
hob_theme* hob_get_theme(hob_ctx* ctx);  // the current theme; valid for the context's lifetime
uint32_t hob_theme_color(hob_ctx* ctx, int32_t token);     // colour 1..35, else 0
uint32_t hob_color_resolve(hob_ctx* ctx, uint32_t color);  // references -> theme colours
// Tone colours: 0 colour 6, 1 blue hue, 2 colour 15, 3 colour 16, 4 colour 17, 5 violet hue,
// 6 teal hue, 7 magenta hue, 8 colour 11, other colour 6.
uint32_t hob_theme_metric(hob_ctx* ctx, int32_t tone);
uint32_t hob_theme_kind_color(hob_ctx* ctx, int32_t kind);  // = hob_theme_metric

typedef struct hob_oklab {
  float L, a, b;
} hob_oklab;

uint32_t hob_color_mix(uint32_t a, uint32_t b, float t);  // premultiplied OKLab mix
uint32_t hob_color_alpha(uint32_t color, float factor);   // alpha multiplied, clamped
uint32_t hob_oklch(float L, float C, float hue_deg);      // opaque sRGB, channels clamped
hob_oklab hob_srgb_to_oklab(uint32_t color);              // alpha ignored
uint32_t hob_oklab_to_srgb(hob_oklab lab, float alpha);   // channels clamped 0..1
float hob_luminance(float r, float g, float b);           // channels 0..1, sRGB encoded

//-----------------------------------------------------------------------------------------------
// [SECTION] Frames
//-----------------------------------------------------------------------------------------------
// - Widgets run between hob_begin_frame and hob_end_frame.
// - begin clears the redraw flag and the wake-up delay (-1) and lowers frames-to-draw by one.

void hob_begin_frame(hob_ctx* ctx, float dt);  // dt seconds; animation step clamped to 0..0.1
void hob_end_frame(hob_ctx* ctx);
uint64_t hob_frame_index(hob_ctx* ctx);                // 0 in the first frame
double hob_time(hob_ctx* ctx);                         // UI seconds since start
const hob_draw_list* hob_get_draw_list(hob_ctx* ctx);  // last frame's list
void hob_request_redraw(hob_ctx* ctx);
// This frame was laid out against sizes or a placement it changed itself (a panel placed,
// resized or shown for the first time): its picture is stale, so a window builds the next frame
// at once and does not draw this one. Asks for a redraw too. hob_wants_rebuild: asked since this
// frame began.
void hob_request_rebuild(hob_ctx* ctx);
uint8_t hob_wants_rebuild(hob_ctx* ctx);
void hob_request_wakeup(hob_ctx* ctx, float seconds);  // negative asks nothing; smallest wins
uint8_t hob_wants_redraw(hob_ctx* ctx);                // redraw flag or frames-to-draw > 0
float hob_wakeup_delay(hob_ctx* ctx);                  // -1 = none

//-----------------------------------------------------------------------------------------------
// [SECTION] Input
//-----------------------------------------------------------------------------------------------
// - Fed by the window host between frames; what a frame reads was fed before its begin.
// - Per-frame input (presses, releases, wheel, typed text, drops) is cleared by hob_end_frame.

void hob_input_mouse_move(hob_ctx* ctx, float x, float y);                // logical pixels
void hob_input_mouse_button(hob_ctx* ctx, int32_t button, int32_t down);  // 0..2, others ignored
void hob_input_mouse_leave(hob_ctx* ctx);
void hob_input_scroll(hob_ctx* ctx, float dx, float dy);                     // wheel notches
void hob_input_key(hob_ctx* ctx, int32_t key, int32_t down, uint32_t mods);  // key 0..67
// Typed UTF-8: control bytes left out; ignored while Ctrl is held without Alt; a chunk that would
// take the frame's text past 255 bytes is dropped whole.
void hob_input_text(hob_ctx* ctx, const char* utf8);
// An input method's pre-edit (composition) string and the byte offset of its cursor; empty ends
// it. Shown by the focused text widget at its caret, never part of the text. Text typed while or
// right after a composition is its commit.
void hob_input_preedit(hob_ctx* ctx, const char* utf8, int32_t cursor);
void hob_input_focus(hob_ctx* ctx, int32_t focused);                            // window focus
uint8_t hob_input_drop_file(hob_ctx* ctx, const char* path, float x, float y);  // 0 when full
int32_t hob_dropped_count(hob_ctx* ctx);
const char* hob_dropped_path(hob_ctx* ctx, int32_t i);  // valid until the end of the frame
hob_vec2 hob_dropped_pos(hob_ctx* ctx);                 // UI units

// The frame's earliest key press or typed text still untaken is a press of key with exactly
// mods: nothing typed before it in the frame waits for a widget that comes later.
uint8_t hob_key_pressed_first(hob_ctx* ctx, int32_t key, uint32_t mods);

int32_t hob_key_press_count(hob_ctx* ctx, int32_t key);  // this frame, <= 255, any modifiers
uint8_t hob_key_was_pressed(hob_ctx* ctx, int32_t key);  // any modifiers
uint8_t hob_key_down(hob_ctx* ctx, int32_t key);         // held
// Exactly these modifiers: presses whose own key event carried the mask mods.
uint8_t hob_key_pressed(hob_ctx* ctx, int32_t key, uint32_t mods);
uint8_t hob_key_consume(hob_ctx* ctx, int32_t key, uint32_t mods);  // as pressed, those then gone
int32_t hob_key_press_count_mods(hob_ctx* ctx, int32_t key, uint32_t mods);  // not consumed
int32_t hob_key_consume_count(hob_ctx* ctx, int32_t key, uint32_t mods);     // clears when > 0
uint32_t hob_mods(hob_ctx* ctx);                                             // live modifier mask
const char* hob_typed_text(hob_ctx* ctx);                  // this frame's typed text
const char* hob_preedit_text(hob_ctx* ctx);                // "" without a composition
uint8_t hob_typed_is_commit(hob_ctx* ctx);  // the frame's typed text came from an input method
hob_vec2 hob_mouse_pos(hob_ctx* ctx);                      // UI units
uint8_t hob_mouse_pressed(hob_ctx* ctx, int32_t button);   // went down this frame
uint8_t hob_mouse_released(hob_ctx* ctx, int32_t button);  // went up this frame
uint8_t hob_mouse_down(hob_ctx* ctx, int32_t button);      // held
int32_t hob_click_count(hob_ctx* ctx);                     // of the current press: 1, 2, 3
// Clipboard text through the hook with CR LF and lone CR turned into LF; "" when none. Valid until
// the next call.
const char* hob_clipboard_get(hob_ctx* ctx);
uint8_t hob_clipboard_set(hob_ctx* ctx, const char* utf8);  // 1 = stored; null does nothing

//-----------------------------------------------------------------------------------------------
// [SECTION] Ids and per-id state
//-----------------------------------------------------------------------------------------------
// - hob_id hashes under the top of the id stack; never 0. "###" restarts the hashed part.
// - The id stack holds 64 levels; pushes beyond are counted and ignored, and so are their pops.

uint32_t hob_id(hob_ctx* ctx, const char* label);
void hob_push_id(hob_ctx* ctx, const char* label);
void hob_push_id_int(hob_ctx* ctx, int32_t value);
void hob_pop_id(hob_ctx* ctx);  // nothing on an empty stack
// Next automatic id of the current scope under the given parent node id (0 none).
uint32_t hob_auto_id(hob_ctx* ctx, uint32_t parent_id);

// Per-id storage of at least size bytes, zero-filled when created or grown (tail only), stamped
// this frame and owned by the current state scope. Valid until the entry is collected or grown.
HOB_NODISCARD void* hob_state(hob_ctx* ctx, uint32_t key, size_t size);
// The key's entry, created when missing and stamped; valid until collected.
HOB_NODISCARD hob_state_entry* hob_state_entry_get(hob_ctx* ctx, uint32_t key);
hob_state_entry* hob_state_find(hob_ctx* ctx, uint32_t key);  // null when missing; no stamp
int32_t hob_state_count(hob_ctx* ctx);                        // live entries
void hob_state_scope_push(hob_ctx* ctx, uint32_t owner);      // entries accessed now record owner
void hob_state_scope_pop(hob_ctx* ctx);
// Rectangle of the id's node in the previous frame; known = 0 and zeros before the first layout.
typedef struct hob_prev_rect {
  hob_rect rect;
  uint8_t known;
} hob_prev_rect;
hob_prev_rect hob_rect_of(hob_ctx* ctx, uint32_t id);

//-----------------------------------------------------------------------------------------------
// [SECTION] Animation
//-----------------------------------------------------------------------------------------------
// - Durations and periods are multiplied by the theme's motion; motion <= 0 and the first two
//   frames jump to the target. A moving value requests another frame.

typedef struct hob_spring_state {
  float position;
  float velocity;
} hob_spring_state;

float hob_state_float(hob_ctx* ctx, uint32_t id, int32_t on, float duration);  // 0..1
float hob_spring(hob_ctx* ctx, hob_spring_state* s, float target, float period);
float hob_spring_damped(hob_ctx* ctx, hob_spring_state* s, float target, float period,
                        float bounce);
// Per-key spring in per-id state; the first call jumps. damping 0 = critically damped, else
// the bounce of hob_spring_damped.
float hob_animate(hob_ctx* ctx, uint32_t key, float target, float period, float damping);

//-----------------------------------------------------------------------------------------------
// [SECTION] Frame arena
//-----------------------------------------------------------------------------------------------
// - Arena memory is zero-filled, 16-byte aligned and valid until the next frame begins.

// Never null for sizes that fit; null when rounding the size would overflow the address range.
void* hob_arena_alloc(hob_ctx* ctx, size_t size);
void* hob_frame_alloc(hob_ctx* ctx, size_t size);        // null for a null context or zero size
char* hob_arena_strdup(hob_ctx* ctx, const char* text);  // null text gives ""
char* hob_arena_strndup(hob_ctx* ctx, const char* text, ptrdiff_t len);  // len < 0: up to NUL
char* hob_arena_vprintf(hob_ctx* ctx, const char* format, va_list args) HOB_PRINTF(2, 0);
char* hob_fmt(hob_ctx* ctx, const char* format, ...) HOB_PRINTF(2, 3);  // null when it fails

//-----------------------------------------------------------------------------------------------
// [SECTION] Layout
//-----------------------------------------------------------------------------------------------
// - Nodes are made between hob_begin_frame and hob_end_frame; hob_end_frame lays them out.
// - Node indices are valid until the next frame begins; hob_node_at pointers until the next node
//   is made (the array may move).
// - The parent stack holds 256 levels: a push beyond is counted and ignored, and so is its
//   hob_close, so later nodes still land under the right parent.
// - Scrolling nodes carry a hob_scroll_state pointer (per-id state) and one or both scroll flags;
//   a node with the pointer and neither flag scrolls vertically.

#define HOB_NODE_SCROLL_X 0x400u  // children scroll horizontally (node.scroll set)
#define HOB_NODE_SCROLL_Y 0x800u  // children scroll vertically (node.scroll set)

#define HOB_PLACE_BELOW 0          // 0, 1, 2: below the anchor, left / centre / right aligned
#define HOB_PLACE_ABOVE 3          // 3, 4, 5: above the anchor, left / centre / right aligned
#define HOB_PLACE_RIGHT 6          // 6 top-aligned, 8 centred: right of the anchor
#define HOB_PLACE_LEFT 7           // 7 top-aligned, 9 centred: left of the anchor
#define HOB_PLACE_COVER 100        // covers the window
#define HOB_PLACE_CENTER 101       // centred in the window
#define HOB_PLACE_EXPLICIT 102     // at the layer node's pos_x, pos_y
#define HOB_LAYER_MARGIN 8.0f      // distance kept from the window edges
#define HOB_OVERLAY_ORDER 1000     // layer order of hob_overlay_canvas (below popups at 1,001+)
#define HOB_SCROLL_BAR_SALT 0x5C5C5C5Cu  // scroll bar id = area id XOR this
#define HOB_HIT_BLOCKS 0x80000u          // hit region of a blocks-input node: nothing beneath

int32_t hob_node_new(hob_ctx* ctx);                    // under the open parent, no id
int32_t hob_node_new_id(hob_ctx* ctx, uint32_t id);    // rectangle recorded for the next frame
int32_t hob_node_new_sized(hob_ctx* ctx, hob_size w, hob_size h);
hob_node* hob_node_at(hob_ctx* ctx, int32_t index);    // null for an index outside this frame
int32_t hob_node_count(hob_ctx* ctx);                  // nodes made this frame
void hob_push_parent(hob_ctx* ctx, int32_t index);     // makes the node the open parent
int32_t hob_open_parent(hob_ctx* ctx);                 // index of the open parent, -1 none
void hob_close(hob_ctx* ctx);                          // pops one parent; nothing when empty
void hob_card_end(hob_ctx* ctx);                       // = hob_close, for a card
// Appends an existing node (made this frame, not yet linked elsewhere) as the last child of parent.
void hob_node_append(hob_ctx* ctx, int32_t parent, int32_t child);
// A fixed-size child at (x, y) from the open parent's top-left, outside the flow of its siblings.
int32_t hob_place_at(hob_ctx* ctx, uint32_t id, float x, float y, float w, float h);

// Text nodes hold a frame-arena copy of the text (null gives ""); len < 0 runs to the NUL.
// Colour references are resolved now; 0 stays transparent.
int32_t hob_text(hob_ctx* ctx, const char* text, int32_t len, int32_t role, float size,
                 uint32_t color, int32_t wrap);
int32_t hob_text_line(hob_ctx* ctx, const char* text, int32_t len, int32_t role, float size,
                      uint32_t color);
int32_t hob_text_str(hob_ctx* ctx, const char* text, int32_t role, float size, uint32_t color,
                     int32_t wrap);

void hob_space(hob_ctx* ctx, float amount);  // fixed gap along the open parent's main axis
void hob_spacer(hob_ctx* ctx);               // grows along the open parent's main axis
void hob_separator(hob_ctx* ctx);            // 1-unit line across the parent, border colour 8

//-----------------------------------------------------------------------------------------------
// [SECTION] Floating layers
//-----------------------------------------------------------------------------------------------
// - A layer is a node of the open parent laid out as a root of its own against the window and
//   placed by its placement code (HOB_PLACE_*; other codes sit at (8, 8)) next to the anchor's
//   previous-frame rectangle. Layers draw after the main tree in ascending order; equal orders
//   keep their creation order.
// - The layer stack holds 32 levels; pushes beyond are counted and their ends ignored.

int32_t hob_floating_begin(hob_ctx* ctx, uint32_t id, int32_t order, uint32_t anchor_id,
                           int32_t placement, float offset);  // -> node index; opens it
void hob_floating_end(hob_ctx* ctx);                           // pops the parent and the layer
uint32_t hob_current_layer(hob_ctx* ctx);                      // 0 = base
// A floating node at rect (placement 102) whose callback receives a frame-arena copy of size
// bytes of user (user itself when size <= 0).
int32_t hob_overlay_canvas(hob_ctx* ctx, const char* id_text, hob_rect rect, hob_render_fn fn,
                           const void* user, int32_t size);

//-----------------------------------------------------------------------------------------------
// [SECTION] Interaction and focus
//-----------------------------------------------------------------------------------------------
// - hovered_id and the wheel target are chosen at frame start from the previous frame's hit
//   regions: the topmost region under the pointer (highest layer order, then latest drawn).
// - Nothing is reported while a disabled scope is open (focus and capture of the id are dropped),
//   while the input-blocked counter is above 0, or, under a top modal, for ids outside the
//   modal's layer chain.

hob_interaction hob_behavior(hob_ctx* ctx, uint32_t id);  // options HOB_BEHAVIOR_FOCUSABLE
hob_interaction hob_behavior_ex(hob_ctx* ctx, uint32_t id, uint32_t options);
uint32_t hob_last_id(hob_ctx* ctx);
uint32_t hob_hovered_id(hob_ctx* ctx);
uint32_t hob_active_id(hob_ctx* ctx);
uint32_t hob_wheel_target(hob_ctx* ctx);
// Moves the focus now, sets focus-visible, clears the active text field, requests a redraw.
void hob_set_focus(hob_ctx* ctx, uint32_t id);
uint32_t hob_focused_id(hob_ctx* ctx);  // 0 none
uint8_t hob_focus_visible(hob_ctx* ctx);
void hob_capture_tab(hob_ctx* ctx, uint32_t id);  // focused id keeps Tab this frame
void hob_text_field_select_all(hob_ctx* ctx, uint32_t id);  // lapses after the next frame
uint8_t hob_text_input_active(hob_ctx* ctx);
void hob_set_active_text_field(hob_ctx* ctx, uint32_t id);  // a field publishes itself
void hob_push_disabled(hob_ctx* ctx, int32_t disabled);     // 32 levels, overflow counted
void hob_pop_disabled(hob_ctx* ctx);
uint8_t hob_is_disabled(hob_ctx* ctx);
void hob_push_input_blocked(hob_ctx* ctx);  // raises the input-blocked counter
void hob_pop_input_blocked(hob_ctx* ctx);   // lowers it, not below 0

//-----------------------------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------------------------
// - Drawing runs in the render pass of hob_end_frame (render callbacks): rectangles in UI units
//   through the current render transform, then device pixels. hob_draw_sdf_quad takes device px.
// - The clip stack holds 64 levels above the root clip (the whole frame), which is never popped;
//   the render transform stack 32. Pushes beyond are counted and their pops ignored.
// - Colours may be theme references; the transform's opacity multiplies every alpha.

typedef struct hob_render_transform_info {
  float scale;               // UI units -> UI units
  float offset_x, offset_y;  // added after scaling
  float opacity;             // multiplies alpha
} hob_render_transform_info;

void hob_push_clip(hob_ctx* ctx, hob_rect rect);  // intersected with the current clip
void hob_pop_clip(hob_ctx* ctx);                  // not below the root clip
hob_rect hob_current_clip(hob_ctx* ctx);          // device pixels
// Composes (scale, offset, opacity) under the current transform: p -> current(p * scale + off).
void hob_push_transform(hob_ctx* ctx, float scale, float offset_x, float offset_y, float opacity);
void hob_pop_transform(hob_ctx* ctx);
hob_render_transform_info hob_current_transform(hob_ctx* ctx);

// Reserves vertices and indices in the current command (a new one starts when the clip or the
// texture changed). Returns the vertices; *first_vertex is the index of the first one (for the
// caller's indices); hob_draw_reserved_indices gives where those indices go. Valid until the next
// reserve.
hob_vertex* hob_draw_reserve(hob_ctx* ctx, int32_t vertex_count, int32_t index_count,
                             int32_t* first_vertex);
uint32_t* hob_draw_reserved_indices(hob_ctx* ctx);
// Vertices of the draw list being built: the count so far, and one of them (null outside
// 0..count-1), valid until the next reserve. Lets a painter adjust what it has just drawn.
int32_t hob_draw_vertex_count(hob_ctx* ctx);
hob_vertex* hob_draw_vertex_at(hob_ctx* ctx, int32_t index);
void hob_draw_set_texture(hob_ctx* ctx, uint64_t texture);  // 0 = the default (glyph atlas)

void hob_draw_rect(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t color);
void hob_draw_rect_border(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t fill,
                          uint32_t border, float border_width);
void hob_draw_rect_hairline(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t fill,
                            uint32_t border);  // border one device pixel wide
void hob_draw_sdf_quad(hob_ctx* ctx, float cx, float cy, float half_w, float half_h,
                       float border_width, const float radii[4], uint32_t fill,
                       uint32_t border);  // device pixels
void hob_draw_outline(hob_ctx* ctx, hob_rect r, const float radii[4], float blur, float width,
                      float offset, uint32_t color);
void hob_draw_shadow(hob_ctx* ctx, hob_rect r, const float radii[4], float strength);
void hob_draw_checkmark(hob_ctx* ctx, hob_rect r, float progress, float stroke, uint32_t color);
void hob_draw_focus_ring(hob_ctx* ctx, hob_rect r, const float radii[4], float strength);
void hob_draw_stipple(hob_ctx* ctx, const hob_stipple_style* style, hob_rect r,
                      float density_left, float density_right);
// Vertex template of the stipple's quads (border colour, params) and device pixels per pattern
// cell; 0 when nothing would be visible.
uint8_t hob_stipple_resolve(hob_ctx* ctx, const hob_stipple_style* style, hob_vertex* out_params,
                            float* out_scale);
void hob_draw_line(hob_ctx* ctx, hob_vec2 a, hob_vec2 b, float width, uint32_t color);
void hob_draw_polyline(hob_ctx* ctx, const hob_vec2* points, int32_t count, float width,
                       uint32_t color, int32_t closed);
// Radians, 0 at three o'clock, growing clockwise on screen.
void hob_draw_arc(hob_ctx* ctx, hob_vec2 centre, float radius, float start, float end,
                  float width, uint32_t color);
void hob_draw_circle(hob_ctx* ctx, hob_vec2 centre, float radius, uint32_t color);
// Adds a hit region (render callbacks); rect in UI units through the transform, clipped.
void hob_hit_region_add(hob_ctx* ctx, uint32_t id, hob_rect rect, uint32_t flags);

// Painters (render callbacks; data as named).
void hob_underline_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_underline_paint_data
void hob_shadow_paint(hob_ctx* ctx, hob_node* node, void* data);     // hob_shadow_paint_data
void hob_spinner_paint(hob_ctx* ctx, hob_node* node, void* data);    // hob_spinner_paint_data
void hob_scroll_paint(hob_ctx* ctx, hob_node* node, void* data);     // data unused; node.scroll
