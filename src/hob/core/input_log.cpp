// The frame's key presses and typed texts in the order they arrived. The counts and the typed
// text widgets query stay as they were; the record lets an editing widget apply one entry after
// another (Enter between two characters lands between them), drops the text that came with a key
// press taken as a shortcut, and hands what comes after a change of focus to the next frame.
#include <cstring>

#include "hob/core/hob_internal.h"

namespace {

bool Live(const hob_input_entry& e) { return e.live && !e.deferred; }

// The typed text becomes the live text entries, in order.
void RebuildTyped(hob_ctx* ctx) {
  int32_t n = 0;
  uint8_t commit = 0;
  for (int32_t i = 0; i < ctx->input_log_count; ++i) {
    const hob_input_entry& e = ctx->input_log[i];
    if (!Live(e) || e.kind != HOB_INPUT_TEXT) continue;
    std::memcpy(ctx->typed + n, ctx->input_log_text + e.text_at, static_cast<size_t>(e.text_len));
    n += e.text_len;
    commit |= e.commit;
  }
  ctx->typed[n] = 0;
  ctx->typed_len = n;
  ctx->typed_commit = commit;
}

// The counts of a new frame: its entries handed on from the last.
void RebuildCounts(hob_ctx* ctx) {
  std::memset(ctx->key_presses, 0, sizeof(ctx->key_presses));
  std::memset(ctx->key_presses_by_mods, 0, sizeof(ctx->key_presses_by_mods));
  for (int32_t i = 0; i < ctx->input_log_count; ++i) {
    const hob_input_entry& e = ctx->input_log[i];
    if (!Live(e) || e.kind != HOB_INPUT_KEY) continue;
    if (ctx->key_presses[e.key] < HOB_KEY_PRESS_MAX) ctx->key_presses[e.key]++;
    uint8_t& by_mods = ctx->key_presses_by_mods[e.key][e.mods];
    if (by_mods < HOB_KEY_PRESS_MAX) by_mods++;
    ctx->key_press_mods[e.key] = e.mods;
  }
}

// What was cut off the front of the typed text is gone from the text entries too.
void SyncText(hob_ctx* ctx) {
  int32_t total = 0;
  for (int32_t i = 0; i < ctx->input_log_count; ++i) {
    const hob_input_entry& e = ctx->input_log[i];
    if (Live(e) && e.kind == HOB_INPUT_TEXT) total += e.text_len;
  }
  int32_t gone = total - ctx->typed_len;
  for (int32_t i = 0; i < ctx->input_log_count && gone > 0; ++i) {
    hob_input_entry& e = ctx->input_log[i];
    if (!Live(e) || e.kind != HOB_INPUT_TEXT) continue;
    int32_t cut = gone < e.text_len ? gone : e.text_len;
    e.text_at = static_cast<int16_t>(e.text_at + cut);
    e.text_len = static_cast<int16_t>(e.text_len - cut);
    gone -= cut;
    if (e.text_len == 0) e.live = 0;
  }
}

// Takes the earliest live presses of each key beyond what its counts still hold.
void SyncKeys(hob_ctx* ctx) {
  int32_t left[HOB_KEY_COUNT];
  for (int32_t k = 0; k < HOB_KEY_COUNT; ++k) left[k] = ctx->key_presses[k];
  int32_t left_mods[HOB_KEY_COUNT][16];
  for (int32_t k = 0; k < HOB_KEY_COUNT; ++k) {
    for (int32_t m = 0; m < 16; ++m) left_mods[k][m] = ctx->key_presses_by_mods[k][m];
  }
  for (int32_t i = ctx->input_log_count - 1; i >= 0; --i) {
    hob_input_entry& e = ctx->input_log[i];
    if (!Live(e) || e.kind != HOB_INPUT_KEY) continue;
    int32_t& m = left_mods[e.key][e.mods];
    if (m > 0 && left[e.key] > 0) {
      m--;
      left[e.key]--;
    } else {
      e.live = 0;
    }
  }
}

// Text that came with a key press a widget took is not typed.
void DropShortcutText(hob_ctx* ctx) {
  for (int32_t i = 1; i < ctx->input_log_count; ++i) {
    hob_input_entry& e = ctx->input_log[i];
    const hob_input_entry& key = ctx->input_log[i - 1];
    if (e.kind == HOB_INPUT_TEXT && e.attached && e.live && !key.live && !key.deferred) e.live = 0;
  }
}

// The counts outside a replay, less what its steps take.
struct Saved {
  uint32_t mods;
  uint8_t key_presses[HOB_KEY_COUNT];
  uint8_t key_press_mods[HOB_KEY_COUNT];
  uint8_t key_presses_by_mods[HOB_KEY_COUNT][16];
};

void Save(hob_ctx* ctx, Saved* s) {
  s->mods = ctx->mods;
  std::memcpy(s->key_presses, ctx->key_presses, sizeof(s->key_presses));
  std::memcpy(s->key_press_mods, ctx->key_press_mods, sizeof(s->key_press_mods));
  std::memcpy(s->key_presses_by_mods, ctx->key_presses_by_mods, sizeof(s->key_presses_by_mods));
}

void Restore(hob_ctx* ctx, const Saved& s) {
  ctx->mods = s.mods;
  std::memcpy(ctx->key_presses, s.key_presses, sizeof(s.key_presses));
  std::memcpy(ctx->key_press_mods, s.key_press_mods, sizeof(s.key_press_mods));
  std::memcpy(ctx->key_presses_by_mods, s.key_presses_by_mods, sizeof(s.key_presses_by_mods));
}

// A key press entry that left the frame comes off the saved counts.
void Uncount(Saved* s, const hob_input_entry& e) {
  if (e.kind != HOB_INPUT_KEY) return;
  if (s->key_presses[e.key] > 0) s->key_presses[e.key]--;
  if (s->key_presses_by_mods[e.key][e.mods] > 0) s->key_presses_by_mods[e.key][e.mods]--;
}

// Shows the frame's queries only entry i.
void Isolate(hob_ctx* ctx, const hob_input_entry& e) {
  std::memset(ctx->key_presses, 0, sizeof(ctx->key_presses));
  std::memset(ctx->key_presses_by_mods, 0, sizeof(ctx->key_presses_by_mods));
  ctx->typed_len = 0;
  ctx->typed[0] = 0;
  ctx->typed_commit = 0;
  ctx->mods = e.mods;
  if (e.kind == HOB_INPUT_KEY) {
    ctx->key_presses[e.key] = 1;
    ctx->key_presses_by_mods[e.key][e.mods] = 1;
    ctx->key_press_mods[e.key] = e.mods;
    return;
  }
  std::memcpy(ctx->typed, ctx->input_log_text + e.text_at, static_cast<size_t>(e.text_len));
  ctx->typed[e.text_len] = 0;
  ctx->typed_len = e.text_len;
  ctx->typed_commit = e.commit;
}

// Marks what the step took of entry i: a key press whose count it cleared, the typed text it
// used up (or the front of it).
void Taken(hob_ctx* ctx, int32_t i) {
  hob_input_entry& e = ctx->input_log[i];
  if (e.kind == HOB_INPUT_KEY) {
    if (ctx->key_presses[e.key] == 0 || ctx->key_presses_by_mods[e.key][e.mods] == 0) {
      e.live = 0;
      // Its own text goes with it.
      if (i + 1 < ctx->input_log_count && ctx->input_log[i + 1].attached) {
        ctx->input_log[i + 1].live = 0;
      }
    }
    return;
  }
  int32_t left = ctx->typed_len < e.text_len ? ctx->typed_len : e.text_len;
  e.text_at = static_cast<int16_t>(e.text_at + e.text_len - left);
  e.text_len = static_cast<int16_t>(left);
  if (left == 0) e.live = 0;
}

// Text no field took in a frame whose focus moved (a dialog opened on a key and focused its
// field) was typed for the field that now has the focus: it is handed on once. Key presses are
// not: a widget may have acted on one it left in the counts.
void CarryText(hob_ctx* ctx) {
  bool moved = ctx->focused_id != ctx->input_focus_seen;
  ctx->input_focus_seen = ctx->focused_id;
  if (!moved || !ctx->focused_id) return;
  for (int32_t i = 0; i < ctx->input_log_count; ++i) {
    hob_input_entry& e = ctx->input_log[i];
    if (!Live(e) || e.kind != HOB_INPUT_TEXT || e.carried) continue;
    e.deferred = 1;
    e.carried = 1;
  }
}

}  // namespace

uint8_t hob_input_log_key(hob_ctx* ctx, int32_t key, uint32_t mods) {
  if (ctx->input_log_count >= HOB_INPUT_LOG_MAX) return 0;
  hob_input_entry& e = ctx->input_log[ctx->input_log_count++];
  std::memset(&e, 0, sizeof(e));
  e.kind = HOB_INPUT_KEY;
  e.live = 1;
  e.key = static_cast<uint8_t>(key);
  e.mods = static_cast<uint8_t>(mods & 15u);
  return 1;
}

uint8_t hob_input_log_text(hob_ctx* ctx, const char* text, int32_t len, uint8_t commit) {
  if (ctx->input_log_count >= HOB_INPUT_LOG_MAX ||
      ctx->input_log_text_used + len > HOB_TYPED_TEXT_MAX) {
    return 0;
  }
  hob_input_entry& e = ctx->input_log[ctx->input_log_count];
  std::memset(&e, 0, sizeof(e));
  e.kind = HOB_INPUT_TEXT;
  e.live = 1;
  e.commit = commit;
  e.mods = static_cast<uint8_t>(ctx->mods & 15u);
  // An input method's commit is the method's own, whichever key was pressed last.
  e.attached = !commit && ctx->input_key_open && ctx->input_log_count > 0 &&
               ctx->input_log[ctx->input_log_count - 1].kind == HOB_INPUT_KEY;
  e.text_at = static_cast<int16_t>(ctx->input_log_text_used);
  e.text_len = static_cast<int16_t>(len);
  std::memcpy(ctx->input_log_text + ctx->input_log_text_used, text, static_cast<size_t>(len));
  ctx->input_log_text_used += len;
  ctx->input_log_count++;
  ctx->input_key_open = 0;
  return 1;
}

void hob_input_sync(hob_ctx* ctx) {
  SyncText(ctx);
  SyncKeys(ctx);
  DropShortcutText(ctx);
  RebuildTyped(ctx);
}

void hob_input_replay(hob_ctx* ctx, hob_input_step_fn step, void* user) {
  hob_input_sync(ctx);
  Saved saved;
  Save(ctx, &saved);
  int32_t i = 0;
  for (; i < ctx->input_log_count; ++i) {
    hob_input_entry& e = ctx->input_log[i];
    if (!Live(e)) continue;
    Isolate(ctx, e);
    int32_t next = step(ctx, user);
    if (next == HOB_STEP_DEFER) {
      --i;  // handed on with the rest, as it came
      break;
    }
    Taken(ctx, i);
    if (!e.live) Uncount(&saved, e);
    if (next == HOB_STEP_STOP) break;
  }
  for (int32_t j = i + 1; j < ctx->input_log_count; ++j) {
    hob_input_entry& e = ctx->input_log[j];
    if (!Live(e)) continue;
    e.deferred = 1;
    Uncount(&saved, e);
  }
  Restore(ctx, saved);
  DropShortcutText(ctx);
  RebuildTyped(ctx);
}

void hob_input_log_next_frame(hob_ctx* ctx) {
  hob_input_sync(ctx);
  CarryText(ctx);
  // Text handed on without its key press stays only when no widget took the press.
  for (int32_t i = 1; i < ctx->input_log_count; ++i) {
    hob_input_entry& e = ctx->input_log[i];
    const hob_input_entry& key = ctx->input_log[i - 1];
    if (e.deferred && e.attached && !key.deferred && !key.live) e.deferred = 0;
  }
  int32_t n = 0, text = 0;
  bool prev_kept = false;
  for (int32_t i = 0; i < ctx->input_log_count; ++i) {
    hob_input_entry e = ctx->input_log[i];
    bool kept = e.deferred;
    // Text handed on without its key press belongs to no press of the next frame.
    if (kept && !prev_kept) e.attached = 0;
    prev_kept = kept;
    if (!kept) continue;
    e.deferred = 0;
    e.live = 1;
    if (e.kind == HOB_INPUT_TEXT) {
      std::memmove(ctx->input_log_text + text, ctx->input_log_text + e.text_at,
                   static_cast<size_t>(e.text_len));
      e.text_at = static_cast<int16_t>(text);
      text += e.text_len;
    }
    ctx->input_log[n++] = e;
  }
  ctx->input_log_count = n;
  ctx->input_log_text_used = text;
  ctx->input_key_open = 0;
  RebuildCounts(ctx);
  RebuildTyped(ctx);
  if (n > 0) {
    ctx->input_happened = 1;
    if (ctx->frames_to_draw < 2) ctx->frames_to_draw = 2;
  }
}
