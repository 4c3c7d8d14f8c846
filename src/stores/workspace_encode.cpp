// Encoding of workspace.json: keys in the file's fixed order, optional keys left out when
// empty, two-space indentation, strings and numbers as Go's encoding/json writes them.

#include "base/json.h"

#include "stores/workspace_codec.h"

namespace vantel::store {

namespace {

using ojson = vantel::Json;

ojson EncodeHistory(const std::vector<historyState>& list) {
  ojson out = ojson::array();
  // A braced list of pairs whose first items are strings becomes an object, so each entry is
  // written with both keys even when a text is empty.
  for (const auto& h : list) out.push_back(ojson{{"query", h.Query}, {"label", h.Label}});
  return out;
}

ojson EncodeDraft(const draftState& d) {
  ojson out = ojson::object();
  // A draft with a file gets an empty "query", so its text is not stored twice. The key itself is
  // still written, and a reader recognises such a draft by "file".
  out["query"] = d.File.empty() ? d.Query : std::string();
  if (!d.File.empty()) out["file"] = d.File;
  out["path"] = d.Path;
  out["cursor"] = d.Cursor;
  out["anchor"] = d.Anchor;
  out["open"] = d.Open;
  out["dirty"] = d.Dirty;
  return out;
}

// Adds to the caller's object instead of returning one, so that the root can carry these keys
// beside its own. The order of the assignments is the order of keys in the file.
void EncodeConnectionWorkspace(const connectionWorkspace& w, ojson& out) {
  out["layout"] = w.Layout;
  ojson list = ojson::array();
  // Without a list, "drafts" is still written, as [].
  if (w.Drafts) {
    for (const auto& d : *w.Drafts) list.push_back(EncodeDraft(d));
  }
  out["drafts"] = std::move(list);
  out["active_draft"] = w.ActiveDraft;
  out["table"] = w.Table;
  out["search"] = w.Search;
  out["tab"] = w.Tab;
  out["explorer_cursor"] = w.ExplorerCursor;
  out["row"] = w.Row;
  out["column"] = w.Column;
  if (!w.Split.empty()) out["split"] = w.Split;
  // A key left out makes the decoder keep the field's default, so 0 is not written here.
  if (w.SplitTab != 0) out["split_tab"] = w.SplitTab;
  if (w.SyncScroll) out["sync_scroll"] = true;
  if (!w.History.empty()) out["history"] = EncodeHistory(w.History);
  if (!w.AgentAccess.empty()) out["agent_access"] = w.AgentAccess;
  // Tests for presence, not for emptiness: a mask set to "" is written as "" and reads back as
  // set, while an unset one leaves no key.
  if (w.AgentMask) out["agent_mask"] = *w.AgentMask;
  if (!w.AgentDeny.empty()) out["agent_deny"] = w.AgentDeny;
}

ojson EncodeAgent(const agentSettings& a) {
  ojson out = ojson::object();
  out["provider"] = a.Provider;
  // Writes into `out` only when the text is not empty, so the calls below set both which keys
  // appear and their order.
  auto text = [&](const char* key, const std::string& v) {
    if (!v.empty()) out[key] = v;
  };
  text("model", a.Model);
  text("claude_model", a.ClaudeModel);
  text("bedrock_profile", a.BedrockProfile);
  text("bedrock_region", a.BedrockRegion);
  text("bedrock_model", a.BedrockModel);
  text("local_base_url", a.LocalBaseURL);
  text("local_model", a.LocalModel);
  text("opencode_zen_model", a.OpenCodeZenModel);
  text("opencode_go_model", a.OpenCodeGoModel);
  // "provider" is written even when 0, but a zero call limit is left out.
  if (a.MaxCalls != 0) out["max_calls"] = a.MaxCalls;
  return out;
}

// Settings that are all off or empty give {}, which the top level still writes under
// "mcp_gateway".
ojson EncodeGateway(const gatewaySettings& g) {
  ojson out = ojson::object();
  if (g.On) out["on"] = true;
  if (g.Port != 0) out["port"] = g.Port;
  if (!g.Clients.empty()) {
    ojson clients = ojson::array();
    for (const auto& c : g.Clients) {
      // These keys are written for every client, "write" even when false; only "used" may be
      // missing, and it comes last.
      ojson client{{"id", c.ID},           {"name", c.Name},   {"token_sha256", c.Hash},
                   {"profile", c.Profile}, {"label", c.Label}, {"limit", c.Limit},
                   {"write", c.Write}};
      if (!c.Used.empty()) client["used"] = c.Used;
      clients.push_back(std::move(client));
    }
    out["clients"] = std::move(clients);
  }
  if (g.Reads != 0) out["allow_reads_minutes"] = g.Reads;
  return out;
}

ojson EncodeColumns(const std::vector<columnLayout>& list) {
  ojson out = ojson::array();
  for (const auto& c : list) {
    // Empty "widths" and "order" are written as [], while an empty "hidden" is left out.
    ojson layout{{"key", c.Key}, {"widths", c.Widths}, {"order", c.Order}};
    if (!c.Hidden.empty()) layout["hidden"] = c.Hidden;
    out.push_back(std::move(layout));
  }
  return out;
}

}  // namespace

std::string encodeWorkspace(const workspaceState& s) {
  ojson out = ojson::object();
  // Runs first so that the keys shared with a connection workspace come at the head of the file.
  EncodeConnectionWorkspace(s, out);
  out["version"] = s.Version;
  out["connection"] = ojson{{"Path", s.Connection.Path}};
  if (!s.ProfileID.empty()) out["profile_id"] = s.ProfileID;
  ojson workspaces = ojson::object();
  // The map is walked in sorted key order, so the same state gives the same bytes whatever order
  // the workspaces were added in.
  for (const auto& [key, w] : s.Workspaces) {
    ojson entry = ojson::object();
    EncodeConnectionWorkspace(w, entry);
    // A negative zoom means the entry has none of its own. The key is then left out, and decoding
    // leaves the field at its default.
    if (w.Zoom >= 0) entry["zoom"] = w.Zoom;  // the top level writes its own after "theme"
    workspaces[key] = std::move(entry);
  }
  out["workspaces"] = std::move(workspaces);
  out["width"] = s.Width;
  out["height"] = s.Height;
  out["query"] = s.Query;
  out["theme"] = s.Theme;
  // Written whatever its value, unlike the zoom of an entry above. DecodeConnectionWorkspace reads
  // both.
  out["zoom"] = s.Zoom;
  out["agent"] = EncodeAgent(s.Agent);
  out["mcp_gateway"] = EncodeGateway(s.Gateway);
  out["active_panel"] = s.ActivePanel;
  out["editor_cursor"] = s.EditorCursor;
  out["editor_anchor"] = s.EditorAnchor;
  // The lists from here on are left out when empty, whereas "workspaces" appears even as {}.
  if (!s.LegacyHistory.empty()) out["legacy_history"] = EncodeHistory(s.LegacyHistory);
  if (!s.Columns.empty()) out["columns"] = EncodeColumns(s.Columns);
  if (!s.RecentCompletions.empty()) out["recent_completions"] = s.RecentCompletions;
  return GoJSONIndent(out);
}

}  // namespace vantel::store
