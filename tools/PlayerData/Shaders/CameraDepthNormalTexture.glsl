#version 300 es
// The view-space normal's x and y and the linear 0..1 depth of each visible point, as the
// camera's depth-normals texture holds them.
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec4 vNormalDepth;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  vNormalDepth.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * in_NORMAL0);
  vNormalDepth.w = -(glstate_matrix_modelview0 * in_POSITION0).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
in highp vec4 vNormalDepth;
out lowp vec4 fragColor;
void main() {
  // Normal x and y mapped to 0..1; the depth split into a coarse and a fine byte.
  highp vec3 n = normalize(vNormalDepth.xyz);
  highp float depth = clamp(vNormalDepth.w, 0.0, 1.0) * 255.0;
  fragColor = vec4(n.xy * 0.5 + 0.5, floor(depth) / 255.0, fract(depth));
}
#endif
