#version 300 es
// Lens-flare elements: camera-space quads tinted by their colour over _FlareTexture.
uniform highp mat4 glstate_matrix_projection;
uniform lowp sampler2D _FlareTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 vUV;
void main() {
  gl_Position = glstate_matrix_projection * in_POSITION0;
  vColor = in_COLOR0;
  vUV = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 vColor;
in highp vec2 vUV;
out lowp vec4 fragColor;
void main() { fragColor = texture(_FlareTexture, vUV) * vColor; }
#endif
