// The dock's layout text: round trips, every refusal leaving the dock as it was, and the
// save buffer contract.
#include <gtest/gtest.h>

#include <string>

#include "../hob_fixture.h"
#include "hob/dock/hob_dock.h"

namespace {

// Passes layout texts to hob_dock_load and compares them with what hob_dock_save writes back, both
// for accepted texts and for refused ones that must leave the dock alone. This text is the common
// starting point. It is already in the form the writer produces, with nested splits, a name
// holding a space and panels marked closed by "-", so it must come back unchanged.
constexpr const char* kDefault =
    "dock1 h0.77(h0.17([*Explorer],v0.38([*SQL scratchpad],[*Results])),[-Inspector,-Agent])";

class DockLayoutTest : public hob_test::HobTest {
 protected:
  std::string Save(const char* name = "ws") {
    // The first call only measures, and its result excludes the terminator. The second needs n + 1
    // bytes, and the terminator is then cut off so that the string compares equal to plain text.
    size_t n = hob_dock_save(ctx, name, nullptr, 0);
    std::string out(n + 1, '\0');
    EXPECT_EQ(hob_dock_save(ctx, name, out.data(), out.size()), n);
    out.resize(n);
    return out;
  }
};

// Splits nested to the given depth (splits at depths 0..depth-1), groups at the leaves' side.
std::string Nested(int splits) {
  // Nested(2) gives "dock1 h0.5([a0],h0.5([a1],[leaf]))". Nested(41) has just 42 panels, fewer
  // than the 48 that Tabs(48) gets accepted, so its refusal comes from the depth.
  std::string head, tail;
  for (int i = 0; i < splits; ++i) {
    head += "h0.5([a" + std::to_string(i) + "],";
    tail += ")";
  }
  return "dock1 " + head + "[leaf]" + tail;
}

std::string Tabs(int n) {
  std::string s = "dock1 [";
  // Tabs(3) gives "dock1 [t0,t1,t2]".
  for (int i = 0; i < n; ++i) s += (i ? ",t" : "t") + std::to_string(i);
  return s + "]";
}

// A balanced tree of the given number of groups (one tab each): 2 * groups - 1 nodes.
std::string Tree(int groups, int* next) {
  if (groups == 1) return "[g" + std::to_string((*next)++) + "]";
  // The first half is built in its own statement so that the shared counter numbers groups from
  // left to right. Three groups give v0.5([g0],v0.5([g1],[g2])). Halving keeps even 49 groups at
  // six nested splits, far from the depth limit.
  std::string first = Tree(groups / 2, next);
  return "v0.5(" + first + "," + Tree(groups - groups / 2, next) + ")";
}

std::string Nodes(int groups) {
  int next = 0;
  return "dock1 " + Tree(groups, &next);
}

TEST_F(DockLayoutTest, DefaultLayoutRoundTripsByteForByte) {
  ASSERT_EQ(hob_dock_load(ctx, "ws", kDefault), 1);
  EXPECT_EQ(Save(), kDefault);
}

TEST_F(DockLayoutTest, AcceptedTextsSaveAsExpected) {
  // The saved text is normalised: extra blanks go, ratios are held within 0.01 to 0.99 and rounded
  // to four decimals without trailing zeros, and "-*" becomes "*-". A "*" or "-" that starts a
  // name needs a backslash, but later in the name it does not.
  struct Case {
    std::string text, saved;
  } cases[] = {
      {"dock1 [*A]", "dock1 [*A]"},
      {"dock1    [*A] \r\n\t", "dock1 [*A]"},
      {"dock1 h1([a],[b])", "dock1 h0.99([a],[b])"},
      {"dock1 h0([a],[b])", "dock1 h0.01([a],[b])"},
      {"dock1 v0.333333([a],[b])", "dock1 v0.3333([a],[b])"},
      {"dock1 v0.105([a],[b])", "dock1 v0.105([a],[b])"},
      {"dock1 h0.250000([a],[b])", "dock1 h0.25([a],[b])"},
      {"dock1 [a\\,b]", "dock1 [a\\,b]"},
      {"dock1 [\\*x,\\-y]", "dock1 [\\*x,\\-y]"},
      {"dock1 [x*-,y-]", "dock1 [x*-,y-]"},
      {"dock1 [*-a,b]", "dock1 [*-a,b]"},
      {"dock1 [-*a,b]", "dock1 [*-a,b]"},
      {"dock1 [\\(\\)\\[\\]\\\\]", "dock1 [\\(\\)\\[\\]\\\\]"},
      {"dock1 [\xC3\xA9t\xC3\xA9]", "dock1 [\xC3\xA9t\xC3\xA9]"},
      {"dock1 [" + std::string(63, 'n') + "]", "dock1 [" + std::string(63, 'n') + "]"},
      {Nested(40), Nested(40)},
      {Tabs(48), Tabs(48)},
      {Nodes(48), Nodes(48)},
  };
  for (const Case& c : cases) {
    hob_ctx_destroy(ctx);
    ctx = hob_ctx_create(1, HOB_ACCENT_NEUTRAL);
    EXPECT_EQ(hob_dock_load(ctx, "ws", c.text.c_str()), 1) << c.text;
    EXPECT_EQ(Save(), c.saved) << c.text;
  }
}

TEST_F(DockLayoutTest, RefusalsChangeNothing) {
  // Several entries lie one step past an accepted text: 64 name bytes against 63, 41 nested splits
  // against 40, 49 tabs against 48, seven decimals against six.
  const std::string refused[] = {
      "",
      "dock1",
      "dock1[*A]",
      "dock1 ",
      "dock1    ",
      "dock2 [a]",
      "dock1 h0.5 ([a],[b])",
      "dock1 h1.5([a],[b])",
      "dock1 h0.1234567([a],[b])",
      "dock1 h0.([a],[b])",
      "dock1 h2([a],[b])",
      "dock1 h0.5",
      "dock1 h0.5([a])",
      "dock1 h0.5([a],[b]",
      "dock1 x0.5([a],[b])",
      "dock1 []",
      "dock1 [,a]",
      "dock1 [a,]",
      "dock1 [a",
      "dock1 [*]",
      "dock1 [a\\]",
      "dock1 [a(b]",
      "dock1 [a\tb]",
      "dock1 [" + std::string(64, 'n') + "]",
      "dock1 [*a,*b]",
      "dock1 [a,a]",
      "dock1 h0.5([a],[b,a])",
      Nested(41),
      Nodes(49),
      Tabs(49),
      "dock1 [a]x",
      "dock1 [a] [b]",
  };
  ASSERT_EQ(hob_dock_load(ctx, "ws", kDefault), 1);
  const std::string before = Save();
  for (const std::string& text : refused) {
    EXPECT_EQ(hob_dock_load(ctx, "ws", text.c_str()), 0) << text;
    EXPECT_EQ(Save(), before) << text;
  }
  // The count still stands at the one good load. Comparing saved texts alone would miss a refusal
  // that rebuilt the same tree.
  EXPECT_EQ(hob_dock_get(ctx, "ws")->generation, 1);
}

TEST_F(DockLayoutTest, SaveBufferContract) {
  EXPECT_EQ(hob_dock_save(ctx, "ws", nullptr, 0), 0u);  // never set up
  // Starts non-empty so that the terminator written by the empty save can be seen.
  char buf[8] = "x";
  EXPECT_EQ(hob_dock_load(ctx, "ws", nullptr), 0);  // sets up, empty tree
  EXPECT_EQ(hob_dock_save(ctx, "ws", buf, sizeof buf), 0u);
  EXPECT_EQ(buf[0], 0);
  ASSERT_EQ(hob_dock_load(ctx, "ws", kDefault), 1);
  const size_t full = strlen(kDefault);
  EXPECT_EQ(hob_dock_save(ctx, "ws", nullptr, 0), full);
  // Five bytes hold four characters and the terminator, yet the full length is returned, which is
  // how a caller notices the cut.
  EXPECT_EQ(hob_dock_save(ctx, "ws", buf, 5), full);
  EXPECT_STREQ(buf, "dock");
  buf[0] = 'x';
  EXPECT_EQ(hob_dock_save(ctx, "ws", buf, 1), full);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(DockLayoutTest, LoadKeepsDeclaredPanelsAndMarksLayoutOpen) {
  ASSERT_EQ(hob_dock_load(ctx, "ws", kDefault), 1);
  hob_dock* dock = hob_dock_get(ctx, "ws");
  int inspector = -1;
  for (int i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    if (dock->slots[i].in_use && std::string(dock->slots[i].name) == "Inspector") inspector = i;
  }
  ASSERT_GE(inspector, 0);
  EXPECT_EQ(dock->slots[inspector].layout_open, 0);
  // Set by hand in place of a frame that declares the panel, since the load decides by this flag
  // whether to keep the slot.
  dock->slots[inspector].declared = 1;
  dock->slots[inspector].open = 1;
  // A text without the declared panel keeps its slot detached; undeclared ones are released.
  ASSERT_EQ(hob_dock_load(ctx, "ws", "dock1 [*Explorer]"), 1);
  EXPECT_TRUE(dock->slots[inspector].in_use);
  EXPECT_EQ(dock->slots[inspector].group, -1);
  int in_use = 0;
  for (const hob_dock_slot& s : dock->slots) in_use += s.in_use;
  // Explorer and the detached Inspector remain; the other three panels were never declared, so
  // their slots are freed.
  EXPECT_EQ(in_use, 2);
  EXPECT_EQ(Save(), "dock1 [*Explorer]");
}

TEST_F(DockLayoutTest, StateIdDependsOnNameOnly) {
  EXPECT_EQ(hob_dock_state_id(nullptr), hob_dock_state_id("dock"));
  EXPECT_EQ(hob_dock_state_id(""), 0xFAC165F6u);
  hob_push_id(ctx, "scope");
  // Loaded with a null name inside a pushed id scope and saved below as "dock" outside it: both
  // reach the same state, so the scope plays no part.
  ASSERT_EQ(hob_dock_load(ctx, nullptr, "dock1 [a]"), 1);
  hob_pop_id(ctx);
  EXPECT_EQ(hob_dock_save(ctx, "dock", nullptr, 0), strlen("dock1 [a]"));
}

}  // namespace
