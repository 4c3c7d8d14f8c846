#include "desktop/update/manifest.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/text.h"
#include "desktop/update/version.h"
#include "signing_keys.h"

namespace vantel::desktop {
namespace {

using testing::Envelope;
using testing::KeyPair;

const std::string kSHA(64, 'a');

Json MakeArchive(std::string url = "https://downloads.example.test/v.tar.gz",
                 std::string sha = kSHA, std::int64_t size = 1000) {
  return Json{{"url", std::move(url)}, {"sha256", std::move(sha)}, {"size", size}};
}

Json MakeRelease(std::string version, Json archives = Json{{"linux-amd64", MakeArchive()}},
                 std::string released = "2026-02-28") {
  return Json{{"version", std::move(version)},
              {"released", std::move(released)},
              {"archives", std::move(archives)}};
}

Json MakeManifest(Json releases = Json::array({MakeRelease("1.0.0")})) {
  return Json{{"schema", 1}, {"generated", "2026-03-01T10:00:00Z"}, {"releases", releases}};
}

struct VerifyCase {
  const char* name;
  std::function<std::string(const KeyPair& trusted, const KeyPair& other)> envelope;
  std::string error;    // empty: accepted
  bool prefix = false;  // error is only the start of the message
};

std::string SignedBy(const KeyPair& k, const Json& manifest) {
  std::string payload = GoJSON(manifest);
  return Envelope(payload, {k.Signature(payload)});
}

std::string WithRelease(const KeyPair& k, Json release) {
  return SignedBy(k, MakeManifest(Json::array({std::move(release)})));
}

const std::string kBadSignature = "manifest signature is missing or invalid";

const VerifyCase kVerifyCases[] = {
    {"no signatures", [](auto&, auto&) { return Envelope(GoJSON(MakeManifest()), {}); },
     kBadSignature},
    {"signatures member missing",
     [](auto&, auto&) {
       return GoJSON(Json{{"payload", EncodeBase64(GoJSON(MakeManifest()))}});
     },
     kBadSignature},
    {"untrusted key", [](auto&, const KeyPair& other) { return SignedBy(other, MakeManifest()); },
     kBadSignature},
    {"signature over other bytes",
     [](const KeyPair& k, auto&) {
       std::string payload = GoJSON(MakeManifest());
       Json sig{{"key", k.PubBase64()}, {"sig", EncodeBase64(k.Sign(payload + " "))}};
       return Envelope(payload, {sig});
     },
     kBadSignature},
    {"signature of the wrong length",
     [](const KeyPair& k, auto&) {
       std::string payload = GoJSON(MakeManifest());
       Json sig{{"key", k.PubBase64()}, {"sig", EncodeBase64(k.Sign(payload).substr(0, 63))}};
       return Envelope(payload, {sig});
     },
     kBadSignature},
    {"untrusted then valid",
     [](const KeyPair& k, const KeyPair& other) {
       std::string payload = GoJSON(MakeManifest());
       return Envelope(payload, {other.Signature(payload), k.Signature(payload)});
     },
     ""},
    {"bad base64 signature then valid",
     [](const KeyPair& k, auto&) {
       std::string payload = GoJSON(MakeManifest());
       return Envelope(payload, {Json{{"key", "!!"}, {"sig", "??"}}, k.Signature(payload)});
     },
     ""},
    {"payload re-encoded with other spacing",
     [](const KeyPair& k, auto&) {
       std::string signed_bytes = GoJSON(MakeManifest());
       return Envelope(GoJSONIndent(MakeManifest()), {k.Signature(signed_bytes)});
     },
     kBadSignature},
    {"envelope not JSON", [](auto&, auto&) { return std::string("{\"payload\":"); },
     "manifest is not valid JSON: ", true},
    {"signatures not an array",
     [](auto&, auto&) { return std::string(R"({"payload":"","signatures":{}})"); },
     "manifest is not valid JSON: ", true},
    {"payload not base64",
     [](auto&, auto&) { return std::string(R"({"payload":"a*b=","signatures":[]})"); },
     "manifest payload is not base64"},
    {"signed payload not JSON",
     [](const KeyPair& k, auto&) { return Envelope("{oops", {k.Signature("{oops")}); },
     "signed manifest is not valid JSON: ", true},
    {"schema of the wrong type",
     [](const KeyPair& k, auto&) {
       Json m = MakeManifest();
       m["schema"] = "1";
       return SignedBy(k, m);
     },
     "signed manifest is not valid JSON: ", true},
    {"schema 2",
     [](const KeyPair& k, auto&) {
       Json m = MakeManifest();
       m["schema"] = 2;
       return SignedBy(k, m);
     },
     "manifest schema 2 is not supported; a newer Vantel may be needed"},
    {"no generated time",
     [](const KeyPair& k, auto&) {
       Json m = MakeManifest();
       m.erase("generated");
       return SignedBy(k, m);
     },
     "manifest has no generated time"},
    {"zero generated time",
     [](const KeyPair& k, auto&) {
       Json m = MakeManifest();
       m["generated"] = "0001-01-01T00:00:00Z";
       return SignedBy(k, m);
     },
     "manifest has no generated time"},
    {"date 2026-02-30",
     [](const KeyPair& k, auto&) {
       return WithRelease(k,
                          MakeRelease("1.0.0", Json{{"linux-amd64", MakeArchive()}}, "2026-02-30"));
     },
     "release 1.0.0 has an invalid date \"2026-02-30\""},
    {"date 2026-1-5",
     [](const KeyPair& k, auto&) {
       return WithRelease(k,
                          MakeRelease("1.0.0", Json{{"linux-amd64", MakeArchive()}}, "2026-1-5"));
     },
     "release 1.0.0 has an invalid date \"2026-1-5\""},
    {"leap day 2028-02-29",
     [](const KeyPair& k, auto&) {
       return WithRelease(k,
                          MakeRelease("1.0.0", Json{{"linux-amd64", MakeArchive()}}, "2028-02-29"));
     },
     ""},
    {"size 0",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k,
           MakeRelease("1.0.0", Json{{"linux-amd64", MakeArchive("https://h/a.tar.gz", kSHA, 0)}}));
     },
     "release 1.0.0 linux-amd64 archive has an invalid size"},
    {"size 1,073,741,825",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0", Json{{"linux-amd64",
                                         MakeArchive("https://h/a.tar.gz", kSHA, 1073741825)}}));
     },
     "release 1.0.0 linux-amd64 archive has an invalid size"},
    {"size 1,073,741,824",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0", Json{{"linux-amd64",
                                         MakeArchive("https://h/a.tar.gz", kSHA, 1073741824)}}));
     },
     ""},
    {"sha256 of 62 digits",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0",
                          Json{{"linux-amd64", MakeArchive("https://h/a", std::string(62, 'a'))}}));
     },
     "release 1.0.0 linux-amd64 archive has an invalid SHA-256"},
    {"sha256 with a non-hex digit",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0", Json{{"linux-amd64",
                                         MakeArchive("https://h/a", std::string(63, 'a') + "g")}}));
     },
     "release 1.0.0 linux-amd64 archive has an invalid SHA-256"},
    {"sha256 in upper case",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0",
                          Json{{"linux-amd64", MakeArchive("https://h/a", std::string(64, 'F'))}}));
     },
     ""},
    {"http archive URL",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0", Json{{"windows-amd64", MakeArchive("http://h/a.zip")}}));
     },
     "release 1.0.0 windows-amd64 archive URL is not https"},
    {"archive URL without a host",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0", Json{{"linux-amd64", MakeArchive("https:///a.zip")}}));
     },
     "release 1.0.0 linux-amd64 archive URL is not https"},
    {"HTTPS scheme in upper case",
     [](const KeyPair& k, auto&) {
       return WithRelease(
           k, MakeRelease("1.0.0", Json{{"linux-amd64", MakeArchive("HTTPS://h:8443/a")}}));
     },
     ""},
    {"invalid version",
     [](const KeyPair& k, auto&) { return WithRelease(k, MakeRelease("1.2.3-RC.1")); },
     "release version \"1.2.3-RC.1\" is not MAJOR.MINOR.PATCH or a -alpha.N, -beta.N or -rc.N "
     "prerelease"},
    {"release without archives",
     [](const KeyPair& k, auto&) {
       return WithRelease(k, Json{{"version", "2.0.0"}, {"released", "2026-01-01"}});
     },
     ""},
};

TEST(VerifyTest, CasesGiveTheirTexts) {
  KeyPair trusted;
  KeyPair other;
  const std::vector<PublicKey> keys{trusted.pub};
  for (const VerifyCase& c : kVerifyCases) {
    SCOPED_TRACE(c.name);
    auto got = Verify(c.envelope(trusted, other), keys);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(got->Schema, 1);
      EXPECT_TRUE(got->Generated.has_value());
    } else if (c.prefix) {
      ASSERT_FALSE(got.has_value());
      EXPECT_TRUE(got.error().message().starts_with(c.error)) << got.error().message();
      EXPECT_GT(got.error().message().size(), c.error.size()) << "the decoder's message follows";
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(VerifyTest, AcceptedManifestKeepsItsFields) {
  KeyPair k;
  Json r = MakeRelease("1.1.0");
  r["notes"] = "Faster grids";
  r["unknown"] = Json{{"ignored", true}};
  Json m = MakeManifest(Json::array({r}));
  const std::vector<PublicKey> keys{k.pub};
  auto got = Verify(SignedBy(k, m), keys);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  ASSERT_EQ(got->Releases.size(), 1u);
  EXPECT_EQ(got->Releases[0].Notes, "Faster grids");
  EXPECT_EQ(got->Releases[0].Archives.at("linux-amd64").Size, 1000);
  EXPECT_EQ(*got->Generated, *vantel::ParseRFC3339("2026-03-01T10:00:00Z"));
}

TEST(VersionTest, ValidityTable) {
  for (const char* bad : {"1.2.3-RC.1", "v1.2.3", "1.2", "1.2.3.4", "01.2.3", "1.2.3-rc",
                          "1.2.3-dev.1", "1.2.3+build", "", "1..3", "1.2.-3", "1.2.3-beta.01",
                          "9223372036854775808.0.0", "1.2.3-"}) {
    EXPECT_FALSE(parseVersion(bad).has_value()) << bad;
  }
  EXPECT_EQ(parseVersion("0.0.0"), (VersionNumbers{0, 0, 0, 3, 0}));
  EXPECT_EQ(parseVersion("10.20.30-beta.0"), (VersionNumbers{10, 20, 30, 1, 0}));
  EXPECT_EQ(parseVersion("9223372036854775807.0.0-rc.7"), (VersionNumbers{INT64_MAX, 0, 0, 2, 7}));
  for (const char* bad : {"07", "+7", "-1", ""}) EXPECT_FALSE(parseNumber(bad)) << bad;
  EXPECT_EQ(parseNumber("0"), 0);
}

TEST(VersionTest, Ordering) {
  const char* ordered[] = {"1.2.3-alpha.9", "1.2.3-alpha.10", "1.2.3-beta.0",
                           "1.2.3-rc.1",    "1.2.3",          "1.2.4-alpha.1"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_TRUE(newer(ordered[i + 1], ordered[i])) << ordered[i + 1] << " > " << ordered[i];
    EXPECT_FALSE(newer(ordered[i], ordered[i + 1]));
  }
  EXPECT_FALSE(newer("1.0.0", "1.0.0"));
}

Manifest Releases(std::vector<std::pair<std::string, bool>> versions) {
  Manifest m;
  m.Schema = 1;
  for (auto& [v, has_archive] : versions) {
    desktop::Release r;
    r.Version = v;
    if (has_archive) r.Archives["linux-amd64"] = {"https://h/a", kSHA, 1};
    m.Releases.push_back(r);
  }
  return m;
}

TEST(ChooseTest, PicksTheNewestCandidate) {
  struct Case {
    const char* running;
    std::vector<std::pair<std::string, bool>> releases;
    std::optional<std::string> want;
  } cases[] = {
      {"1.0.0-beta.10", {{"1.0.0-beta.11", true}, {"1.0.0", true}}, "1.0.0"},
      {"1.0.0-beta.10", {{"1.0.0", true}, {"1.0.0-beta.11", true}}, "1.0.0"},
      {"1.0.0", {{"1.1.0-rc.1", true}}, std::nullopt},
      {"1.0.0", {{"1.0.0", true}}, std::nullopt},
      {"1.0.0", {{"1.1.0", true}, {"2.0.0", false}}, "1.1.0"},
      {"1.0.0", {{"2.0.0", false}}, std::nullopt},
      {"dev", {{"2.0.0", true}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    Choice got = Choose(Releases(c.releases), c.running, kPlatform);
    if (!c.want) {
      EXPECT_FALSE(got.Newest.has_value());
    } else {
      ASSERT_TRUE(got.Newest.has_value());
      EXPECT_EQ(got.Newest->Version, *c.want);
    }
  }
}

TEST(ChooseTest, EqualVersionsKeepTheFirst) {
  Manifest m = Releases({{"1.1.0", true}, {"1.1.0", true}});
  m.Releases[0].Notes = "first";
  m.Releases[1].Notes = "second";
  EXPECT_EQ(Choose(m, "1.0.0", kPlatform).Newest->Notes, "first");
}

TEST(ParseKeysTest, ListsAndRefusals) {
  KeyPair a;
  KeyPair b;
  auto two = ParseKeys(a.PubBase64() + ",  " + b.PubBase64() + " , ,  ");
  ASSERT_TRUE(two.has_value()) << two.error().message();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0], a.pub);
  EXPECT_EQ((*two)[1], b.pub);

  std::string short_key = EncodeBase64(std::string(31, 'k'));
  auto bad = ParseKeys(a.PubBase64() + "," + short_key);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "public key \"" + short_key + "\" is not a base64 Ed25519 key");
  EXPECT_FALSE(ParseKeys("not base64!").has_value());

  auto none = ParseKeys(" , ");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace vantel::desktop
