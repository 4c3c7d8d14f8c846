// The cell batch against the real app UI layer on a headless app: packing, the kind table, the
// release rules and the hand-over of columns and cells.
#include "app/loop/cell_batch.h"

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "grid_support.h"

namespace vantel::app {
namespace {

using testing::grid;
using testing::gridText;
using testing::textCell;

class CellBatchTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    gui_conn_use(0);
  }
  void TearDown() override {
    gui_conn_use(-1);
    DriverTest::TearDown();
  }
  cellBatch batch;
};

TEST_F(CellBatchTest, PacksBinaryClippedAndKindCodes) {
  db::Cell bin{.Data = std::string("\x01\xab\x00\xff", 4), .Bytes = 4, .Kind = db::Kind::Binary};
  db::Cell clipped = textCell("abc");
  clipped.Bytes = 100'000;
  clipped.Truncated = true;
  std::vector<db::Row> rows = {{bin, clipped}};
  packCellsInto(batch, rows);
  ASSERT_EQ(batch.cells(), 2u);
  EXPECT_STREQ(batch.texts.data() + batch.offsets[0], "0x01ab00ff");
  EXPECT_EQ(batch.kinds[0], 5);
  EXPECT_EQ(batch.sizes[0], 4);
  EXPECT_EQ(batch.truncated[0], 0);
  EXPECT_STREQ(batch.texts.data() + batch.offsets[1], "abc … [preview clipped]");
  EXPECT_EQ(batch.truncated[1], 1);
  EXPECT_EQ(batch.sizes[1], 100'000);

  struct {
    db::Kind kind;
    int code;
  } table[] = {{db::Kind::Null, 0},     {db::Kind::Bool, 1},   {db::Kind::Int, 2},
               {db::Kind::Uint, 2},     {db::Kind::Float, 3},  {db::Kind::Decimal, 3},
               {db::Kind::Text, 4},     {db::Kind::JSON, 4},   {db::Kind::Binary, 5},
               {db::Kind::Temporal, 6}, {db::Kind::Opaque, 7}, {static_cast<db::Kind>(42), 7}};
  for (const auto& c : table) EXPECT_EQ(gridKindOf(c.kind), c.code) << static_cast<int>(c.kind);
}

TEST_F(CellBatchTest, ColumnsAndCellsReachTheGrid) {
  std::vector<db::Column> cols = {testing::column("id", "INTEGER", false),
                                  testing::column("note", "", std::nullopt)};
  columnsToC(cols);
  ASSERT_EQ(grid().cols, 2);
  EXPECT_STREQ(grid().col_names[1], "note");
  EXPECT_STREQ(grid().store.col_types[0], "INTEGER");
  EXPECT_STREQ(grid().store.col_nullable[0], "false");
  EXPECT_STREQ(grid().store.col_types[1], "unknown");
  EXPECT_STREQ(grid().store.col_nullable[1], "unknown");

  std::vector<db::Row> rows = {{textCell("a"), textCell("b")}, {textCell("c"), db::Cell{}}};
  rowsToC(2, 0, packCellsInto(batch, rows));
  ASSERT_EQ(grid().loaded_rows, 2);
  EXPECT_EQ(gridText(0, 1), "b");
  EXPECT_EQ(gridText(1, 0), "c");
  EXPECT_EQ(gridText(1, 1), "NULL");
  EXPECT_EQ(grid().cells[3].kind, 0);

  // Rows without cells append rows and set none; an empty page appends nothing.
  std::vector<db::Row> bare(3);
  packCellsInto(batch, bare);
  EXPECT_EQ(batch.cells(), 0u);
  EXPECT_TRUE(batch.texts.empty());
  rowsToC(3, 2, batch);
  EXPECT_EQ(grid().loaded_rows, 5);
  EXPECT_EQ(gridText(1, 0), "c");
  rowsToC(0, 5, packCellsInto(batch, {}));
  EXPECT_EQ(grid().loaded_rows, 5);
}

TEST_F(CellBatchTest, LargePagesAreLetGoAfterSmallOnes) {
  // 9 MiB of text in one page, then a few rows: the large buffer goes, the new one is exact.
  std::vector<db::Row> big = {{textCell(std::string(9 << 20, 'x'))}};
  packCellsInto(batch, big);
  EXPECT_GE(batch.texts.capacity(), size_t{9 << 20});
  std::vector<db::Row> few = {{textCell("ab")}, {textCell("cd")}};
  packCellsInto(batch, few);
  EXPECT_LT(batch.texts.capacity(), size_t{1 << 20});
  EXPECT_STREQ(batch.texts.data() + batch.offsets[1], "cd");

  // A middling page after a big one keeps the buffer (no churn between 1 and 8 MiB).
  packCellsInto(batch, big);
  std::vector<db::Row> middling = {{textCell(std::string(2 << 20, 'y'))}};
  packCellsInto(batch, middling);
  EXPECT_GE(batch.texts.capacity(), size_t{9 << 20});

  // Over 1,048,576 cells, then a few: all four arrays go together and stay equal in length.
  std::vector<db::Row> many(1'100'000, db::Row{db::Cell{}});
  packCellsInto(batch, many);
  EXPECT_GE(batch.offsets.capacity(), many.size());
  packCellsInto(batch, few);
  EXPECT_LT(batch.offsets.capacity(), size_t{131'072});
  EXPECT_LT(batch.sizes.capacity(), size_t{131'072});
  EXPECT_EQ(batch.kinds.size(), 2u);
  EXPECT_EQ(batch.truncated.size(), 2u);
}

}  // namespace
}  // namespace vantel::app
