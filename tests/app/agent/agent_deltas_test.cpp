// Answer text joined while the tab's two-slot queue is full: pieces that find no room wait and
// join, the next piece that finds room carries them all, and any other update (or the turn's
// end) puts the waiting text on the queue before itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/agent/agent.h"

namespace vantel::app {
namespace {

agent::Update piece(const char* text) {
  agent::Update u;
  u.Delta = text;
  return u;
}

// What the UI thread takes from the queue: each envelope's text, or "#" and its status.
std::vector<std::string> take(Chan<agentEnvelope>& q) {
  std::vector<std::string> out;
  while (auto e = q.TryRecv())
    out.push_back(e->update.Status.empty() ? e->update.Delta : "#" + e->update.Status);
  return out;
}

TEST(DeltaJoiner, PiecesThatFindNoRoomJoinTheNextOne) {
  Chan<agentEnvelope> q(2);
  Signal shutdown;
  deltaJoiner j;
  const Context& ctx = Context::Background();
  for (const char* p : {"a", "b", "c", "d"}) ASSERT_TRUE(j.deliver(q, shutdown, 1, piece(p), ctx));
  EXPECT_EQ(take(q), (std::vector<std::string>{"a", "b"}));  // c and d wait
  ASSERT_TRUE(j.deliver(q, shutdown, 1, piece("e"), ctx));
  EXPECT_EQ(take(q), (std::vector<std::string>{"cde"}));

  // Another update puts the waiting text first; the turn's end puts what is left.
  for (const char* p : {"f", "g", "h"}) ASSERT_TRUE(j.deliver(q, shutdown, 1, piece(p), ctx));
  EXPECT_EQ(take(q), (std::vector<std::string>{"f", "g"}));
  agent::Update status;
  status.Status = "Working";
  ASSERT_TRUE(j.deliver(q, shutdown, 1, status, ctx));
  EXPECT_EQ(take(q), (std::vector<std::string>{"h", "#Working"}));
  for (const char* p : {"i", "j", "k"}) ASSERT_TRUE(j.deliver(q, shutdown, 1, piece(p), ctx));
  EXPECT_EQ(take(q), (std::vector<std::string>{"i", "j"}));
  ASSERT_TRUE(j.flush(q, shutdown, 1, ctx));
  EXPECT_EQ(take(q), (std::vector<std::string>{"k"}));
  ASSERT_TRUE(j.flush(q, shutdown, 1, ctx));  // nothing waits: nothing is sent
  EXPECT_TRUE(take(q).empty());

  // A piece that carries more than text is an update of its own.
  agent::Update usage = piece("l");
  usage.Usage = agent::Usage{};
  ASSERT_TRUE(j.deliver(q, shutdown, 1, usage, ctx));
  auto e = q.TryRecv();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->update.Delta, "l");
  EXPECT_TRUE(e->update.Usage);
}

}  // namespace
}  // namespace vantel::app
