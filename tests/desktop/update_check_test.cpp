#include "desktop/update/check.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/text.h"
#include "desktop/logs/version_line.h"
#include "desktop/update/get.h"
#include "update_fixture.h"

namespace vantel::desktop::update {
namespace {

using namespace std::chrono_literals;
using testing::EnvGuard;
using testing::ManifestOf;
using testing::ReleaseOf;
using testing::SignedEnvelope;
using testing::UpdateServer;

SystemTime At(std::string_view text) { return *ParseRFC3339(text); }

TEST(UpdateCheckTest, OffersANewerReleaseAndSavesWhatItSaw) {
  UpdateServer server;
  const Json manifest =
      ManifestOf(Json::array({ReleaseOf("1.0.0", server.url("/v.tar.gz"), "archive"),
                              ReleaseOf("1.0.0-beta.9", server.url("/o.tar.gz"), "old")}));
  server.Serve("/manifest.json", SignedEnvelope(manifest));
  FakeClock clock(At("2026-03-02T08:00:00Z"));
  State state;
  auto got = Check(Context::Background(), state, clock);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Summary(), "Vantel 1.0.0 is available (released 2026-03-01).");
  EXPECT_EQ(state.Generated, At("2026-03-01T10:00:00Z"));
  EXPECT_EQ(state.LastCheck, clock.Now());

  ASSERT_TRUE(state.Save());
  EXPECT_EQ(testing::ReadBytes(server.configDir() / "update.json"),
            "{\n  \"lastCheck\": \"2026-03-02T08:00:00Z\",\n"
            "  \"generated\": \"2026-03-01T10:00:00Z\"\n}");
  const State loaded = LoadState();
  EXPECT_EQ(loaded.LastCheck, state.LastCheck);
  EXPECT_EQ(loaded.Generated, state.Generated);

  // Nothing newer than the running build; an equal "generated" time is accepted.
  server.Serve("/manifest.json", SignedEnvelope(ManifestOf(Json::array({ReleaseOf(
                                     "1.0.0-beta.9", server.url("/o.tar.gz"), "old")}))));
  auto current = Check(Context::Background(), state, clock);
  ASSERT_TRUE(current) << current.error().message();
  EXPECT_EQ(current->Summary(), "Vantel 1.0.0-beta.10 is up to date.");
}

TEST(UpdateCheckTest, FailuresStillMoveLastCheck) {
  UpdateServer server;
  const Json manifest =
      ManifestOf(Json::array({ReleaseOf("1.0.0", server.url("/v.tar.gz"), "archive")}));
  const std::string envelope = SignedEnvelope(manifest);
  server.Serve("/manifest.json", envelope);
  std::string padded = envelope;
  padded.insert(1, "\"padding\":\"" + std::string(5 << 20, 'p') + "\",");
  server.Serve("/big.json", padded);

  struct Case {
    const char* name;
    std::string path;                // the manifest address's path
    std::optional<SystemTime> seen;  // "generated" saved before
    std::string error;               // empty: the check passes
    std::function<bool(const std::string&)> matches;
  };
  auto is = [](std::string want) { return [want](const std::string& m) { return m == want; }; };
  auto starts = [](std::string p) {
    return [p](const std::string& m) { return m.starts_with(p); };
  };
  auto ends = [](std::string e) { return [e](const std::string& m) { return m.ends_with(e); }; };
  const std::string older =
      "the update server sent an older manifest than one already seen; it was refused";
  const Case cases[] = {
      {"404",
       "/missing.json",
       {},
       "x",
       is(fmt::format("could not reach the update server: 127.0.0.1:{} answered 404 Not Found",
                      server.port()))},
      {"redirect to http", "/to-http", {}, "x", ends("update download redirected away from https")},
      {"nine redirects", "/hop/9", {}, "", nullptr},
      {"ten redirects",
       "/hop/10",
       {},
       "x",
       is("could not reach the update server: too many redirects")},
      {"5 MiB body", "/big.json", {}, "x", starts("manifest is not valid JSON: ")},
      {"older by a second", "/manifest.json", At("2026-03-01T10:00:01Z"), "x", is(older)},
      {"equal time", "/manifest.json", At("2026-03-01T10:00:00Z"), "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard url("VANTEL_UPDATE_URL", server.url(c.path));
    FakeClock clock(At("2026-03-05T00:00:00Z"));
    State state;
    state.LastCheck = At("2026-03-01T00:00:00Z");
    state.Generated = c.seen;
    auto got = Check(Context::Background(), state, clock);
    EXPECT_EQ(state.LastCheck, clock.Now());
    if (c.error.empty()) {
      EXPECT_TRUE(got) << got.error().message();
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_TRUE(c.matches(got.error().message())) << got.error().message();
    EXPECT_EQ(state.Generated, c.seen) << "a refused manifest leaves the saved time alone";
  }
}

TEST(UpdateCheckTest, AnHttpManifestAddressTurnsChecksOff) {
  UpdateServer server;
  const std::string http = "http://127.0.0.1:" + std::to_string(server.port()) + "/manifest.json";
  EnvGuard url("VANTEL_UPDATE_URL", http);
  const std::string reason = "the update manifest address " + Quote(http) + " is not https";
  EXPECT_EQ(Configured(), reason);
  EXPECT_FALSE(State{}.Due(At("2026-03-05T00:00:00Z")));
  EXPECT_NE(systemInfoText({}, Configured()).find("\nUpdates: " + reason + "\n"),
            std::string::npos);
  State state;
  auto got = Check(Context::Background(), state);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), reason);
  EXPECT_FALSE(state.LastCheck) << "a check that cannot run leaves the state alone";

  EnvGuard empty("VANTEL_UPDATE_URL", "");
  EXPECT_EQ(Configured(), "") << "an empty address counts as unset";
}

TEST(UpdateCheckTest, WhenTheDailyCheckIsDue) {
  const SystemTime now = At("2026-03-05T12:00:00Z");
  struct Case {
    const char* name;
    std::optional<SystemTime> last;
    bool off;
    bool due;
  };
  const Case cases[] = {
      {"never checked", std::nullopt, false, true},
      {"24 hours ago", now - 24h, false, true},
      {"23 hours 59 minutes ago", now - 23h - 59min, false, false},
      {"an hour ahead (the clock went back)", now + 1h, false, true},
      {"turned off", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    state.LastCheck = c.last;
    state.Off = c.off;
    EXPECT_EQ(state.Due(now), c.due);
    EnvGuard no_check("VANTEL_NO_UPDATE_CHECK", "1");
    EXPECT_FALSE(state.Due(now));
  }

  // The variable stops only the automatic check; one the user asks for still runs.
  UpdateServer server;
  server.Serve("/manifest.json", SignedEnvelope(ManifestOf(Json::array())));
  EnvGuard no_check("VANTEL_NO_UPDATE_CHECK", "1");
  State state;
  auto got = Check(Context::Background(), state);
  ASSERT_TRUE(got) << got.error().message();
}

TEST(UpdateStateTest, AMalformedFileLoadsEmptyAndIsOverwritten) {
  UpdateServer server;  // for its scratch configuration folder
  testing::WriteBytes(server.configDir() / "update.json", "{\"lastCheck\": \"2026-03-01T1");
  State state = LoadState();
  EXPECT_FALSE(state.Off);
  EXPECT_FALSE(state.LastCheck);
  EXPECT_FALSE(state.Generated);
  EXPECT_EQ(state.Notice, "");

  state.Off = true;
  state.Notice = "left by a rollback";
  ASSERT_TRUE(state.Save());
  EXPECT_EQ(testing::ReadBytes(server.configDir() / "update.json"),
            "{\n  \"off\": true,\n  \"lastCheck\": \"0001-01-01T00:00:00Z\",\n"
            "  \"generated\": \"0001-01-01T00:00:00Z\",\n  \"notice\": \"left by a rollback\"\n}");
  const State loaded = LoadState();
  EXPECT_TRUE(loaded.Off);
  EXPECT_FALSE(loaded.LastCheck);
  EXPECT_EQ(loaded.Notice, "left by a rollback");
}

TEST(UpdateGetTest, AddressesAndLocations) {
  EXPECT_EQ(ResolveLocation("https://h:1/a/b?q", "c"), "https://h:1/a/c");
  EXPECT_EQ(ResolveLocation("https://h:1/a/b", "/c"), "https://h:1/c");
  EXPECT_EQ(ResolveLocation("https://h:1/a/b", "//g/c"), "https://g/c");
  EXPECT_EQ(ResolveLocation("https://h:1", "c"), "https://h:1/c");
  EXPECT_EQ(ResolveLocation("https://h/a", "http://x/y"), "http://x/y");
  EXPECT_EQ(HostOf("https://u@h.example:8443/p"), "h.example:8443");
  EXPECT_EQ(HostOf("https://h.example/p"), "h.example");

  auto refused = get(Context::Background(), updateClient(), "http://h.example/m.json", kUpdateNoun,
                     [](std::string_view) { return Ok(); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "refusing http://h.example/m.json: updates are only downloaded over https");
}

}  // namespace
}  // namespace vantel::desktop::update
