#include <gtest/gtest.h>

#include "app/loop/driver.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

TEST(StartupServices, DemoSnippetsStayInMemory) {
  driver d;
  d.options.demo = true;
  d.demoSnippets = demoSnippetList();
  auto list = loadSnippets(d);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, "demo-status");
  EXPECT_EQ((*list)[1].Name, "Top customers by spend");
  list->pop_back();
  auto saved = saveSnippets(d, *list);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 1u);
  EXPECT_EQ(loadSnippets(d)->size(), 2u);  // nothing was stored
}

TEST(StartupServices, SnippetsOfAnOrdinaryRunAreStoredAndReadBack) {
  testing::TempDir tmp;
  driver d;
  d.configDir = tmp.path();
  ASSERT_TRUE(loadSnippets(d));
  auto saved = saveSnippets(d, {{"id-1", "Mine", "", "SELECT 1;", false}});
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ((*saved)[0].SQL, "SELECT 1;");
}

TEST(StartupServices, FindProfileByExactID) {
  driver d;
  db::Profile a, b;
  a.ID = "0123456789abcdef0123456789abcdef";
  a.Name = "first";
  b.ID = "fedcba9876543210fedcba9876543210";
  b.Name = "second";
  d.profiles.Profiles = {a, b};
  foundProfile f = findProfile(d, b.ID);
  EXPECT_TRUE(f.found);
  EXPECT_FALSE(f.shared);
  EXPECT_EQ(f.profile.Name, "second");
  EXPECT_FALSE(findProfile(d, "").found);
  EXPECT_FALSE(findProfile(d, "0123").found);
  EXPECT_EQ(profileContext(d, a.ID), "");
  d.projectPath = "team-project";
  EXPECT_EQ(projectDir(d), "team-project");
}

}  // namespace
}  // namespace vantel::app
