#version 300 es
// Halo discs: vertices in camera space with their colour; the falloff texture shapes the glow.
uniform highp mat4 glstate_matrix_projection;
uniform lowp sampler2D _HaloFalloff;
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
void main() { fragColor = vColor * texture(_HaloFalloff, vUV).a; }
#endif
