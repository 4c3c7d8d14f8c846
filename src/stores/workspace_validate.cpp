/*
 * Holds the acceptance rules for a saved workspace as checks that change nothing and stop at the
 * first broken rule. validate covers one connection workspace and ends with validateHistory, which
 * also serves the legacy history on its own. The order inside validate matters, since the draft
 * loop relies on the shape check before it.
 */
#include "stores/workspace_validate.h"

#include "stores/store_errors.h"
#include "stores/text_checks.h"

namespace vantel::store {

namespace {

using detail::cleanText;

bool TextsClean(const connectionWorkspace& w) {
  // An absent mask is checked as the default list that applies in its place.
  std::string_view mask = w.AgentMask ? std::string_view(*w.AgentMask) : kDefaultAgentMask;
  return cleanText(w.Layout, kLayoutBound) && cleanText(w.Search, kSearchBound) &&
         cleanText(w.Table, kTextBound) && cleanText(w.Split, kTextBound) &&
         cleanText(w.AgentDeny, kAgentListBound) && cleanText(mask, kAgentListBound);
}

bool DraftsInShape(const connectionWorkspace& w) {
  if (!w.Drafts) return false;
  const auto& list = *w.Drafts;
  if (list.size() > kMaxDrafts) return false;
  // An empty list fails here too: ActiveDraft 0 is not below size 0.
  if (w.ActiveDraft < 0 || w.ActiveDraft >= static_cast<std::int64_t>(list.size())) return false;
  return list[static_cast<std::size_t>(w.ActiveDraft)].Open;
}

bool DraftClean(const draftState& d) {
  // cleanText takes an exclusive bound, so the added 1 lets a text of exactly 33,554,432 bytes
  // pass.
  return cleanText(d.Query, kDraftTextLimit + 1) && cleanText(d.Path, kLayoutBound);
}

bool AccessWord(const std::string& access) {
  return access.empty() || access == "none" || access == "schema" || access == "ask" ||
         access == "results";
}

}  // namespace

Status validate(const connectionWorkspace& w) {
  // DraftsInShape refuses a null list, which lets the loop below dereference Drafts.
  if (!TextsClean(w) || !DraftsInShape(w)) return Fail(kInvalidConnectionWorkspace);
  for (const auto& d : *w.Drafts) {
    if (!DraftClean(d)) return Fail(kInvalidSQLDraft);
  }
  if (!AccessWord(w.AgentAccess)) return Fail(kInvalidAgentAccess);
  return validateHistory(w.History);
}

Status validateHistory(const std::vector<historyState>& history) {
  std::size_t bytes = 0;
  for (const auto& h : history) {
    if (!cleanText(h.Query, kTextBound) || !cleanText(h.Label, kLabelBound)) {
      return Fail(kInvalidQueryHistory);
    }
    bytes += h.Query.size();
  }
  // The sum counts query text without labels. Four queries of 65,535 bytes make 262,140 and fit; a
  // fifth makes 327,675 and does not.
  if (history.size() > kMaxHistoryEntries || bytes > kMaxHistoryBytes) {
    return Fail(kQueryHistoryTooLarge);
  }
  return Ok();
}

Status validateGateway(const gatewaySettings& g) {
  bool window = g.Reads == 0 || g.Reads == 5 || g.Reads == 15 || g.Reads == 60 || g.Reads == 480;
  if (g.Port < 0 || g.Port > 65535 || g.Clients.size() > kMaxGatewayClients || !window) {
    return Fail(kInvalidGatewaySettings);
  }
  constexpr std::size_t kClientText = 257;  // at most 256 bytes
  for (const auto& c : g.Clients) {
    if (c.Limit < 0 || c.Limit > 2 || !cleanText(c.ID, kClientText) ||
        !cleanText(c.Name, kClientText) || !cleanText(c.Hash, kClientText) ||
        !cleanText(c.Profile, kClientText) || !cleanText(c.Label, kClientText)) {
      return Fail(kInvalidGatewayClient);
    }
  }
  return Ok();
}

}  // namespace vantel::store
