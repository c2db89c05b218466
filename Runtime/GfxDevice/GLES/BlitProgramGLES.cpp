/*
 * Builds and draws the device's built-in copy pass. The shader text is put together for the API
 * level, compiled once into a BlitProgramGLES record, and the draws then go through Blit, which
 * binds program, vertices, indices, texture and uniforms before drawing one triangle. BlitFull and
 * BlitRegion differ in the offset and scale they pass, and BlitRegion also swaps the viewport and
 * scissor around the draw. BuildBlitProgram has to succeed before a draw has any effect.
 */
#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"

namespace {

// GLSL wants the version directive ahead of other code, so both source builders put this string
// first. ES 2 gets no directive, which GLSL ES reads as version 1.00.
const char* VersionLine(int level) {
  if (IsGLESLevelDesktop(level)) return "#version 150";
  if (IsGLESLevelES3(level)) return "#version 300 es";
  return "";
}

// Lets one shader body serve both GLSL dialects. ES 2 leaves DECLARE_FRAG_COLOR undefined, so the
// #ifdef in the fragment source drops the output declaration there and the colour goes to
// gl_FragColor.
const char* CompatibilityDefines(int level) {
  if (level == kGLESLevelES2)
    return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
           "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
  return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
         "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
         "#define SAMPLE_TEXTURE_2D texture\n";
}

// One triangle over the whole viewport: (x, y, u, v) per vertex.
const float kBlitVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
// The corners reach past the viewport so that clipping leaves exactly a full rectangle: x runs
// from -1 to 3 while u runs from 0 to 2, so at the right edge, x = 1, u is 1.
const uint16_t kBlitIndices[3] = {0, 1, 2};

}  // namespace

std::string GetBlitVertexSource(int level) {
  return FormatString(
      "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
      "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
      "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
      VersionLine(level), CompatibilityDefines(level));
}

// The conversion picks its curve per channel through step(): 0.001 takes the linear part and
// becomes 0.01292, while 1.0 takes the power part and gives 1.055 - 0.055 = 1.0. Alpha is not
// converted in either variant.
std::string GetBlitFragmentSource(int level, int variant, bool srgbOutput) {
  const char* function =
      srgbOutput ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                   "vec3(0.055), step(vec3(0.003130), c));\n}\n"
                 : "";
  const char* output = variant == kBlitKeepAlpha ? (srgbOutput ? "vec4(LinearToSRGB(c.rgb), c.a)" : "c")
                                                 : (srgbOutput ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(c.rgb, 1.0)");
  return FormatString(
      "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
      "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
      "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
      VersionLine(level), CompatibilityDefines(level), function, output);
}

bool BuildBlitProgram(ApiGLES& api, GLESDeviceServices& services, BlitProgramGLES& blit, int variant, bool srgbOutput) {
  // Neither variant nor srgbOutput is compared with the existing program, so changing them takes a
  // ReleaseBlitProgram first.
  if (blit.program != 0) return true;
  const int level = api.GetLevel();
  const std::string vertexSource = GetBlitVertexSource(level);
  const std::string fragmentSource = GetBlitFragmentSource(level, variant, srgbOutput);
  GLuint vertex = api.CompileShader(kGLStageVertex, vertexSource.c_str());
  GLuint fragment = api.CompileShader(kGLStageFragment, fragmentSource.c_str());
  blit.program = api.CreateProgram(vertex, 0, 0, 0, fragment);
  if (blit.program != 0) {
    // Attribute locations take effect at link time, so this must come before LinkProgram. Slot 0
    // is the one Blit feeds.
    api.gl.glBindAttribLocation(blit.program, 0, "vertex");
    api.LinkProgram(blit.program);
  }
  api.DeleteShader(vertex);
  api.DeleteShader(fragment);
  if (blit.program == 0) return false;
  blit.textureLocation = api.gl.glGetUniformLocation(blit.program, "tex");
  blit.uvOffsetAndScaleLocation = api.gl.glGetUniformLocation(blit.program, "uvOffsetAndScale");
  blit.vertexBuffer = api.CreateGLBuffer(kGLBufferArray, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
  blit.indexBuffer = api.CreateGLBuffer(kGLBufferElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
  services.CreateBlitStates(blit);
  return true;
}

void ReleaseBlitProgram(ApiGLES& api, BlitProgramGLES& blit) {
  if (blit.program != 0) api.DeleteProgram(blit.program);
  if (blit.vertexBuffer != 0) api.DeleteBuffer(blit.vertexBuffer);
  if (blit.indexBuffer != 0) api.DeleteBuffer(blit.indexBuffer);
  // Resetting the whole record clears the stale names, so a later BuildBlitProgram compiles again
  // and a Blit in between returns early.
  blit = BlitProgramGLES();
}

void Blit(BlitProgramGLES& blit, GLESDeviceServices& services, DeviceStateGLES& state, TextureID texture,
          const float uvOffsetAndScale[4]) {
  ApiGLES& api = *state.api;
  if (blit.program == 0 || blit.program == kGLNameDeleted) return;
  // The program must be current before the glUniform calls below, because they write to whichever
  // program is in use.
  UseDeviceProgram(state, blit.program, false, 0);
  api.SetVertexAttribute(0, blit.vertexBuffer, 0 /* float */, 4, kGLVertexFloat, 0, 0);
  api.BindElementArrayBuffer(blit.indexBuffer);
  BindTextureUnit(state, GetTextureGLName(texture), kTexDim2D, 0, kSamplerKindNone);
  // The sampler reads unit 0, the same unit the texture was bound to just above.
  api.gl.glUniform1i(blit.textureLocation, 0);
  api.gl.glUniform4fv(blit.uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
  services.ApplyBlitStates(blit, state);
  api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
  api.BindElementArrayBuffer(0);
}

void BlitFull(BlitProgramGLES& blit, GLESDeviceServices& services, DeviceStateGLES& state, TextureID texture) {
  const float full[4] = {0, 0, 1, 1};
  Blit(blit, services, state, texture, full);
}

void BlitRegion(BlitProgramGLES& blit, GLESDeviceServices& services, DeviceStateGLES& state, int sourceWidth,
                int sourceHeight, TextureID texture, int x, int y, int width, int height, const RectInt& destination) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return;
  const float w = float(sourceWidth), h = float(sourceHeight);
  // For a 200x100 source and the region x 50, y 25, 100x50, this gives offset (0.25, 0.25) and
  // scale (0.5, 0.5), so the viewport samples 0.25 to 0.75 on both axes.
  const float uv[4] = {float(x) / w, float(y) / h, float(width) / w, float(height) / h};
  // Viewport and scissor are read before anything changes them. The scissor is turned off for the
  // draw because an old rectangle could cut into the destination.
  const bool scissor = services.IsScissorEnabled();
  const RectInt scissorRect = services.GetScissorRect();
  const RectInt viewport = services.GetViewport();
  services.SetViewport(destination);
  services.DisableScissor();
  Blit(blit, services, state, texture, uv);
  services.SetViewport(viewport);
  if (scissor) services.SetScissorRect(scissorRect);
}
