#version 300 es
// Widgets: the texture times the vertex colour, in the space of the widgets' panel. The
// clipping variants fade the colour out at the edges of up to four nested clip rectangles
// (CLIP_1 to CLIP_4 set CLIP_COUNT: _ClipRangeN maps a position to -1..1 inside rectangle N, _ClipArgsN holds
// its edge sharpness and the sine and cosine of its rotation), by the alpha of a mask texture
// (TEXTURE_CLIP), or by one rectangle given through the main texture's offset and scale
// (LEGACY_SOFT_CLIP). PREMULTIPLIED fades every channel, for premultiplied colours.
#if defined(CLIP_4)
#define CLIP_COUNT 4
#elif defined(CLIP_3)
#define CLIP_COUNT 3
#elif defined(CLIP_2)
#define CLIP_COUNT 2
#elif defined(CLIP_1)
#define CLIP_COUNT 1
#else
#define CLIP_COUNT 0
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _ClipRange0;
uniform highp vec4 _ClipRange1;
uniform highp vec4 _ClipRange2;
uniform highp vec4 _ClipRange3;
uniform highp vec4 _ClipArgs0;
uniform highp vec4 _ClipArgs1;
uniform highp vec4 _ClipArgs2;
uniform highp vec4 _ClipArgs3;
uniform highp vec4 _MainTex_ST;
out lowp vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
out highp vec4 xlv_TEXCOORD1;
out highp vec4 xlv_TEXCOORD2;
highp vec2 Rotated(highp vec2 v, highp vec2 sinCos) { return vec2(v.x * sinCos.y - v.y * sinCos.x, v.x * sinCos.x + v.y * sinCos.y); }
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  highp vec2 p = _glesVertex.xy;
  xlv_TEXCOORD1 = vec4(0.0);
  xlv_TEXCOORD2 = vec4(0.0);
#if defined(TEXTURE_CLIP)
  xlv_TEXCOORD1.xy = p * _ClipRange0.zw + _ClipRange0.xy;
#elif defined(LEGACY_SOFT_CLIP)
  xlv_TEXCOORD1.xy = p * _MainTex_ST.xy + _MainTex_ST.zw;
#else
#if CLIP_COUNT >= 1
  xlv_TEXCOORD1.xy = Rotated(p, _ClipArgs0.zw) * _ClipRange0.zw + _ClipRange0.xy;
#endif
#if CLIP_COUNT >= 2
  xlv_TEXCOORD1.zw = Rotated(p, _ClipArgs1.zw) * _ClipRange1.zw + _ClipRange1.xy;
#endif
#if CLIP_COUNT >= 3
  xlv_TEXCOORD2.xy = Rotated(p, _ClipArgs2.zw) * _ClipRange2.zw + _ClipRange2.xy;
#endif
#if CLIP_COUNT >= 4
  xlv_TEXCOORD2.zw = Rotated(p, _ClipArgs3.zw) * _ClipRange3.zw + _ClipRange3.xy;
#endif
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform sampler2D _ClipTex;
uniform highp vec4 _ClipArgs0;
uniform highp vec4 _ClipArgs1;
uniform highp vec4 _ClipArgs2;
uniform highp vec4 _ClipArgs3;
uniform highp vec4 _ClipSharpness;
in lowp vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec4 xlv_TEXCOORD1;
in highp vec4 xlv_TEXCOORD2;
layout(location = 0) out mediump vec4 _glesFragData0;
highp float EdgeFade(highp vec2 clip, highp vec2 sharpness) {
  highp vec2 f = (vec2(1.0) - abs(clip)) * sharpness;
  return clamp(min(f.x, f.y), 0.0, 1.0);
}
void main() {
  mediump vec4 color = texture(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
  highp float fade = 1.0;
#if defined(TEXTURE_CLIP)
  fade = texture(_ClipTex, xlv_TEXCOORD1.xy * 0.5 + vec2(0.5)).a;
#elif defined(LEGACY_SOFT_CLIP)
  fade = EdgeFade(xlv_TEXCOORD1.xy, _ClipSharpness.xy);
#else
#if CLIP_COUNT >= 1
  fade = EdgeFade(xlv_TEXCOORD1.xy, _ClipArgs0.xy);
#endif
#if CLIP_COUNT >= 2
  fade *= EdgeFade(xlv_TEXCOORD1.zw, _ClipArgs1.xy);
#endif
#if CLIP_COUNT >= 3
  fade *= EdgeFade(xlv_TEXCOORD2.xy, _ClipArgs2.xy);
#endif
#if CLIP_COUNT >= 4
  fade *= EdgeFade(xlv_TEXCOORD2.zw, _ClipArgs3.xy);
#endif
#endif
#ifdef PREMULTIPLIED
  color *= fade;
#else
  color.a *= fade;
#endif
  _glesFragData0 = color;
}
#endif
