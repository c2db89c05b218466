#version 300 es
// A GI texture drawn on the quad: texture coordinates from the first set, or from the baked
// lightmap set when _StaticUV1 is 1, each through its lightmap scale and offset. _Decode_HDR.x
// above 0 decodes rgb x (x alpha^y); _ConvertToLinearSpace shows gamma data as linear.
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 velto_LightmapST;
uniform highp vec4 velto_DynamicLightmapST;
uniform highp float _StaticUV1;
out highp vec2 xlv_TEXCOORD0;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_TEXCOORD0 = _StaticUV1 > 0.5 ? _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw
                                   : _glesMultiTexCoord0.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 _glesFragData0;
void main() {
  highp vec4 texel = texture(_MainTex, xlv_TEXCOORD0);
  highp vec3 color = texel.rgb;
  if (_Decode_HDR.x > 0.0) color *= _Decode_HDR.x * pow(texel.a, _Decode_HDR.y);
  if (_ConvertToLinearSpace > 0.5) color = pow(color, vec3(2.2));
  _glesFragData0 = vec4(color, 1.0);
}
#endif
