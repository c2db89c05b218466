#version 300 es
// The standard shader's passes in one text: entry 0 the base pass (ambient plus the main light),
// entry 1 the additive pass (defined FORWARD_ADD: one more light, no ambient), entry 2 the shadow
// caster (defined SHADOW_CASTER: depth only).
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
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
void main() {
#ifdef SHADOW_CASTER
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
