// Bounded file reads, the capped output buffer, and the AWS profile-name and region checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/limited_buffer.h"
#include "dbclient/net/aws_names.h"
#include "dbclient/net/bounded_read.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using vantel::testing::TempDir;

TEST(ReadBounded, CutsAtTheCapAndFailsWithoutBytes) {
  TempDir dir;
  const std::string big = (dir / "big").string();
  {
    std::ofstream f(big, std::ios::binary);
    for (int i = 0; i < 2 * 1024; ++i)
      f << std::string(1023, static_cast<char>('a' + i % 26)) << '\n';
  }
  std::string out = "stale";
  ASSERT_TRUE(readBounded(big, std::size_t{1} << 20, out));
  EXPECT_EQ(out.size(), 1'048'576u);
  EXPECT_EQ(out.substr(0, 3), "aaa");

  struct Case {
    const char* name;
    std::string path;
  } cases[] = {{"missing", (dir / "missing").string()}, {"folder", dir.path().string()}};
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string fifo = (dir / "fifo").string();
  for (const auto& c : cases) {
    out = "stale";
    EXPECT_FALSE(readBounded(c.path, 16, out)) << c.name;
    EXPECT_EQ(out, "") << c.name;
  }
  // A FIFO nobody writes is refused at once, never waited on.
  EXPECT_FALSE(readBounded(fifo, 16, out));
  EXPECT_EQ(out, "");
}

TEST(LimitedBuffer, KeepsTheBeginningAndReportsEveryByteWritten) {
  limitedBuffer b(16);
  EXPECT_EQ(b.Write("0123456789"), 10u);
  EXPECT_FALSE(b.truncated);
  EXPECT_EQ(b.Write("abcdefghij"), 10u);
  EXPECT_TRUE(b.truncated);
  EXPECT_EQ(b.String(), "0123456789abcdef");
  // Bytes read off the front make room again.
  EXPECT_EQ(b.Read(4), "0123");
  EXPECT_EQ(b.Write("WXYZ!"), 5u);
  EXPECT_EQ(b.String(), "456789abcdefWXYZ");
  limitedBuffer none(0);
  EXPECT_EQ(none.Write("x"), 1u);
  EXPECT_TRUE(none.truncated);
  EXPECT_EQ(none.size(), 0u);
}

TEST(AWSNames, ProfileNamesAndRegions) {
  struct Case {
    std::string text;
    bool profile;
    bool region;
  } cases[] = {
      {std::string(127, 'p'), true, false},
      {std::string(128, 'p'), false, false},
      {"-dev", false, false},
      {"a b", false, false},
      {"", false, false},
      {"dev@team+ops=x,y:z/w.v_u-t", true, false},
      {"us-east-1", true, true},
      {"eu-central-2", true, true},
      {"cn-north-1", true, true},
      {"us-gov-west-10", true, true},
      {"US-EAST-1", true, false},
      {"us-east", true, false},
      {"useast-1", true, false},
      {"us-east-100", true, false},
      {"us-east-1\n", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validProfileName(c.text), c.profile) << c.text;
    EXPECT_EQ(validRegion(c.text), c.region) << c.text;
  }
}

}  // namespace
}  // namespace vantel::db
