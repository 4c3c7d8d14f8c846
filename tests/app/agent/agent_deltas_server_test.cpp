// A long streamed answer reaches the agent panel in a few frames: the loopback model service
// sends 1,000 pieces of text, the turn's task joins the pieces that find the tab's two-slot
// queue full, and the frame loop takes them all at once, the joined text included.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent_demo_tab.h"
#include "app/agent/agent_chats.h"
#include "fixtures/anthropic_peer.h"
#include "fixtures/http_server.h"
#include "gui/agent/agent_record.h"
#include "gui/conn_record.h"
#include "gui/gui_agent.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

// A model service that streams one answer in parts: the first at once, each further one when
// the test releases it, the response staying open in between.
class PausingPeer {
 public:
  PausingPeer() {
    server_.routes().Post(R"(.*/v1/messages)",
                          [this](const httplib::Request&, httplib::Response& res) { serve(res); });
    server_.Start();
  }
  void push(std::vector<std::string> part) {
    std::lock_guard lock(mu_);
    parts_.push_back(std::move(part));
  }
  void release() {
    std::lock_guard lock(mu_);
    ++released_;
  }
  // Waits until `n` parts are written in full (the guard is against a hang).
  void waitSent(size_t n) {
    std::unique_lock lock(mu_);
    written_.wait_for(lock, std::chrono::seconds(120), [&] { return sent_ >= n; });
  }
  fixtures::HttpServer& server() { return server_; }
  std::string base() const { return server_.url(); }

 private:
  void serve(httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
      std::unique_lock lock(mu_);
      while (!server_.stopping() && released_ < sent_) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lock.lock();
      }
      if (server_.stopping() || sent_ >= parts_.size()) return false;
      for (const std::string& e : parts_[sent_])
        if (!sink.write(e.data(), e.size())) return false;
      if (++sent_ == parts_.size()) sink.done();
      written_.notify_all();
      return true;
    });
  }

  std::mutex mu_;
  std::condition_variable written_;
  std::vector<std::vector<std::string>> parts_;
  size_t released_ = 0, sent_ = 0;
  fixtures::HttpServer server_{fixtures::HttpServer::Scheme::kHttps};  // last: stops first
};

class AgentDeltas : public AgentDemoTabOn<PausingPeer> {
 protected:
  // The answer entry's text, or empty when there is none.
  std::string answerText() {
    const gui_agent_record* a = &gui_slot(c->slot)->agent;
    for (int i = a->count - 1; i >= 0; --i)
      if (a->items[i].kind == GUI_ITEM_ANSWER) return a->items[i].text ? a->items[i].text : "";
    return {};
  }
};

// Frames at a 60 Hz display's pace until `done`; the guard is against a hang, not a timing
// check. Returns the frames drawn.
template <typename Done>
int framesUntil(driver& d, Done&& done) {
  int frames = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    EXPECT_TRUE(turn(d));
    ++frames;
    std::this_thread::sleep_for(std::chrono::microseconds(16'667));
  }
  return frames;
}

// A 1,000-piece answer: 999 pieces as fast as the service can write them, then a pause, the
// last piece, and another pause before the answer's end. A task that waited for a frame every
// two pieces would need 500 frames for the first part; one whose pieces join while the queue is
// full needs only the frames its stream lasts. Text that joined while the queue was full shows
// as soon as the queue has room, so the pauses leave nothing unshown, and the last piece is in
// the panel's item within two frames of the service writing it.
TEST_F(AgentDeltas, AThousandPieceAnswerIsInThePanelWithinTwoFramesOfItsLastPiece) {
  std::vector<std::string> pieces;
  for (int i = 0; i < 1000; ++i) pieces.push_back("word" + std::to_string(i) + " ");
  std::vector<std::string> events = fixtures::TextAnswer(pieces);
  // message_start and content_block_start, the 999 pieces | the last piece | the answer's end.
  const auto first = events.begin() + 2 + 999, end = first + 1;
  peer.push({events.begin(), first});
  peer.push({first, end});
  peer.push({end, events.end()});
  std::string head, whole;
  for (int i = 0; i < 1000; ++i) (i < 999 ? head : whole) += pieces[static_cast<size_t>(i)];
  whole = head + whole;

  gui_conn_use(c->slot);
  gui_agent_add(0, -1, 1, "", "", "Stream");
  c->preparedQuestion = "Stream";
  startAgentTurn(d, c, prepareAgentTurn(d, *c));

  const int headFrames = framesUntil(d, [&] { return answerText() == head; });
  ASSERT_EQ(answerText(), head) << "updates waiting " << c->agentUpdates->size();
  EXPECT_LT(headFrames, 120);

  peer.release();
  peer.waitSent(2);
  const int lastFrames = framesUntil(d, [&] { return answerText() == whole; });
  EXPECT_EQ(answerText(), whole);
  EXPECT_LE(lastFrames, 2);

  peer.release();
  framesUntil(d, [&] { return finished > 0; });
  ASSERT_EQ(finished, 1);
  gui_conn_use(c->slot);
  EXPECT_EQ(answerText(), whole);
  EXPECT_FALSE(c->runsAgent());
}

}  // namespace
}  // namespace vantel::app
