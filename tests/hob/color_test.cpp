// Colour: OKLCH to sRGB against an independently computed table, mixing, references.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// Shift 24 gives alpha, 16 red, 8 green and 0 blue. The result is signed so that a difference of
// two channels can go below zero before std::abs.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Allows each channel to be off by one, since float conversion may round either way: 0xFF7ABDFF
// matches 0xFF7ABEFF but not 0xFF7ABFFF. Comparing per channel also keeps a carry in one byte from
// touching the next.
void ExpectNear(uint32_t got, uint32_t want, const char* what) {
  for (int shift : {24, 16, 8, 0}) {
    EXPECT_LE(std::abs(Channel(got, shift) - Channel(want, shift)), 1)
        << what << std::hex << " got 0x" << got << " want 0x" << want;
  }
}

// The syntax colours, converted from their OKLCH values with the published OKLab matrices in
// double precision (python3), channels clamped to 0..1 before sRGB encoding. Dark 5 and light
// 2, 4 and 5 lie outside sRGB and are clamped.
struct SyntaxCase {
  // The index runs from 1 to 7 and is used directly on the theme's syntax array.
  int dark, index;
  uint32_t srgb;
};
constexpr SyntaxCase kSyntax[] = {
    {1, 1, 0xFFC699F8}, {1, 2, 0xFF57D4D4}, {1, 3, 0xFF86D489}, {1, 4, 0xFFFBA962},
    {1, 5, 0xFF7ABDFF}, {1, 6, 0xFFEA91BC}, {1, 7, 0xFFFBA962}, {0, 1, 0xFF853DC2},
    {0, 2, 0xFF007B82}, {0, 3, 0xFF0A7E3A}, {0, 4, 0xFFC25600}, {0, 5, 0xFF0060C1},
    {0, 6, 0xFFB12B6E}, {0, 7, 0xFFC25600},
};

TEST(ColorTest, SyntaxColoursMatchTheReferenceTable) {
  for (const SyntaxCase& c : kSyntax) {
    // The table has no accent column because the syntax colours must come out the same under each
    // accent.
    for (int accent = 0; accent < HOB_ACCENT_COUNT; ++accent) {
      hob_theme t;
      hob_theme_build(&t, c.dark, accent);
      ExpectNear(t.syntax[c.index], c.srgb, c.dark ? "dark" : "light");
    }
  }
}

// The built-in theme's values where only roles are given, pinned so a change is deliberate.
constexpr uint32_t kNeutral[2][49] = {
    // dark, neutral accent: colours 1..49
    {
        0xFF0D0D0D, 0xFF141414, 0xFF1B1B1B, 0xFF222222, 0xFFF2F2F2, 0xFFB7B7B7, 0xFF868686,
        0xFF292929, 0xFF353535, 0xFF484848, 0xFFE4E4E4, 0xFFD1D1D1, 0xFFBEBEBE, 0xFF0D0D0D,
        0xFF53BE70, 0xFFEDB345, 0xFFF05653, 0xFF3AAAE4, 0xFFEBEBEB, 0xFF161616, 0xFF1D1D1D,
        0xFF242424, 0xFF2E2E2E, 0xFF3A3A3A, 0xFF242424, 0xFF2E2E2E, 0x80000000, 0xFF3A84CA,
        0xFF53A3F2, 0xFF54B66E, 0xFFDD8736, 0xFFB386E4, 0xFF00B8B9, 0xFFE97871, 0xFF3A84CA,
        0xFF41B0EB, 0xFF36C3B0, 0xFF62C37A, 0xFFE7BF4A, 0xFFF3625D, 0xFFD280DF, 0xFFA492FB,
        0xFFF28E42, 0xFFA6CF51, 0xFF35C5DB, 0xFF7792EE, 0xFFB484E8, 0xFFF07998, 0xFFAE8A6D,
    },
    // light, neutral accent: colours 1..49
    {
        0xFFFCFCFC, 0xFFFFFFFF, 0xFFF7F7F7, 0xFFF0F0F0, 0xFF161616, 0xFF4D4D4D, 0xFF747474,
        0xFFE1E1E1, 0xFFD4D4D4, 0xFFBEBEBE, 0xFF1B1B1B, 0xFF2E2E2E, 0xFF0B0B0B, 0xFFFCFCFC,
        0xFF05893E, 0xFFCB7F00, 0xFFCC272E, 0xFF1479B0, 0xFF1B1B1B, 0xFFFAFAFA, 0xFFF2F2F2,
        0xFFE8E8E8, 0xFFDBDBDB, 0xFFCACACA, 0xFFEEEEEE, 0xFFE4E4E4, 0x80000000, 0xFF3A84CA,
        0xFF1F7DCF, 0xFF1B9247, 0xFFB86000, 0xFF8F5FC0, 0xFF009496, 0xFFC34F4B, 0xFF3A84CA,
        0xFF1479B0, 0xFF1F8275, 0xFF05893E, 0xFFAC7D00, 0xFFCC272E, 0xFFA044AE, 0xFF7457D1,
        0xFFC66000, 0xFF6B8F00, 0xFF00869B, 0xFF455DC9, 0xFF884BC0, 0xFFC43766, 0xFF7D5B40,
    },
};
// A row is found by mode * 7 + accent - 1, with mode 0 for dark. Light with accent 3 gives 7 + 2 =
// 9, the row that starts with 0xFF008B35.
constexpr uint32_t kAccentShades[14][7] = {
    // dark: colours 11, 12, 13, 14, 26, 28, 35 for accents 1..7
    {0xFF9886ED, 0xFFAA9AFC, 0xFF8673D9, 0xFFFCFCFC, 0xFF3A3261, 0xFF9E8EEF, 0xFF9886ED},
    {0xFF449DF0, 0xFF60B0FF, 0xFF2F8ADC, 0xFFFCFCFC, 0xFF143C62, 0xFF53A3F2, 0xFF449DF0},
    {0xFF45B164, 0xFF62C37A, 0xFF2E9E52, 0xFFFCFCFC, 0xFF144623, 0xFF54B66E, 0xFF45B164},
    {0xFFCD8800, 0xFFDE9C31, 0xFFB97600, 0xFFFCFCFC, 0xFF523300, 0xFFD0901E, 0xFFCD8800},
    {0xFFE07937, 0xFFF08E54, 0xFFCB6620, 0xFFFCFCFC, 0xFF5B2C0D, 0xFFE28247, 0xFFE07937},
    {0xFFE6705F, 0xFFF68675, 0xFFD15D4D, 0xFFFCFCFC, 0xFF5D2820, 0xFFE87A69, 0xFFE6705F},
    {0xFFE26C8C, 0xFFF3829F, 0xFFCE597A, 0xFFFCFCFC, 0xFF5C2635, 0xFFE57693, 0xFFE26C8C},
    // light: colours 11, 12, 13, 14, 26, 28, 35 for accents 1..7
    {0xFF735ACC, 0xFF654ABB, 0xFF583DA6, 0xFFFCFCFC, 0xFFE7E4FF, 0xFF816DD2, 0xFF735ACC},
    {0xFF0073CF, 0xFF0064BE, 0xFF0055A9, 0xFFFCFCFC, 0xFFD4EBFF, 0xFF2784D5, 0xFF0073CF},
    {0xFF008B35, 0xFF007C25, 0xFF006C1A, 0xFFFCFCFC, 0xFFD6F0DA, 0xFF25984D, 0xFF008B35},
    {0xFFA95D00, 0xFF994E00, 0xFF864100, 0xFFFCFCFC, 0xFFF8E5CB, 0xFFB37000, 0xFFA95D00},
    {0xFFBB4900, 0xFFAA3900, 0xFF962D00, 0xFFFCFCFC, 0xFFFFE1D1, 0xFFC46016, 0xFFBB4900},
    {0xFFC13E2E, 0xFFAF2C1F, 0xFF9B2014, 0xFFFCFCFC, 0xFFFFDFD8, 0xFFCA5747, 0xFFC13E2E},
    {0xFFBD3964, 0xFFAC2856, 0xFF971C49, 0xFFFCFCFC, 0xFFFFDDE4, 0xFFC75374, 0xFFBD3964},
};

TEST(ColorTest, BuiltInThemeTableIsPinned) {
  for (int mode = 0; mode < 2; ++mode) {
    hob_theme t;
    // Mode 0 selects the dark half of the tables, while hob_theme_build takes 1 for dark, hence
    // the inversion.
    hob_theme_build(&t, mode == 0 ? 1 : 0, HOB_ACCENT_NEUTRAL);
    // Colours are numbered from 1 but the table starts at 0, so colour 49 is compared with entry
    // 48.
    for (int i = 1; i < 50; ++i) ExpectNear(t.colors[i], kNeutral[mode][i - 1], "neutral");
    for (int accent = 1; accent < HOB_ACCENT_COUNT; ++accent) {
      hob_theme_build(&t, mode == 0 ? 1 : 0, accent);
      // The order must match the columns of kAccentShades, since r indexes both.
      const int roles[7] = {11, 12, 13, 14, 26, 28, 35};
      for (int r = 0; r < 7; ++r) {
        ExpectNear(t.colors[roles[r]], kAccentShades[mode * 7 + accent - 1][r], "accent");
      }
    }
  }
}

TEST(ColorTest, OklchEndpointsAndRoundTrip) {
  EXPECT_EQ(hob_oklch(1.0f, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(hob_oklch(0.0f, 0, 0), 0xFF000000u);
  hob_oklab lab = hob_srgb_to_oklab(0xFF3366CCu);
  // The OKLab value carries no alpha, so it is handed in separately: 0.5 * 255 = 127.5, which
  // becomes 0x80.
  ExpectNear(hob_oklab_to_srgb(lab, 0.5f), 0x803366CCu, "round trip");
  hob_oklab white = hob_srgb_to_oklab(0xFFFFFFFFu);
  EXPECT_NEAR(white.L, 1.0f, 1e-3);
  EXPECT_NEAR(white.a, 0.0f, 1e-3);
  EXPECT_NEAR(hob_luminance(1, 1, 1), 1.0f, 1e-5);
  EXPECT_NEAR(hob_luminance(0, 0, 0), 0.0f, 1e-6);
  // Pure green yields just its own weight in the Rec. 709 luminance sum.
  EXPECT_NEAR(hob_luminance(0, 1, 0), 0.7152f, 1e-5);
}

// Covers factors outside 0 to 1, ends without alpha, and the blend itself. Colours are weighted by
// their alpha: a transparent red and an opaque blue at 0.5 give pure blue at half alpha, not
// purple.
TEST(ColorTest, MixEdges) {
  const uint32_t a = 0xFF102030u, b = 0x80F0E0D0u;
  // These compare exactly, so an end must come back untouched and not through a conversion that
  // might round. NaN counts as 0; as each ordered comparison with it is false, a plain t <= 0 test
  // would not catch it.
  for (float t : {0.0f, -1.0f, -0.0f, NAN}) EXPECT_EQ(hob_color_mix(a, b, t), a) << t;
  for (float t : {1.0f, 2.0f, INFINITY}) EXPECT_EQ(hob_color_mix(a, b, t), b) << t;
  // With no alpha on either side there is nothing to divide the weighted colour by, so the result
  // is plain zero.
  EXPECT_EQ(hob_color_mix(0x00FF0000u, 0x000000FFu, 0.5f), 0u);
  EXPECT_EQ(hob_color_mix(0x00FF0000u, 0xFF0000FFu, 0.00005f), 0u);  // alpha below 0.0001
  // Premultiplied: a transparent end lends no colour, only its alpha.
  ExpectNear(hob_color_mix(0x00FF0000u, 0xFF0000FFu, 0.5f), 0x800000FFu, "transparent a");
  ExpectNear(hob_color_mix(0xFF4080C0u, 0xFF4080C0u, 0.3f), 0xFF4080C0u, "same colour");
  uint32_t grey = hob_color_mix(0xFF000000u, 0xFFFFFFFFu, 0.5f);
  // Halfway is L = 0.5, a grey near 0x63 per channel. Averaging the sRGB bytes would give 0x80 and
  // fail.
  ExpectNear(grey, hob_oklch(0.5f, 0, 0), "halfway in OKLab");
}

TEST(ColorTest, AlphaFactor) {
  // The factor scales the alpha already present: 255 * 0.5 = 127.5 rounds to 0x80. Below, 128 * 4
  // is limited to 255 and a negative factor to 0, with the colour bits kept in each case.
  EXPECT_EQ(hob_color_alpha(0xFF112233u, 0.5f), 0x80112233u);
  EXPECT_EQ(hob_color_alpha(0x80112233u, 4.0f), 0xFF112233u);
  EXPECT_EQ(hob_color_alpha(0xFF112233u, -1.0f), 0x00112233u);
}

class ThemeTest : public HobTest {};

TEST_F(ThemeTest, ReferencesResolveThroughTheTheme) {
  // A reference has zero alpha, 0x1DC5 in the middle bytes and the colour number in the lowest
  // one. Numbers 1 to 35 resolve; 0 and 36 give 0, although the theme's colour array itself goes
  // on past 35.
  EXPECT_EQ(hob_color_resolve(ctx, 0x001DC505u), ctx->theme.colors[5]);
  EXPECT_EQ(hob_color_resolve(ctx, HOB_TOKEN(35)), ctx->theme.colors[35]);
  EXPECT_EQ(hob_color_resolve(ctx, 0x001DC524u), 0u);  // 36 is past the tokens
  EXPECT_EQ(hob_color_resolve(ctx, 0x001DC500u), 0u);
  EXPECT_EQ(hob_color_resolve(ctx, 0u), 0u);
  // The same low bytes with full alpha are an ordinary colour and pass through unchanged.
  EXPECT_EQ(hob_color_resolve(ctx, 0xFF1DC505u), 0xFF1DC505u);  // opaque: a plain colour
  EXPECT_EQ(hob_theme_color(ctx, 0), 0u);
  EXPECT_EQ(hob_theme_color(ctx, 36), 0u);
}

// Gives the OKLab hue in degrees from 0 up to 360. atan2 returns negative angles for the lower
// half, so -70 becomes 290. Greys have a and b near zero and no meaningful hue.
float HueOf(uint32_t c) {
  hob_oklab lab = hob_srgb_to_oklab(c);
  float h = std::atan2(lab.b, lab.a) * 180.0f / 3.14159265f;
  return h < 0 ? h + 360.0f : h;
}

TEST_F(ThemeTest, MetricTonesInBothModesAndAllAccents) {
  for (int dark = 0; dark < 2; ++dark) {
    for (int accent = 0; accent < HOB_ACCENT_COUNT; ++accent) {
      SCOPED_TRACE(testing::Message() << "dark " << dark << " accent " << accent);
      hob_set_theme_mode(ctx, dark, accent);
      // The mode is applied here before ctx->theme is read; the colour pointer below then refers
      // to the new values.
      hob_theme_apply(ctx);
      const uint32_t* c = ctx->theme.colors;
      EXPECT_EQ(hob_theme_metric(ctx, 0), c[6]);
      EXPECT_EQ(hob_theme_metric(ctx, 2), c[15]);
      EXPECT_EQ(hob_theme_metric(ctx, 3), c[16]);
      EXPECT_EQ(hob_theme_metric(ctx, 4), c[17]);
      EXPECT_EQ(hob_theme_metric(ctx, 8), c[11]);
      // Tones outside 0 to 8 fall back to the same colour as tone 0, on both sides of the range.
      EXPECT_EQ(hob_theme_metric(ctx, 9), c[6]);
      EXPECT_EQ(hob_theme_metric(ctx, -1), c[6]);
      // Hue is compared with a margin of 3 degrees because it is recovered from a colour already
      // rounded to 8 bits per channel.
      EXPECT_NEAR(HueOf(hob_theme_metric(ctx, 1)), dark ? 236 : 240, 3);
      EXPECT_NEAR(HueOf(hob_theme_metric(ctx, 5)), 290, 3);
      EXPECT_NEAR(HueOf(hob_theme_metric(ctx, 6)), 182, 3);
      EXPECT_NEAR(HueOf(hob_theme_metric(ctx, 7)), 322, 3);
      for (int k = -1; k < 10; ++k)
        EXPECT_EQ(hob_theme_kind_color(ctx, k), hob_theme_metric(ctx, k));
      if (accent == HOB_ACCENT_NEUTRAL) {
        EXPECT_FALSE(ctx->theme.has_accent);
        // Without an accent, colour 11 is a grey, so the search match has its own blue. With an
        // accent it simply equals colour 11.
        ExpectNear(c[35], hob_oklch(0.6f, 0.13f, 250), "neutral search match");
      } else {
        EXPECT_TRUE(ctx->theme.has_accent);
        EXPECT_EQ(c[35], c[11]);
      }
    }
  }
}

// Exact comparison works on these values, as small whole numbers have exact float forms.
TEST_F(ThemeTest, MetricsAsBuilt) {
  const hob_theme* t = hob_get_theme(ctx);
  EXPECT_EQ(t->control_radius, 10);
  EXPECT_EQ(t->popup_radius, 14);
  EXPECT_EQ(t->dialog_radius, 18);
  EXPECT_EQ(t->control_height_small, 30);
  EXPECT_EQ(t->control_height, 36);
  EXPECT_EQ(t->control_height_large, 44);
  EXPECT_EQ(t->small_size, 11);
  EXPECT_EQ(t->caption_size, 12);
  EXPECT_EQ(t->body_size, 13);
  EXPECT_EQ(t->large_size, 15);
  EXPECT_EQ(t->title_size, 17);
  EXPECT_EQ(t->display_size[0], 22);
  EXPECT_EQ(t->display_size[1], 28);
  EXPECT_EQ(t->display_size[2], 36);
  EXPECT_EQ(t->motion, 1.0f);
  EXPECT_EQ(t->text_scale, 1.0f);
  EXPECT_EQ(t->shadows[2].blur, 8.0f);
}

struct CallbackLog {
  int runs = 0;
  // Starts at -1 so that a reported 0 for light mode can be told from a callback that never ran.
  int32_t dark = -1;
};

// Runs on the theme being applied and may overwrite its colours. The user pointer is the one given
// at registration and must be a CallbackLog that is still alive.
void Customise(hob_theme* t, int32_t dark, void* user) {
  auto* log = static_cast<CallbackLog*>(user);
  log->runs++;
  log->dark = dark;
  t->colors[HOB_COL_BACKGROUND] = 0xFF123456u;
}

TEST_F(ThemeTest, ApplyKeepsMotionAndRunsTheCallbackOnce) {
  CallbackLog log;
  hob_ctx_set_theme_callback(ctx, Customise, &log);
  // Set before the mode change, so the check further down shows that a rebuild does not bring back
  // the default of 1.
  hob_get_theme(ctx)->motion = 0.0f;  // a headless app turns animations off
  hob_set_theme_mode(ctx, 0, HOB_ACCENT_ROSE);
  hob_theme_apply(ctx);
  // The count spans registration, mode change and apply together, so only one of the three may run
  // the callback.
  EXPECT_EQ(log.runs, 1);
  EXPECT_EQ(log.dark, 0);
  EXPECT_EQ(hob_get_theme(ctx)->motion, 0.0f);
  EXPECT_EQ(hob_get_theme(ctx)->colors[1], 0xFF123456u);
  EXPECT_EQ(hob_get_theme(ctx)->accent, HOB_ACCENT_ROSE);
  EXPECT_FALSE(hob_get_theme(ctx)->dark);
  // The context keeps two themes: theme_build as produced by the builder, and theme with the
  // callback's changes. Keeping them apart stops custom colours from leaking into the built one.
  EXPECT_NE(ctx->theme_build.colors[1], 0xFF123456u);  // the built theme stays as built
}

TEST_F(ThemeTest, OutOfRangeAccentIsNeutral) {
  hob_theme t;
  // An unknown accent must fall back before it is used to pick shades, and the theme must report
  // the neutral accent, not 42.
  hob_theme_build(&t, 1, 42);
  EXPECT_EQ(t.accent, HOB_ACCENT_NEUTRAL);
  EXPECT_FALSE(t.has_accent);
}

}  // namespace
}  // namespace hob_test
