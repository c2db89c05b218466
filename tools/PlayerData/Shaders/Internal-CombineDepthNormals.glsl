#version 300 es
// The camera's depth-normals texture from the deferred G-buffer: the view-space normal's x and y
// mapped to 0..1 from the world normal of target 2, and the linear 0..1 depth of target 1 (its
// coarse and fine bytes), as the depth-normals replacement shader writes them. Pixels without
// geometry keep the cleared (0.5, 0.5, 1, 1).
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 velto_MatrixV;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  uv = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
in highp vec2 uv;
out lowp vec4 fragColor;
void main() {
  vec4 normal = texture(_CameraGBufferTexture2, uv);
  if (normal.a < 0.5) discard;
  vec3 n = normalize(mat3(velto_MatrixV) * (normal.rgb * 2.0 - 1.0));
  vec4 depth = texture(_CameraGBufferTexture1, uv);
  fragColor = vec4(n.xy * 0.5 + 0.5, depth.r, depth.g);
}
#endif
