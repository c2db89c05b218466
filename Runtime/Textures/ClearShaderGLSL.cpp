/*
 * Sets an OpenGL device up to clear by drawing a vertex-coloured quad. ApplyPass builds the
 * program when it first meets a device, sets the render states chosen by the pass bits, binds the
 * shader and hands back the vertex inputs; it issues no draw itself. The program and its layout
 * stay in State until another device is passed or the object is destroyed.
 */
#include "Runtime/Textures/ClearShaderGLSL.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

namespace {
// The unit square fills the viewport; the quad lies on the far plane.
constexpr char kClearSourceES[] =
    "#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout lowp vec4 c;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 1.0, 1.0); c = in_COLOR0; }\n#endif\n"
    "#ifdef FRAGMENT\nin lowp vec4 c;\nout lowp vec4 o;\nvoid main() { o = c; }\n#endif\n";
// GLSL ES fragment shaders have no default float precision, so the ES source marks the colour
// lowp; desktop GLSL needs no qualifier.
constexpr char kClearSourceCore[] =
    "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 c;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 1.0, 1.0); c = in_COLOR0; }\n#endif\n"
    "#ifdef FRAGMENT\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n#endif\n";
}  // namespace

struct ClearShaderGLSL::State {
  GfxDevice* device = nullptr;
  GlslGpuProgramGLES* program = nullptr;
  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  dynamic_array<uint8_t> block = dynamic_array<uint8_t>(kMemGfxDevice);
};

ClearShaderGLSL::ClearShaderGLSL() : m_State(NewWithLabel<State>(kMemGfxDevice)) {}

ClearShaderGLSL::~ClearShaderGLSL() {
  ReleaseProgram();
  DeleteWithLabel(m_State, kMemGfxDevice);
}

void ClearShaderGLSL::ReleaseProgram() {
  DeleteWithLabel(m_State->program, kMemGfxDevice);
  m_State->program = nullptr;
  m_State->device = nullptr;
}

bool ClearShaderGLSL::ApplyPass(GfxDevice& device, int32_t pass, const ShaderPropertySheet* properties,
                                const VertexInputAssignment*& inputs) {
  const RendererType renderer = device.GetRenderer();
  if (renderer != kRendererOpenGLES2 && renderer != kRendererOpenGLES3 && renderer != kRendererOpenGLCore) return false;
  auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device);
  if (!threadable) return false;
  State& s = *m_State;
  // The device is remembered even when the program turns out unsupported, so later calls for it
  // return false without compiling again.
  if (s.device != &device) {
    ReleaseProgram();
    const char* source = renderer == kRendererOpenGLCore ? kClearSourceCore : kClearSourceES;
    CreateGpuProgramOutput output;
    output.parameters = &s.parameters;
    output.inputAssignment = &s.inputs;
    s.program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source, std::char_traits<char>::length(source), output,
                                                 "Hidden/InternalClear");
    s.device = &device;
  }
  if (!s.program || !s.program->IsSupported()) return false;

  GfxBlendState blend;
  // The pass is a bit mask: 1 writes colour, 2 depth, 4 stencil. Pass 5 writes colour and stencil
  // and leaves depth alone.
  blend.renderTargetWriteMask = (pass & 1) ? 15 : 0;
  GfxDepthState depth;
  depth.depthWrite = (pass & 2) ? 1 : 0;
  depth.depthFunc = kFuncAlways;
  GfxStencilState stencil;
  stencil.stencilEnable = (pass & 4) ? 1 : 0;
  stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpReplace;
  GfxRasterState raster;
  raster.cullMode = kCullOff;
  device.SetBlendState(device.CreateBlendState(blend));
  device.SetDepthState(device.CreateDepthState(depth));
  device.SetStencilState(device.CreateStencilState(stencil), 0);
  device.SetRasterState(device.CreateRasterState(raster));

  ShaderPropertySheet empty;
  s.parameters.PrepareValues(properties ? properties : &empty, nullptr, device.GetBuiltinParamValues(), s.block,
                             nullptr, nullptr);
  // One program holds both stages, so only the vertex slot is filled. The block pointer is taken
  // after PrepareValues has filled the array.
  GpuProgram* stages[kShaderStageCount] = {};
  const uint8_t* blocks[kShaderStageCount] = {};
  stages[kShaderStageVertex] = s.program;
  blocks[kShaderStageVertex] = s.block.data();
  threadable->SetShaders(stages, nullptr, blocks);
  // Points into State, so it is valid only while this object lives; when false is returned, inputs
  // is left unchanged.
  inputs = &s.inputs;
  return true;
}
