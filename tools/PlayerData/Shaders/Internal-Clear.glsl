#version 300 es
// Clears by drawing: the vertex colour at the vertex depth.
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  _glesFragData0 = xlv_COLOR;
}
#endif
