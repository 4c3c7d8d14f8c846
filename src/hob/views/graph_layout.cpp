// Layered layout of a directed graph: cycle breaking by depth-first search, longest-path layers,
// bend points on long edges, eight barycentre sweeps, then placement of layers and boxes.
// Scratch arrays come from the frame arena; only the result block comes from the allocator.
#include <cmath>
#include <cstring>

#include "hob/core/hob_text.h"
#include "hob/views/views_internal.h"

using namespace hob_views;

namespace {

// Turns node and edge lists into one allocator block of boxes, edges and bend indices. Real nodes
// keep their input index as box index, and bends take the indices after them.
// hob_graph_layout_build runs the passes in a fixed order over one shared Work record, since each
// pass reads arrays that earlier ones filled. Positions are first worked out as ordinals within a
// layer and become coordinates only in Place. hob_graph_hash reduces the same input, without
// laying it out, to one 32-bit value.
constexpr float kBoxGap = 18.0f;
constexpr float kLayerGapLtr = 64.0f;
constexpr float kLayerGapTtb = 38.4f;
constexpr int32_t kSweeps = 8;

// Several passes count straight into a new array without clearing it, so they depend on the arena
// handing out zeroed memory. A count of zero or less still asks for one element.
template <typename T>
T* Scratch(hob_ctx* ctx, int64_t n) {
  return static_cast<T*>(hob_arena_alloc(ctx, sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
}

uint32_t HashInt(uint32_t seed, uint32_t v) {
  unsigned char b[4];
  // Taking the bytes by shifting gives the same hash on hosts of either byte order.
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
  return HashBytes(seed, b, 4);
}

uint32_t HashText(uint32_t seed, const char* t) {
  return HashBytes(seed, t ? t : "", t ? std::strlen(t) : 0);
}

// Boxes 0 to n-1 are the input nodes and n to total-1 are bends. Every per-edge array is indexed
// by laid edge, 0 to m-1, not by input edge.
struct Work {
  int32_t n, m, total;
  const hob_graph_edge* in_edges;
  int32_t* edge_src;  // laid edge -> input edge index
  int32_t *from, *to;
  // The edges leaving u are out_list[out_start[u]] up to, but not including, out_list[out_start[u
  // + 1]], which is why out_start has n + 1 entries.
  int32_t *out_start, *out_list;
  // Set for edges that close a cycle. They take no part in layering and get no bends, but they
  // stay in the result and are drawn.
  uint8_t* back;
  // Has n entries after Layers; BendPoints replaces it with an array of total entries.
  int32_t* layer;  // per box
  int32_t layers;
  int32_t *bend_start, *bend_count, *bends;
  // The pieces of all edges between consecutive boxes, with bends as end points; the sweeps work
  // on these instead of whole edges.
  int32_t *seg_a, *seg_b, segs;
  float* pos;
  int32_t *layer_start, *layer_boxes;  // boxes of each layer in index order
  int32_t* order;                      // boxes of each layer in the final sorted order
};

// Keeps the usable edges, closed up in input order. With n = 3, an edge 0 to 3 is dropped for its
// range and 2 to 2 as a self-loop; duplicates stay. Later passes index by from and to without
// checking again.
void ValidEdges(hob_ctx* ctx, Work* w, const hob_graph_edge* edges, int32_t edge_count) {
  w->edge_src = Scratch<int32_t>(ctx, edge_count);
  w->from = Scratch<int32_t>(ctx, edge_count);
  w->to = Scratch<int32_t>(ctx, edge_count);
  w->m = 0;
  for (int32_t i = 0; i < edge_count; ++i) {
    uint32_t a = edges[i].from, b = edges[i].to;
    if (a >= static_cast<uint32_t>(w->n) || b >= static_cast<uint32_t>(w->n) || a == b) continue;
    w->edge_src[w->m] = i;
    w->from[w->m] = static_cast<int32_t>(a);
    w->to[w->m] = static_cast<int32_t>(b);
    w->m++;
  }
}

void Adjacency(hob_ctx* ctx, Work* w) {
  w->out_start = Scratch<int32_t>(ctx, w->n + 1);
  w->out_list = Scratch<int32_t>(ctx, w->m);
  // Counts are stored one slot late so that the running sum turns them into start offsets. Edges
  // 0-1, 0-2 and 1-2 over three nodes give {0,2,1,0}, then {0,2,3,3}.
  for (int32_t e = 0; e < w->m; ++e) w->out_start[w->from[e] + 1]++;
  for (int32_t v = 0; v < w->n; ++v) w->out_start[v + 1] += w->out_start[v];
  int32_t* fill = Scratch<int32_t>(ctx, w->n);
  for (int32_t e = 0; e < w->m; ++e) {
    int32_t u = w->from[e];
    w->out_list[w->out_start[u] + fill[u]++] = e;
  }
}

// Depth-first search with its own stack, so a long chain cannot exhaust the call stack. A node is
// pushed only while its mark is 0, hence at most once, and n stack slots are enough.
void BreakCycles(hob_ctx* ctx, Work* w) {
  w->back = Scratch<uint8_t>(ctx, w->m);
  uint8_t* mark = Scratch<uint8_t>(ctx, w->n);  // 0 new, 1 open, 2 finished
  int32_t* stack = Scratch<int32_t>(ctx, w->n);
  int32_t* next = Scratch<int32_t>(ctx, w->n);
  for (int32_t root = 0; root < w->n; ++root) {
    if (mark[root]) continue;
    int32_t top = 0;
    stack[top++] = root;
    mark[root] = 1;
    // next[u] remembers which outgoing edge to try when the search comes back to u.
    next[root] = w->out_start[root];
    while (top > 0) {
      int32_t u = stack[top - 1];
      if (next[u] >= w->out_start[u + 1]) {
        mark[u] = 2;
        --top;
        continue;
      }
      int32_t e = w->out_list[next[u]++];
      int32_t v = w->to[e];
      // An open target is still on the stack, so this edge closes a cycle: for 0-1, 1-2, 2-0 the
      // last one is marked. An edge to a finished node is left alone, as that node cannot lead
      // back to u.
      if (mark[v] == 1) {
        w->back[e] = 1;
      } else if (mark[v] == 0) {
        mark[v] = 1;
        next[v] = w->out_start[v];
        stack[top++] = v;
      }
    }
  }
}

// Topological pass that gives each node the length of the longest path reaching it. Without the
// back edges the graph has no cycle, so every node gets into the queue.
void Layers(hob_ctx* ctx, Work* w) {
  int32_t* indeg = Scratch<int32_t>(ctx, w->n);
  int32_t* queue = Scratch<int32_t>(ctx, w->n);
  for (int32_t e = 0; e < w->m; ++e) {
    if (!w->back[e]) indeg[w->to[e]]++;
  }
  int32_t head = 0, tail = 0;
  for (int32_t v = 0; v < w->n; ++v) {
    if (indeg[v] == 0) queue[tail++] = v;
  }
  int32_t* layer = Scratch<int32_t>(ctx, w->n);
  while (head < tail) {
    int32_t u = queue[head++];
    for (int32_t k = w->out_start[u]; k < w->out_start[u + 1]; ++k) {
      int32_t e = w->out_list[k];
      if (w->back[e]) continue;
      int32_t v = w->to[e];
      if (layer[u] + 1 > layer[v]) layer[v] = layer[u] + 1;
      // A node is queued only after its last incoming edge, when its layer is final. For 0-1, 1-2,
      // 0-2, node 2 is first put on layer 1 and raised to 2 by node 1 before it is queued.
      if (--indeg[v] == 0) queue[tail++] = v;
    }
  }
  w->layer = layer;
}

// Splits each edge that skips layers so that every piece joins neighbouring layers. An edge from
// layer 0 to layer 3 gets bends on layers 1 and 2 and becomes three segments. A first loop counts
// the bends, because the arrays must be sized before they are filled.
void BendPoints(hob_ctx* ctx, Work* w) {
  int64_t bends = 0;
  for (int32_t e = 0; e < w->m; ++e) {
    if (w->back[e]) continue;
    int32_t span = w->layer[w->to[e]] - w->layer[w->from[e]] - 1;
    if (span > 0) bends += span;
  }
  w->total = w->n + static_cast<int32_t>(bends);
  int32_t* layer = Scratch<int32_t>(ctx, w->total);
  std::memcpy(layer, w->layer, sizeof(int32_t) * static_cast<size_t>(w->n));
  w->bends = Scratch<int32_t>(ctx, bends);
  w->bend_start = Scratch<int32_t>(ctx, w->m);
  w->bend_count = Scratch<int32_t>(ctx, w->m);
  w->seg_a = Scratch<int32_t>(ctx, w->m + bends);
  w->seg_b = Scratch<int32_t>(ctx, w->m + bends);
  int32_t next = w->n, nb = 0;
  w->segs = 0;
  for (int32_t e = 0; e < w->m; ++e) {
    w->bend_start[e] = nb;
    int32_t a = w->layer[w->from[e]], b = w->layer[w->to[e]];
    int32_t prev = w->from[e];
    if (!w->back[e]) {
      for (int32_t l = a + 1; l < b; ++l) {
        layer[next] = l;
        w->bends[nb++] = next;
        w->seg_a[w->segs] = prev;
        w->seg_b[w->segs++] = next;
        prev = next++;
      }
    }
    w->bend_count[e] = nb - w->bend_start[e];
    // The closing segment; for an edge without bends, back edges included, it is the whole edge.
    w->seg_a[w->segs] = prev;
    w->seg_b[w->segs++] = w->to[e];
  }
  w->layer = layer;
  w->layers = 0;
  for (int32_t i = 0; i < w->total; ++i) {
    if (layer[i] + 1 > w->layers) w->layers = layer[i] + 1;
  }
}

// Boxes of each layer in index order, and their starting ordinals as positions.
void InitialOrder(hob_ctx* ctx, Work* w) {
  w->layer_start = Scratch<int32_t>(ctx, w->layers + 1);
  w->layer_boxes = Scratch<int32_t>(ctx, w->total);
  w->order = Scratch<int32_t>(ctx, w->total);
  w->pos = Scratch<float>(ctx, w->total);
  // Same late-slot counting and running sum as in Adjacency, here by layer.
  for (int32_t i = 0; i < w->total; ++i) w->layer_start[w->layer[i] + 1]++;
  for (int32_t l = 0; l < w->layers; ++l) w->layer_start[l + 1] += w->layer_start[l];
  int32_t* fill = Scratch<int32_t>(ctx, w->layers);
  for (int32_t i = 0; i < w->total; ++i) {
    int32_t l = w->layer[i];
    w->pos[i] = static_cast<float>(fill[l]);
    w->layer_boxes[w->layer_start[l] + fill[l]++] = i;
  }
  std::memcpy(w->order, w->layer_boxes, sizeof(int32_t) * static_cast<size_t>(w->total));
}

// Reduces crossings by pulling each box towards the average position of its neighbours, on both
// sides at once.
void Sweeps(hob_ctx* ctx, Work* w) {
  float* sum = Scratch<float>(ctx, w->total);
  int32_t* cnt = Scratch<int32_t>(ctx, w->total);
  for (int32_t sweep = 0; sweep < kSweeps; ++sweep) {
    std::memset(sum, 0, sizeof(float) * static_cast<size_t>(w->total));
    std::memset(cnt, 0, sizeof(int32_t) * static_cast<size_t>(w->total));
    // All sums are gathered before any position changes, so the outcome of a sweep does not depend
    // on the order of the segments.
    for (int32_t s = 0; s < w->segs; ++s) {
      int32_t a = w->seg_a[s], b = w->seg_b[s];
      if (w->layer[a] == w->layer[b]) continue;
      sum[a] += w->pos[b];
      cnt[a]++;
      sum[b] += w->pos[a];
      cnt[b]++;
    }
    for (int32_t i = 0; i < w->total; ++i) {
      // Keeping a quarter of the old position damps the movement: a box at 2 with neighbours at 0
      // and 1 goes to 0.75 * 0.5 + 0.25 * 2 = 0.875. A box without neighbours stays put.
      if (cnt[i] > 0) w->pos[i] = 0.75f * (sum[i] / static_cast<float>(cnt[i])) + 0.25f * w->pos[i];
    }
    for (int32_t l = 0; l < w->layers; ++l) {
      int32_t* o = w->order + w->layer_start[l];
      int32_t len = w->layer_start[l + 1] - w->layer_start[l];
      // Each sort starts again from index order and the insertion sort moves only on a strictly
      // smaller position, so ties go to the lower index and the same input gives the same layout.
      std::memcpy(o, w->layer_boxes + w->layer_start[l],
                  sizeof(int32_t) * static_cast<size_t>(len));
      for (int32_t i = 1; i < len; ++i) {
        int32_t v = o[i];
        int32_t j = i - 1;
        while (j >= 0 && w->pos[v] < w->pos[o[j]]) {
          o[j + 1] = o[j];
          --j;
        }
        o[j + 1] = v;
      }
      // Fractions become ordinals again, so the next sweep averages whole places.
      for (int32_t i = 0; i < len; ++i) w->pos[o[i]] = static_cast<float>(i);
    }
  }
}

float NodeWidth(hob_ctx* ctx, const hob_graph_node& node) {
  float ts = ctx->theme.caption_size * TextScale(ctx);
  float ss = ctx->theme.small_size * TextScale(ctx);
  float tw = TextWidth(ctx, HOB_FONT_MEDIUM, ts, node.title);
  float sw = TextWidth(ctx, HOB_FONT_REGULAR, ss, node.subtitle);
  // The 34 leaves room for the dot and margins around the text. A widest text of 100 gives 134;
  // one of 200 would give 234 and is held at 220.
  return Clamp(std::fmax(tw, sw) + 34, 72, 220);
}

// Needs every box size set and the order final. "Along" is the direction in which layers follow
// each other, "across" the direction within a layer.
void Place(hob_ctx* ctx, Work* w, hob_graph_box* boxes, uint8_t ttb) {
  float* thick = Scratch<float>(ctx, w->layers);
  float* breadth = Scratch<float>(ctx, w->layers);
  float widest = 0;
  for (int32_t l = 0; l < w->layers; ++l) {
    int32_t len = w->layer_start[l + 1] - w->layer_start[l];
    for (int32_t k = 0; k < len; ++k) {
      const hob_graph_box& b = boxes[w->order[w->layer_start[l] + k]];
      thick[l] = std::fmax(thick[l], ttb ? b.h : b.w);
      breadth[l] += (ttb ? b.w : b.h) + kBoxGap;
    }
    // Every box added a gap, so the one after the last comes off: heights 34 and 48 give 34 + 18 +
    // 48 = 100.
    if (len > 0) breadth[l] -= kBoxGap;
    widest = std::fmax(widest, breadth[l]);
  }
  float offset = 0;
  float gap = ttb ? kLayerGapTtb : kLayerGapLtr;
  for (int32_t l = 0; l < w->layers; ++l) {
    // Centres the layer against the broadest one; with breadth 100 and widest 160 it starts at 30.
    float across = (widest - breadth[l]) * 0.5f;
    int32_t len = w->layer_start[l + 1] - w->layer_start[l];
    for (int32_t k = 0; k < len; ++k) {
      int32_t i = w->order[w->layer_start[l] + k];
      hob_graph_box& b = boxes[i];
      bool bend = i >= w->n;
      // A bend is stretched over the full thickness of its layer, so the edge passes straight
      // between the nodes there. Nodes keep their size and are centred in the layer.
      float along_size = bend ? thick[l] : (ttb ? b.h : b.w);
      float along = bend ? offset : offset + (thick[l] - along_size) * 0.5f;
      if (ttb) {
        b.x = across;
        b.y = along;
        b.h = along_size;
        across += b.w + kBoxGap;
      } else {
        b.x = along;
        b.y = across;
        b.w = along_size;
        across += b.h + kBoxGap;
      }
    }
    offset += thick[l] + gap;
  }
}

}  // namespace

uint32_t hob_graph_hash(const hob_graph_node* nodes, int32_t node_count,
                        const hob_graph_edge* edges, int32_t edge_count, uint8_t top_to_bottom) {
  if (!nodes || node_count < 0) node_count = 0;
  if (!edges || edge_count < 0) edge_count = 0;
  uint32_t h = HashInt(HOB_GRAPH_STATE_SALT, static_cast<uint32_t>(node_count));
  h = HashInt(h, static_cast<uint32_t>(edge_count));
  h = HashBytes(h, &top_to_bottom, 1);
  for (int32_t i = 0; i < node_count; ++i) {
    h = HashText(h, nodes[i].title);
    h = HashText(h, nodes[i].subtitle);
  }
  if (edge_count > 0) {
    // Edge records as little-endian bytes: from, to.
    for (int32_t i = 0; i < edge_count; ++i) {
      // Packing the fields by hand keeps host byte order and struct padding out of the hash.
      unsigned char b[8];
      for (int k = 0; k < 4; ++k) {
        b[k] = static_cast<unsigned char>(edges[i].from >> (8 * k));
        b[4 + k] = static_cast<unsigned char>(edges[i].to >> (8 * k));
      }
      h = hob_fnv1a(i == 0 ? h ^ 0x811C9DC5u : h, b, 8);
    }
    h = hob_id_finish(h);
  }
  return h;
}

// Returns null when there are no nodes; otherwise the caller owns the result and releases it with
// hob_graph_layout_free.
hob_graph_layout* hob_graph_layout_build(hob_ctx* ctx, const hob_graph_node* nodes,
                                         int32_t node_count, const hob_graph_edge* edges,
                                         int32_t edge_count, uint8_t top_to_bottom) {
  if (!nodes || node_count <= 0) return nullptr;
  if (!edges || edge_count < 0) edge_count = 0;
  Work w = {};
  w.n = node_count;
  ValidEdges(ctx, &w, edges, edge_count);
  Adjacency(ctx, &w);
  BreakCycles(ctx, &w);
  Layers(ctx, &w);
  BendPoints(ctx, &w);
  InitialOrder(ctx, &w);
  Sweeps(ctx, &w);
  int32_t nb = w.total - w.n;
  // Header, boxes, edges and bends share one block, so a single free releases everything. The
  // pointers set below point into that block, so a plain byte copy of it would still refer to the
  // original.
  size_t bytes = sizeof(hob_graph_layout) + sizeof(hob_graph_box) * static_cast<size_t>(w.total) +
                 sizeof(hob_graph_laid_edge) * static_cast<size_t>(w.m) +
                 sizeof(int32_t) * static_cast<size_t>(nb);
  const hob_allocator* a = hob_get_allocator(ctx);
  auto* block = static_cast<unsigned char*>(a->alloc(bytes, a->user));
  if (!block) hob_out_of_memory();
  std::memset(block, 0, bytes);
  auto* L = reinterpret_cast<hob_graph_layout*>(block);
  L->boxes = reinterpret_cast<hob_graph_box*>(block + sizeof(hob_graph_layout));
  L->edges = reinterpret_cast<hob_graph_laid_edge*>(L->boxes + w.total);
  L->bends = reinterpret_cast<int32_t*>(L->edges + w.m);
  L->node_count = w.n;
  L->box_count = w.total;
  L->edge_count = w.m;
  L->bend_count = nb;
  L->top_to_bottom = top_to_bottom;
  for (int32_t i = 0; i < w.total; ++i) {
    hob_graph_box& b = L->boxes[i];
    b.layer = w.layer[i];
    if (i < w.n) {
      b.w = NodeWidth(ctx, nodes[i]);
      b.h = nodes[i].subtitle ? 48.0f : 34.0f;
    } else {
      // Only the extent across the layer is set for a bend; Place fills in the zero one.
      b.w = top_to_bottom ? 10.0f : 0.0f;
      b.h = top_to_bottom ? 0.0f : 10.0f;
    }
  }
  Place(ctx, &w, L->boxes, top_to_bottom);
  for (int32_t e = 0; e < w.m; ++e) {
    L->edges[e] = {w.from[e], w.to[e], w.bend_start[e], w.bend_count[e]};
  }
  if (nb > 0) std::memcpy(L->bends, w.bends, sizeof(int32_t) * static_cast<size_t>(nb));
  // The zeroed block starts both content sizes at 0, and they grow to the farthest right and
  // bottom edges.
  for (int32_t i = 0; i < w.total; ++i) {
    L->content_w = std::fmax(L->content_w, L->boxes[i].x + L->boxes[i].w);
    L->content_h = std::fmax(L->content_h, L->boxes[i].y + L->boxes[i].h);
  }
  return L;
}

void hob_graph_layout_free(hob_ctx* ctx, hob_graph_layout* layout) {
  if (!layout) return;
  const hob_allocator* a = hob_get_allocator(ctx);
  a->free(layout, a->user);
}

// Frees the layout but not the state record itself. Clearing the pointer makes a repeated call do
// nothing.
void hob_graph_state_free(hob_ctx* ctx, void* storage) {
  auto* st = static_cast<hob_graph_state*>(storage);
  if (!st) return;
  hob_graph_layout_free(ctx, st->layout);
  st->layout = nullptr;
}
