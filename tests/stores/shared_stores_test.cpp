// Two windows of the program saving into one configuration folder at once, played by child
// processes (helpers/store_writer.cpp): nothing either saves is lost, and a window that holds
// a store's lock too long makes a save fail with the lock error instead of losing data.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "stores/private_file.h"
#include "stores/profile_store.h"
#include "stores/secrets_file.h"
#include "stores/snippets.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

// Saves per writer. The names run from "<tag> 0" to "<tag> 49", so two writers must leave 100
// entries.
constexpr int kEach = 50;
// The secrets file left by the writers has to open with this passphrase, so it must agree with the
// one they use.
constexpr const char* kPassphrase = "two windows, one file";

// The first argument is the helper's own path, set by the build. The list is taken by value so
// that its strings can be moved.
ProcessSpec Writer(std::vector<std::string> args) {
  ProcessSpec spec;
  spec.argv = {VANTEL_STORE_WRITER};
  for (std::string& a : args) spec.argv.push_back(std::move(a));
  return spec;
}

// Runs one writer per tag at the same time and expects each to succeed.
void RunTogether(const std::string& what, const fs::path& dir,
                 const std::vector<std::string>& tags) {
  // All writers are started before the first Wait. Waiting inside the first loop would run them
  // one after another, and they would never compete for the files.
  std::vector<Process> running;
  for (const std::string& tag : tags) {
    auto p = Process::Start(Writer({what, dir.string(), tag, std::to_string(kEach)}));
    ASSERT_TRUE(p) << p.error().message();
    running.push_back(std::move(*p));
  }
  for (Process& p : running) {
    auto exit = p.Wait(Context::Background());
    ASSERT_TRUE(exit) << exit.error().message();
    EXPECT_TRUE(exit->success()) << exit->Describe() << ": " << p.err();
  }
}

// Drops the value and keeps the error, so saves with different result types fit the one
// std::function type used in the cases below.
template <typename T>
Status StatusOf(Result<T> r) {
  if (!r) return Fail(std::move(r).error());
  return Ok();
}

class SharedStoresTest : public ::testing::Test {
 protected:
  vantel::testing::TempDir tmp;
  // Initialised from tmp, so it has to be declared after it.
  fs::path dir = tmp / "vantel";
};

TEST_F(SharedStoresTest, TwoWindowsSavingProfilesKeepEveryProfileAndPassword) {
  RunTogether("profiles", dir, {"left", "right"});

  SecretFile file([p = dir / "secrets.enc"] { return Result<fs::path>(p); });
  ASSERT_TRUE(file.Open(kPassphrase, ""));
  // The null pointer stands in the place of the OS store, which leaves the encrypted file as the
  // one source of passwords.
  auto store = profileStore::open({dir / "profiles.json", {nullptr, &file}, {}});
  ASSERT_TRUE(store) << store.error().message();  // the file parses
  ASSERT_EQ(store->Profiles.size(), 2u * kEach);
  std::set<std::string> names;
  for (std::size_t i = 0; i < store->Profiles.size(); ++i) {
    names.insert(store->Profiles[i].Name);
    auto loaded = store->load(i);
    ASSERT_TRUE(loaded);
    // Each password contains its profile's name, so a password lost or stored under the wrong
    // profile shows up here, not just a wrong count.
    EXPECT_EQ(loaded->password, "pw-" + store->Profiles[i].Name) << loaded->notice;
  }
  // The set removes duplicates. Together with the size check above, 100 distinct names prove that
  // no profile was saved twice in place of another.
  EXPECT_EQ(names.size(), 2u * kEach);
  EXPECT_TRUE(names.contains("left 0") && names.contains("right 49"));
}

TEST_F(SharedStoresTest, TwoWindowsSavingSnippetsKeepEverySnippet) {
  RunTogether("snippets", dir, {"left", "right"});
  // The empty project path leaves out shared query files, so the count covers the personal
  // snippets alone.
  auto list = snippets::Load(dir, {});
  ASSERT_TRUE(list) << list.error().message();
  std::set<std::string> names;
  for (const auto& s : *list) names.insert(s.Name);
  EXPECT_EQ(names.size(), 2u * kEach);
  EXPECT_TRUE(names.contains("left 49") && names.contains("right 0"));
}

TEST_F(SharedStoresTest, AWindowHoldingTheLockTooLongMakesASaveFailAndLosesNothing) {
  SecretFile file([p = dir / "secrets.enc"] { return Result<fs::path>(p); });
  ASSERT_TRUE(file.Open(kPassphrase, kPassphrase));
  auto store = profileStore::open({dir / "profiles.json", {nullptr, &file}, {}});
  ASSERT_TRUE(store);
  db::Profile first;
  first.Name = "first";
  first.Environment = "staging";
  first.Engine = "sqlite";
  first.Path = (tmp / "first.db").string();
  // Saved before any lock is held, so the end of the test can show that a refused save did not
  // damage existing data.
  ASSERT_TRUE(store->save("", "", first));

  struct Case {
    const char* file;
    std::function<Status()> save;
  };
  db::Profile second = first;
  second.Name = "second";
  second.Path = (tmp / "second.db").string();
  // The lambdas capture by reference and run twice each: once while the lock is held, once after
  // it is released.
  const Case cases[] = {
      {"profiles.json", [&] { return StatusOf(store->save("", "", second)); }},
      {"snippets.json",
       [&] {
         return StatusOf(snippets::Put(dir, {"", "s", "", "select 1", false}));
       }},
  };
  for (const Case& c : cases) {
    auto holder = Process::Start(Writer({"hold", (dir / c.file).string()}));
    ASSERT_TRUE(holder) << holder.error().message();
    auto line = holder->ReadLine(Context::Background());
    // The child prints "locked" once it holds the lock. Without waiting for that line, the save
    // could get in first and succeed. The three conditions cover a read error, the end of the
    // output and a wrong text.
    ASSERT_TRUE(line && *line && **line == "locked") << c.file << ": " << holder->err();

    Status saved = c.save();  // waits out the lock's timeout
    ASSERT_FALSE(saved) << c.file;
    EXPECT_TRUE(saved.error().Is(kStoreBusy)) << saved.error().message();
    EXPECT_EQ(saved.error().message(), "another Vantel window is saving; try again");

    // Closing its input lets the holder finish. Waiting for its exit makes sure the lock is free
    // before the save is tried again.
    holder->CloseStdin();
    auto exit = holder->Wait(Context::Background());
    ASSERT_TRUE(exit && exit->success()) << holder->err();
    EXPECT_TRUE(c.save()) << c.file;  // the lock is free again
  }
  auto reopened = profileStore::open({dir / "profiles.json", {nullptr, &file}, {}});
  ASSERT_TRUE(reopened);
  // Exactly two profiles: the refused save left nothing behind, and the repeated one added
  // "second" once. The same holds for the single snippet below.
  ASSERT_EQ(reopened->Profiles.size(), 2u);
  EXPECT_EQ(reopened->Profiles[0].Name, "first");
  EXPECT_EQ(reopened->Profiles[1].Name, "second");
  auto snippets = snippets::Load(dir, {});
  ASSERT_TRUE(snippets);
  EXPECT_EQ(snippets->size(), 1u);
}

}  // namespace
}  // namespace vantel::store
