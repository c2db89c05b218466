#version 300 es
// The GUI's clipped drawing: style textures and blits take the texture times the vertex colour
// (doubled, as GUI colours are stored at half intensity); text (TEXT_PASS) takes the text colour
// with the font texture's alpha. Either way alpha is masked by the GUI clip texture at the
// vertex's place in the clip rectangle (_GUIClipTextureMatrix maps the rectangle onto the
// texture's opaque inner texels).
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
out lowp vec4 xlv_COLOR;
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  xlv_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
#ifdef TEXT_PASS
uniform lowp vec4 _Color;
#endif
in lowp vec4 xlv_COLOR;
in highp vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
#ifdef TEXT_PASS
  mediump vec4 color = vec4(_Color.rgb, _Color.a * texture(_MainTex, xlv_TEXCOORD0).a);
#else
  mediump vec4 color = 2.0 * texture(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
#endif
  color.a *= texture(_GUIClipTexture, xlv_TEXCOORD1).a;
  _glesFragData0 = color;
}
#endif
