// Decoding of workspace.json. Type rules follow what the file's writers produce: integers are
// JSON integers (a fraction or an out-of-range value is malformed), a null leaves the default.

#include <limits>

#include <nlohmann/json.hpp>

#include "stores/store_errors.h"
#include "stores/workspace_codec.h"

namespace vantel::store {

namespace {

using json = nlohmann::json;

// Reads typed fields out of parsed objects, moving texts out instead of copying them. The
// first type error marks the whole decode as failed; later reads then do nothing.
class decoder {
 public:
  // Once false, this stays false, so the decode functions can read field after field and leave the
  // check to the end.
  bool ok() const { return ok_; }

  // The value of `key` in `object`, or nullptr when absent or null.
  json* field(json& object, const char* key) {
    // Every read by key passes through here, so this one test turns the reads after a failure into
    // no-ops.
    if (!ok_) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void text(json& object, const char* key, std::string& out) {
    if (json* v = field(object, key)) take(*v, out);
  }
  // Keeps "absent" apart from "empty": a present "" gives an engaged empty string, while an absent
  // or null key leaves `out` alone. encodeWorkspace relies on this for "agent_mask".
  void text(json& object, const char* key, std::optional<std::string>& out) {
    if (json* v = field(object, key)) take(*v, out.emplace());
  }
  void integer(json& object, const char* key, std::int64_t& out) {
    if (json* v = field(object, key)) take(*v, out);
  }
  void boolean(json& object, const char* key, bool& out) {
    if (json* v = field(object, key)) take(*v, out);
  }

  void take(json& v, std::string& out) {
    if (!v.is_string()) return fail();
    // Moves the text out and leaves the JSON value hollow, so each key can be read only once.
    out = std::move(v.get_ref<std::string&>());
  }
  void take(json& v, std::int64_t& out) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so this
    // branch takes the negatives and the next one the rest up to 9223372036854775807. One more
    // than that fails, and so does 1.0, which is parsed as a floating-point number.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<std::int64_t>();
    } else if (v.is_number_unsigned() &&
               v.get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    } else {
      fail();
    }
  }
  void take(json& v, bool& out) {
    if (!v.is_boolean()) return fail();
    out = v.get<bool>();
  }
  void take(json& v, double& out) {
    // Unlike the integer reader, this takes both kinds of number, so a width may be written as 120
    // or 120.5.
    if (!v.is_number()) return fail();
    out = v.get<double>();
  }

  // A list whose items are read by `item(json&, T&)`; null leaves the list empty.
  template <typename T, typename F>
  void list(json& object, const char* key, std::vector<T>& out, F item) {
    json* v = field(object, key);
    // An absent key leaves `out` as it was; only a real array replaces its content.
    if (v == nullptr) return;
    if (!v->is_array()) return fail();
    out.clear();
    out.reserve(v->size());
    for (json& element : *v) {
      T value{};
      // A null element still adds a default value, so later elements keep their positions: [3,
      // null, 5] reads as 3, 0, 5 in a list of integers.
      if (!element.is_null()) item(element, value);
      if (!ok_) return;
      out.push_back(std::move(value));
    }
  }

  // Calls `body(json&)` with the object at `key`; null or absent calls nothing.
  template <typename F>
  void object(json& parent, const char* key, F body) {
    json* v = field(parent, key);
    // The type is checked here, so `body` can look up keys without testing for an object itself.
    // Items of a list have no such check, which is why their decode functions begin with one.
    if (v == nullptr) return;
    if (!v->is_object()) return fail();
    body(*v);
  }

  void fail() { ok_ = false; }

 private:
  bool ok_ = true;
};

void DecodeHistory(decoder& d, json& v, historyState& h) {
  if (!v.is_object()) return d.fail();
  d.text(v, "query", h.Query);
  d.text(v, "label", h.Label);
}

// Takes "query" and "file" as they stand. A draft kept in a file has an empty "query", because
// EncodeDraft writes it so.
void DecodeDraft(decoder& d, json& v, draftState& draft) {
  if (!v.is_object()) return d.fail();
  d.text(v, "query", draft.Query);
  d.text(v, "file", draft.File);
  d.text(v, "path", draft.Path);
  d.integer(v, "cursor", draft.Cursor);
  d.integer(v, "anchor", draft.Anchor);
  d.boolean(v, "open", draft.Open);
  d.boolean(v, "dirty", draft.Dirty);
}

// Serves both the root object and each entry of "workspaces", since the file keeps the same keys
// at both levels.
void DecodeConnectionWorkspace(decoder& d, json& v, connectionWorkspace& w) {
  if (!v.is_object()) return d.fail();
  d.text(v, "layout", w.Layout);
  // Decodes into the list that Drafts refers to, so a newly made connectionWorkspace must already
  // have one.
  d.list(v, "drafts", *w.Drafts, [&](json& e, draftState& s) { DecodeDraft(d, e, s); });
  d.integer(v, "active_draft", w.ActiveDraft);
  d.text(v, "table", w.Table);
  d.text(v, "search", w.Search);
  d.integer(v, "tab", w.Tab);
  d.integer(v, "explorer_cursor", w.ExplorerCursor);
  d.integer(v, "row", w.Row);
  d.integer(v, "column", w.Column);
  d.text(v, "split", w.Split);
  d.integer(v, "split_tab", w.SplitTab);
  d.boolean(v, "sync_scroll", w.SyncScroll);
  d.list(v, "history", w.History, [&](json& e, historyState& h) { DecodeHistory(d, e, h); });
  d.text(v, "agent_access", w.AgentAccess);
  d.text(v, "agent_mask", w.AgentMask);
  d.text(v, "agent_deny", w.AgentDeny);
  d.integer(v, "zoom", w.Zoom);  // at the top level among the window's keys
}

// Has no object check of its own because it is reached through decoder::object.
void DecodeAgent(decoder& d, json& v, agentSettings& a) {
  d.integer(v, "provider", a.Provider);
  d.text(v, "model", a.Model);
  d.text(v, "claude_model", a.ClaudeModel);
  d.text(v, "bedrock_profile", a.BedrockProfile);
  d.text(v, "bedrock_region", a.BedrockRegion);
  d.text(v, "bedrock_model", a.BedrockModel);
  d.text(v, "local_base_url", a.LocalBaseURL);
  d.text(v, "local_model", a.LocalModel);
  d.text(v, "opencode_zen_model", a.OpenCodeZenModel);
  d.text(v, "opencode_go_model", a.OpenCodeGoModel);
  d.integer(v, "max_calls", a.MaxCalls);
}

void DecodeGatewayClient(decoder& d, json& v, gatewayClient& c) {
  if (!v.is_object()) return d.fail();
  d.text(v, "id", c.ID);
  d.text(v, "name", c.Name);
  d.text(v, "token_sha256", c.Hash);
  d.text(v, "profile", c.Profile);
  d.text(v, "label", c.Label);
  d.integer(v, "limit", c.Limit);
  d.boolean(v, "write", c.Write);
  d.text(v, "used", c.Used);
}

void DecodeGateway(decoder& d, json& v, gatewaySettings& g) {
  d.boolean(v, "on", g.On);
  d.integer(v, "port", g.Port);
  // The lambda passes the same decoder on, so one bad client fails the whole file rather than
  // being dropped.
  d.list(v, "clients", g.Clients, [&](json& e, gatewayClient& c) { DecodeGatewayClient(d, e, c); });
  d.integer(v, "allow_reads_minutes", g.Reads);
}

void DecodeColumns(decoder& d, json& v, columnLayout& c) {
  if (!v.is_object()) return d.fail();
  std::int64_t key = 0;
  d.integer(v, "key", key);
  // The key is read into 64 bits and checked before it is narrowed; without this, 4294967296 would
  // quietly become 0. An absent key stays 0 and passes.
  if (key < 0 || key > std::numeric_limits<std::uint32_t>::max()) return d.fail();
  c.Key = static_cast<std::uint32_t>(key);
  d.list(v, "widths", c.Widths, [&](json& e, double& x) { d.take(e, x); });
  d.list(v, "order", c.Order, [&](json& e, std::int64_t& x) { d.take(e, x); });
  d.list(v, "hidden", c.Hidden, [&](json& e, std::int64_t& x) { d.take(e, x); });
}

void DecodeWorkspaces(decoder& d, json& v, std::map<std::string, connectionWorkspace>& out) {
  for (auto& [key, value] : v.items()) {
    connectionWorkspace w;
    // A null entry is kept as a workspace with default values under its name.
    if (!value.is_null()) DecodeConnectionWorkspace(d, value, w);
    // Stops before a half-read workspace is stored. The loop's `value` refers into the parsed
    // tree, so its texts are moved rather than copied.
    if (!d.ok()) return;
    out.insert_or_assign(key, std::move(w));
  }
}

void DecodeState(decoder& d, json& root, workspaceState& s) {
  // The root holds the keys of a connection workspace next to its own, so the state itself is
  // passed as one and filled first.
  DecodeConnectionWorkspace(d, root, s);
  d.integer(root, "version", s.Version);
  // The key is "Path" with a capital, and key lookup is case-sensitive.
  d.object(root, "connection", [&](json& c) { d.text(c, "Path", s.Connection.Path); });
  d.text(root, "profile_id", s.ProfileID);
  d.object(root, "workspaces", [&](json& w) { DecodeWorkspaces(d, w, s.Workspaces); });
  d.integer(root, "width", s.Width);
  d.integer(root, "height", s.Height);
  d.text(root, "query", s.Query);
  d.integer(root, "theme", s.Theme);
  d.object(root, "agent", [&](json& a) { DecodeAgent(d, a, s.Agent); });
  d.object(root, "mcp_gateway", [&](json& g) { DecodeGateway(d, g, s.Gateway); });
  d.integer(root, "active_panel", s.ActivePanel);
  d.integer(root, "editor_cursor", s.EditorCursor);
  d.integer(root, "editor_anchor", s.EditorAnchor);
  d.list(root, "legacy_history", s.LegacyHistory,
         [&](json& e, historyState& h) { DecodeHistory(d, e, h); });
  d.list(root, "columns", s.Columns, [&](json& e, columnLayout& c) { DecodeColumns(d, e, c); });
  d.list(root, "recent_completions", s.RecentCompletions,
         [&](json& e, std::string& t) { d.take(e, t); });
}

// Takes the tree by value because decoding empties it. The result is all or nothing: any failure
// throws away the partly filled state.
Result<workspaceState> DecodeParsed(json root) {
  // With exceptions turned off, a syntax error comes back as a discarded value, so it is tested
  // here together with the root's type.
  if (root.is_discarded() || !root.is_object()) return Fail(kMalformedWorkspace);
  workspaceState state;
  state.Version = 0;  // a file without "version" is malformed
  decoder d;
  DecodeState(d, root, state);
  // A "version" that is absent or null has left the 0 set above and fails the lower bound. A type
  // error anywhere in the tree ends here too, with the same error.
  if (!d.ok() || state.Version < 1 || state.Version > 7) return Fail(kMalformedWorkspace);
  return state;
}

}  // namespace

Result<workspaceState> decodeWorkspace(std::string_view bytes) {
  // The null callback keeps every element, and false asks for a discarded value instead of an
  // exception on bad input.
  return DecodeParsed(json::parse(bytes.begin(), bytes.end(), nullptr, false));
}

Result<workspaceState> decodeWorkspace(std::string&& bytes) {
  json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // The tree owns its own copies of the texts, so the input can go. Swapping with an empty string
  // releases the buffer, which clear() may keep. The caller's string ends up empty even when
  // decoding fails.
  std::string().swap(bytes);
  return DecodeParsed(std::move(root));
}

}  // namespace vantel::store
