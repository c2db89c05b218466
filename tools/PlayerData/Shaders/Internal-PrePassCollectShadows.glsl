#version 300 es
// The screen-space shadow mask of a directional light. The quad's normals carry each corner's
// camera-space ray to the far plane (z forward); the camera depth texture gives the eye depth
// along it, hence the world point. Its cascade comes from the split distances, or from the split
// spheres under stable fit (SHADOWS_SPLIT_SPHERES); its map sample is a hardware comparison
// (SHADOWS_NATIVE) or a compare of the stored depth, over 5 x 5 texels with PCF (each against
// the receiver plane's depth at that texel). Points beyond
// the last cascade are lit; the shadow fades out towards the shadow distance.
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
out highp vec3 ray;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  uv = in_TEXCOORD0;
  ray = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ProjectionParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 velto_ShadowSplitSpheres0;
uniform highp vec4 velto_ShadowSplitSpheres1;
uniform highp vec4 velto_ShadowSplitSpheres2;
uniform highp vec4 velto_ShadowSplitSpheres3;
uniform highp vec4 velto_ShadowSplitSqRadii;
uniform highp vec4 velto_ShadowFadeCenterAndType;
uniform highp vec4 _LightShadowData;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
in highp vec2 uv;
in highp vec3 ray;
out lowp vec4 fragColor;

// The receivers' depth bias in shadow-map depth units, against acne on surfaces at a slope to
// the light that the casters' own bias leaves.
const float kReceiverBias = 0.002;

float SampleShadow(vec3 c) {
#ifdef SHADOWS_NATIVE
  return texture(_ShadowMapTexture, c);
#else
  return texture(_ShadowMapTexture, c.xy).r < c.z ? 0.0 : 1.0;
#endif
}

void main() {
  float nearPlane = _ProjectionParams.y, farPlane = _ProjectionParams.z;
  float z = texture(_CameraDepthTexture, uv).r * 2.0 - 1.0;
  float depth = 2.0 * nearPlane * farPlane / (farPlane + nearPlane - z * (farPlane - nearPlane));
  vec4 world = _CameraToWorld * vec4(ray * (depth / max(ray.z, 1e-5)), 1.0);
#ifdef SHADOWS_SPLIT_SPHERES
  vec3 d0 = world.xyz - velto_ShadowSplitSpheres0.xyz;
  vec3 d1 = world.xyz - velto_ShadowSplitSpheres1.xyz;
  vec3 d2 = world.xyz - velto_ShadowSplitSpheres2.xyz;
  vec3 d3 = world.xyz - velto_ShadowSplitSpheres3.xyz;
  vec4 w = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), velto_ShadowSplitSqRadii));
  w.yzw = clamp(w.yzw - w.xyz, 0.0, 1.0);
#else
  vec4 w = vec4(greaterThanEqual(vec4(depth), _LightSplitsNear)) * vec4(lessThan(vec4(depth), _LightSplitsFar));
#endif
  vec4 c = (_World2Shadow * world) * w.x + (_World2Shadow1 * world) * w.y + (_World2Shadow2 * world) * w.z +
           (_World2Shadow3 * world) * w.w;
  float lit = 1.0;
#ifdef PCF
  // Receiver-plane bias: the depth slope of the receiver over the map's texels (derivatives taken
  // in uniform control flow), so that each neighbour sample compares against the receiver's depth
  // there and flat or sloped receivers do not shadow themselves.
  vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
  vec3 dx = dFdx(c.xyz), dy = dFdy(c.xyz);
  float det = dx.x * dy.y - dx.y * dy.x;
  vec2 slope = abs(det) > 1e-12 ? vec2(dy.y * dx.z - dx.y * dy.z, dx.x * dy.z - dy.x * dx.z) / det : vec2(0.0);
  // Neighbours across a silhouette or a cascade border give no plane: no slope there.
  bool edge = abs(dFdx(depth)) + abs(dFdy(depth)) > 0.05 * depth || dot(abs(dFdx(w)) + abs(dFdy(w)), vec4(1.0)) > 0.0;
  slope = edge ? vec2(0.0) : clamp(slope, vec2(-0.01) / texel.x, vec2(0.01) / texel.x);
#endif
  if (dot(w, vec4(1.0)) > 0.5) {
#ifdef PCF
    float sum = 0.0;
    for (int y = -2; y <= 2; ++y)
      for (int x = -2; x <= 2; ++x) {
        vec2 offset = vec2(float(x), float(y)) * texel;
        sum += SampleShadow(vec3(c.xy + offset, c.z + dot(slope, offset) - kReceiverBias));
      }
    lit = sum / 25.0;
#else
    lit = SampleShadow(vec3(c.xy, c.z - kReceiverBias));
#endif
  }
  float shade = mix(_LightShadowData.x, 1.0, lit);
  float fadeDistance = velto_ShadowFadeCenterAndType.w > 0.5 ? distance(world.xyz, velto_ShadowFadeCenterAndType.xyz)
                                                             : depth;
  shade = clamp(shade + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
  fragColor = vec4(shade);
}
#endif
