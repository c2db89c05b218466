#version 300 es
// Lightmap coordinates as positions: the baked set when _StaticUV1 is 1, else the realtime
// set, each through its lightmap scale and offset, in one colour.
#ifdef VERTEX
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 velto_LightmapST;
uniform highp vec4 velto_DynamicLightmapST;
uniform highp float _StaticUV1;
void main() {
  highp vec2 uv = _StaticUV1 > 0.5 ? _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw
                                   : _glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(uv, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp vec4 _Color;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() { _glesFragData0 = _Color; }
#endif
