#version 300 es
// The error shader's one program: every vertex at its clip position, every pixel magenta.
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  _glesFragData0 = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
