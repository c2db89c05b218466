#pragma once
// The runtime form of a shader: subshaders of passes, each normal pass with its render state
// (literal or property-driven blend, depth, raster and stencil values, cached as device state
// objects per hash of the property values) and six program slots. Built from parse results
// by CreateShaderFromSource (ShaderBuilder.h); fallbacks, dependencies and unsupported passes
// are settled there; the render loop and materials apply passes with ApplyPass.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"

class ShaderPropertySheet;
struct PassContext;
class ShaderErrors;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
class ShaderSubProgram;
class Shader;

namespace Glintform {

class Program;
class LoadedShader;

/// A literal (id -1) or a property read at evaluation.
struct StateValue {
  float value = 0.0f;
  int32_t id = -1;
};

struct DeviceStateEntry {
  uint32_t hash = 0;
  const DeviceBlendState* blend = nullptr;
  const DeviceDepthState* depth = nullptr;
  const DeviceRasterState* raster = nullptr;
  const DeviceStencilState* stencil = nullptr;
  GfxBlendState blendDesc;
};

class PassState {
 public:
  PassState() = default;
  PassState(const PassState&) = delete;
  PassState& operator=(const PassState&) = delete;
  ~PassState();

  // Blend: source, destination, source alpha, destination alpha, colour mask, alpha-to-mask,
  // operation, alpha operation.
  StateValue blend[8] = {{1, -1}, {0, -1}, {1, -1}, {0, -1}, {15, -1}, {0, -1}, {0, -1}, {0, -1}};
  StateValue depthWrite{1, -1}, depthTest{4, -1}, cull{2, -1}, offsetFactor, offsetUnits;
  StateValue stencilReadMask{255, -1}, stencilWriteMask{255, -1}, stencilReference;
  // Per face group (0 both, 1 front, 2 back): comparison, pass, fail, depth-fail.
  StateValue stencil[3][4] = {{{8, -1}, {}, {}, {}}, {{8, -1}, {}, {}, {}}, {{8, -1}, {}, {}, {}}};
  int32_t gpuProgramId = -1;

  Program* programs[kShaderProgramSlotCount] = {};
  std::vector<DeviceStateEntry> cache;
  std::vector<int32_t> propertyIds;  // dynamic property ids the state reads
  bool readsUndeclared = false;
  bool missingProgram = false;
  std::vector<ShaderKeywordSet> unsupportedSets;

  void SetProgram(int32_t slot, Program* program);
  void TrimUnsupported();
  /// The six variants for the context's keywords; the error shader's stand in when needed, and
  /// the shader drawn is then queued for re-validation (after a retry) or the switch to default.
  void SelectSubPrograms(ShaderSubProgram* out[kShaderProgramSlotCount], const ShaderKeywordSet& keywords,
                         Shader* shader = nullptr);
  void CollectStateProperties(const ShaderPropertySheet* reference, std::vector<int32_t>& shaderIds);
  uint32_t ComputeStateHash(const ShaderPropertySheet* first, const ShaderPropertySheet* second) const;
  void PrepareDeviceStates(uint32_t hash, const ShaderPropertySheet* first, const ShaderPropertySheet* second);
  /// The device descriptions the values give (no device needed).
  void EvaluateStates(const ShaderPropertySheet* first, const ShaderPropertySheet* second, GfxBlendState& blendOut,
                      GfxDepthState& depthOut, GfxRasterState& rasterOut, GfxStencilState& stencilOut) const;
  bool IsSupported() const;
};

enum PassKind : int32_t { kPassNormal = 0, kPassUse = 1, kPassGrab = 2 };

class Pass {
 public:
  explicit Pass(int32_t kind) : m_Kind(kind) {}
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  void AddReference() { ++m_References; }
  void Release();

  /// The vertex variant's channel bindings, or null. `shader` is the asset drawn (queued when
  /// its programs fail) and `passIndex` the pass's index in its subshader; `vertexOut`, when
  /// given, receives the vertex variant (its vertex inputs serve immediate geometry).
  const ChannelBindings* ApplyPass(uint32_t stateHash, const ShaderPropertySheet* materialSheet, PassContext& context,
                                   Shader* shader = nullptr, int32_t passIndex = 0,
                                   const ShaderSubProgram** vertexOut = nullptr);
  void ReadTags();
  bool IsSupported() const;

  int32_t GetKind() const { return m_Kind; }
  PassState state;
  int32_t lightMode = 0;
  std::string name;
  bool softVegetation = false;
  ShaderTagIds tags;
  int32_t grabTextureName = -1;
  std::vector<uint32_t> usedProperties;
  UsedPropertyNames usedPropertyNames = UsedPropertyNames(kMemShader);

 private:
  ~Pass() = default;
  void ApplyGrab(PassContext& context);
  int32_t m_Kind;
  int32_t m_References = 1;
};

class SubShader {
 public:
  SubShader() = default;
  SubShader(const SubShader&) = delete;
  SubShader& operator=(const SubShader&) = delete;
  ~SubShader();

  /// A copy sharing the passes (a fallback's subshader).
  SubShader* CloneSharingPasses() const;
  bool Validate();
  int32_t FindShadowCasterPass() const;
  void Finish();

  std::vector<Pass*> passes;
  ShaderTagIds tags;
  int32_t lod = 0;
  uint32_t groups = 0;
  bool forwardAddPass = false;
  bool forwardAddShadows = false;
  bool lightingPasses = false;
  bool castsShadows = true;
  int32_t shadowCasterPass = -1;
  int32_t renderQueue = -1;
};

class LoadedShader {
 public:
  LoadedShader() = default;
  LoadedShader(const LoadedShader&) = delete;
  LoadedShader& operator=(const LoadedShader&) = delete;
  ~LoadedShader();

  void SelectActiveSubShader();
  int32_t GetTag(int32_t tagId, bool activeOnly) const;
  int32_t GetSubShaderQueue(int32_t index) const;
  void RemoveUnsupportedSubShaders();
  SubShader& GetActiveSubShader() const { return *subShaders[activeSubShader]; }

  std::vector<SubShader*> subShaders;
  int32_t renderPathSubShaders[5] = {-1, -1, -1, -1, -1};
  int32_t activeSubShader = 0;
  int32_t renderQueue = 2000;
  int32_t maximumLOD = -1;
  bool ignoreProjector = false;
  int32_t batchingMode = 0;
  bool lightingPasses = false;
  std::vector<int32_t> statePropertyIds;
  ShaderPropertySheet* defaultProperties = nullptr;  // one reference held
  std::string customEditor;
  std::string fallbackName;
  std::vector<std::pair<std::string, std::string>> dependencies;
};

/// Grab textures through the temporary render-texture pool; until the pool offers these,
/// nothing is grabbed. Installed by the render-texture side.
struct GrabPassServices {
  /// A w x h texture (HDR format when `hdr`), or null.
  void* (*acquire)(int32_t width, int32_t height, bool hdr) = nullptr;
  void (*release)(void* texture) = nullptr;
  /// Copies the current camera's rectangle of the screen into the texture.
  void (*fill)(void* texture) = nullptr;
  /// Publishes the texture under the property id in the context's global sheet.
  void (*publish)(void* texture, int32_t propertyId, PassContext& context) = nullptr;
  /// The current target size; false without a camera.
  bool (*targetSize)(int32_t& width, int32_t& height, bool& hdr) = nullptr;
};
void SetGrabPassServices(const GrabPassServices& services);
void ReleaseGrabPassTextures();
void ForgetGrabPassTextures();

/// The error shader's loaded form, used when no variant of a pass is usable (set by the
/// Shader asset side).
void SetErrorShaderProvider(LoadedShader* (*provider)());

/// The global maximum LOD (2147483647 until set).
int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);

}  // namespace Glintform
