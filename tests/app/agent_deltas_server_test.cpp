// A long streamed answer reaches the agent panel in a few frames: the loopback model service
// sends 1,000 pieces of text, the turn's task joins the pieces that find the tab's two-slot
// queue full, and the frame loop takes them all at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent_demo_tab.h"
#include "app/bridge/agent_chats.h"
#include "gui/agent_record.h"
#include "gui/conn_record.h"
#include "gui/gui_agent.h"

namespace vantel::app {
namespace {

class AgentDeltas : public AgentDemoTab {
 protected:
  // The answer entry's text, or empty when there is none.
  std::string answerText() {
    const gui_agent_record* a = &gui_slot(c->slot)->agent;
    for (int i = a->count - 1; i >= 0; --i)
      if (a->items[i].kind == GUI_ITEM_ANSWER) return a->items[i].text ? a->items[i].text : "";
    return {};
  }
};

TEST_F(AgentDeltas, AThousandPieceAnswerReachesThePanelInAFewFrames) {
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 1000; ++i) {
    pieces.push_back("word" + std::to_string(i) + " ");
    whole += pieces.back();
  }
  peer.Push({200, {}, fixtures::TextAnswer(pieces)});
  gui_conn_use(c->slot);
  gui_agent_add(0, -1, 1, "", "", "Stream");
  c->preparedQuestion = "Stream";
  startAgentTurn(d, c, prepareAgentTurn(d, *c));

  // Frames at a 60 Hz display's pace until the turn has ended. A task that waited for a frame
  // every two pieces would need 500 of them; one whose pieces join while the queue is full needs
  // only the frames its stream lasts. The guard is against a hang, not a timing check.
  int frames = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (finished == 0 && std::chrono::steady_clock::now() < give_up) {
    ASSERT_TRUE(turn(d));
    ++frames;
    std::this_thread::sleep_for(std::chrono::microseconds(16'667));
  }
  ASSERT_EQ(finished, 1) << "updates waiting " << c->agentUpdates->size() << ", frames " << frames
                         << ", text " << answerText().size() << " of " << whole.size();
  gui_conn_use(c->slot);
  EXPECT_EQ(answerText(), whole);
  EXPECT_LT(frames, 120);
  EXPECT_FALSE(c->runsAgent());
}

}  // namespace
}  // namespace vantel::app
