#pragma once
// A minimal clear shader of our own for the OpenGL ES device, used until the shader subsystem
// installs the built-in one: one GLSL program that writes the immediate colour over the unit
// square at the far plane, and per pass the colour mask, depth write and stencil write that
// the pass's clear flags select (pass bits: 1 colour, 2 depth, 4 stencil).

#include "Runtime/Textures/GraphicsHelper.h"

class GfxDevice;
class GlslGpuProgramGLES;

class ClearShaderGLSL : public ClearShader {
 public:
  ClearShaderGLSL();
  ~ClearShaderGLSL() override;
  ClearShaderGLSL(const ClearShaderGLSL&) = delete;
  ClearShaderGLSL& operator=(const ClearShaderGLSL&) = delete;

  int32_t GetActivePassCount() const override { return 8; }
  /// Builds the program on first use on an OpenGL ES device; null on any other device.
  bool ApplyPass(GfxDevice& device, int32_t pass, const ShaderPropertySheet* properties,
                 const VertexInputAssignment*& inputs) override;
  /// Frees the program (while its device still exists).
  void ReleaseProgram();

 private:
  struct State;
  State* m_State;
};
