/*
 * Opens the saved workspace in a fixed order: read the file, decode it, load the draft files, then
 * check and rewrite the state. The first failure ends the opening, and the store made so far is
 * dropped with it. Draft texts loaded on the way are also listed in the store, where the writer
 * looks for a file it can use again.
 */
#include "stores/workspace_store.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "base/assert.h"
#include "stores/startup_tables.h"
#include "stores/store_errors.h"
#include "stores/text_checks.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_validate.h"

namespace vantel::store {

namespace {

using detail::cleanText;

// Empty, or hex digits of either case that decode to exactly 16 bytes.
bool ProfileIdentity(std::string_view id) {
  if (id.empty()) return true;
  if (id.size() != 32) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A version 1 file keeps one SQL text and one caret at the top level; it becomes one draft.
void LiftVersionOne(workspaceState& state) {
  draftState d;
  d.Query = state.Query;
  d.Cursor = state.EditorCursor;
  d.Anchor = state.EditorAnchor;
  d.Open = true;
  d.Dirty = !d.Query.empty();
  // The checks that follow demand an open active draft, which this list of one gives even when the
  // text is empty.
  state.Drafts = std::make_shared<std::vector<draftState>>();
  state.Drafts->push_back(std::move(d));
  state.ActiveDraft = 0;
}

// A profile identity, or "locator:" and a saved connection path of the same bounds as the
// "connection" locator.
bool WorkspaceKey(std::string_view key) {
  if (!key.starts_with(kLocatorKeyPrefix)) return ProfileIdentity(key);
  // The prefix is not counted: the path behind it has the whole bound to itself.
  return cleanText(key.substr(kLocatorKeyPrefix.size()), kLayoutBound);
}

Status CheckEntries(const workspaceState& state) {
  for (const auto& [key, w] : state.Workspaces) {
    if (!WorkspaceKey(key)) return Fail(kInvalidConnectionWorkspace);
    // Whatever rule the entry broke, the error given is the one for connection workspaces.
    if (!validate(w)) return Fail(kInvalidConnectionWorkspace);
  }
  return Ok();
}

Status CheckQueryWorkspace(const workspaceState& state) {
  // The state is itself a connection workspace, so this checks its top-level part; the entries
  // have their own pass in CheckEntries.
  Status ok = validate(state);
  if (ok) ok = validateHistory(state.LegacyHistory);
  if (!ok) return Fail(kInvalidQueryWorkspace);
  if (state.Workspaces.size() > kMaxWorkspaces || state.Columns.size() > kMaxColumnLayouts) {
    return Fail(kInvalidQueryWorkspace);
  }
  return Ok();
}

Status ReadDraftFiles(workspaceFileStore& store, workspaceState& state) {
  // A list shared by the top level and an entry is visited once, so its files are read once. In a
  // null list there is nothing to read.
  for (draftState* d : drafts(state)) {
    if (d->File.empty()) continue;
    VANTEL_TRY(std::string text, readDraft(store, d->File));
    d->Query = text;
    store.files.push_back(draftFile{std::move(text), d->File});
  }
  return Ok();
}

}  // namespace

std::filesystem::path draftDir(const workspaceStore& store) {
  return store.path.parent_path() / "drafts";
}

Result<std::string> readDraft(const workspaceStore& store, std::string_view name) {
  if (!RE2::PartialMatch(name, draftFilePattern())) return Fail(kInvalidDraftFileName);
  workspaceStore file{draftDir(store) / std::string(name)};
  auto text = file.read(kDraftTextLimit);
  if (!text) return Fail(kDraftFileMissing);
  // An unreadable file, an absent one and one with a NUL byte all give the same error.
  if (!text->has_value() || (*text)->find('\0') != std::string::npos) {
    return Fail(kDraftFileMissing);
  }
  return std::move(**text);
}

Status checkWorkspace(workspaceState& state, const workspaceOpenOptions& options) {
  VANTEL_ASSERT(options.savedLocator, "opening the workspace needs the saved-locator function");
  if (!cleanText(state.Query, kTextBound) || !cleanText(state.Connection.Path, kLayoutBound)) {
    return Fail(kInvalidWorkspaceText);
  }
  // Must come before CheckQueryWorkspace, which looks at the draft list and not at the old single
  // text.
  if (state.Version == 1) LiftVersionOne(state);
  VANTEL_TRY_STATUS(CheckQueryWorkspace(state));
  Status gateway =
      options.gatewayCheck ? options.gatewayCheck(state.Gateway) : validateGateway(state.Gateway);
  // Unlike the other checks here, a failed gateway check does not refuse the workspace: the
  // defaults take over, with the gateway off and no clients.
  if (!gateway) state.Gateway = gatewaySettings{};
  if (!ProfileIdentity(state.ProfileID)) return Fail(kInvalidProfileIdentity);
  VANTEL_TRY_STATUS(CheckEntries(state));
  if (!state.Connection.Path.empty()) {
    auto saved = options.savedLocator(state.Connection.Path);
    if (!saved) return Fail(kInvalidSavedConnection);
    // Migration compares this path with the profiles' saved locators, and workspaceKey builds on
    // it, so it has to be in the saved form.
    state.Connection.Path = std::move(*saved);
  }
  return Ok();
}

Result<openedWorkspace> openWorkspaceStore(const workspaceOpenOptions& options) {
  std::filesystem::path dir = options.configDir;
  if (dir.empty()) {
    VANTEL_TRY(dir, configDirectory());
  }
  auto store = std::make_unique<workspaceFileStore>();
  store->path = dir / "workspace.json";
  VANTEL_TRY(std::optional<std::string> bytes, store->read(kWorkspaceReadLimit));
  // An absent file is no failure: the caller gets a store to write to and no state.
  if (!bytes) return openedWorkspace{std::move(store), std::nullopt};
  VANTEL_TRY(workspaceState state, decodeWorkspace(std::move(*bytes)));
  // Drafts kept in files get their text before the checks, so that validate measures the real SQL.
  VANTEL_TRY_STATUS(ReadDraftFiles(*store, state));
  VANTEL_TRY_STATUS(checkWorkspace(state, options));
  return openedWorkspace{std::move(store), std::move(state)};
}

}  // namespace vantel::store
