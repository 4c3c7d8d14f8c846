// Glyph cache and atlas: glyphs rasterised by stb_truetype into the 8-bit atlas with a shelf
// packer (1 px padding), keyed by (font, glyph, pixel size in quarter pixels) in 4,096 buckets.
// A full atlas grows 1024 -> 2048 -> 4096; a full 4096 atlas is cleared and the glyphs of the
// frame are put back at once, so nothing is drawn from stale slots. Every 3,600 frames a shrink
// pass returns a grown atlas to 1024 when less than half of it was used in that time.
// hob_end_frame step 5 uploads the atlas through the renderer's texture operations.
#include <stb_truetype.h>

#include <cmath>
#include <cstring>

#include "hob/core/text_internal.h"

namespace {

// Empty pixels kept to the right of and below each glyph, so filtered sampling at a glyph's edge
// does not pick up its neighbour. Shelves also start at this offset, which leaves row 0 and column
// 0 of the atlas blank.
constexpr int32_t kPad = 1;

hob_atlas_state* Atlas(hob_ctx* ctx) { return &ctx->text.atlas; }

// Mixes one whole field at a time by xor and multiply. The final mask acts as a modulo only while
// HOB_GLYPH_BUCKETS is a power of two.
uint32_t HashKey(int32_t font, uint32_t glyph, uint32_t size_q) {
  uint32_t h = 2166136261u;
  h = (h ^ static_cast<uint32_t>(font)) * 16777619u;
  h = (h ^ glyph) * 16777619u;
  h = (h ^ size_q) * 16777619u;
  return h & (HOB_GLYPH_BUCKETS - 1);
}

// Grows the pending upload rectangle to the union with [x0, x1) x [y0, y1). A clean or empty
// rectangle is replaced, since a union with its zeros would stretch the upload to the top-left
// corner.
void MarkDirty(hob_atlas_state* a, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!a->dirty || a->dirty_x1 <= a->dirty_x0 || a->dirty_y1 <= a->dirty_y0) {
    a->dirty_x0 = x0, a->dirty_y0 = y0, a->dirty_x1 = x1, a->dirty_y1 = y1;
  } else {
    if (x0 < a->dirty_x0) a->dirty_x0 = x0;
    if (y0 < a->dirty_y0) a->dirty_y0 = y0;
    if (x1 > a->dirty_x1) a->dirty_x1 = x1;
    if (y1 > a->dirty_y1) a->dirty_y1 = y1;
  }
  a->dirty = 1;
}

void MarkAllDirty(hob_atlas_state* a) {
  a->dirty = 1;
  a->dirty_x0 = a->dirty_y0 = 0;
  a->dirty_x1 = a->width;
  a->dirty_y1 = a->height;
}

// Forgets the entries and shelves but keeps their memory. Buckets are set to -1 because 0 is a
// valid entry index. The pixels are untouched, so the caller has to blank or replace them.
void ClearCache(hob_text_impl* t) {
  for (int32_t& b : t->buckets) b = -1;
  t->entry_count = 0;
  t->shelf_count = 0;
  t->used_area = 0;
}

// Resizes the atlas to side (pixels kept in the top-left corner when keep is set).
void Resize(hob_ctx* ctx, int32_t side, bool keep) {
  hob_atlas_state* a = Atlas(ctx);
  size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side);
  auto* pixels = static_cast<uint8_t*>(hob_mem_calloc(ctx, bytes));
  if (keep) {
    // Rows are copied one by one because the row length changes with the side. Each copy is the
    // old width, so keep requires a side at least as large as the present one.
    for (int32_t y = 0; y < a->height && y < side; ++y) {
      std::memcpy(pixels + static_cast<size_t>(y) * side,
                  a->pixels + static_cast<size_t>(y) * a->width, static_cast<size_t>(a->width));
    }
  }
  hob_mem_free(ctx, a->pixels);
  a->pixels = pixels;
  a->width = a->height = side;
  MarkAllDirty(a);
}

// Takes the lowest shelf that is tall enough and has room left; a 10 x 14 glyph needs 11 x 15 and
// prefers a shelf of height 16 to one of 20. Otherwise it opens a shelf below the last one.
// Returns false, with nothing changed, when neither is possible.
bool Pack(hob_text_impl* t, hob_ctx* ctx, int32_t w, int32_t h, int32_t* out_x, int32_t* out_y) {
  hob_atlas_state* a = Atlas(ctx);
  int32_t pw = w + kPad, ph = h + kPad;
  int32_t best = -1;
  for (int32_t i = 0; i < t->shelf_count; ++i) {
    hob_atlas_shelf& s = t->shelves[i];
    if (s.height < ph || a->width - s.x < pw) continue;
    if (best < 0 || s.height < t->shelves[best].height) best = i;
  }
  if (best < 0) {
    // Only the last shelf matters here, as shelves are stacked downwards in creation order. The
    // first one starts at y = 1.
    int32_t bottom = t->shelf_count
                         ? t->shelves[t->shelf_count - 1].y + t->shelves[t->shelf_count - 1].height
                         : kPad;
    if (bottom + ph > a->height || kPad + pw > a->width) return false;
    if (t->shelf_count == t->shelf_capacity) {
      int32_t cap = t->shelf_capacity ? t->shelf_capacity * 2 : 64;
      t->shelves = static_cast<hob_atlas_shelf*>(hob_mem_realloc(
          ctx, t->shelves, sizeof(hob_atlas_shelf) * static_cast<size_t>(t->shelf_capacity),
          sizeof(hob_atlas_shelf) * static_cast<size_t>(cap)));
      t->shelf_capacity = cap;
    }
    best = t->shelf_count++;
    t->shelves[best] = hob_atlas_shelf{bottom, ph, kPad};
  }
  hob_atlas_shelf& s = t->shelves[best];
  *out_x = s.x;
  *out_y = s.y;
  s.x += pw;
  t->used_area += pw * ph;
  return true;
}

// Declared early because the calls form a cycle: Place calls Refill, Refill calls Rasterise, and
// Rasterise calls Place. The refilling flag ends that cycle after one round.
void Refill(hob_ctx* ctx);

// Finds room for a w x h bitmap, growing or refilling the atlas when it is full.
bool Place(hob_ctx* ctx, int32_t w, int32_t h, int32_t* x, int32_t* y, bool refilling) {
  hob_text_impl* t = hob_text_of(ctx);
  while (!Pack(t, ctx, w, h, x, y)) {
    hob_atlas_state* a = Atlas(ctx);
    if (a->width < HOB_ATLAS_MAX) {
      // Shelves keep their positions, so existing glyphs stay where they are and every shelf gains
      // room on its right. A glyph 1024 wide needs 1026 with padding, so it makes a 1024 atlas
      // grow even when that is empty.
      Resize(ctx, a->width * 2, true);
      // Texture coordinates are fractions of the atlas side: x = 512 is 0.5 at 1024 but 0.25 at
      // 2048. Quads already drawn this frame therefore have to be rewritten after each growth.
      for (int32_t i = 0; i < t->fixup_count; ++i) {  // coordinates of this frame's quads
        hob_vertex* v =
            t->sink.vertex ? t->sink.vertex(ctx, t->fixups[i].vertex, t->sink.user) : nullptr;
        if (v) hob_glyph_write_uv(ctx, v, &t->entries[t->fixups[i].entry]);
      }
      continue;
    }
    if (refilling) return false;  // this frame's glyphs alone do not fit
    Refill(ctx);
    if (!Pack(t, ctx, w, h, x, y)) return false;
    return true;
  }
  return true;
}

// Adds a new entry without looking for an existing one, so callers try Find first. Blank glyphs
// and glyphs that found no room get an entry too, with w = h = 0, and are not tried again until
// the cache is cleared.
int32_t Rasterise(hob_ctx* ctx, int32_t font, uint32_t glyph, uint32_t size_q, bool refilling) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_font* f = hob_font_get(ctx, font);
  // size_q counts quarter pixels: 54 gives 13.5 px.
  float px = static_cast<float>(size_q) * 0.25f;
  float scale = stbtt_ScaleForMappingEmToPixels(f->info, px);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (hob_font_glyph_ok(f, glyph)) {  // a malformed outline is kept as a blank glyph
    stbtt_GetGlyphBitmapBox(f->info, static_cast<int>(glyph), scale, scale, &x0, &y0, &x1, &y1);
  }
  int32_t w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) w = h = 0;  // blank, or too large to keep
  int32_t ax = 0, ay = 0;
  if (w > 0 && !Place(ctx, w, h, &ax, &ay, refilling)) w = h = 0;
  if (t->entry_count == t->entry_capacity) {
    int32_t cap = t->entry_capacity ? t->entry_capacity * 2 : 1024;
    // The array may move here, which is why buckets, chains and fixups hold indices and not
    // pointers.
    t->entries = static_cast<hob_glyph_entry*>(hob_mem_realloc(
        ctx, t->entries, sizeof(hob_glyph_entry) * static_cast<size_t>(t->entry_capacity),
        sizeof(hob_glyph_entry) * static_cast<size_t>(cap)));
    t->entry_capacity = cap;
  }
  // The index must be taken after Place, because a refill in there resets entry_count and adds
  // entries of its own.
  int32_t index = t->entry_count++;
  hob_glyph_entry* e = &t->entries[index];
  *e = hob_glyph_entry{font,
                       glyph,
                       size_q,
                       -1,
                       static_cast<int16_t>(ax),
                       static_cast<int16_t>(ay),
                       static_cast<int16_t>(w),
                       static_cast<int16_t>(h),
                       static_cast<int16_t>(x0),
                       static_cast<int16_t>(y0),
                       ctx->frame};
  if (w > 0) {
    // Read after Place as well, since growth replaces the pixel buffer and changes its row length.
    hob_atlas_state* a = Atlas(ctx);
    stbtt_MakeGlyphBitmap(f->info, a->pixels + static_cast<size_t>(ay) * a->width + ax, w, h,
                          a->width, scale, scale, static_cast<int>(glyph));
    MarkDirty(a, ax, ay, ax + w, ay + h);
  }
  t->glyphs_rasterised++;
  uint32_t b = HashKey(font, glyph, size_q);
  // The new entry goes to the head of its bucket's chain; the old head, or -1, becomes its
  // successor.
  e->next = t->buckets[b];
  t->buckets[b] = index;
  return index;
}

// Returns the entry index or -1. It does not stamp last_used; hob_glyph_get does that.
int32_t Find(hob_text_impl* t, int32_t font, uint32_t glyph, uint32_t size_q) {
  for (int32_t i = t->buckets[HashKey(font, glyph, size_q)]; i >= 0; i = t->entries[i].next) {
    const hob_glyph_entry& e = t->entries[i];
    if (e.font == font && e.glyph == glyph && e.size_q == size_q) return i;
  }
  return -1;
}

// The full 4096 atlas: start over and put back the glyphs already drawn this frame.
void Refill(hob_ctx* ctx) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_atlas_state* a = Atlas(ctx);
  t->atlas_refills++;
  ClearCache(t);
  std::memset(a->pixels, 0, static_cast<size_t>(a->width) * static_cast<size_t>(a->height));
  MarkAllDirty(a);
  // The fixups still name the old entries; read their keys before the entries are reused.
  for (int32_t i = 0; i < t->fixup_count; ++i) {
    hob_glyph_fixup& fx = t->fixups[i];
    // Index 5 becomes -6, and -1 - (-6) gives 5 again; index 0 becomes -1, so it can be marked
    // too.
    fx.entry = -1 - fx.entry;  // keep the old index, marked
  }
  int32_t old_count = t->fixup_count;
  // A copy is needed because Rasterise writes new entries from index 0 upwards, over keys that
  // later fixups still have to read, and may move the array.
  hob_glyph_entry* old = static_cast<hob_glyph_entry*>(
      hob_mem_alloc(ctx, sizeof(hob_glyph_entry) * static_cast<size_t>(t->entry_capacity)));
  std::memcpy(old, t->entries, sizeof(hob_glyph_entry) * static_cast<size_t>(t->entry_capacity));
  for (int32_t i = 0; i < old_count; ++i) {
    hob_glyph_fixup& fx = t->fixups[i];
    const hob_glyph_entry& o = old[-1 - fx.entry];
    // A glyph drawn several times this frame is rasterised for its first fixup and found for the
    // others.
    int32_t e = Find(t, o.font, o.glyph, o.size_q);
    if (e < 0) e = Rasterise(ctx, o.font, o.glyph, o.size_q, true);
    fx.entry = e;
    hob_vertex* v = t->sink.vertex ? t->sink.vertex(ctx, fx.vertex, t->sink.user) : nullptr;
    // A glyph that no longer fits has w = h = 0 at (0, 0), so all its corners land on the blank
    // corner of the atlas.
    if (v) hob_glyph_write_uv(ctx, v, &t->entries[e]);
  }
  hob_mem_free(ctx, old);
}

// Every 3,600 frames: a grown atlas of which less than half was used since the last pass goes
// back to 1024 with an empty cache.
void ShrinkPass(hob_ctx* ctx) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_atlas_state* a = Atlas(ctx);
  // Frame 0 is excluded explicitly because 0 is a multiple of every interval.
  if (ctx->frame == 0 || ctx->frame % HOB_ATLAS_SHRINK_EVERY != 0) return;
  uint64_t since = ctx->frame - HOB_ATLAS_SHRINK_EVERY;
  int64_t recent = 0;
  for (int32_t i = 0; i < t->entry_count; ++i) {
    const hob_glyph_entry& e = t->entries[i];
    // Counts the padded size, the same area Pack reserves. With an interval of 3,600, the pass at
    // frame 7,200 counts glyphs last used in frames 3,601 to 7,200.
    if (e.last_used > since) recent += int64_t{e.w + kPad} * (e.h + kPad);
  }
  int64_t area = int64_t{a->width} * a->height;
  // At a side of 2048 the area is 4,194,304, so the atlas is kept once recent use reaches
  // 2,097,152 pixels.
  if (a->width <= HOB_ATLAS_START || recent * 2 >= area) return;
  ClearCache(t);
  Resize(ctx, HOB_ATLAS_START, false);
  if (ctx->renderer_event) ctx->renderer_event(ctx, HOB_RENDERER_EVENT_ATLAS_RESET);
}

}  // namespace

// Returns an entry index, never -1. The index holds only until the next call, which may refill the
// atlas and renumber the entries, so use it and note the quad before asking for another glyph.
int32_t hob_glyph_get(hob_ctx* ctx, int32_t font, uint32_t glyph, float pixel_size) {
  hob_text_impl* t = hob_text_of(ctx);
  float q = std::round(pixel_size * 4.0f);
  // Sizes are rounded to quarter pixels so that close sizes share an entry: 13.3 gives 53, or
  // 13.25 px. The limits correspond to 0.25 px and 1024 px.
  uint32_t size_q = q < 1.0f ? 1u : (q > 4096.0f ? 4096u : static_cast<uint32_t>(q));
  int32_t i = Find(t, font, glyph, size_q);
  if (i < 0) i = Rasterise(ctx, font, glyph, size_q, false);
  t->entries[i].last_used = ctx->frame;
  return i;
}

// Records which entry a quad shows so that growth or a refill later in the frame can correct its
// coordinates. A quad that is not noted keeps its old ones. vertex is the index of the quad's
// first vertex.
void hob_glyph_note_drawn(hob_ctx* ctx, int32_t vertex, int32_t entry) {
  hob_text_impl* t = hob_text_of(ctx);
  if (t->fixup_frame != ctx->frame + 1) {  // + 1: frame 0 is a real frame
    t->fixup_count = 0;
    t->fixup_frame = ctx->frame + 1;
  }
  if (t->fixup_count == t->fixup_capacity) {
    int32_t cap = t->fixup_capacity ? t->fixup_capacity * 2 : 1024;
    t->fixups = static_cast<hob_glyph_fixup*>(hob_mem_realloc(
        ctx, t->fixups, sizeof(hob_glyph_fixup) * static_cast<size_t>(t->fixup_capacity),
        sizeof(hob_glyph_fixup) * static_cast<size_t>(cap)));
    t->fixup_capacity = cap;
  }
  t->fixups[t->fixup_count++] = hob_glyph_fixup{vertex, entry};
}

// Writes four consecutive vertices in the order top-left, top-right, bottom-right, bottom-left. In
// a 1024 atlas, x = 256 with w = 128 gives u from 0.25 to 0.375.
void hob_glyph_write_uv(hob_ctx* ctx, hob_vertex* q, const hob_glyph_entry* e) {
  hob_atlas_state* a = Atlas(ctx);
  float iw = 1.0f / static_cast<float>(a->width), ih = 1.0f / static_cast<float>(a->height);
  float u0 = e->x * iw, v0 = e->y * ih, u1 = (e->x + e->w) * iw, v1 = (e->y + e->h) * ih;
  q[0].u = u0, q[0].v = v0;
  q[1].u = u1, q[1].v = v0;
  q[2].u = u1, q[2].v = v1;
  q[3].u = u0, q[3].v = v1;
}

void hob_text_set_glyph_sink(hob_ctx* ctx, const hob_glyph_sink* sink) {
  hob_text_impl* t = hob_text_of(ctx);
  if (sink) {
    t->sink = *sink;
  } else {
    // A zeroed sink has no vertex function, and growth and refill then skip the quads.
    std::memset(&t->sink, 0, sizeof(t->sink));
  }
}

void hob_atlas_upload(hob_ctx* ctx) {
  hob_text_impl* t = hob_text_of(ctx);
  t->fixup_count = 0;  // the frame's quads are final now
  // Has to precede the size comparison below, because a shrink changes the side and so calls for a
  // new texture.
  ShrinkPass(ctx);
  hob_atlas_state* a = Atlas(ctx);
  const hob_texture_ops& ops = ctx->textures;
  // Returns with the dirty rectangle intact, so the changes stay pending while there is no
  // renderer.
  if (!ops.create) return;
  bool same = a->texture && a->texture_width == a->width && a->texture_height == a->height;
  if (same) {
    if (a->dirty && a->dirty_x1 > a->dirty_x0 && a->dirty_y1 > a->dirty_y0 && ops.update) {
      // Passes the address of the first dirty pixel, with the atlas width as stride. A rectangle
      // from (100, 40) in a 1024 atlas starts at byte 40 * 1024 + 100 = 41,060.
      ops.update(ops.user_data, a->texture, a->dirty_x0, a->dirty_y0, a->dirty_x1 - a->dirty_x0,
                 a->dirty_y1 - a->dirty_y0,
                 a->pixels + static_cast<size_t>(a->dirty_y0) * a->width + a->dirty_x0, a->width);
    }
  } else {
    if (a->texture && ops.destroy) ops.destroy(ops.user_data, a->texture);
    a->texture = ops.create(ops.user_data, a->width, a->height, HOB_TEX_R8, a->pixels);
    // After a failed create the size is stored as 0 and the handle is 0, so the next upload tries
    // again with all the pixels. Clearing the dirty rectangle below therefore loses nothing.
    a->texture_width = a->texture ? a->width : 0;
    a->texture_height = a->texture ? a->height : 0;
  }
  a->dirty = 0;
  a->dirty_x0 = a->dirty_y0 = a->dirty_x1 = a->dirty_y1 = 0;
  ctx->draw_list.default_texture = a->texture;
}

void hob_set_texture_ops(hob_ctx* ctx, const hob_texture_ops* ops) {
  hob_atlas_state* a = Atlas(ctx);
  // The old texture must go through the old operations, before they are overwritten, since its
  // handle means nothing to the new ones.
  if (a->texture && ctx->textures.destroy)
    ctx->textures.destroy(ctx->textures.user_data, a->texture);
  // Without a handle the next upload takes the create path and sends the whole atlas to the new
  // renderer.
  a->texture = 0;
  a->texture_width = a->texture_height = 0;
  ctx->draw_list.default_texture = 0;
  if (ops) {
    ctx->textures = *ops;
  } else {
    std::memset(&ctx->textures, 0, sizeof(ctx->textures));
  }
  MarkAllDirty(a);
  if (ctx->renderer_event) ctx->renderer_event(ctx, HOB_RENDERER_EVENT_CHANGED);
}

void hob_set_renderer_event(hob_ctx* ctx, hob_renderer_event_fn fn) { ctx->renderer_event = fn; }

// Frees these three arrays only, not the pixels or the texture. Counts and capacities keep their
// values, so no glyph may be looked up or noted afterwards.
void hob_atlas_release(hob_ctx* ctx) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_mem_free(ctx, t->entries);
  hob_mem_free(ctx, t->shelves);
  hob_mem_free(ctx, t->fixups);
  t->entries = nullptr;
  t->shelves = nullptr;
  t->fixups = nullptr;
}

// Includes blank glyphs and those repeated by a refill, so it can exceed the number of cached
// entries.
int64_t hob_glyphs_rasterised(hob_ctx* ctx) { return hob_text_of(ctx)->glyphs_rasterised; }
