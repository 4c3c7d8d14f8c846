#include "stores/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "stores/startup_tables.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
using vantel::testing::EnvGuard;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(SystemFontsTest, DejaVuOnceThoughTwoGroupsNameIt) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  vantel::testing::TempDir tmp;
  EnvGuard data("XDG_DATA_HOME", (tmp / "data").string());
  auto fonts = systemFonts();
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), kDejaVu), 1);
  EXPECT_LE(fonts.size(), fallbackFontGroups("linux").size());
}

TEST(SystemFontsTest, UserFontsComeFirstInGroupOrder) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  vantel::testing::TempDir tmp;
  fs::create_directories(tmp / "data" / "fonts" / "noto");
  std::ofstream(tmp / "data" / "fonts" / "noto" / "NotoSans-Regular.ttf") << "font";
  std::ofstream(tmp / "data" / "fonts" / "FreeSerif.ttf") << "font";
  EnvGuard data("XDG_DATA_HOME", (tmp / "data").string());
  // Other fallback fonts the machine has installed (CJK, symbols) may stand between these; the
  // order of the planted ones and DejaVu is what the groups decide.
  auto fonts = systemFonts();
  const std::vector<std::string> planted{"NotoSans-Regular.ttf", "DejaVuSans.ttf", "FreeSerif.ttf"};
  std::vector<std::string> ours;
  for (const auto& p : fonts) {
    std::string name = fs::path(p).filename().string();
    if (std::find(planted.begin(), planted.end(), name) == planted.end()) continue;
    ours.push_back(name);
    if (name == "NotoSans-Regular.ttf") {
      EXPECT_EQ(p, (tmp / "data" / "fonts" / "noto" / "NotoSans-Regular.ttf").string());
    }
    if (name == "DejaVuSans.ttf") {
      EXPECT_EQ(p, kDejaVu);
    }
  }
  EXPECT_EQ(ours, planted);
}

TEST(SystemFontsTest, NoCandidateGivesAnEmptyList) {
  vantel::testing::TempDir tmp;
  fs::create_directories(tmp / "fonts");
  std::ofstream(tmp / "fonts" / "Other.ttf") << "font";
  EXPECT_TRUE(findFallbackFonts({tmp / "fonts", tmp / "missing"}).empty());
}

// Emoji need a font of their own: the Debian symbol font is found under either of its names,
// after the fonts of the other groups.
TEST(SystemFontsTest, TheEmojiFontComesLast) {
  for (const char* name : {"Symbola.ttf", "Symbola_hint.ttf"}) {
    vantel::testing::TempDir tmp;
    fs::create_directories(tmp / "fonts" / "ancient-scripts");
    std::ofstream(tmp / "fonts" / "ancient-scripts" / name) << "font";
    std::ofstream(tmp / "fonts" / "DejaVuSans.ttf") << "font";
    EXPECT_EQ(findFallbackFonts({tmp / "fonts"}),
              (std::vector<std::string>{(tmp / "fonts" / "DejaVuSans.ttf").string(),
                                        (tmp / "fonts" / "ancient-scripts" / name).string()}))
        << name;
  }
}

TEST(SystemFontsTest, EarlierFoldersWinAndLinkedFoldersAreNotWalked) {
  vantel::testing::TempDir tmp;
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "b");
  std::ofstream(tmp / "a" / "FreeSans.ttf") << "font";
  std::ofstream(tmp / "b" / "FreeSans.ttf") << "font";
  fs::create_directory_symlink(tmp / "b", tmp / "a" / "loop");
  auto fonts = findFallbackFonts({tmp / "a", tmp / "b"});
  // Group 1 and group 3 both end at FreeSans.ttf: one path, from the first folder.
  EXPECT_EQ(fonts, (std::vector<std::string>{(tmp / "a" / "FreeSans.ttf").string()}));
}

TEST(SystemFontsTest, FolderOrder) {
  EnvGuard home("HOME", "/home/u");
  EnvGuard data("XDG_DATA_HOME", "/home/u/data");
  EnvGuard dirs("XDG_DATA_DIRS", "/opt/share:/usr/share/");
  EXPECT_EQ(fontFolders(),
            (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts",
                                   "/home/u/data/fonts", "/home/u/.fonts", "/opt/share/fonts"}));
}

}  // namespace
}  // namespace vantel::store
