// The tools a model or an outside agent is offered, by access level, mode and the callbacks
// present. The list is rebuilt on every call, so a name is always checked against the current
// offer; only the shared "params" schema is built once.
#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

using Schema = nlohmann::json;

// Limits the descriptions state.
constexpr int kDescribeTables = 8;
// This and the default below must agree with rowCount in tool_call.cpp, which turns a requested 80
// into 50 and a missing limit into 10 for the approval text.
constexpr int kSampleMax = 50;
constexpr int kSampleDefault = 10;
// This and the byte limit below appear only in the description of the remember tool; changing them
// alters what the model is told and enforces nothing.
constexpr int kNotesMax = 30;
constexpr int kNoteBytes = 300;

// Without a description the key is left out altogether, so the schema carries no null there.
Schema typed(const char* type, const char* description = nullptr) {
  Schema s = {{"type", type}};
  if (description != nullptr) s["description"] = description;
  return s;
}

Schema text(const char* description) { return typed("string", description); }

// A string schema narrowed to the listed values. The list guides the caller; decodeArgs accepts
// any string for such a field, so the tool still has to handle other values.
Schema choice(std::initializer_list<const char*> values, const char* description) {
  Schema s = text(description);
  s["enum"] = Schema::array();
  for (const char* v : values) s["enum"].push_back(v);
  return s;
}

// A list of strings, read by the decoder of the same name in tool_args.cpp, which also takes null
// for an empty list.
Schema texts(const char* description) {
  Schema s = typed("array", description);
  s["items"] = {{"type", "string"}};
  return s;
}

// Builds the parameter schema of a tool. Extra properties are declared as not permitted, although
// decodeArgs merely ignores names it does not know.
Schema object(std::initializer_list<std::pair<const char*, Schema>> properties,
              std::initializer_list<const char*> required) {
  // Started as an explicit object, and the required list as an explicit array, so that a tool
  // without parameters such as list_schema gets {} and [] where a default value would give null.
  Schema props = Schema::object();
  for (const auto& [name, schema] : properties) props[name] = schema;
  Schema req = Schema::array();
  for (const char* name : required) req.push_back(name);
  return {{"type", "object"},
          {"properties", std::move(props)},
          {"required", std::move(req)},
          {"additionalProperties", false}};
}

// An object with free key names, since the placeholders differ from query to query. String and
// null are the two value types that the params decoder accepts; a number has to be sent as text.
Schema nullableTexts(const char* description) {
  return {{"type", "object"},
          {"additionalProperties", {{"type", Schema::array({"string", "null"})}}},
          {"description", description}};
}

// Built on first use and returned by reference; withShow copies it into the parameters of each
// tool that takes it.
const Schema& showSchema() {
  static const Schema s =
      typed("boolean",
            "true when this result is the answer the user asked for; leave false when it only "
            "gives you context, which the sidebar shows collapsed to its input and summary");
  return s;
}

Tool make(const char* name, std::string description, Schema parameters) {
  return Tool{name, std::move(description), std::move(parameters)};
}

// Builds one list; `show` is the shared schema outside gateway mode and absent in it.
class catalogue {
 public:
  explicit catalogue(bool gateway) : gateway_(gateway) {}

  // A parameter list with the shared "show" appended outside gateway mode.
  Schema withShow(Schema parameters) const {
    // The parameters are taken by value, so the addition touches this copy only. It relies on
    // "properties" being there, which object() guarantees. "show" is not put in the required list,
    // and decoding treats null as false.
    if (!gateway_) parameters["properties"]["show"] = showSchema();
    return parameters;
  }

  // The tools added from the first access level up. Their order here is the order in the offered
  // list. Only performance takes "show" in this group.
  void schemaTools(std::vector<Tool>& out) const {
    out.push_back(make("list_schema",
                       "Return the SQL dialect and the bounded table/view catalog with exact "
                       "quoted identities (catalog_limited marks omitted names). No data rows. In "
                       "a large catalog, search_schema first.",
                       object({}, {})));
    out.push_back(
        make("search_schema",
             "Find tables and columns whose name contains a fragment "
             "(case-insensitive), with column types and exact table identities. No "
             "data rows.",
             object({{"pattern", text("Name fragment, such as credit or user_id")}}, {"pattern"})));
    // The description promises an exact count for SQLite at the query level. tableStats adds it
    // and dataRead has it approved, so a change to the rule concerns all three.
    out.push_back(make("table_stats",
                       "Return a table's size, row estimate, index count and statistics "
                       "freshness from the catalog, without reading rows (SQLite: file size; "
                       "exact COUNT(*) at the query access level).",
                       object({{"table", text("Exact table identity")}}, {"table"})));
    out.push_back(
        make("join_path",
             "Find the shortest chain of declared foreign keys joining two tables, "
             "with ready ON conditions.",
             object({{"from", text("Exact table identity")}, {"to", text("Exact table identity")}},
                    {"from", "to"})));
    // The area names are repeated in performanceText, which explains each of them to the model; a
    // new area needs both.
    out.push_back(make(
        "performance", performanceText(),
        withShow(object({{"area", choice({"slow_statements", "running", "locks", "unused_indexes",
                                          "redundant_indexes", "missing_indexes", "table_health"},
                                         "Which statistics to read")}},
                        {"area"}))));
    // Nothing is marked as required because either "tables" or "table" will do, and the schema
    // does not express that choice.
    out.push_back(make(
        "describe_table",
        fmt::format("Return columns, indexes and constraints (including foreign keys) of up to "
                    "{} tables, using exact identities from list_schema. Describe every table a "
                    "query needs in one call. Denied or missing metadata is unknown, not absent.",
                    kDescribeTables),
        object({{"tables", texts("Exact table identities from list_schema")},
                {"table", text("One exact table identity, instead of tables")}},
               {})));
    // Takes SQL from the model but only plans it, so dataRead has no case for it and no approval
    // is asked. The privacy guard and the parameter check still apply to its statement.
    out.push_back(
        make("explain",
             "Return the database's estimated plan for one SELECT or WITH (SQLite: "
             "EXPLAIN QUERY PLAN; others: JSON). Never runs ANALYZE or the query itself.",
             object({{"sql", text("One SELECT or WITH statement")}, {"params", paramsSchema()}},
                    {"sql"})));
  }

  // The tools that read rows. Each name here has a case in Toolbox::dataRead, which supplies the
  // approval text and the audit entry; a reading tool added without one would run with neither.
  // Tools that take SQL must also be named in guard and precheck.
  void dataTools(std::vector<Tool>& out) const {
    // Two limits are stated on purpose: the model receives fewer rows than the user may see, so it
    // should not take its own copy for the complete result.
    out.push_back(
        make("run_query",
             fmt::format("Run one SELECT, WITH or EXPLAIN on the read-only session. Returns typed "
                         "columns and at most {} rows to you (the user sees up to the connection's "
                         "row limit, at most {}), with explicit truncation. Writes are refused.",
                         kModelRows, db::kToolRowLimit),
             withShow(object({{"sql", text("One read-only statement in the connected dialect")},
                              {"params", paramsSchema()}},
                             {"sql"}))));
    // Held in a named string because typed takes a C string; the schema makes its own copy during
    // the call.
    const std::string rows = fmt::format("Rows, 1 to {}", kSampleMax);
    out.push_back(
        make("sample_rows",
             fmt::format("Preview up to {} rows of one table (default {}), optionally only some "
                         "columns, to see what values look like. Not ordered: never a statistic or "
                         "the whole table.",
                         kSampleMax, kSampleDefault),
             withShow(object({{"table", text("Exact table identity from list_schema")},
                              {"limit", typed("integer", rows.c_str())},
                              {"columns", texts("Column names to read; all columns when empty")}},
                             {"table"}))));
    // The column and the value are separate arguments, which lets guard compare the column with
    // the mask before a row is read.
    out.push_back(make("look_up_row",
                       "Read at most 5 rows of a table where one column equals a value, such as "
                       "the row a foreign key refers to. The value is bound as a parameter.",
                       withShow(object({{"table", text("Exact table identity from list_schema")},
                                        {"column", text("Column name")},
                                        {"value", text("Value to match, as text")}},
                                       {"table", "column", "value"}))));
    out.push_back(make(
        "profile_column",
        "Profile one column over the whole table: total rows, non-null, distinct "
        "values, null percent, min, max and the 10 most common values.",
        withShow(object({{"table", text("Exact table identity")}, {"column", text("Column name")}},
                        {"table", "column"}))));
    // Unlike explain, this runs the statement, which is why it sits with the data tools and why
    // dataRead puts "runs the query once" in front of the SQL shown for approval.
    out.push_back(
        make("explain_analyze",
             "Run one plain SELECT or WITH once and return its actual plan with "
             "timings (PostgreSQL EXPLAIN ANALYZE BUFFERS, MySQL EXPLAIN ANALYZE; "
             "SQLite and MariaDB: a timed run). It executes the query: use it only for "
             "performance questions.",
             withShow(object({{"sql", text("One SELECT or WITH")}, {"params", paramsSchema()}},
                             {"sql"}))));
  }

  // Static, and built with plain object(), so it carries no "show" parameter. Tools() offers it at
  // level 2 and up, outside gateway mode only. "value_columns" is not required because a graph can
  // do without it; precheck passes the combination of arguments to chartArgs before the query
  // runs.
  static Tool renderChart() {
    return make(
        "render_chart",
        "Run one read-only query and show its rows as a chart in the sidebar. Leave kind as auto "
        "and the app picks the chart that fits the rows: graph when target_column is set, metric "
        "cards for one row, a calendar heatmap for daily values over six weeks or more, line for "
        "dates or months, stacked bars for several value columns, donut for up to 6 positive "
        "parts, otherwise bars. Name a kind only when another reads better; a kind that does not "
        "fit the rows is replaced and the reply says so. At most 64 rows (a calendar: 400 days); "
        "a larger result is shown as a table instead. Value columns must be numeric.",
        object({{"sql", text("One read-only statement")},
                {"params", paramsSchema()},
                {"kind",
                 choice({"auto", "bar", "line", "donut", "stacked", "metric", "calendar", "graph"},
                        "auto (default); bar, line, donut, stacked (bars of several value "
                        "columns), metric (a card per value column: the last row's value, "
                        "its change and a sparkline), calendar (one value per day) or "
                        "graph (edges from label_column to target_column)")},
                {"label_column", text("Column for the categories, dates, or a graph's edge "
                                      "sources")},
                {"value_columns", texts("1 to 6 numeric columns, one series each; optional for "
                                        "a graph")},
                {"target_column", text("Graph only: the column each edge points to, such as a "
                                       "referenced table")},
                {"title", text("Short chart title")}},
               {"sql", "label_column", "title"}));
  }

  // There is no params argument, because the user supplies the placeholder values when running the
  // draft. The tool has no case in dataRead, so it goes straight to run without an approval
  // question.
  static Tool draftSQL() {
    return make("draft_sql",
                "Put one read query into the user's SQL scratchpad as a draft for them to review "
                "and run. Runs nothing. It may use :name placeholders, which the user fills in "
                "when they run it.",
                object({{"sql", text("The SQL draft")}}, {"sql"}));
  }

  // One tool name with two contracts. Unsupervised, the model hands over a statement and finishes
  // its answer; supervised, Call routes it to write() and the model gets the outcome back. The
  // flag must therefore match the supervised() test in Call, or the description would promise the
  // wrong behaviour.
  static Tool proposeWrite(bool supervised) {
    if (!supervised) {
      return make("propose_write",
                  "Propose one statement that changes data or schema. You cannot run it: the "
                  "user reviews it in the app's write confirmation and decides. Call at most "
                  "once per turn, then finish your answer.",
                  object({{"sql", text("The exact statement")},
                          {"reason", text("One line: why this change")}},
                         {"sql", "reason"}));
    }
    // Only this variant accepts params. Its schema is worded separately from paramsSchema because
    // a value may be left out here for the user to fill in, whereas the shared text only explains
    // text and null.
    return make(
        "propose_write",
        "Change data or schema with the user's approval. The app shows the user the exact SQL, "
        "its bound values, its impact and warnings, and runs it only if they approve; you get "
        "back each statement's status and rows affected, or that the user refused. One call is "
        "one script in one transaction (MySQL DDL commits on its own): put steps that depend on "
        "each other in one script. Put values in :name placeholders and give them in params.",
        object({{"sql", text("The exact statement, or several separated by semicolons")},
                {"reason", text("One line: why this change")},
                {"params", nullableTexts("Values for the :name placeholders, as text, or null for "
                                         "SQL NULL. Leave out one the user should supply, such "
                                         "as a secret: the user fills it in and its value is "
                                         "never sent to you")}},
               {"sql", "reason"}));
  }

  // Saving and deleting are offered together, so a level that lets the model add notes also lets
  // it correct them. A note is deleted by number, not by its text, which avoids having to match
  // the wording exactly.
  static void noteTools(std::vector<Tool>& out) {
    out.push_back(make(
        "remember",
        fmt::format("Save one durable fact about this database for later chats on this "
                    "connection, such as where a metric lives, its units or a quirk. At most {} "
                    "notes of {} bytes; never credentials or personal data.",
                    kNotesMax, kNoteBytes),
        object({{"note", text("One line")}}, {"note"})));
    out.push_back(make("forget",
                       "Delete a saved note that is wrong or outdated, by its number in the "
                       "notes list.",
                       object({{"number", typed("integer")}}, {"number"})));
  }

  // The array elements are objects, so the schema is put together here instead of with texts().
  // Each element asks for both node and explanation; the steps decoder is more lenient and fills a
  // missing one with its default.
  static Tool annotatePlan() {
    Schema step = object({{"node", typed("integer")}, {"explanation", typed("string")}},
                         {"node", "explanation"});
    Schema steps = typed("array");
    steps["items"] = std::move(step);
    return make("annotate_plan",
                "Attach short explanations to nodes of the shared explain_plan, keyed by "
                "zero-based position in its nodes array. Call once.",
                object({{"steps", std::move(steps)}}, {"steps"}));
  }

  // The limit is optional, which is why the required list is empty. Tools() offers this only when
  // the ReadDiagnostics callback is set and never through the gateway.
  static Tool readDiagnostics() {
    return make("read_diagnostics",
                "Read Vantel's local diagnostic log (version, OS, open engine dialects, recent "
                "sanitized query/agent/connection errors, and whether a prior crash report "
                "exists). Contains no SQL statements, row data, or credentials. Use when the user "
                "asks about a recent error, crash, failed agent run, or wants to file a bug "
                "report.",
                object({{"limit", typed("integer",
                                        "Maximum number of recent diagnostic log entries to "
                                        "return (1 to 50, default 20)")}},
                       {}));
  }

  // The two attachment flags are optional, and their default depends on the kind of report. They
  // are decoded into optional booleans, so a flag that was left out can be told from an explicit
  // false.
  static Tool draftFeedback() {
    return make(
        "draft_feedback",
        "Open Vantel's built-in Bug Report or Feature Request dialog pre-filled with a title, "
        "markdown description, and diagnostic attachment options for the user to review and "
        "submit. Never submits or opens a browser on its own.",
        object({{"kind",
                 choice({"bug", "feature"}, "Whether this is a bug report or a feature request")},
                {"title", text("Short summary title for the GitHub issue")},
                {"description",
                 text("Clear markdown description (for bugs: what happened, steps to reproduce, "
                      "expected vs actual; for features: use case and proposed behavior). Never "
                      "include credentials or database row data.")},
                {"include_logs", typed("boolean",
                                       "Attach recent sanitized error log entries "
                                       "(default true for bugs, false for features)")},
                {"include_crash", typed("boolean",
                                        "Attach last crash report if present (default "
                                        "true for bugs, false for features)")}},
               {"kind", "title", "description"}));
  }

 private:
  // Kept apart from the parameter schema for its length. It names the same seven areas as the
  // choice list in schemaTools and tells the model which of them SQLite can answer, so it does not
  // spend a call on the others.
  static const char* performanceText() {
    return "Read the server's own performance statistics, never table rows. slow_statements: "
           "the statements that took the most total time (PostgreSQL pg_stat_statements, "
           "MySQL/MariaDB performance_schema digests); running: active sessions and how long "
           "they have run; locks: sessions waiting on another session's lock; unused_indexes: "
           "indexes never scanned since statistics were reset; redundant_indexes: indexes whose "
           "columns lead another index; missing_indexes: tables read mostly by full scans, and "
           "foreign keys no index starts with; table_health: dead rows, free space and when "
           "statistics were last gathered. SQLite keeps no runtime statistics, so it has only "
           "redundant_indexes, missing_indexes (foreign keys) and table_health. On SQL Server "
           "every area comes from the server's Dynamic Management Views, which need VIEW SERVER "
           "STATE.";
  }

  // Read by withShow alone. It changes parameters, not the set of names, which is why known() may
  // pass either value.
  bool gateway_;
};

}  // namespace

// Shared by explain, run_query, explain_analyze and render_chart, so the four describe their
// placeholders in the same words. It is built once; each tool's schema then holds a copy of it.
const nlohmann::json& paramsSchema() {
  static const Schema s = nullableTexts(
      "Values for :name placeholders in the SQL, as text, or null for SQL NULL; bound as "
      "parameters");
  return s;
}

// Builds the offer from the current access level, mode and callbacks. At level 0 the schema, data
// and note groups are all absent, and a session outside the gateway still gets draft_sql and
// propose_write. At level 2 outside the gateway there are 7 schema tools, 5 data tools, the chart,
// the draft and the write, 15 in all before the optional ones.
std::vector<Tool> Toolbox::Tools() const {
  const catalogue c(gateway);
  std::vector<Tool> out;
  // Enough for the fullest list: those 15 plus two note tools, annotate_plan, read_diagnostics and
  // draft_feedback.
  out.reserve(20);
  if (access > 0) c.schemaTools(out);
  if (access >= 2) {
    c.dataTools(out);
    if (!gateway) out.push_back(catalogue::renderChart());
  }
  if (!gateway) out.push_back(catalogue::draftSQL());
  // The one tool added under no condition; only its description and parameters depend on
  // supervision.
  out.push_back(catalogue::proposeWrite(supervised()));
  // Notes need both a catalog access level and a Save callback; gateway mode does not exclude
  // them.
  if (access > 0 && memory.Save) catalogue::noteTools(out);
  if (plan) out.push_back(catalogue::annotatePlan());
  if (!gateway && oversight.ReadDiagnostics) out.push_back(catalogue::readDiagnostics());
  if (!gateway && oversight.DraftFeedback) out.push_back(catalogue::draftFeedback());
  return out;
}

// Tells a name that exists at some level from one that does not exist at all, ignoring the current
// access and callbacks. Call asks this before offered(), so a new tool must be added to this list
// as well as to Tools(), or a call to it is answered with "unknown tool" even when it was offered.
bool Toolbox::known(std::string_view name) {
  const catalogue c(false);
  std::vector<Tool> all;
  c.schemaTools(all);
  c.dataTools(all);
  catalogue::noteTools(all);
  // The variant of propose_write does not matter here, since both have the same name.
  for (const Tool& t :
       {catalogue::renderChart(), catalogue::draftSQL(), catalogue::proposeWrite(false),
        catalogue::annotatePlan(), catalogue::readDiagnostics(), catalogue::draftFeedback()})
    all.push_back(t);
  return std::any_of(all.begin(), all.end(), [&](const Tool& t) { return t.Name == name; });
}

// Checks against a freshly built list, so a change of access level or callbacks takes effect on
// the next call. The comparison is exact, including case.
bool Toolbox::offered(std::string_view name) const {
  const std::vector<Tool> tools = Tools();
  return std::any_of(tools.begin(), tools.end(), [&](const Tool& t) { return t.Name == name; });
}

}  // namespace vantel::agent
