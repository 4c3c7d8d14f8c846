/*
 * Feeds literal reply frames to ParseReply and sorts the outcomes into three groups. Well-formed
 * rows become cells while the other members stay as JSON. Unusable rows set bad_rows but keep the
 * frame and its id, and input that is not exactly one JSON object gives an error.
 */
#include "driverrpc/reply_parser.h"

#include <gtest/gtest.h>

namespace vantel::rpc {
namespace {

TEST(ReplyParserTest, RowsBecomeCellsAndTheRestStaysJSON) {
  auto r = ParseReply(
      R"({"id":7,"rows":[[{"kind":"int","data":"1","bytes":1},{"kind":"binary","data":"AP8=",)"
      R"("encoding":"base64","bytes":2}],[{"kind":"text","data":"ä","bytes":9,"truncated":true},)"
      R"({"kind":"null","data":""}]],"extra":{"a":[1,{"b":null}]}})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->id, 7);
  EXPECT_FALSE(r->bad_rows.has_value());
  ASSERT_TRUE(r->rows.has_value());
  ASSERT_EQ(r->rows->size(), 2u);
  const auto& rows = *r->rows;
  EXPECT_EQ(rows[0][0].Kind, 2);
  // AP8= decodes to the bytes 00 FF. The explicit length 2 is needed, as a string built from the
  // bare literal would end at the leading NUL.
  EXPECT_EQ(rows[0][1].Data, std::string("\x00\xff", 2));
  EXPECT_EQ(rows[0][1].Bytes, 2);
  EXPECT_EQ(rows[1][0].Data, "ä");
  // Bytes comes from the frame, not from the data: "ä" is shorter than 9 bytes because the cell
  // was truncated.
  EXPECT_EQ(rows[1][0].Bytes, 9);
  EXPECT_TRUE(rows[1][0].Truncated);
  EXPECT_EQ(rows[1][1].Kind, 0);
  EXPECT_FALSE(r->meta.contains("rows"));
  EXPECT_EQ(r->meta["extra"], Json::parse(R"({"a":[1,{"b":null}]})"));

  // The same cell through the document decoder, which the plug-in side of tests may use.
  auto cell = DecodeCell(CellJSON(rows[0][1]));
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->Data, rows[0][1].Data);
}

TEST(ReplyParserTest, BadRowsAreReportedWithoutLosingTheFrame) {
  const char* bad[] = {
      R"({"id":1,"rows":[{"kind":"int"}]})",
      R"({"id":1,"rows":[[1]]})",
      R"({"id":1,"rows":[[{"data":"x"}]]})",
      R"({"id":1,"rows":[[{"kind":"blob","data":"x"}]]})",
      R"({"id":1,"rows":[[{"kind":"binary","data":"!!","encoding":"base64"}]]})",
      R"({"id":1,"rows":[[{"kind":"text","data":{"nested":true}}]]})",
      R"({"id":1,"rows":[[{"kind":"text","bytes":-1}]]})",
      R"({"id":1,"rows":[5]})",
  };
  for (const char* body : bad) {
    auto r = ParseReply(body);
    ASSERT_TRUE(r.has_value()) << body;
    EXPECT_TRUE(r->bad_rows.has_value()) << body;
    EXPECT_EQ(r->id, 1);
  }
}

TEST(ReplyParserTest, FramesThatAreNotOneObjectFail) {
  // Trailing content counts as failure too, so a valid object followed by "x" or by a second
  // object is rejected.
  for (const char* body : {"", "[1]", "5", "{\"id\":1", "{} {}", "{\"id\":1}x", "nul"}) {
    EXPECT_FALSE(ParseReply(body).has_value()) << body;
  }
  auto no_id = ParseReply(R"({"ok":true,"id":"3"})");
  ASSERT_TRUE(no_id.has_value());
  // An id of the wrong type is not converted: the string "3" gives -1, as a frame without a usable
  // id.
  EXPECT_EQ(no_id->id, -1);
}

}  // namespace
}  // namespace vantel::rpc
