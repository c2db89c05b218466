#version 300 es
// The cube-map sky drawn on the skybox sphere: the cube map looked up along each vertex's
// direction, tinted.
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 xlv_TEXCOORD0;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform samplerCube _Tex;
uniform highp vec4 _Tint;
in highp vec3 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 _glesFragData0;
void main() {
  _glesFragData0 = vec4(texture(_Tex, xlv_TEXCOORD0).rgb * _Tint.rgb * 2.0, 1.0);
}
#endif
