#version 300 es
// The standard shader's passes in one text: entry 0 the base pass (ambient plus the main light),
// entry 1 the additive pass (defined FORWARD_ADD: one more light, no ambient), entry 2 the shadow
// caster (defined SHADOW_CASTER: depth only), entry 3 the meta pass of the realtime GI (defined
// META_PASS: albedo or emission placed in the lightmap space of the renderer's GI system).
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
out highp vec3 xlv_WORLDPOS;
out highp vec3 xlv_NORMAL;
out highp vec2 xlv_TEXCOORD0;
#ifdef META_PASS
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
uniform highp vec4 velto_LightmapST;
uniform highp vec4 velto_DynamicLightmapST;
uniform highp vec4 velto_MetaVertexControl;
#endif
void main() {
#ifdef META_PASS
  // x: the baked lightmap coordinates; otherwise the realtime ones.
  highp vec2 uv = velto_MetaVertexControl.x > 0.0 ? _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw
                                                  : _glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(uv, 0.0, 1.0);
#else
  gl_Position = glstate_matrix_mvp * _glesVertex;
#endif
  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform lowp vec4 _LightColor0;
uniform lowp vec4 glstate_lightmodel_ambient;
in highp vec3 xlv_WORLDPOS;
in highp vec3 xlv_NORMAL;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out mediump vec4 _glesFragData0;
#ifdef META_PASS
uniform highp vec4 velto_MetaFragmentControl;
uniform highp float velto_OneOverOutputBoost;
uniform highp float velto_MaxOutputValue;
#endif
void main() {
#if defined(META_PASS)
  // x: albedo, boosted and limited; y: emission (none in this shader), over the fixed-point
  // maximum of 97.
  highp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec4 result = vec4(0.0);
  if (velto_MetaFragmentControl.x > 0.0)
    result = vec4(clamp(pow(albedo.rgb, vec3(velto_OneOverOutputBoost)), vec3(0.0), vec3(velto_MaxOutputValue)), 1.0);
  if (velto_MetaFragmentControl.y > 0.0) result = vec4(vec3(0.0) / 97.0, 1.0);
  _glesFragData0 = result;
#elif defined(SHADOW_CASTER)
  _glesFragData0 = vec4(0.0);
#else
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  // A directional light has w 0 (its direction), a point light w 1 (its position).
  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w);
  highp vec3 toEye = normalize(_WorldSpaceCameraPos - xlv_WORLDPOS);
  mediump float diffuse = max(dot(n, toLight), 0.0);
  mediump float power = exp2(10.0 * _Glossiness + 1.0);
  mediump float specular = pow(max(dot(n, normalize(toLight + toEye)), 0.0), power) * _Glossiness;
  mediump vec3 diffuseColor = albedo.rgb * (1.0 - _Metallic);
  mediump vec3 specularColor = mix(vec3(0.04), albedo.rgb, _Metallic);
  mediump vec3 lit = (diffuseColor * diffuse + specularColor * specular) * _LightColor0.rgb;
#ifndef FORWARD_ADD
  lit += albedo.rgb * glstate_lightmodel_ambient.rgb * 2.0;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
#endif
}
#endif
