/*
 * Copies the screens' state into a workspaceState and back through one flat record,
 * gui_workspace_record. On the way in, capture has the screens fill the record, then takes over
 * drafts, selections, column layouts and recent completions; on the way out, restore builds a new
 * record and loads it. Draft texts are identified by revision, so a text already held by the old
 * state or by g_texts is not read from the screens again. Draft lists are shared pointers that
 * several workspaces may hold, so capture builds a new list and takes texts out of the old one
 * only when no other holder would notice.
 */
#include "app/loop/workspace_capture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "gui/gui.h"
#include "gui/gui_completion.h"
#include "gui/gui_driver.h"

namespace vantel::app {
namespace {

using store::connectionWorkspace;
using store::draftState;
using store::workspaceState;

constexpr int kDraftSlots = 32;
constexpr std::size_t kRecentPushed = 16;

// Process lifetime, UI thread only (see the header).
std::unique_ptr<gui_workspace_record> g_record;
std::unordered_map<std::uint32_t, std::string> g_texts;

// The revision is not looked at: a slot that was used and then emptied counts as empty whatever
// revision it carries.
bool emptySlot(const gui_draft_record& r) {
  return (r.query == nullptr || r.query[0] == 0) && r.path[0] == 0 && r.cursor == 0 &&
         r.anchor == 0 && r.open == 0 && r.dirty == 0;
}

// The slot's text: the state's own copy when it holds the same revision and may give it up,
// else the cache's, else the screens' buffer (then cached).
std::string slotText(const gui_draft_record& r, draftState* own) {
  // The move strips the old list's entry of its text, so `own` may be non-null only for a list
  // that is about to be replaced. A cache hit is returned without comparing texts: a changed text
  // must come with a new revision.
  if (own && own->Revision == r.revision && r.revision != 0) return std::move(own->Query);
  if (auto it = g_texts.find(r.revision); it != g_texts.end()) return it->second;
  std::string text = r.query ? r.query : "";
  g_texts[r.revision] = text;
  return text;
}

void captureDrafts(workspaceState& state, const gui_workspace_record& r) {
  // The old list may be moved from only when nothing but the state (and its own entry under
  // the profile id) still refers to it.
  auto old = state.Drafts;
  auto entry = state.Workspaces.find(state.ProfileID);
  const bool sharedEntry = entry != state.Workspaces.end() && entry->second.Drafts == old;
  // The local `old` and state.Drafts make two references; the profile's entry, when it holds the
  // same list, makes a third. So a count of 3 with a shared entry allows moving, while 3 without
  // one means somebody else still reads the list and its texts must stay.
  const bool movable = old && old.use_count() == 2 + (sharedEntry ? 1 : 0);
  auto list = std::make_shared<std::vector<draftState>>(kDraftSlots);
  // Starts at 1 so that the list keeps at least one draft. With slots 0 and 4 in use it ends at 5:
  // the empty slots between them stay, because a draft's position in the list is its slot number.
  std::size_t used = 1;
  for (int i = 0; i < kDraftSlots; ++i) {
    const gui_draft_record& slot = r.drafts[i];
    draftState* own = movable && static_cast<std::size_t>(i) < old->size()
                          ? &(*old)[static_cast<std::size_t>(i)]
                          : nullptr;
    draftState& d = (*list)[static_cast<std::size_t>(i)];
    d.Query = slotText(slot, own);
    // The bounded length keeps the read inside the array even when the path fills it without a
    // terminator.
    d.Path = std::string(slot.path, strnlen(slot.path, sizeof(slot.path)));
    d.Cursor = slot.cursor;
    d.Anchor = slot.anchor;
    d.Open = slot.open != 0;
    d.Dirty = slot.dirty != 0;
    d.Revision = slot.revision;
    if (!emptySlot(slot)) used = static_cast<std::size_t>(i) + 1;
  }
  list->resize(used);
  state.Drafts = list;
  // The entry must follow to the new list, since the old one may have just lost its texts to the
  // moves above.
  if (sharedEntry) entry->second.Drafts = list;
}

void captureLayouts(workspaceState& state) {
  state.Columns.clear();
  int key = 0, columns = 0;
  float* widths = nullptr;
  int* order = nullptr;
  unsigned char* hidden = nullptr;
  // Runs until gui_layout_get reports no layout at index n. Hidden flags become a list of
  // positions: flags 0, 1, 1 are stored as 1 and 2, and restoreShared turns them back into flags.
  for (int n = 0; gui_layout_get(n, &key, &columns, &widths, &order, &hidden); ++n) {
    store::columnLayout l;
    l.Key = static_cast<std::uint32_t>(key);
    for (int i = 0; i < columns; ++i) {
      l.Widths.push_back(widths[i]);
      l.Order.push_back(order[i]);
      if (hidden[i]) l.Hidden.push_back(i);
    }
    state.Columns.push_back(std::move(l));
  }
}

// Cuts by bytes and always terminates: with size 4, "abcdef" becomes "abc". `size` must be at
// least 1, or the subtraction wraps round.
void copyText(char* out, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

bool windowSize(std::int64_t v, std::int64_t least) { return v >= least && v <= 16384; }

}  // namespace

void capture(workspaceState& state, hob_app* app) {
  if (!g_record) g_record = std::make_unique<gui_workspace_record>();
  gui_workspace_record& r = *g_record;
  // Must come before the drafts are read: the record is reused between captures, and this call
  // refreshes it.
  gui_workspace_save(hob_app_ui(app), &r);
  const hob_vec2 size = hob_app_size(app);
  state.Width = static_cast<std::int64_t>(size.x);
  state.Height = static_cast<std::int64_t>(size.y);
  state.Version = 7;
  state.Layout = std::string(r.layout, strnlen(r.layout, sizeof(r.layout)));
  // The texts are kept in the drafts, so the single top-level one is left empty.
  state.Query.clear();
  captureDrafts(state, r);
  state.ActiveDraft = r.active_draft;
  state.Search = std::string(r.search, strnlen(r.search, sizeof(r.search)));
  state.Theme = r.theme;
  state.Zoom = r.zoom;
  state.ActivePanel = r.active_panel;
  state.Tab = r.tab;
  state.ExplorerCursor = r.explorer_cursor;
  state.Row = r.row;
  state.Column = r.column;
  state.EditorCursor = r.editor_cursor;
  state.EditorAnchor = r.editor_anchor;
  state.SyncScroll = r.sync_scroll != 0;
  captureLayouts(state);
  state.RecentCompletions.clear();
  for (int i = 0; const char* label = gui_completion_recent(i); ++i)
    state.RecentCompletions.emplace_back(label);
}

void captureWorkspace(const workspaceState& state, hob_app* app, connectionWorkspace& out) {
  // Works on a full copy because capture also writes window-wide fields. Only the connection part
  // is assigned back to `out`; the rest is dropped with the copy. While capture runs, `out` still
  // refers to the old draft list, so the texts are copied and not moved.
  workspaceState copy = state;
  static_cast<connectionWorkspace&>(copy) = out;
  capture(copy, app);
  out = static_cast<const connectionWorkspace&>(copy);
}

void restore(const workspaceState& state, hob_app* app) {
  // A new value-initialized record, so slots beyond the saved drafts stay empty.
  auto r = std::make_unique<gui_workspace_record>();
  copyText(r->layout, sizeof(r->layout), state.Layout);
  copyText(r->search, sizeof(r->search), state.Search);
  // The screens copy each text during the call, so the state's own terminated buffers serve.
  const auto& list = *state.Drafts;
  // state.Drafts must not be null here. Drafts past the 32nd have no slot and are not shown.
  for (std::size_t i = 0; i < list.size() && i < kDraftSlots; ++i) {
    gui_draft_record& slot = r->drafts[i];
    slot.query = const_cast<char*>(list[i].Query.c_str());
    slot.revision = list[i].Revision;
    copyText(slot.path, sizeof(slot.path), list[i].Path);
    slot.cursor = static_cast<int32_t>(list[i].Cursor);
    slot.anchor = static_cast<int32_t>(list[i].Anchor);
    slot.open = list[i].Open ? 1 : 0;
    slot.dirty = list[i].Dirty ? 1 : 0;
  }
  r->active_draft = static_cast<int>(state.ActiveDraft);
  r->theme = static_cast<int>(state.Theme);
  r->zoom = static_cast<int>(state.Zoom);
  r->active_panel = static_cast<int>(state.ActivePanel);
  r->tab = static_cast<int>(state.Tab);
  r->explorer_cursor = static_cast<int>(state.ExplorerCursor);
  r->row = static_cast<int>(state.Row);
  r->column = static_cast<int>(state.Column);
  r->editor_cursor = static_cast<int>(state.EditorCursor);
  r->editor_anchor = static_cast<int>(state.EditorAnchor);
  r->sync_scroll = state.SyncScroll ? 1 : 0;
  // Both sides must be in range or the window keeps its size: 1024 by 500 changes nothing, and
  // neither does the zero width that loadWorkspace sets.
  if (windowSize(state.Width, 800) && windowSize(state.Height, 600))
    hob_app_set_size(app, static_cast<int32_t>(state.Width), static_cast<int32_t>(state.Height));
  gui_workspace_load(hob_app_ui(app), r.get());
}

void restoreShared(const workspaceState& state) {
  for (const auto& l : state.Columns) {
    // The call below gets one count for all arrays, so a layout whose widths and order differ in
    // length is skipped, as is an empty one.
    if (l.Widths.empty() || l.Widths.size() != l.Order.size()) continue;
    const std::size_t n = l.Widths.size();
    std::vector<float> widths(l.Widths.begin(), l.Widths.end());
    std::vector<int> order(l.Order.begin(), l.Order.end());
    std::vector<unsigned char> hidden(n, 0);
    // Positions outside the columns are ignored: with three columns, hidden positions 1 and 7 give
    // the flags 0, 1, 0.
    for (std::int64_t h : l.Hidden)
      if (h >= 0 && static_cast<std::size_t>(h) < n) hidden[static_cast<std::size_t>(h)] = 1;
    gui_layout_put(static_cast<int>(l.Key), static_cast<int>(n), widths.data(), order.data(),
                   hidden.data());
  }
  const std::size_t count = std::min(state.RecentCompletions.size(), kRecentPushed);
  // Counts down, so the first saved entry is reported as accepted last. With 20 entries it runs
  // from 15 to 0, and with none the body never runs.
  for (std::size_t i = count; i-- > 0;) {
    const std::string& text = state.RecentCompletions[i];
    // The text is passed on as a C string, which an embedded NUL would cut short.
    if (!ValidUTF8(text) || text.find('\0') != std::string::npos) continue;
    gui_completion_accepted(text.c_str());
  }
}

void loadWorkspace(const workspaceState& state, hob_app* app, const std::string& key,
                   connectionWorkspace& out) {
  if (auto it = state.Workspaces.find(key); it != state.Workspaces.end()) {
    out = it->second;
  } else {
    out = connectionWorkspace{};
    (void)newWorkspace(out);
  }
  workspaceState shown;
  static_cast<connectionWorkspace&>(shown) = out;
  // A zero width fails the size check in restore, which leaves the window alone; the theme of -1
  // stands for no change.
  shown.Width = 0;
  shown.Theme = -1;
  restore(shown, app);
}

// The returned reference points into the list `out` holds, so use it before that list is replaced
// or resized.
draftState& newWorkspace(connectionWorkspace& out) {
  out = connectionWorkspace{};
  out.Drafts = std::make_shared<std::vector<draftState>>(1);
  draftState& d = out.Drafts->front();
  d.Query = "SELECT 1;";
  d.Open = true;
  out.ExplorerCursor = -1;
  out.Row = -1;
  return d;
}

void forgetTexts(workspaceState& state) {
  // Collects the revisions in use first, then erases the others. Dropping a text loses nothing:
  // slotText reads it from the screens again if its revision comes back.
  std::unordered_map<std::uint32_t, bool> live;
  for (draftState* d : store::drafts(state)) live[d->Revision] = true;
  std::erase_if(g_texts, [&](const auto& kv) { return !live.count(kv.first); });
}

}  // namespace vantel::app
