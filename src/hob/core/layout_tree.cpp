// The frame's layout tree: node creation, the parent stack, explicit placement and text nodes.
#include <cstring>

#include "base/assert.h"
#include "hob/core/grow_array.h"
#include "hob/core/hob_internal.h"

namespace {

// Builds the frame's tree in one growable array of nodes whose links are indices, with -1 for
// none. A new node goes under the innermost open parent, or onto the root list when no parent is
// open; hob_push_parent and hob_close move that point. The text and spacing helpers create through
// hob_node_new and then fill in fields. Growing the array may move it, so keep indices across node
// creation and fetch hob_node pointers again.
constexpr int32_t kFirstNodes = 64;

// Index 0 is a real node, so the four links need -1 after the zeroing. The 1e9 maximums act as no
// limit, and opacity and scale of 1 let DrawNode skip its transform.
void InitNode(hob_node* n) {
  std::memset(n, 0, sizeof(*n));
  n->parent = n->first_child = n->last_child = n->next_sibling = -1;
  n->line_height = 1.45f;
  n->max_w = n->max_h = 1e9f;
  n->opacity = 1.0f;
  n->scale = 1.0f;
}

// Appends in constant time through the stored tail. The child's next_sibling must already be -1,
// as InitNode and Unlink leave it, or the list would run on into old siblings.
void Link(hob_layout_state* l, int32_t parent, int32_t child) {
  hob_node* c = &l->nodes[child];
  c->parent = parent;
  if (parent < 0) {
    if (l->root_last >= 0) {
      l->nodes[l->root_last].next_sibling = child;
    } else {
      l->root_first = child;
    }
    l->root_last = child;
    return;
  }
  hob_node* p = &l->nodes[parent];
  if (p->last_child >= 0) {
    l->nodes[p->last_child].next_sibling = child;
  } else {
    p->first_child = child;
  }
  p->last_child = child;
}

// A negative len means the text ends at its null byte. Null text counts as length 0 whatever len
// says.
int32_t TextLength(const char* text, int32_t len) {
  if (!text) return 0;
  if (len >= 0) return len;
  return static_cast<int32_t>(std::strlen(text));
}

}  // namespace

int32_t hob_node_new(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_detail::GrowArray(ctx, &l->nodes, &l->node_capacity, l->node_count + 1, kFirstNodes);
  int32_t index = l->node_count++;
  InitNode(&l->nodes[index]);
  Link(l, hob_open_parent(ctx), index);
  ctx->last_node = index;
  ctx->node_count_frame = l->node_count;
  return index;
}

int32_t hob_node_new_id(hob_ctx* ctx, uint32_t id) {
  int32_t index = hob_node_new(ctx);
  ctx->layout.nodes[index].id = id;
  return index;
}

int32_t hob_node_new_sized(hob_ctx* ctx, hob_size w, hob_size h) {
  int32_t index = hob_node_new(ctx);
  ctx->layout.nodes[index].width = w;
  ctx->layout.nodes[index].height = h;
  return index;
}

// The pointer holds until a later node creation grows the array.
hob_node* hob_node_at(hob_ctx* ctx, int32_t index) {
  if (index < 0 || index >= ctx->layout.node_count) return nullptr;
  return &ctx->layout.nodes[index];
}

int32_t hob_node_count(hob_ctx* ctx) { return ctx->layout.node_count; }

namespace {

// Links run forward only, so the previous sibling is found by walking from the head. The same code
// serves a parent's children and the root list.
void Unlink(hob_layout_state* l, int32_t child) {
  hob_node* c = &l->nodes[child];
  int32_t* first = c->parent >= 0 ? &l->nodes[c->parent].first_child : &l->root_first;
  int32_t* last = c->parent >= 0 ? &l->nodes[c->parent].last_child : &l->root_last;
  int32_t prev = -1;
  for (int32_t i = *first; i >= 0 && i != child; i = l->nodes[i].next_sibling) prev = i;
  if (prev >= 0) {
    l->nodes[prev].next_sibling = c->next_sibling;
  } else if (*first == child) {
    *first = c->next_sibling;
  }
  // Taking C from A, B, C leaves B as the tail; taking out a sole child leaves -1, which matches
  // the emptied head.
  if (*last == child) *last = prev;
  c->next_sibling = -1;
  c->parent = -1;
}

// A node counts as its own ancestor, so appending a node to itself is refused too.
bool IsAncestor(const hob_layout_state* l, int32_t node, int32_t of) {
  for (int32_t i = of; i >= 0; i = l->nodes[i].parent) {
    if (i == node) return true;
  }
  return false;
}

}  // namespace

void hob_node_append(hob_ctx* ctx, int32_t parent, int32_t child) {
  hob_layout_state* l = &ctx->layout;
  if (child < 0 || child >= l->node_count || parent >= l->node_count) return;
  if (parent >= 0 && IsAncestor(l, child, parent)) return;  // would make a cycle
  // Unlink reads the old parent, so it must run before Link overwrites it. Appending to the
  // current parent moves the child to the end, and a negative parent moves it to the root list.
  Unlink(l, child);
  Link(l, parent, child);
}

void hob_push_parent(hob_ctx* ctx, int32_t index) {
  hob_layout_state* l = &ctx->layout;
  VANTEL_ASSERT(index >= 0 && index < l->node_count,
                "hob_push_parent of a node not made this frame");
  // Pushes onto a full stack are counted so that their matching hob_close calls use up the count
  // and leave the real parents open. Meanwhile new nodes land under the last accepted parent.
  if (l->parent_depth >= HOB_PARENT_STACK_MAX || index < 0 || index >= l->node_count) {
    l->parent_overflow++;
    return;
  }
  l->parents[l->parent_depth++] = index;
}

int32_t hob_open_parent(hob_ctx* ctx) {
  const hob_layout_state* l = &ctx->layout;
  return l->parent_depth > 0 ? l->parents[l->parent_depth - 1] : -1;
}

void hob_close(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  if (l->parent_overflow > 0) {
    l->parent_overflow--;
  } else if (l->parent_depth > 0) {
    l->parent_depth--;
  }
}

void hob_card_end(hob_ctx* ctx) { hob_close(ctx); }

int32_t hob_place_at(hob_ctx* ctx, uint32_t id, float x, float y, float w, float h) {
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = &ctx->layout.nodes[index];
  n->flags |= HOB_NODE_POSITIONED;
  n->pos_x = x;
  n->pos_y = y;
  n->width = {HOB_SIZE_FIXED, w};
  n->height = {HOB_SIZE_FIXED, h};
  return index;
}

int32_t hob_text(hob_ctx* ctx, const char* text, int32_t len, int32_t role, float size,
                 uint32_t color, int32_t wrap) {
  // The length is settled before the copy, so text_len and the copied bytes agree, and null text
  // becomes an empty string.
  len = TextLength(text, len);
  char* copy = hob_arena_strndup(ctx, text ? text : "", len);
  int32_t index = hob_node_new(ctx);
  hob_node* n = &ctx->layout.nodes[index];
  n->flags |= HOB_NODE_TEXT | (wrap ? HOB_NODE_WRAP_TEXT : 0u);
  n->text = copy;
  n->text_len = len;
  n->font_role = role;
  n->font_size = size;
  n->text_color = hob_color_resolve(ctx, color);
  // Depths 1 to 4 read queries 0 to 3; a deeper nesting gets no highlight. The hook runs last,
  // when the node's text, font and colour are already set.
  if (ctx->highlight_depth >= 1 && ctx->highlight_depth <= 4 && ctx->hooks.highlight_text) {
    ctx->hooks.highlight_text(ctx, index, ctx->highlight_queries[ctx->highlight_depth - 1]);
  }
  return index;
}

int32_t hob_text_line(hob_ctx* ctx, const char* text, int32_t len, int32_t role, float size,
                      uint32_t color) {
  return hob_text(ctx, text, len, role, size, color, 0);
}

int32_t hob_text_str(hob_ctx* ctx, const char* text, int32_t role, float size, uint32_t color,
                     int32_t wrap) {
  return hob_text(ctx, text, -1, role, size, color, wrap);
}

namespace {

// With no open parent the answer is false, so root-level spacing runs vertically.
bool ParentIsRow(hob_ctx* ctx) {
  int32_t p = hob_open_parent(ctx);
  return p >= 0 && ctx->layout.nodes[p].direction == HOB_DIR_ROW;
}

}  // namespace

void hob_space(hob_ctx* ctx, float amount) {
  // A negative amount becomes 0. In a row, 8 gives a node of fixed width 8; otherwise it gives
  // height 8.
  hob_size fixed = {HOB_SIZE_FIXED, amount > 0.0f ? amount : 0.0f};
  if (ParentIsRow(ctx)) {
    hob_node_new_sized(ctx, fixed, hob_size{});
  } else {
    hob_node_new_sized(ctx, hob_size{}, fixed);
  }
}

void hob_spacer(hob_ctx* ctx) {
  hob_size grow = {HOB_SIZE_GROW, 1.0f};
  if (ParentIsRow(ctx)) {
    hob_node_new_sized(ctx, grow, hob_size{});
  } else {
    hob_node_new_sized(ctx, hob_size{}, grow);
  }
}

void hob_separator(hob_ctx* ctx) {
  hob_size one = {HOB_SIZE_FIXED, 1.0f};
  hob_size across = {HOB_SIZE_GROW, 1.0f};
  // The thin side lies along the parent's direction: in a row the line is 1 wide and grows in
  // height, in a column 1 high and grows in width.
  int32_t index = ParentIsRow(ctx) ? hob_node_new_sized(ctx, one, across)
                                   : hob_node_new_sized(ctx, across, one);
  ctx->layout.nodes[index].background = hob_theme_color(ctx, HOB_COL_BORDER);
}
