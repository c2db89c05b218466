#version 300 es
// Deferred shading's lighting and final passes. The G-buffer holds, per pixel: target 0 the
// diffuse colour (rgb) and occlusion (a); target 1 the camera-space depth over the far plane
// split into a coarse (r) and a fine (g) byte, the specular intensity (b) and smoothness (a);
// target 2 the world normal mapped to 0..1 (rgb); target 3 the light buffer. In LDR the light
// buffer keeps exp2(-light) so that lights multiply into it (DstColor Zero); in HDR it keeps the
// light itself and lights add (One One). The final pass turns the LDR buffer back into colour.
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ScreenParams;
uniform highp float _LightAsQuad;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vRay;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
#ifdef LIGHT_PASS
  // A quad carries the camera-space point of its corner as normal; a light volume's own
  // position is taken into camera space.
  highp vec3 volumeRay = (_WorldToCamera * (_Object2World * in_POSITION0)).xyz;
  vRay = mix(volumeRay, in_NORMAL0, _LightAsQuad);
#else
  vRay = vec3(0.0);
#endif
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 vRay;
out lowp vec4 fragColor;
#ifdef LIGHT_PASS
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform lowp vec4 _LightColor;
uniform highp float _SrcBlend;
void main() {
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  vec4 albedo = texture(_CameraGBufferTexture0, uv);
  vec4 depthSpec = texture(_CameraGBufferTexture1, uv);
  vec3 n = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);
  float depth = (depthSpec.r + depthSpec.g / 255.0) / _ProjectionParams.w;
  vec3 cameraPoint = vRay * (depth / max(vRay.z, 1e-5));
  vec3 world = (_CameraToWorld * vec4(cameraPoint, 1.0)).xyz;
#ifdef DIRECTIONAL
  vec3 l = -normalize(_LightDir.xyz);
  float atten = 1.0;
#else
  vec3 d = _LightPos.xyz - world;
  vec3 l = normalize(d);
  float atten = clamp(1.0 - dot(d, d) * _LightPos.w, 0.0, 1.0);
#ifdef SPOT
  atten *= smoothstep(0.0, 0.1, dot(-l, normalize(_LightDir.xyz)) - 0.7);
#endif
#endif
  vec3 light = albedo.rgb * _LightColor.rgb * max(dot(n, l), 0.0) * atten;
  // _SrcBlend is One (1) for an HDR light buffer, DstColor (2) for an LDR one.
  fragColor = _SrcBlend < 1.5 ? vec4(light, 1.0) : vec4(exp2(-light), 1.0);
}
#else
uniform sampler2D _LightBuffer;
void main() {
  vec3 encoded = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
  fragColor = vec4(-log2(max(encoded, vec3(1.0 / 1024.0))), 1.0);
}
#endif
#endif
