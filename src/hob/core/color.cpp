// sRGB <-> OKLab / OKLCH conversions and mixing. Colours are 0xAARRGGBB with straight alpha.
#include <cmath>

#include "hob/core/hob_internal.h"

namespace {

// Converts packed colours to OKLab and back by way of linear light, and does mixing and alpha
// scaling on top. The way in is Channel, ToLinear, OklabOfLinear; the way out is LinearOfOklab,
// ToEncoded, Byte. Values between the two ends stay unclamped floats, and range limits apply on
// the way out. The functions keep no state.
struct Rgb {
  float r, g, b;  // linear, 0..1 (unclamped when converted from OKLab)
};

float ToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float ToEncoded(float l) {
  if (!(l > 0.0f)) return 0.0f;  // also NaN
  if (l >= 1.0f) return 1.0f;
  return l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

// Rounds to the nearest step, so 0.5 gives 127.5 and then 128.
uint32_t Byte(float c01) {
  float v = std::round(c01 * 255.0f);
  return v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

float Channel(uint32_t color, int shift) {
  return static_cast<float>((color >> shift) & 0xFFu) / 255.0f;
}

Rgb LinearOf(uint32_t color) {
  return {ToLinear(Channel(color, 16)), ToLinear(Channel(color, 8)), ToLinear(Channel(color, 0))};
}

hob_oklab OklabOfLinear(Rgb c) {
  float l = 0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b;
  float m = 0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b;
  float s = 0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b;
  l = std::cbrt(l);
  m = std::cbrt(m);
  s = std::cbrt(s);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Inverse of OklabOfLinear: cubing undoes its cube roots. Channels can leave 0..1 for colours sRGB
// can't show.
Rgb LinearOfOklab(hob_oklab lab) {
  float l = lab.L + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
  float m = lab.L - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
  float s = lab.L - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

float Clamp01(float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; }  // NaN -> 0

}  // namespace

hob_oklab hob_srgb_to_oklab(uint32_t color) { return OklabOfLinear(LinearOf(color)); }

// Each channel is clipped on its own, so a colour outside sRGB can shift in hue as well as in
// strength.
uint32_t hob_oklab_to_srgb(hob_oklab lab, float alpha) {
  Rgb c = LinearOfOklab(lab);
  return Byte(Clamp01(alpha)) << 24 | Byte(ToEncoded(c.r)) << 16 | Byte(ToEncoded(c.g)) << 8 |
         Byte(ToEncoded(c.b));
}

// Hue is the angle in the a/b plane: 0 degrees puts all chroma in a, 90 degrees in b. The result
// is opaque.
uint32_t hob_oklch(float L, float C, float hue_deg) {
  float h = hue_deg * 3.14159265358979323846f / 180.0f;
  return hob_oklab_to_srgb({L, C * std::cos(h), C * std::sin(h)}, 1.0f);
}

uint32_t hob_color_mix(uint32_t a, uint32_t b, float t) {
  // The ends return the inputs bit for bit, without a trip through OKLab; a NaN t gives a.
  if (!(t > 0.0f)) return a;
  if (t >= 1.0f) return b;
  float aa = Channel(a, 24);
  float ab = Channel(b, 24);
  float alpha = aa + (ab - aa) * t;
  // Keeps the divisions by alpha below away from zero.
  if (alpha < 0.0001f) return 0;
  // Premultiplied: a transparent end contributes no colour, only its alpha.
  hob_oklab la = hob_srgb_to_oklab(a);
  hob_oklab lb = hob_srgb_to_oklab(b);
  // Opaque red mixed halfway with a fully transparent colour has wa 0.5, wb 0 and alpha 0.5, so
  // the result is the same red at alpha 128, not a darker one.
  float wa = aa * (1.0f - t);
  float wb = ab * t;
  hob_oklab mix = {(la.L * wa + lb.L * wb) / alpha, (la.a * wa + lb.a * wb) / alpha,
                   (la.b * wa + lb.b * wb) / alpha};
  return hob_oklab_to_srgb(mix, alpha);
}

// Scales alpha and leaves the colour bits untouched: 0x80FFFFFF at 0.5 becomes 0x40FFFFFF. A
// factor above 1 can raise alpha up to 255; a negative or NaN factor gives 0.
uint32_t hob_color_alpha(uint32_t color, float factor) {
  float alpha = Channel(color, 24) * (factor > 0.0f ? factor : 0.0f);
  return (color & 0x00FFFFFFu) | Byte(Clamp01(alpha)) << 24;
}

// Takes sRGB-encoded channels in 0..1, not linear ones. The weights add up to 1, so white gives 1.
float hob_luminance(float r, float g, float b) {
  return 0.2126f * ToLinear(r) + 0.7152f * ToLinear(g) + 0.0722f * ToLinear(b);
}
