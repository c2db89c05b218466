#version 300 es
// Unlit colour: the vertex placed by the object matrices, every fragment `_Color`.
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp vec4 _Color;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() { _glesFragData0 = _Color; }
#endif
