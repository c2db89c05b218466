#version 300 es
// Mixes two cubemaps at mip _Level by _value; the quad's texture coordinate is the direction.
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _TexA;
uniform lowp samplerCube _TexB;
uniform highp float _value;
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
void main() {
  fragColor = mix(textureLod(_TexA, vDirection, _Level), textureLod(_TexB, vDirection, _Level), _value);
}
#endif
