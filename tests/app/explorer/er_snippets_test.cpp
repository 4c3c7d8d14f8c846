// The ER diagram and snippet bridges against the real dialogs: the diagram of the demo file
// read from a real SQLite file, its error and printable labels; the snippet list with its
// parameter names and status line; saving and deleting snippets, down to snippets.json.
#include "app/explorer/er_snippets.h"

#include <gtest/gtest.h>

#include <string>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "gui/editor/snippets_internal.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_structure.h"
#include "ready_shell.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace snippets = store::snippets;
using snippets::Snippet;

// id|name|description|SQL|shared, to compare snippets whole.
std::string Text(const Snippet& s) {
  // Joining the fields lets one string comparison cover the whole snippet. A personal snippet
  // reads, for example, "personal-7|Orders|mine|SELECT 2;|0", where the last field is 1 only for a
  // shared one.
  return s.ID + "|" + s.Name + "|" + s.Description + "|" + s.SQL + "|" + (s.Shared ? "1" : "0");
}

// Base for the tests that need real dialogs on screen. The snippet dialog's state is global
// (g_snippets), so SetUp resets the lists before each test, and one test's snippets can't be
// counted in the next.
class BridgeDialogs : public ReadyShell {
 protected:
  void SetUp() override {
    ReadyShell::SetUp();
    gui_tables_reset(4);
    gui_snippet_lists_reset();
    Frames(8);
  }
  void OpenDiagram() {
    // The command only posts the load action. The test takes that action and later hands over the
    // diagram itself, so no load runs here that could end, and busy and loading are cleared by
    // hand.
    gui_command_run(ctx_, GUI_COMMAND_SHOW_ER_DIAGRAM);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_LOAD_ER_DIAGRAM);
    c_->busy = c_->loading = 0;
  }
};

TEST_F(BridgeDialogs, DemoFileDiagramItsErrorAndPrintableLabels) {
  vantel::testing::TempDir dir;
  ASSERT_TRUE(db::CreateDemo((dir / "demo.db").string()).has_value());
  db::Workspace w;
  db::Request r;
  r.Action = "connect";
  r.Path = (dir / "demo.db").string();
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, r).Error, "");
  auto g = db::ERDiagram(w, Context::Background());
  ASSERT_TRUE(g.has_value()) << g.error().message();

  OpenDiagram();
  // Twice: each call starts from one reset, so nothing accumulates.
  for (int i = 0; i < 2; ++i) erDiagramToC(g->Nodes, g->Edges, g->Truncated, Ok());
  // Compared with the workspace's own table list rather than a fixed number, so the check follows
  // the demo file.
  ASSERT_EQ(gui_er_node_count(), static_cast<int>(w.tables().size()));
  EXPECT_EQ(gui_er_edge_count(), 2);
  Frames(3);
  for (const char* node : {"customers", "orders", "products", "recent_orders"})
    EXPECT_TRUE(TapHas(node)) << node;
  // The relationship list: each edge as its two ends, referencing side first.
  std::vector<std::string> ends;
  // Picks the edge ends out of all drawn texts: a dot with something after it and no space.
  // "orders.customer_id" passes, while "Done." fails because nothing follows its dot.
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    std::string t = gui_test_tap_get(i).text;
    size_t dot = t.find('.');
    if (dot != std::string::npos && dot + 1 < t.size() && t.find(' ') == std::string::npos)
      ends.push_back(t);
  }
  // Whole vectors are compared, so the order of the ends counts too, and any other drawn text of
  // the form a.b would fail the test.
  EXPECT_EQ(ends, (std::vector<std::string>{"orders.customer_id", "customers.id",
                                            "orders.product_id", "products.id"}));
  EXPECT_TRUE(Shot(dir.path().string(), "er_diagram.png"));

  // The full node and edge lists are passed along with the error, and the error wins: both counts
  // must fall to 0. The line break in the message has to appear as a backslash and an n, on one
  // line.
  erDiagramToC(g->Nodes, g->Edges, false, Fail("no such table: sqlite_master\nat line 1"));
  EXPECT_EQ(gui_er_node_count(), 0);
  EXPECT_EQ(gui_er_edge_count(), 0);
  Frames(2);
  EXPECT_TRUE(TapHas("Cannot load ER diagram"));
  EXPECT_TRUE(TapContains("no such table: sqlite_master\\nat line 1"));

  // The label is shown printable; the key opens the table exactly as the catalog names it.
  erDiagramToC({{"main.a\nb", "a\nb", "main"}, {"main.c", "c", "main"}},
               {{1, 0, "x\ty", "id", "fk"}}, false, Ok());
  gui_er_select(-1);
  Frames(3);
  EXPECT_TRUE(TapHas("a\\nb"));
  // The edge {1, 0, ...} starts at node 1, so its first end is that node's label "c" with the
  // column, whose tab is drawn as a backslash and a t.
  EXPECT_TRUE(TapHas("c.x\\ty"));
  // Two clicks on row 0, 0.1 apart in the second argument, count as a double click: the first
  // returns 0 and the second 1. Passing the time in spares the test a wait.
  EXPECT_EQ(gui_er_list_click(0, 10.0), 0);
  EXPECT_EQ(gui_er_list_click(0, 10.1), 1);
  EXPECT_STREQ(gui_er_selected_table(), "main.a\nb");

  // Past the dialog's bounds of 128 nodes and 512 edges the rest is dropped, not wrapped.
  std::vector<db::ERNode> many;
  std::vector<db::EREdge> links;
  for (int i = 0; i < 130; ++i) many.push_back({"main.t" + std::to_string(i), "t", "main"});
  // Sources stay within 0 to 127, but targets reach 128 and 129, which lie past the node bound; i
  // = 127 is the first such link. This concerns 8 of the 600 links, so 592 have both ends among
  // the kept nodes, still more than the 512 that fit.
  for (int i = 0; i < 600; ++i) links.push_back({i % 128, (i + 1) % 130, "a", "b", ""});
  erDiagramToC(many, links, true, Ok());
  EXPECT_EQ(gui_er_node_count(), 128);
  EXPECT_EQ(gui_er_edge_count(), 512);
}

TEST_F(BridgeDialogs, SnippetListParameterNamesAndStatusLine) {
  std::string twenty = "SELECT 1";
  for (int i = 1; i <= 20; ++i) twenty += ", :p" + std::to_string(i);
  std::vector<Snippet> list = {
      {"shared:a.sql", "a", "", "SELECT :id, :name, :id, '::x', $1", true},
      {"personal-1", "twenty", "twenty names", twenty, false},
      {"personal-2", "none", "", "SELECT x::int", false},
  };
  snippetsToC(list, "postgres", "Saved snippet \"a\".", Ok());
  ASSERT_EQ(gui_snippet_count(), 3);
  EXPECT_STREQ(g_snippets.info, "Saved snippet \"a\".");
  EXPECT_STREQ(g_snippets.error, "");
  // The text names :id twice, :name once, "::x" inside quotes and the positional $1. A repeated
  // name counts once, and neither the quoted text nor $1 gives a name, which leaves two in order
  // of first use.
  ASSERT_EQ(gui_snippet_param_count(0), 2);
  EXPECT_STREQ(gui_snippet_param(0, 0), "id");
  EXPECT_STREQ(gui_snippet_param(0, 1), "name");
  EXPECT_EQ(gui_snippet_shared(0), 1);
  // Of the twenty names p1 to p20 the first sixteen are kept, so the last index, 15, holds p16.
  EXPECT_EQ(gui_snippet_param_count(1), 16);
  EXPECT_STREQ(gui_snippet_param(1, 15), "p16");
  EXPECT_STREQ(gui_snippet_description(1), "twenty names");
  // In "x::int" the double colon is a PostgreSQL cast, so it must not be read as a parameter named
  // int.
  EXPECT_EQ(gui_snippet_param_count(2), 0);
  EXPECT_EQ(gui_snippet_selected(), 0);

  // The selection survives a new list; an error takes the status line.
  gui_snippet_select(2);
  snippetsToC(list, "postgres", "ignored", Fail("snippets.json: unexpected end of input"));
  EXPECT_STREQ(gui_snippet_selected_id(), "personal-2");
  EXPECT_STREQ(g_snippets.error, "snippets.json: unexpected end of input");

  // The dialog keeps 200 snippets.
  std::vector<Snippet> big;
  for (int i = 0; i < 201; ++i)
    big.push_back({"personal-" + std::to_string(i), "s", "", "SELECT 1"});
  snippetsToC(big, "sqlite", "", Ok());
  EXPECT_EQ(gui_snippet_count(), 200);

  // Sixty-three bytes of a name are kept whole.
  std::string long_name(63, 'n');
  snippetsToC({{"personal-3", "long", "", "SELECT :" + long_name, false}}, "sqlite", "", Ok());
  EXPECT_EQ(std::string(gui_snippet_param(0, 0)), long_name);
}

TEST(SnippetEdits, SaveCases) {
  // Both snippets are named "orders", one shared and one personal, so the cases show which of them
  // a save under that name replaces.
  const std::vector<Snippet> base = {
      {"shared:orders.sql", "orders", "shared", "SELECT 0", true},
      {"personal-7", "orders", "mine", "SELECT 1", false},
  };
  const std::vector<Snippet> projectOnly = {base[0]};
  struct Case {
    const char* what;
    const std::vector<Snippet>* list;
    std::string name, sql;
    std::string want;  // the message, or the error
    bool ok;
    size_t size;
  } cases[] = {
      {"over personal", &base, " Orders ", "\n SELECT 2; \n", "Updated snippet \"Orders\".", true,
       2},
      {"over shared only", &projectOnly, "Orders", "SELECT 2;", "Saved snippet \"Orders\".", true,
       2},
      {"64 KiB", &base, "Big", " " + std::string(65536, 'x') + "\n", "Saved snippet \"Big\".", true,
       3},
      {"past 64 KiB", &base, "Big", std::string(65537, 'x'),
       "snippet \"Big\" exceeds the 64 KiB limit", false, 0},
      {"blank name", &base, " \t ", "SELECT 1", "enter a snippet name", false, 0},
      {"blank SQL", &base, "x", " \n\t", "the active SQL draft is empty", false, 0},
      {"quoted name", &base, "say \"hi\"", "SELECT 1", "Saved snippet \"say \\\"hi\\\"\".", true,
       3},
  };
  // For a refused save the size column is not looked at, since the loop goes on to the next case
  // once the message is compared.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto r = saveSnippetDraft(*k.list, k.name, k.sql);
    ASSERT_EQ(r.has_value(), k.ok);
    if (!k.ok) {
      EXPECT_EQ(r.error().message(), k.want);
      continue;
    }
    EXPECT_EQ(r->message, k.want);
    ASSERT_EQ(r->list.size(), k.size);
    EXPECT_EQ(Text(r->list[0]), Text((*k.list)[0]));  // the project snippet is never changed
  }

  auto updated = saveSnippetDraft(base, " Orders ", "\n SELECT 2; \n");
  // The name is trimmed and matched without regard to case. The entry keeps its id and description
  // and takes the new spelling and the trimmed SQL, whose semicolon stays.
  EXPECT_EQ(Text(updated->list[1]), "personal-7|Orders|mine|SELECT 2;|0");
  auto added = saveSnippetDraft(projectOnly, "Orders", "SELECT 2;");
  const Snippet& fresh = added->list[1];
  EXPECT_TRUE(fresh.ID.starts_with("personal-")) << fresh.ID;
  EXPECT_GT(fresh.ID.size(), std::string("personal-").size());
  EXPECT_EQ(fresh.Name, "Orders");
  EXPECT_FALSE(fresh.Shared);
  // 65,538 bytes go in and 65,536 are stored: the space and the line break around them are trimmed
  // first, so the limit applies to the trimmed text.
  EXPECT_EQ(saveSnippetDraft(base, "Big", " " + std::string(65536, 'x') + "\n")->list[2].SQL.size(),
            65536u);
  // Saving again at once never reuses an id the list holds.
  auto again = saveSnippetDraft(added->list, "Other", "SELECT 3");
  EXPECT_NE(again->list[2].ID, fresh.ID);
}

TEST(SnippetEdits, DeleteCasesAndTheStoredOrder) {
  // One shared snippet stands before five personal ones, so a delete has both kinds to tell apart
  // and an order to keep.
  std::vector<Snippet> list = {{"shared:q.sql", "q", "", "SELECT 0", true}};
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    list.push_back({"personal-" + n, "s" + n, "", "SELECT " + n, false});
  }
  struct Case {
    const char* id;
    const char* error;
  } refused[] = {
      {"", "select a snippet to delete"},
      {"personal-9", "selected snippet no longer exists"},
      {"shared:q.sql", "shared project snippets are read-only; edit files in .vantel/queries/"},
  };
  for (const Case& k : refused) {
    // An empty id, an unknown id and a shared id each get their own message, and none of them
    // yields a new list.
    auto r = deletePersonalSnippet(list, k.id);
    ASSERT_FALSE(r.has_value()) << k.id;
    EXPECT_EQ(r.error().message(), k.error);
  }

  vantel::testing::TempDir dir;
  auto r = deletePersonalSnippet(list, "personal-3");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "Deleted snippet \"s3\".");
  EXPECT_EQ(list.size(), 6u);  // the given list stays as it was
  // The list given to Save still holds the shared snippet. Only personal ones come back from
  // snippets.json, in their old order and without personal-3.
  ASSERT_TRUE(snippets::Save(dir.path(), r->list).has_value());
  auto stored = snippets::loadPersonal(dir / "snippets.json");
  ASSERT_TRUE(stored.has_value());
  std::vector<std::string> ids;
  for (const Snippet& s : *stored) ids.push_back(s.ID);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"personal-1", "personal-2", "personal-4", "personal-5"}));
}

}  // namespace
}  // namespace vantel::app
