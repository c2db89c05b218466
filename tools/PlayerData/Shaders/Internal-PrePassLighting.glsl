#version 300 es
// The light pre-pass's lighting: one light's shape drawn into the light buffer. The base pass
// left the world normal mapped to 0..1 (rgb) and the specular power over 128 (a) in
// _CameraNormalsTexture; the depth comes from _CameraDepthTexture. Pass 0 (LDR) keeps
// exp2(-light) so that lights multiply into the buffer (entries 0-2: directional, point, spot);
// pass 1 (HDR, entries 3-5) adds the light.
// The light's diffuse part goes to rgb, its specular intensity to a.
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vRay;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  highp vec3 volumeRay = (_WorldToCamera * (_Object2World * in_POSITION0)).xyz;
  vRay = mix(volumeRay, in_NORMAL0, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _CameraNormalsTexture;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform lowp vec4 _LightColor;
in highp vec3 vRay;
out lowp vec4 fragColor;
void main() {
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  vec4 stored = texture(_CameraNormalsTexture, uv);
  vec3 n = normalize(stored.rgb * 2.0 - 1.0);
  // Eye depth from the non-linear depth buffer value.
  float nearPlane = _ProjectionParams.y, farPlane = _ProjectionParams.z;
  float z = texture(_CameraDepthTexture, uv).r * 2.0 - 1.0;
  float depth = 2.0 * nearPlane * farPlane / (farPlane + nearPlane - z * (farPlane - nearPlane));
  vec3 world = (_CameraToWorld * vec4(vRay * (depth / max(vRay.z, 1e-5)), 1.0)).xyz;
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
  float diffuse = max(dot(n, l), 0.0) * atten;
  vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - world));
  float specular = pow(max(dot(n, h), 0.0), max(stored.a * 128.0, 1.0)) * diffuse;
  vec4 light = vec4(_LightColor.rgb * diffuse, specular);
#ifdef HDR_PASS
  fragColor = light;
#else
  fragColor = exp2(-light);
#endif
}
#endif
