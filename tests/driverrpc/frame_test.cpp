/*
 * Checks the frame format, a four-byte big-endian length followed by the body, and its size limit
 * in both encoder and decoder.
 */
#include "driverrpc/frame.h"

#include <gtest/gtest.h>

namespace vantel::rpc {
namespace {

// Built by hand so the tests do not lean on the encoder they check: 258 gives the bytes 0, 0, 1,
// 2.
std::string Header(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

TEST(FrameTest, EncodesBigEndianLengthUpToTheLimit) {
  auto f = EncodeFrame("{}");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(*f, Header(2) + "{}");
  EXPECT_TRUE(EncodeFrame(std::string(kMaxFrameBody, ' ')).has_value());
  auto over = EncodeFrame(std::string(kMaxFrameBody + 1, ' '));
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().Is(kFrameTooLarge));
}

TEST(FrameTest, DecoderCutsFramesFedInPieces) {
  FrameDecoder d;
  std::string stream = Header(3) + "abc" + Header(0) + Header(5) + "hello";
  // Single bytes split even the length prefix. The zero-length frame must come out as an empty
  // string, distinct from "no frame yet".
  for (char c : stream) d.Feed(std::string_view(&c, 1));
  std::vector<std::string> got;
  for (;;) {
    auto f = d.Next();
    ASSERT_TRUE(f.has_value());
    if (!*f) break;
    got.push_back(**f);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "", "hello"}));
  EXPECT_EQ(d.buffered(), 0u);
}

TEST(FrameTest, OversizedAnnouncementFailsBeforeAnyRoomIsMade) {
  FrameDecoder d;
  // 33554433 is 32 MiB plus one, so the length alone must cause the refusal, although few body
  // bytes have arrived.
  d.Feed(Header(33554433) + "{\"id\":1");
  auto f = d.Next();
  ASSERT_FALSE(f.has_value());
  EXPECT_TRUE(f.error().Is(kFrameTooLarge));
  EXPECT_NE(f.error().message().find("33,554,433"), std::string::npos);
  EXPECT_LT(d.capacity(), 4096u) << "no room was made for the announced body";

  FrameDecoder at_limit;
  at_limit.Feed(Header(33554432) + "{");
  auto pending = at_limit.Next();
  ASSERT_TRUE(pending.has_value());
  EXPECT_FALSE(pending->has_value()) << "a frame of exactly 32 MiB waits for its body";
}

}  // namespace
}  // namespace vantel::rpc
