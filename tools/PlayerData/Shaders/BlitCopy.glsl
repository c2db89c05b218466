#version 300 es
// Copies _MainTex over the unit quad (scale and offset in _MainTex_ST).
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform lowp sampler2D _MainTex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
in highp vec2 vUV;
out lowp vec4 fragColor;
void main() { fragColor = texture(_MainTex, vUV); }
#endif
