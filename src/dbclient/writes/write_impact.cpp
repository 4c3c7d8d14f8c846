#include "dbclient/writes/write_impact.h"

#include "dbclient/core/sql_lexer.h"

namespace vantel::db {

WriteImpact PreviewWrite(Workspace& workspace, const Context& ctx, std::string_view sql,
                         const ParamValues& params) {
  (void)ctx;
  (void)params;
  WriteImpact impact;
  if (!workspace.client()) {
    impact.Reason = "Open a connection first.";
    return impact;
  }
  const std::string first = firstToken(sql, workspace.Dialect());
  impact.Reason = kImpactDefaultReason;
  impact.Insert = first == "INSERT";
  impact.MayChangeAll = first == "UPDATE" || first == "DELETE";
  return impact;
}

}  // namespace vantel::db
