// GLSL of the OpenGL back end: the shading modes of the renderer contract. Each source is
// preceded by "#version 330 core" (or the ES header) when compiled, and the fragment shader by
// "#define HOB_MODE n": one program per shading mode, so that a rasteriser that runs every branch
// of a shader for every pixel (llvmpipe does) pays only for the mode it draws.
#pragma once

namespace hob_gl_detail {

inline constexpr const char* kVertexShader = R"(
in vec2 a_pos;
in vec2 a_uv;
in vec2 a_local;
in vec2 a_half;
in vec4 a_radii;
in vec2 a_params;
in vec4 a_color;
in vec4 a_bcolor;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec2 v_local;
out vec4 v_color;
flat out vec2 v_half;
flat out vec4 v_radii;
flat out vec2 v_params;
flat out vec4 v_bcolor;
void main() {
  v_uv = a_uv;
  v_local = a_local;
  v_color = a_color;
  v_half = a_half;
  v_radii = a_radii;
  v_params = a_params;
  v_bcolor = a_bcolor;
  gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* kFragmentShader = R"(
in vec2 v_uv;
in vec2 v_local;
in vec4 v_color;
flat in vec2 v_half;
flat in vec4 v_radii;
flat in vec2 v_params;
flat in vec4 v_bcolor;
uniform sampler2D u_tex;
out vec4 frag;

float box_distance(vec2 p, vec2 h, vec4 r) {
  float rad = p.x < 0.0 ? (p.y < 0.0 ? r.x : r.w) : (p.y < 0.0 ? r.y : r.z);
  float rho = min(rad, min(h.x, h.y));
  vec2 q = abs(p) - h + rho;
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - rho;
}

float erf_as(float x) {
  float s = sign(x);
  float a = abs(x);
  float t = 1.0 / (1.0 + 0.3275911 * a);
  float y = 1.0 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t +
                   0.254829592) * t * exp(-a * a);
  return s * y;
}

float bayer(vec2 uv) {
  int X = int(floor(uv.x)) & 7;
  int Y = int(floor(uv.y)) & 7;
  int A = X ^ Y;
  int m = ((A & 1) << 5) | ((Y & 1) << 4) | (((A >> 1) & 1) << 3) | (((Y >> 1) & 1) << 2) |
          (((A >> 2) & 1) << 1) | ((Y >> 2) & 1);
  return (float(m) + 0.5) / 64.0;
}

void main() {
  const int mode = HOB_MODE;
  vec4 c = v_color;
  if (mode == 0) {
    float a = c.a * texture(u_tex, v_uv).r;
    frag = vec4(c.rgb * a, a);
    return;
  }
  if (mode == 4) {
    frag = vec4(c.rgb * c.a, c.a);
    return;
  }
  float d = box_distance(v_local, v_half, v_radii);
  if (mode == 1) {
    float outer = clamp(0.5 - d, 0.0, 1.0);
    float w = v_params.x;
    float inner = w > 0.0 ? clamp(0.5 - (d + w), 0.0, 1.0) : outer;
    float f = c.a * inner;
    float e = v_bcolor.a * (outer - inner);
    frag = vec4(c.rgb * f + v_bcolor.rgb * e, f + e);
  } else if (mode == 2) {
    float sigma = max(v_params.x, 0.01);
    float a = c.a * 0.5 * (1.0 - erf_as(d / (sigma * 1.41421356)));
    frag = vec4(c.rgb * a, a);
  } else if (mode == 5) {
    float t = bayer(v_uv);
    float k = (v_params.x <= t && t < c.a) ? v_bcolor.a * clamp(0.5 - d, 0.0, 1.0) : 0.0;
    frag = vec4(v_bcolor.rgb * k, k);
  } else {
    float k = c.a * clamp(0.5 - d, 0.0, 1.0);
    vec4 t = texture(u_tex, v_uv);
    frag = vec4(t.rgb * t.a * c.rgb * k, t.a * k);
  }
}
)";

}  // namespace hob_gl_detail
