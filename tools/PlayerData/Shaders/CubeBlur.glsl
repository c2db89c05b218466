#version 300 es
// Blurs level _Level of a cubemap into the next one: a tent of (2 _Radius + 1)^2 taps spaced
// _Texel x _Scale apart across the face, around the quad's direction.
uniform highp mat4 glstate_matrix_mvp;
uniform lowp samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vDirection;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  vDirection = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
in highp vec3 vDirection;
out lowp vec4 fragColor;
void main() {
  highp vec3 n = normalize(vDirection);
  highp vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  highp vec3 tangent = normalize(cross(up, n));
  highp vec3 bitangent = cross(n, tangent);
  highp float spacing = _Texel * _Scale * 2.0;
  int radius = int(_Radius);
  highp vec4 sum = vec4(0.0);
  highp float weights = 0.0;
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      highp float w = (_Radius + 1.0 - abs(float(x))) * (_Radius + 1.0 - abs(float(y)));
      highp vec3 d = n + (float(x) * tangent + float(y) * bitangent) * spacing;
      sum += textureLod(_MainTex, d, _Level) * w;
      weights += w;
    }
  }
  fragColor = sum / weights;
}
#endif
