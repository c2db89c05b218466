#version 300 es
// Canvas elements: positions are in canvas space, where the clip rectangle is given too.
// VELTO_UI_ALPHACLIP discards almost transparent pixels (a stencil mask's shape).
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
out lowp vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
out highp vec4 xlv_TEXCOORD1;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_COLOR = _glesColor * _Color;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  xlv_TEXCOORD1 = _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp float _UseClipRect;
uniform highp vec4 _ClipRect;
in lowp vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec4 xlv_TEXCOORD1;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  mediump vec4 color = (texture(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  if (_UseClipRect > 0.5) {
    highp vec2 inside = step(_ClipRect.xy, xlv_TEXCOORD1.xy) * step(xlv_TEXCOORD1.xy, _ClipRect.zw);
    color.a *= inside.x * inside.y;
  }
#ifdef VELTO_UI_ALPHACLIP
  if (color.a < 0.001) discard;
#endif
  _glesFragData0 = color;
}
#endif
