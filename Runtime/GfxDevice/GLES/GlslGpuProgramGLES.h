#pragma once
// The GPU program of the OpenGL ES device: one GLSL text holding every stage in "#ifdef"
// sections becomes a linked GL program whose vertex attributes are bound from the inputs it
// declares, whose uniforms, blocks, samplers, images, counters and storage buffers are
// reflected into the engine's program parameters, and whose values are applied when bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class ApiGLES;
class ConstantBufferSetGLES;
struct CreateGpuProgramOutput;
struct DeviceStateGLES;

/// Stage slots of a GLSL program.
enum GlslStageSlot : int32_t {
  kGlslSlotNone = 0,
  kGlslSlotVertex = 1,
  kGlslSlotFragment = 2,
  kGlslSlotGeometry = 3,
  kGlslSlotHull = 4,
  kGlslSlotDomain = 5,
  kGlslSlotCount = 6,
};

/// The five stage sources of a combined text: the common text before each section (vertex
/// and fragment always; the others only for sections longer than 2 characters), trimmed.
struct GlslStageSources {
  std::string vertex, fragment, geometry, hull, domain;
};
GlslStageSources SplitGlslStages(std::string_view source);

/// "#define VELTO_ADRENO_ES3 1" after the leading preprocessor lines, on Adreno ES 3.0 only.
std::string ApplyAdrenoRule(const ApiGLES& api, const std::string& text);
/// On ES contexts a default float precision where the text names none, then the Adreno
/// rule; with the PowerVR workaround the cube-map LOD extension calls are renamed in place.
std::string ApplyPrecisionRule(const ApiGLES& api, const std::string& text, bool powerVRWorkaround);

class GlslGpuProgramGLES : public GpuProgram {
 public:
  /// Builds the program over the current ApiGLES; a failure leaves it unsupported.
  GlslGpuProgramGLES(const char* source, size_t sourceSize, CreateGpuProgramOutput& output,
                     const char* shaderName = nullptr);
  ~GlslGpuProgramGLES() override;

  /// Makes the program current and passes the prepared values (constant-buffer values go to
  /// `constants` when given); answers the position after the block's values and textures.
  const uint8_t* Apply(DeviceStateGLES& state, const GpuProgramParameters& parameters, const uint8_t* block,
                       ConstantBufferSetGLES* constants = nullptr);

  /// The parameters the creator's output held (its owner keeps them as long as the program).
  const GpuProgramParameters* GetParameters() const { return m_Parameters; }
  GLuint GetGLProgram() const { return m_Program; }
  bool HasStage(GlslStageSlot slot) const { return m_StagePresent[slot] != 0; }
  bool HasTessellation() const { return HasStage(kGlslSlotHull) || HasStage(kGlslSlotDomain); }
  int32_t GetPatchVertexCount() const { return m_PatchVertexCount; }
  int32_t GetExpectedInputTopology() const { return m_InputTopology; }

 private:
  bool Build(const char* source, size_t sourceSize, CreateGpuProgramOutput& output);
  bool LinkWithAttributes(ApiGLES& api, VertexInputAssignment* inputs);

  dynamic_array<uint8_t> m_UniformCache = dynamic_array<uint8_t>(kMemGfxDevice);  // 16 bytes per location
  GLuint m_Shaders[kGlslSlotCount] = {};
  uint8_t m_StagePresent[kGlslSlotCount] = {};
  GLuint m_Program = 0;
  int32_t m_InputTopology = kPrimitiveTriangles;
  int32_t m_PatchVertexCount = 0;
  const char* m_Name;
  const GpuProgramParameters* m_Parameters = nullptr;
};

/// What compute kernels need beyond the program parameters, in declaration order: each value
/// uniform as declared (an array as one entry) with the index of its block (-1 outside
/// blocks), the images with their units, and the storage buffers with their counters.
struct GlslKernelReflection {
  struct Uniform {
    ComputeUniform uniform;
    int32_t block = -1;
  };
  dynamic_array<Uniform> uniforms = dynamic_array<Uniform>(kMemGfxDevice);
  dynamic_array<ComputeKernelBuffer> images = dynamic_array<ComputeKernelBuffer>(kMemGfxDevice);  // binding: unit
  dynamic_array<ComputeKernelBuffer> storage = dynamic_array<ComputeKernelBuffer>(kMemGfxDevice);
};

/// Reflects a linked program's uniforms, blocks, samplers, images, counters and storage
/// buffers into `parameters`; compute programs also ask for the kernel's view.
void ReflectGlslProgram(ApiGLES& api, GLuint program, GpuProgramParameters& parameters,
                        GlslKernelReflection* kernel = nullptr);

/// The factory of GLSL program types (2 to 8), registered with SetGpuProgramFactory.
GpuProgram* CreateGlslGpuProgram(int32_t programType, const char* source, size_t sourceSize,
                                 CreateGpuProgramOutput& output);
