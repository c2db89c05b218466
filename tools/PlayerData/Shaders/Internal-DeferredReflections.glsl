#version 300 es
// Deferred shading's reflections over the G-buffer of Internal-DeferredShading.glsl. Pass 0 (the
// default reflection as a quad, each probe as its box) reflects the view ray off the stored
// normal into the probe's cube, weighted by the specular intensity and, for a probe, by whether
// the point lies in its box; pass 1 adds the reflections buffer into the light buffer (LDR:
// multiplied in as exp2(-reflection); HDR: added).
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
uniform highp float _SrcBlend;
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
in highp vec3 vRay;
out lowp vec4 fragColor;
#ifdef REFLECT_PASS
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
uniform lowp samplerCube velto_SpecCube0;
uniform highp vec4 velto_SpecCube0_HDR;
uniform highp vec4 velto_SpecCube0_BoxMin;
uniform highp vec4 velto_SpecCube0_BoxMax;
void main() {
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  vec4 depthSpec = texture(_CameraGBufferTexture1, uv);
  vec3 n = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);
  float depth = (depthSpec.r + depthSpec.g / 255.0) / _ProjectionParams.w;
  vec3 world = (_CameraToWorld * vec4(vRay * (depth / max(vRay.z, 1e-5)), 1.0)).xyz;
  vec3 r = reflect(normalize(world - _WorldSpaceCameraPos), n);
  vec4 sampled = texture(velto_SpecCube0, r);
  vec3 color = sampled.rgb * velto_SpecCube0_HDR.x * depthSpec.b;
  bool inside = all(greaterThanEqual(world, velto_SpecCube0_BoxMin.xyz)) && all(lessThanEqual(world, velto_SpecCube0_BoxMax.xyz));
  fragColor = vec4(color, inside ? 1.0 : 0.0);
}
#else
uniform sampler2D _CameraReflectionsTexture;
void main() {
  vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
  // _SrcBlend is One (1) for an HDR light buffer, DstColor (2) for an LDR one.
  fragColor = _SrcBlend < 1.5 ? vec4(reflection, 1.0) : vec4(exp2(-reflection), 1.0);
}
#endif
#endif
