#version 300 es
// The six-faced sky: entry i (FACE_0 .. FACE_5) draws cube face i (z+, z-, x+, x-, y+, y-) with
// that face's texture, tinted.
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
precision highp float;
#if defined(FACE_0)
uniform sampler2D _FrontTex;
#define FACE_TEXTURE _FrontTex
#elif defined(FACE_1)
uniform sampler2D _BackTex;
#define FACE_TEXTURE _BackTex
#elif defined(FACE_2)
uniform sampler2D _RightTex;
#define FACE_TEXTURE _RightTex
#elif defined(FACE_3)
uniform sampler2D _LeftTex;
#define FACE_TEXTURE _LeftTex
#elif defined(FACE_4)
uniform sampler2D _UpTex;
#define FACE_TEXTURE _UpTex
#else
uniform sampler2D _DownTex;
#define FACE_TEXTURE _DownTex
#endif
uniform highp vec4 _Tint;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 _glesFragData0;
void main() {
  _glesFragData0 = vec4(texture(FACE_TEXTURE, xlv_TEXCOORD0).rgb * _Tint.rgb * 2.0, 1.0);
}
#endif
