// The result store fed the way the driver feeds it: a real SQLite file streamed in runs of
// rows, the contract breaches that end the process, and the lenient setters.
#include <sqlite3.h>
#include <string.h>

#include <string>
#include <vector>

#include "dbclient/sql/text.h"
#include "gui/gui_result_texts.h"
#include "gui_fixture.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;
constexpr int kRunRows = 4096;

// 1,023 ASCII bytes, then a two-byte character across the 1,024-byte display cut, then more.
std::string LongText() {
  std::string s(1023, 'a');
  s += "\xC3\xA9";
  s += std::string(5000 - s.size(), 'b');
  return s;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

void MakeFile(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Exec(db,
       "CREATE TABLE t(id INTEGER, name TEXT, score REAL, note TEXT, data BLOB, flag INTEGER,"
       " city TEXT, big TEXT, ts TEXT, extra TEXT)");
  Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr),
            SQLITE_OK);
  std::string big = LongText();
  for (int i = 0; i < kRows; ++i) {
    std::string name = "名前-" + std::to_string(i);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 3, i * 0.5);
    if (i % 7 == 0)
      sqlite3_bind_null(ins, 4);
    else
      sqlite3_bind_text(ins, 4, "note", -1, SQLITE_STATIC);
    unsigned char blob[3] = {0xDE, 0xAD, static_cast<unsigned char>(i)};
    if (i % 3 == 0)
      sqlite3_bind_blob(ins, 5, blob, 3, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(ins, 5);
    sqlite3_bind_int(ins, 6, i % 2);
    sqlite3_bind_text(ins, 7, "Zürich", -1, SQLITE_STATIC);
    if (i == 0)
      sqlite3_bind_text(ins, 8, big.c_str(), -1, SQLITE_STATIC);
    else
      sqlite3_bind_text(ins, 8, "short", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 9, "2026-12-26 10:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_null(ins, 10);
    ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// One run of cells as the driver batches it: texts back to back, each NUL-terminated.
struct Run {
  std::string texts;
  std::vector<int32_t> offsets, kinds, truncated, sizes;
  int rows = 0;
  void Clear() {
    texts.clear();
    offsets.clear();
    kinds.clear();
    truncated.clear();
    sizes.clear();
    rows = 0;
  }
  void Add(const std::string& display, int kind, int size) {
    offsets.push_back(static_cast<int32_t>(texts.size()));
    texts += display;
    texts.push_back('\0');
    kinds.push_back(kind);
    truncated.push_back(0);
    sizes.push_back(size);
  }
};

std::string Hex(const unsigned char* p, int n) {
  static const char* d = "0123456789abcdef";
  std::string s = "0x";
  for (int i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

void AddCell(Run* run, sqlite3_stmt* st, int c) {
  int type = sqlite3_column_type(st, c);
  int size = sqlite3_column_bytes(st, c);
  switch (type) {
    case SQLITE_NULL:
      run->Add("", 0, 0);
      break;
    case SQLITE_INTEGER:
      run->Add(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), 2, size);
      break;
    case SQLITE_FLOAT:
      run->Add(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), 3, size);
      break;
    case SQLITE_BLOB:
      run->Add(Hex(static_cast<const unsigned char*>(sqlite3_column_blob(st, c)), size), 5, size);
      break;
    default: {
      std::string_view v(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                         static_cast<size_t>(size));
      run->Add(vantel::db::DisplayText(v), 4, size);
    }
  }
}

void Flush(Run* run, int* loaded) {
  if (run->rows == 0) return;
  gui_rows_append(run->rows);
  gui_cells_set(*loaded, run->rows * kCols, run->texts.data(),
                static_cast<int64_t>(run->texts.size()), run->offsets.data(), run->kinds.data(),
                run->truncated.data(), run->sizes.data());
  *loaded += run->rows;
  run->Clear();
}

// Streams SELECT * of the file into the store as the driver does; returns the rows read.
int StreamFile(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr), SQLITE_OK);
  EXPECT_EQ(gui_grid_streamed(kCols), -1);  // no result with these columns yet
  gui_dataset_begin(0, 0, 0);
  gui_data_reset(kCols, 0);
  for (int c = 0; c < kCols; ++c)
    gui_column_set(c, sqlite3_column_name(st, c), sqlite3_column_decltype(st, c), "YES");
  Run run;
  int loaded = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < kCols; ++c) AddCell(&run, st, c);
    if (++run.rows == kRunRows) Flush(&run, &loaded);
  }
  Flush(&run, &loaded);
  sqlite3_finalize(st);
  sqlite3_close(db);
  gui_dataset_end();
  gui_result("main", "", "SELECT * FROM t", "", 0, 12.5, 3);
  return loaded;
}

using GuiResultStore = GuiApp;

TEST_F(GuiResultStore, StreamsARealSqliteFileIntoTheGrid) {
  TempDir dir;
  std::string path = (dir / "rows.sqlite").string();
  MakeFile(path);
  ASSERT_EQ(StreamFile(path), kRows);
  gui_conn* c = g_gui.target;
  EXPECT_EQ(c->results.loaded_rows, kRows);
  EXPECT_EQ(gui_visible_count(), kRows);
  EXPECT_EQ(gui_grid_streamed(kCols), kRows);  // a streamed query may go on after its rows
  EXPECT_EQ(gui_grid_streamed(kCols + 1), -1);
  const gui_cell* cells = c->results.cells;
  EXPECT_STREQ(cells[1].text, "名前-0");
  EXPECT_EQ(cells[3].kind, 0);  // row 0's note is NULL
  EXPECT_STREQ(cells[4].text, "0xdead00");
  EXPECT_EQ(cells[4].kind, 5);
  EXPECT_STREQ(cells[static_cast<size_t>(kRows - 1) * kCols].text, "99999");
  EXPECT_STREQ(c->results.store.col_info[7], "Column 8 · declared TEXT · nullable YES");
  // The 5,000-byte value is stored whole and displayed cut before the split character.
  EXPECT_EQ(strlen(cells[7].text), 5000u);
  const char* shown = gui_clip_display(ctx_, cells[7].text);
  EXPECT_EQ(strlen(shown), 1023u);
  EXPECT_EQ(std::string(shown), LongText().substr(0, 1023));

  gui_test_tap_install(ctx_);
  gui_results_panel(ctx_);
  Step();
  gui_results_panel(ctx_);
  (void)hob_app_render(app_);  // the picture of this frame
  EXPECT_TRUE(TapHas("100,000 rows · 10 columns"));
  EXPECT_TRUE(TapHas("名前-0"));
  EXPECT_TRUE(TapHas("Zürich"));
  EXPECT_TRUE(TapHas("0xdead00"));
  EXPECT_TRUE(TapHas("NULL"));
  // VANTEL_SHOT_DIR keeps the picture for a look by eye.
  const char* keep = getenv("VANTEL_SHOT_DIR");
  std::string shot = keep ? std::string(keep) + "/results_grid.png" : (dir / "grid.png").string();
  ASSERT_TRUE(gui_save_screenshot(app_, shot.c_str()));
  hob_app_begin_frame(app_);
}

TEST(GuiResultStoreContract, BreachesEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gui_init("", 0);
  gui_data_reset(2, 0);
  gui_rows_append(kRows);
  gui_rows_append(0);  // nothing more at the limit is fine
  EXPECT_DEATH(gui_rows_append(1), "gui_rows_append");
  EXPECT_DEATH(gui_rows_append(-1), "gui_rows_append");
  EXPECT_DEATH(gui_data_reset(-1, 0), "gui_data_reset");
  EXPECT_DEATH(gui_data_reset(1, kRows + 1), "gui_data_reset");
  gui_data_reset(2, 0);
  gui_rows_append(3);
  // The last cell of the loaded rows is stored; one cell further ends the process.
  std::vector<int32_t> offsets(7, 0), kinds(7, 4), zero(7, 0);
  const char text[] = "x";
  gui_cells_set(0, 6, text, 2, offsets.data(), kinds.data(), zero.data(), zero.data());
  EXPECT_STREQ(g_gui.target->results.cells[5].text, "x");
  EXPECT_DEATH(gui_cells_set(0, 7, text, 2, offsets.data(), kinds.data(), zero.data(), zero.data()),
               "past the loaded rows");
  EXPECT_DEATH(gui_cells_set(2, 3, nullptr, 0, nullptr, kinds.data(), zero.data(), zero.data()),
               "past the loaded rows");
  gui_destroy();
}

// The run carries its buffer length: offsets outside it, or a last text without its NUL inside
// it, are caught before a byte past the driver's buffer is read.
TEST(GuiResultStoreContract, CellRunsStayInsideTheDriversBuffer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gui_init("", 0);
  gui_data_reset(2, 1);
  std::vector<char> heap = {'a', '\0', 'b', 'c'};  // the second text lacks its NUL
  int32_t kinds[2] = {4, 4}, zero[2] = {0, 0};
  int32_t inside[2] = {0, 1};
  gui_cells_set(0, 2, heap.data(), 4, inside, kinds, zero, zero);
  EXPECT_STREQ(g_gui.target->results.cells[1].text, "");
  int32_t unterminated[2] = {0, 2};
  EXPECT_DEATH(gui_cells_set(0, 2, heap.data(), 4, unterminated, kinds, zero, zero),
               "last text runs past the buffer");
  int32_t outside[2] = {0, 4};
  EXPECT_DEATH(gui_cells_set(0, 2, heap.data(), 4, outside, kinds, zero, zero),
               "offset outside the buffer");
  int32_t negative[2] = {-1, 0};
  EXPECT_DEATH(gui_cells_set(0, 2, heap.data(), 4, negative, kinds, zero, zero),
               "offset outside the buffer");
  gui_destroy();
}

// Texts given by pointer are shown in place, never copied; a block given with them is taken
// over; a missing text ends the process before the grid could read it.
TEST(GuiResultStoreContract, PointedTextsShowInPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gui_init("", 0);
  gui_data_reset(2, 0);
  gui_rows_append(2);
  const std::string kept = "kept by the caller";
  char* block = gui_text_block_new(6);
  memcpy(block, "0x00f", 6);
  const char* texts[4] = {kept.c_str(), block, "NULL", kept.c_str() + 5};
  int32_t kinds[4] = {4, 5, 0, 4}, trunc[4] = {0, 0, 0, 1}, sizes[4] = {18, 2, 0, 900};
  gui_cells_take_texts(0, 4, block, texts, kinds, trunc, sizes);
  const gui_results* r = &g_gui.target->results;
  EXPECT_EQ(r->cells[0].text, kept.c_str());
  EXPECT_STREQ(r->cells[1].text, "0x00f");
  EXPECT_EQ(r->cells[2].kind, 0);
  EXPECT_EQ(r->cells[3].truncated, 1);
  EXPECT_EQ(r->cells[3].value_size, 900);
  EXPECT_EQ(r->store.infos[1].complete, 0) << "a clipped cell leaves its column incomplete";
  const char* missing[2] = {kept.c_str(), nullptr};
  EXPECT_DEATH(gui_cells_take_texts(0, 2, nullptr, missing, kinds, trunc, sizes), "a null text");
  EXPECT_DEATH(gui_cells_take_texts(1, 4, nullptr, texts, kinds, trunc, sizes),
               "past the loaded rows");
  gui_destroy();
}

TEST(GuiResultStoreContract, ResetsKeepOrFreeTheirBuffers) {
  gui_init("", 0);
  gui_results* r = &g_gui.target->results;
  gui_data_reset(3, 0);
  EXPECT_EQ(r->cur_row, -1);
  EXPECT_EQ(r->cols_cur_row, 0);
  ASSERT_NE(r->store.order, nullptr);
  gui_data_reset(0, 0);
  EXPECT_EQ(r->store.order, nullptr);
  EXPECT_EQ(r->cells, nullptr);
  EXPECT_EQ(r->store.cell_cap, 0);
  gui_data_reset(1, 10);
  EXPECT_NE(r->store.order, nullptr);
  EXPECT_EQ(r->store.cell_cap, 1024);
  // A cells array above 65,536 cells shrinks only for a result below a quarter of it.
  gui_data_reset(1, 70000);
  EXPECT_EQ(r->store.cell_cap, 131072);
  gui_data_reset(1, 40000);
  EXPECT_EQ(r->store.cell_cap, 131072);
  gui_data_reset(1, 30000);
  EXPECT_EQ(r->store.cell_cap, 32768);
  // A null text buffer stores empty texts with their kinds, sizes and truncated flags.
  int32_t kinds[2] = {4, 0}, trunc[2] = {1, 0}, sizes[2] = {900, 0};
  gui_data_reset(2, 1);
  gui_cells_set(0, 2, nullptr, 0, nullptr, kinds, trunc, sizes);
  EXPECT_STREQ(r->cells[0].text, "");
  EXPECT_EQ(r->cells[0].truncated, 1);
  EXPECT_EQ(r->cells[0].value_size, 900);
  EXPECT_EQ(r->store.infos[0].complete, 0);
  EXPECT_EQ(r->store.infos[1].complete, 0);  // never set
  gui_column_set(1, "b", std::string(300, 't').c_str(), "NO");
  EXPECT_EQ(strlen(r->store.col_info[1]), strlen("Column 2 · declared  · nullable NO") + 300);
  gui_destroy();
}

// A pushed row order touches only entries inside the loaded rows and never shows more rows
// than are loaded.
TEST(GuiResultStoreContract, PushedRowOrdersStayInsideTheLoadedRows) {
  gui_init("", 0);
  gui_results* r = &g_gui.target->results;
  gui_data_reset(1, 5);
  r->cur_row = 2;
  gui_view_reset(50, 1);
  EXPECT_EQ(gui_visible_count(), 5);
  EXPECT_EQ(r->store.kept_row, 2);
  gui_order_set(0, 4);
  gui_order_set(1, 2);  // the kept row: the selection follows it
  gui_order_set(5, 0);  // past the loaded rows: ignored
  gui_order_set(-1, 0);
  gui_order_set(2, 99);  // no such data row: ignored
  EXPECT_EQ(gui_visible_row(0), 4);
  EXPECT_EQ(gui_visible_row(1), 2);
  EXPECT_EQ(gui_visible_row(2), 2);
  EXPECT_EQ(gui_visible_row(5), -1);
  EXPECT_EQ(r->cur_row, 1);
  gui_view_reset(-3, 0);
  EXPECT_EQ(gui_visible_count(), 0);
  EXPECT_EQ(r->cur_row, -1);
  gui_destroy();
}

TEST(GuiResultStoreNames, QuotesForTheDialect) {
  gui_init("", 0);
  struct Case {
    int dialect;
    const char* schema;
    const char* name;
    const char* want;
    int ok;
  } cases[] = {
      {1, "public", "we\"ird", "\"public\".\"we\"\"ird\"", 1},
      {2, "", "we`ird", "`we``ird`", 1},
      {2, "", "we\"ird", "`we\"ird`", 1},
      {3, "dbo", "a]b", "[dbo].[a]]b]", 1},
      {0, "main", "t", "\"t\"", 1},
      {1, "main", "t", "\"main\".\"t\"", 1},
      {0, "", "t", "\"t\"", 1},
  };
  char out[GUI_SQL_NAME_BYTES];
  for (const Case& k : cases) {
    g_gui.target->dialect = k.dialect;
    EXPECT_EQ(gui_sql_quoted_name(k.schema, k.name, out), k.ok) << k.want;
    EXPECT_STREQ(out, k.want);
  }
  g_gui.target->dialect = 1;
  std::string fits(GUI_SQL_NAME_BYTES - 3, 'n'), too_long(GUI_SQL_NAME_BYTES - 2, 'n');
  EXPECT_EQ(gui_sql_quoted_name("", fits.c_str(), out), 1);
  EXPECT_EQ(strlen(out), GUI_SQL_NAME_BYTES - 1);
  EXPECT_EQ(gui_sql_quoted_name("", too_long.c_str(), out), 0);
  EXPECT_STREQ(out, "");
  std::string quotes(549, '"');  // doubled 1,098 bytes, with two quotes and the NUL 1,101
  EXPECT_EQ(gui_sql_quoted_name("", quotes.c_str(), out), 0);
  gui_destroy();
}

}  // namespace
}  // namespace vantel::testing
