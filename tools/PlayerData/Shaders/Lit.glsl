#version 300 es
// The lit shader's passes in one text, each entry defining its pass:
// BASE_PASS    ambient harmonics and the main directional light, plus up to four lights per
//              vertex (VERTEXLIGHT_ON) or the baked lightmap in place of both (LIGHTMAP_ON);
// ADD_PASS     one more light, added: POINT, SPOT (its cookie), DIRECTIONAL, POINT_COOKIE or
//              DIRECTIONAL_COOKIE;
// VERTEX_PASS  up to eight lights in view space, per vertex, over the scene's flat ambient;
// SHADOW_CASTER depth only, pulled in by the light's normal bias and pushed back by its bias;
//              with SHADOWS_CUBE the distance to the point light over its range, packed into
//              the four 8-bit channels.
// META_PASS    the realtime GI's meta pass: albedo or emission placed in the renderer's lightmap
//              space of its GI system.
// FOG_LINEAR, FOG_EXP and FOG_EXP2 fade towards the fog colour (the added light towards none).
// The lit passes' light is shadowed by SHADOWS_SCREEN (the screen-space mask), SHADOWS_DEPTH (its
// map, compared in hardware with SHADOWS_NATIVE, four taps with SHADOWS_SOFT) or SHADOWS_CUBE (a
// point light's packed distances), faded out towards the shadow distance.
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
#define USES_FOG 1
#endif
#if defined(BASE_PASS) && defined(VERTEXLIGHT_ON) && !defined(LIGHTMAP_ON)
#define FOUR_VERTEX_LIGHTS 1
#endif
#if !defined(SHADOW_CASTER) && (defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE))
#define RECEIVES_SHADOWS 1
#endif

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
#ifdef SHADOW_CASTER
uniform highp mat4 _World2Object;
uniform highp vec4 velto_LightShadowBias;
#endif
out highp vec3 xlv_WORLDPOS;
out highp vec3 xlv_NORMAL;
out highp vec2 xlv_TEXCOORD0;
out highp float xlv_FOGDEPTH;
#ifdef LIGHTMAP_ON
uniform highp vec4 velto_LightmapST;
out highp vec2 xlv_TEXCOORD1;
#endif
#if defined(FOUR_VERTEX_LIGHTS) || defined(VERTEX_PASS)
out highp vec3 xlv_VERTEXLIGHT;
uniform highp vec4 velto_LightColor0;
uniform highp vec4 velto_LightColor1;
uniform highp vec4 velto_LightColor2;
uniform highp vec4 velto_LightColor3;
#endif
#ifdef FOUR_VERTEX_LIGHTS
uniform highp vec4 velto_4LightPosX0;
uniform highp vec4 velto_4LightPosY0;
uniform highp vec4 velto_4LightPosZ0;
uniform highp vec4 velto_4LightAtten0;

// Four point or spot lights at once, without their cones: n.l over 1 + 25 d^2 / range^2.
highp vec3 ShadeFourLights(highp vec3 p, highp vec3 n) {
  highp vec4 dx = velto_4LightPosX0 - p.x;
  highp vec4 dy = velto_4LightPosY0 - p.y;
  highp vec4 dz = velto_4LightPosZ0 - p.z;
  highp vec4 d2 = max(dx * dx + dy * dy + dz * dz, vec4(1e-6));
  highp vec4 ndotl = max((dx * n.x + dy * n.y + dz * n.z) * inversesqrt(d2), vec4(0.0));
  highp vec4 k = ndotl / (1.0 + d2 * velto_4LightAtten0);
  return velto_LightColor0.rgb * k.x + velto_LightColor1.rgb * k.y + velto_LightColor2.rgb * k.z +
         velto_LightColor3.rgb * k.w;
}
#endif
#ifdef VERTEX_PASS
uniform highp vec4 velto_LightColor4;
uniform highp vec4 velto_LightColor5;
uniform highp vec4 velto_LightColor6;
uniform highp vec4 velto_LightColor7;
uniform highp vec4 velto_LightPosition0;
uniform highp vec4 velto_LightPosition1;
uniform highp vec4 velto_LightPosition2;
uniform highp vec4 velto_LightPosition3;
uniform highp vec4 velto_LightPosition4;
uniform highp vec4 velto_LightPosition5;
uniform highp vec4 velto_LightPosition6;
uniform highp vec4 velto_LightPosition7;
uniform highp vec4 velto_SpotDirection0;
uniform highp vec4 velto_SpotDirection1;
uniform highp vec4 velto_SpotDirection2;
uniform highp vec4 velto_SpotDirection3;
uniform highp vec4 velto_SpotDirection4;
uniform highp vec4 velto_SpotDirection5;
uniform highp vec4 velto_SpotDirection6;
uniform highp vec4 velto_SpotDirection7;
uniform highp vec4 velto_LightAtten0;
uniform highp vec4 velto_LightAtten1;
uniform highp vec4 velto_LightAtten2;
uniform highp vec4 velto_LightAtten3;
uniform highp vec4 velto_LightAtten4;
uniform highp vec4 velto_LightAtten5;
uniform highp vec4 velto_LightAtten6;
uniform highp vec4 velto_LightAtten7;

// One view-space light: a direction (w 0) or a position (w 1) with the cone (x cos of the half
// angle, y its fade rate; -1 and 1 without a cone), quadratic attenuation z and squared range w.
highp vec3 ViewSpaceLight(highp vec4 color, highp vec4 position, highp vec4 spotDirection, highp vec4 atten,
                          highp vec3 p, highp vec3 n) {
  highp vec3 toLight = position.xyz - p * position.w;
  highp float d2 = max(dot(toLight, toLight), 1e-6);
  toLight *= inversesqrt(d2);
  highp float k = 1.0 / (1.0 + atten.z * d2);
  if (position.w != 0.0 && d2 > atten.w) k = 0.0;
  highp float rho = max(dot(toLight, spotDirection.xyz), 0.0);
  k *= clamp((rho - atten.x) * atten.y, 0.0, 1.0);
  return color.rgb * k * max(dot(n, toLight), 0.0);
}
#endif

#ifdef META_PASS
in highp vec4 _glesMultiTexCoord2;
uniform highp vec4 velto_DynamicLightmapST;
uniform highp vec4 velto_MetaVertexControl;
#ifndef LIGHTMAP_ON
uniform highp vec4 velto_LightmapST;
#endif
#endif

void main() {
#if defined(META_PASS)
  // x: the baked lightmap coordinates; otherwise the realtime ones.
  highp vec2 uv = velto_MetaVertexControl.x > 0.0 ? _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw
                                                  : _glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(uv, 0.0, 1.0);
#elif defined(SHADOW_CASTER)
  // Moved inwards along its world normal by the light's normal bias (world units, z), then away
  // from the light by its depth bias (a clip-space offset) before the map's test.
  highp vec3 worldInward = normalize(mat3(_Object2World) * _glesNormal) * velto_LightShadowBias.z;
  gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz - mat3(_World2Object) * worldInward, 1.0);
  gl_Position.z += clamp(velto_LightShadowBias.x / gl_Position.w, 0.0, 1.0) * gl_Position.w;
#else
  gl_Position = glstate_matrix_mvp * _glesVertex;
#endif
  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
  xlv_FOGDEPTH = -viewPos.z;
#ifdef LIGHTMAP_ON
  xlv_TEXCOORD1 = _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw;
#endif
#ifdef FOUR_VERTEX_LIGHTS
  xlv_VERTEXLIGHT = ShadeFourLights(xlv_WORLDPOS, xlv_NORMAL);
#endif
#ifdef VERTEX_PASS
  highp vec3 n = normalize(mat3(glstate_matrix_modelview0) * _glesNormal);
  xlv_VERTEXLIGHT =
      ViewSpaceLight(velto_LightColor0, velto_LightPosition0, velto_SpotDirection0, velto_LightAtten0, viewPos, n) +
      ViewSpaceLight(velto_LightColor1, velto_LightPosition1, velto_SpotDirection1, velto_LightAtten1, viewPos, n) +
      ViewSpaceLight(velto_LightColor2, velto_LightPosition2, velto_SpotDirection2, velto_LightAtten2, viewPos, n) +
      ViewSpaceLight(velto_LightColor3, velto_LightPosition3, velto_SpotDirection3, velto_LightAtten3, viewPos, n) +
      ViewSpaceLight(velto_LightColor4, velto_LightPosition4, velto_SpotDirection4, velto_LightAtten4, viewPos, n) +
      ViewSpaceLight(velto_LightColor5, velto_LightPosition5, velto_SpotDirection5, velto_LightAtten5, viewPos, n) +
      ViewSpaceLight(velto_LightColor6, velto_LightPosition6, velto_SpotDirection6, velto_LightAtten6, viewPos, n) +
      ViewSpaceLight(velto_LightColor7, velto_LightPosition7, velto_SpotDirection7, velto_LightAtten7, viewPos, n);
#endif
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform sampler2D _MainTex;
uniform highp vec4 _Color;
in highp vec3 xlv_WORLDPOS;
in highp vec3 xlv_NORMAL;
in highp vec2 xlv_TEXCOORD0;
in highp float xlv_FOGDEPTH;
layout(location = 0) out highp vec4 _glesFragData0;
#if defined(FOUR_VERTEX_LIGHTS) || defined(VERTEX_PASS)
in highp vec3 xlv_VERTEXLIGHT;
#endif
#ifdef USES_FOG
uniform highp vec4 velto_FogParams;
uniform highp vec4 velto_FogColor;

// 1 where nothing of the fog shows, 0 where only fog does.
highp float FogFactor(highp float depth) {
#if defined(FOG_LINEAR)
  highp float f = depth * velto_FogParams.z + velto_FogParams.w;
#elif defined(FOG_EXP)
  highp float f = exp2(-velto_FogParams.y * depth);
#else
  highp float e = velto_FogParams.x * depth;
  highp float f = exp2(-e * e);
#endif
  return clamp(f, 0.0, 1.0);
}
#endif
#if defined(SHADOW_CASTER) && defined(SHADOWS_CUBE)
uniform highp vec4 _LightPositionRange;
#endif
#ifdef RECEIVES_SHADOWS
// x: 1 - the shadow strength; z and w: the fade towards the shadow distance over the view depth.
uniform highp vec4 _LightShadowData;
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
uniform highp vec4 _ScreenParams;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#else
uniform highp mat4 _World2Shadow;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
#endif

#if defined(SHADOWS_CUBE)
// Lit (1) unless the cube holds a nearer caster towards the point.
highp float CubeShadowTap(highp vec3 toPoint, highp float distance) {
  highp float stored = dot(texture(_ShadowMapTexture, toPoint), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  return distance - 0.01 > stored ? 0.0 : 1.0;
}
#elif defined(SHADOWS_DEPTH)
highp float DepthShadowTap(highp vec3 c) {
#ifdef SHADOWS_NATIVE
  return texture(_ShadowMapTexture, c);
#else
  return texture(_ShadowMapTexture, c.xy).r < c.z ? 0.0 : 1.0;
#endif
}
#endif

// The share of the light that reaches the point: 1 lit, 1 - strength fully shadowed.
highp float ShadowAttenuation(highp vec3 world, highp float viewDepth) {
#if defined(SHADOWS_SCREEN)
  // The mask holds strength and fade already.
  return texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#else
#if defined(SHADOWS_CUBE)
  highp vec3 toPoint = world - _LightPositionRange.xyz;
  highp float distance = length(toPoint) * _LightPositionRange.w;
#ifdef SHADOWS_SOFT
  highp float lit = 0.25 * (CubeShadowTap(toPoint + vec3(0.0078125), distance) +
                            CubeShadowTap(toPoint + vec3(-0.0078125, -0.0078125, 0.0078125), distance) +
                            CubeShadowTap(toPoint + vec3(-0.0078125, 0.0078125, -0.0078125), distance) +
                            CubeShadowTap(toPoint + vec3(0.0078125, -0.0078125, -0.0078125), distance));
#else
  highp float lit = CubeShadowTap(toPoint, distance);
#endif
#else
  highp vec4 c = _World2Shadow * vec4(world, 1.0);
  c.xyz /= c.w;
#ifdef SHADOWS_SOFT
  highp float lit = 0.25 * (DepthShadowTap(c.xyz + _ShadowOffsets0.xyz) + DepthShadowTap(c.xyz + _ShadowOffsets1.xyz) +
                            DepthShadowTap(c.xyz + _ShadowOffsets2.xyz) + DepthShadowTap(c.xyz + _ShadowOffsets3.xyz));
#else
  highp float lit = DepthShadowTap(c.xyz);
#endif
#endif
  highp float shade = mix(_LightShadowData.x, 1.0, lit);
  return clamp(shade + clamp(viewDepth * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#endif
}
#endif
#ifdef BASE_PASS
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 velto_SHAr;
uniform highp vec4 velto_SHAg;
uniform highp vec4 velto_SHAb;
uniform highp vec4 velto_SHBr;
uniform highp vec4 velto_SHBg;
uniform highp vec4 velto_SHBb;
uniform highp vec4 velto_SHC;
#ifdef LIGHTMAP_ON
uniform sampler2D velto_Lightmap;
uniform highp vec4 velto_Lightmap_HDR;
in highp vec2 xlv_TEXCOORD1;
#endif

// The ambient light from the second-order harmonics in the direction of the normal.
highp vec3 AmbientHarmonics(highp vec3 n) {
  highp vec4 n1 = vec4(n, 1.0);
  highp vec3 l01 = vec3(dot(velto_SHAr, n1), dot(velto_SHAg, n1), dot(velto_SHAb, n1));
  highp vec4 b = n.xyzz * n.yzzx;
  highp vec3 l2 = vec3(dot(velto_SHBr, b), dot(velto_SHBg, b), dot(velto_SHBb, b));
  return max(l01 + l2 + velto_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));
}
#endif
#ifdef ADD_PASS
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#endif

// The light's falloff over the squared distance divided by the squared range: 1 / (1 + 25 x),
// faded out linearly from x = 0.64 to x = 1 (the built-in attenuation ramp).
highp float Attenuation(highp float x) {
  highp float a = 1.0 / (1.0 + 25.0 * x);
  if (x > 1.0) return 0.0;
  if (x < 0.64000005) return a;
  return a * (1.0 - (x - 0.64000005) / 0.35999995);
}
#endif
#ifdef VERTEX_PASS
uniform highp vec4 glstate_lightmodel_ambient;
#endif

#ifdef META_PASS
uniform highp vec4 velto_MetaFragmentControl;
uniform highp float velto_OneOverOutputBoost;
uniform highp float velto_MaxOutputValue;
#endif

void main() {
#if defined(META_PASS)
  // x: albedo, boosted and limited; y: emission (none in this shader).
  highp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec4 result = vec4(0.0);
  if (velto_MetaFragmentControl.x > 0.0)
    result = vec4(clamp(pow(albedo.rgb, vec3(velto_OneOverOutputBoost)), vec3(0.0), vec3(velto_MaxOutputValue)), 1.0);
  if (velto_MetaFragmentControl.y > 0.0) result = vec4(0.0, 0.0, 0.0, 1.0);
  _glesFragData0 = result;
#elif defined(SHADOW_CASTER)
#ifdef SHADOWS_CUBE
  highp vec4 e = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) *
                       min(length(xlv_WORLDPOS - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999999));
  _glesFragData0 = e - e.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
#else
  _glesFragData0 = vec4(0.0);
#endif
#else
  highp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 light = vec3(0.0);
#ifdef BASE_PASS
#ifdef LIGHTMAP_ON
  light = texture(velto_Lightmap, xlv_TEXCOORD1).rgb * velto_Lightmap_HDR.x;
#else
  highp vec3 mainLight = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) * _LightColor0.rgb;
#ifdef RECEIVES_SHADOWS
  mainLight *= ShadowAttenuation(xlv_WORLDPOS, xlv_FOGDEPTH);
#endif
  light = AmbientHarmonics(n) + mainLight;
#ifdef FOUR_VERTEX_LIGHTS
  light += xlv_VERTEXLIGHT;
#endif
#endif
#endif
#ifdef ADD_PASS
  highp vec4 lightSpace = _LightMatrix0 * vec4(xlv_WORLDPOS, 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
#else
  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - xlv_WORLDPOS);
#endif
  highp float atten = 1.0;
#if defined(POINT)
  atten = Attenuation(dot(lightSpace.xyz, lightSpace.xyz));
#elif defined(POINT_COOKIE)
  atten = Attenuation(dot(lightSpace.xyz, lightSpace.xyz)) * texture(_LightTexture0, lightSpace.xyz).a;
#elif defined(SPOT)
  // In front of the light, inside the cookie's square, fading with distance.
  highp vec2 cookieUV = lightSpace.xy / max(lightSpace.w, 1e-6) + 0.5;
  atten = lightSpace.z > 0.0 ? texture(_LightTexture0, cookieUV).a * Attenuation(dot(lightSpace.xyz, lightSpace.xyz))
                             : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
  atten = texture(_LightTexture0, lightSpace.xy).a;
#endif
#ifdef RECEIVES_SHADOWS
  atten *= ShadowAttenuation(xlv_WORLDPOS, xlv_FOGDEPTH);
#endif
  light = max(dot(n, toLight), 0.0) * _LightColor0.rgb * atten;
#endif
#ifdef VERTEX_PASS
  light = glstate_lightmodel_ambient.rgb * 2.0 + xlv_VERTEXLIGHT;
#endif
  highp vec3 color = albedo.rgb * light;
#ifdef USES_FOG
#ifdef ADD_PASS
  color *= FogFactor(xlv_FOGDEPTH);
#else
  color = mix(velto_FogColor.rgb, color, FogFactor(xlv_FOGDEPTH));
#endif
#endif
  _glesFragData0 = vec4(color, albedo.a);
#endif
}
#endif
