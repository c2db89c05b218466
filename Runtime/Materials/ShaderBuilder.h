#pragma once
// Turns shader text into the runtime shader: parse, build subshaders and passes (UsePass
// borrowing included), create the programs from sub-program descriptions or the asset's
// compiled-program blob, append fallback subshaders, look up dependencies and drop what the
// device cannot run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"

class ShaderErrors;
namespace Glintform {
class LoadedShader;
class Program;
}  // namespace Glintform

/// What the builder needs of the asset that is being loaded.
class ShaderBuildOwner {
 public:
  virtual ~ShaderBuildOwner() = default;
  virtual const char* GetShaderName() const = 0;
  virtual int32_t GetOwnerInstanceId() const = 0;
  virtual bool IsOwnerPersistent() const = 0;
  /// Entry `index` of the decompressed program blob; false when there is none.
  virtual bool GetSubProgramBlobEntry(uint32_t index, const uint8_t*& begin, const uint8_t*& end) const = 0;
};

/// Dependencies of a shader asset: instance ids of the shaders it reaches.
using ShaderDependencyList = std::vector<int32_t>;

/// Finds another shader's runtime form by name (the shader lookup installs it); `found`
/// tells a shader without runtime form from no shader.
using ShaderFindFunction = Glintform::LoadedShader* (*)(const char* name, ShaderDependencyList* dependencies,
                                                        bool isBaked, bool& found);
void SetShaderFindFunction(ShaderFindFunction find);

/// The runtime shader, or null (the reasons are in `errors`). `parsedOut` takes the parse
/// results, which the caller destroys. Serialized: one build at a time per process.
Glintform::LoadedShader* CreateShaderFromSource(const char* text, size_t length, ShaderDependencyList* dependencies,
                                                bool isBaked, ParsedShader** parsedOut, ShaderErrors& errors,
                                                int32_t rendererKind, const ShaderBuildOwner* owner);

Glintform::Program* BuildProgram(const GpuProgramDescriptionList& descriptions, int32_t slot, int32_t gpuProgramId,
                                 std::vector<uint32_t>& usedProperties, dynamic_array<int32_t>* usedNames,
                                 const ShaderBuildOwner* owner);
