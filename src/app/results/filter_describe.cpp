/*
 * Three steps that meet only in the request and the completion: the request is filled from the
 * tab, the worker turns its text into filter rows and then into SQL, and the last step hands SQL
 * or error to the screens. The worker step is given no tab, so what it needs must be put in the
 * request first.
 */
#include "app/results/filter_describe.h"

#include <memory>

#include "app/agent/agent.h"
#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "dbclient/catalog/filter_language.h"
#include "dbclient/sql/text.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_filters.h"
#include "sqlagent/describe_filter.h"
#include "sqlagent/providers/opencode.h"

namespace vantel::app {

bool describeFilterCode(int code) { return code == GUI_ACTION_DESCRIBE_FILTER; }

void describeFilterFields(driver& d, const conn& c, request& r) {
  const char* text = gui_filter_describe_text();
  r.source = text ? text : "";
  // Outside the result tabs this view keeps no columns, only the dialect set below.
  auto view = std::make_shared<db::Response>();
  if (r.tab >= 0 && r.tab < kResultTabs) {
    // The rows stay behind: the model is told the table and its columns only.
    const db::Response& data = c.snapshots[static_cast<size_t>(r.tab)][kViewData];
    view->Table = data.Table;
    view->Columns = data.Columns;
  }
  view->Dialect = c.dialect;
  // A table the request already names wins over the one of the Data view.
  if (r.req.Table.empty()) r.req.Table = view->Table;
  r.inspect = std::move(view);
  std::unique_ptr<agent::Provider> p = provider(d.state.Agent);
  // Only this provider type takes a session, and only once the tab has a chat; the others run as
  // provider() made them.
  if (auto* oc = dynamic_cast<agent::OpenCode*>(p.get()); oc && !c.chatID.empty())
    oc->Session = "ses_" + c.chatID;
  r.agent = std::move(p);
  r.access = connectionAccess(&c);
}

void runDescribeFilter(const Context& ctx, const request& r, completion& out) {
  if (!r.agent || !r.inspect) return;
  const db::Response& view = *r.inspect;
  Result<agent::describedFilter> rules = agent::DescribeFilter(
      ctx, *r.agent, r.access, r.req.Table, view.Dialect, view.Columns, r.source);
  // Either failure, the model's or the builder's, ends in countError and leaves filterSQL as it
  // was.
  if (!rules) {
    out.countError = rules.error();
    return;
  }
  // The same builder that rowsToText uses for rows edited by hand.
  Result<std::string> where = db::BuildFilter(rules->Rules, rules->Or, view.Columns, view.Dialect);
  if (!where) {
    out.countError = where.error();
    return;
  }
  out.filterSQL = std::move(*where);
}

void applyDescribedFilter(const completion& done) {
  const std::string error = done.countError ? db::ErrorText(*done.countError) : std::string();
  withString(done.filterSQL, [&](const char* where) {
    withString(error, [&](const char* e) { gui_filter_described(done.tab, where, e); });
  });
}

}  // namespace vantel::app
