#version 300 es
// Particles over the particle vertex: position (world space for quads), normal, colour, the
// current frame's UV and, in the tangent, the next frame's UV and the blend between the two
// frames of a texture sheet. The texture is tinted by the vertex colour and twice the tint
// colour (grey 0.5 leaves it as it is). Entries by define: the alpha-blended and additive
// shaders share the plain entry, MULTIPLY fades towards white by alpha, LIT adds the main light
// and ambient through the quad's normal, MESH reads one UV set whose third component is the
// frame blend of mesh particles.
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesTANGENT;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
out lowp vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
out mediump float xlv_BLEND;
#ifdef LIT
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform lowp vec4 glstate_lightmodel_ambient;
out lowp vec3 xlv_LIGHT;
#endif
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
#ifdef MESH
  xlv_TEXCOORD1 = xlv_TEXCOORD0;
  xlv_BLEND = 0.0;
#else
  xlv_TEXCOORD1 = _glesTANGENT.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  xlv_BLEND = _glesTANGENT.z;
#endif
#ifdef LIT
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  highp vec3 worldPos = (_Object2World * _glesVertex).xyz;
  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - worldPos * _WorldSpaceLightPos0.w);
  xlv_LIGHT = glstate_lightmodel_ambient.rgb * 2.0 + _LightColor0.rgb * max(dot(n, toLight), 0.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _TintColor;
in lowp vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
in mediump float xlv_BLEND;
#ifdef LIT
in lowp vec3 xlv_LIGHT;
#endif
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  mediump vec4 tex = mix(texture(_MainTex, xlv_TEXCOORD0), texture(_MainTex, xlv_TEXCOORD1), xlv_BLEND);
  mediump vec4 c = 2.0 * xlv_COLOR * _TintColor * tex;
#ifdef LIT
  c.rgb *= xlv_LIGHT;
#endif
#ifdef MULTIPLY
  c = mix(vec4(1.0), xlv_COLOR * tex, xlv_COLOR.a * tex.a);
#endif
  _glesFragData0 = c;
}
#endif
