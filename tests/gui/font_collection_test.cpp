// Fallback fonts as start-up hands them over, drawn in a headless window: a font collection
// (.ttc) made here with fontTools, whose second face is the only CJK font, is read face by face,
// and an emoji font that comes after several Latin ones still reaches every text role. The draw
// list's glyph quads are read back: each is a real glyph with ink, from the font that has it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "gui/gui.h"
#include "hob/core/hob.h"
#include "hob/core/hob_text.h"
#include "hob/host/hob_app.h"
#include "support/glyph_quads.h"
#include "support/test_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantel::testing::GlyphQuad;

const std::string kCjk = "\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93";  // 数据库
const std::string kEmoji = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89";    // 😀🎉

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr const char* kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Writes a collection of `faces` to `out` with fontTools; the error text, or empty. Debian's
// interpreter is the one python3-fonttools installs into.
std::string MakeCollection(const fs::path& out, const std::vector<std::string>& faces) {
  vantel::ProcessSpec spec;
  spec.argv = {"python3", "-c",
               "import sys\n"
               "from fontTools.ttLib import TTFont, TTCollection\n"
               "c = TTCollection()\n"
               "c.fonts = [TTFont(p) for p in sys.argv[2:]]\n"
               "c.save(sys.argv[1])\n",
               out.string()};
  spec.argv.insert(spec.argv.end(), faces.begin(), faces.end());
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  spec.search_path = "/usr/bin:/bin";
  auto run = vantel::Run(vantel::Context::Background(), spec);
  if (!run) return run.error().message();
  if (!run->exit.success()) return run->err;
  return "";
}

class FontCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {kDejaVu, kDejaVuSerif, kDejaVuMono, kDroid, kSymbola}) {
      if (fs::exists(path)) continue;
      if (getenv("CI")) FAIL() << "missing font " << path << "; run scripts/setup";
      GTEST_SKIP() << "missing font " << path << "; run scripts/setup";
    }
    const std::string made = MakeCollection(collection, {kDejaVuMono, kDroid});
    if (!made.empty()) {
      if (getenv("CI")) FAIL() << "fontTools could not make the collection: " << made;
      GTEST_SKIP() << "fontTools could not make the collection (python3-fonttools): " << made;
    }
    hob_app_config c = {};
    c.headless = 1;
    c.width = 640;
    c.height = 240;
    app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    ctx = hob_app_ui(app);
    // In start-up's order: Latin first, the collection in the CJK group, more Latin, and the
    // emoji font last.
    for (const std::string& path :
         {std::string(kDejaVu), collection.string(), std::string(kDejaVuSerif),
          std::string(kDejaVuMono), std::string(kSymbola)})
      ASSERT_EQ(gui_font_fallback(ctx, path.c_str()), 1) << path;
  }
  void TearDown() override {
    if (app) hob_app_destroy(app);
  }

  // One frame drawing each text in each role, one line apiece; its glyph quads, left to right.
  std::vector<GlyphQuad> Draw(const std::vector<std::pair<int32_t, std::string>>& lines) {
    hob_app_frame(app);
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_GROW, 1};
    n->height = {HOB_SIZE_GROW, 1};
    n->direction = HOB_DIR_COLUMN;
    hob_push_parent(ctx, root);
    for (const auto& [role, text] : lines)
      (void)hob_text(ctx, text.c_str(), -1, role, 20.0f, 0xFFFFFFFFu, 0);
    hob_close(ctx);
    hob_app_render(app);
    return vantel::testing::GlyphQuads(ctx);
  }

  vantel::testing::TempDir dir;
  fs::path collection = dir / "NotoSansCJK-Regular.ttc";
  hob_app* app = nullptr;
  hob_ctx* ctx = nullptr;
};

TEST_F(FontCollection, TheCollectionsCjkFaceAndTheLastEmojiFontDrawInEveryRole) {
  // The collection's second face is its CJK one: the only font here that has 数.
  uint32_t glyph = 0;
  const int32_t regular = hob_font_resolve(ctx, HOB_FONT_REGULAR);
  const int32_t cjkFont = hob_font_pick(ctx, regular, 0x6570, &glyph);
  ASSERT_NE(glyph, 0u) << "no font has the CJK ideograph";
  ASSERT_NE(hob_font_get(ctx, cjkFont), nullptr);
  EXPECT_EQ(hob_font_get(ctx, cjkFont)->face_index, 1);
  // The emoji font came last, after four other fallbacks.
  const int32_t emojiFont = hob_font_pick(ctx, regular, 0x1F600, &glyph);
  ASSERT_NE(glyph, 0u) << "no font has the emoji";

  for (int32_t role : {HOB_FONT_REGULAR, HOB_FONT_MEDIUM, HOB_FONT_DISPLAY, HOB_FONT_MONO}) {
    SCOPED_TRACE("role " + std::to_string(role));
    const std::vector<GlyphQuad> quads = Draw({{role, kCjk}, {role, kEmoji}});
    int cjk = 0, emoji = 0;
    for (const GlyphQuad& q : quads) {
      EXPECT_NE(q.glyph, 0u) << "a notdef box at x " << q.x;
      EXPECT_TRUE(q.ink) << "glyph " << q.glyph << " of font " << q.font << " has no ink";
      cjk += q.font == cjkFont;
      emoji += q.font == emojiFont;
    }
    EXPECT_EQ(quads.size(), 5u);  // three ideographs and two emoji, none left out
    EXPECT_EQ(cjk, 3);
    EXPECT_GE(emoji, 1);
  }
}

}  // namespace
