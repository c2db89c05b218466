#version 300 es
// Copies one level (_Level, fractional levels blend between mips) of a cubemap into a face.
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _MainTex;
uniform highp float _Level;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vDirection;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  vDirection = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
in highp vec3 vDirection;
out lowp vec4 fragColor;
void main() { fragColor = textureLod(_MainTex, vDirection, _Level); }
#endif
