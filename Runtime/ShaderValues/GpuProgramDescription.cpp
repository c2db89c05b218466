/*
 * Collects the parts of one sub-program into the lists of a GpuProgramDescription, copying each
 * name into a CoreString. The order of calls matters: once AddConstantBuffer has run, later values
 * and matrices no longer reach the description's own lists, so those have to be added first.
 */
#include "Runtime/ShaderValues/GpuProgramDescription.h"

// The reserves only save early regrowth; they set no limit.
GpuProgramDescription::GpuProgramDescription() {
  values.reserve(8);
  matrices.reserve(4);
  textures.reserve(4);
}

void GpuProgramDescription::AddValueParam(const char* name, int32_t type, int32_t index, int32_t componentCount) {
  auto& list = constantBuffers.empty() ? values : constantBuffers.back().values;
  list.push_back({CoreString(name), type, index, componentCount});
}

void GpuProgramDescription::AddMatrixParam(const char* name, int32_t type, int32_t index, int32_t rowCount) {
  auto& list = constantBuffers.empty() ? matrices : constantBuffers.back().matrices;
  list.push_back({CoreString(name), type, index, rowCount});
}

void GpuProgramDescription::AddConstantBuffer(const char* name, int32_t size) {
  GpuProgramConstantBuffer buffer;
  buffer.name = name;
  buffer.size = size;
  constantBuffers.push_back(std::move(buffer));
}

// Textures, buffers and bindings stay in the description's own lists whatever constant buffers
// exist.
void GpuProgramDescription::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension) {
  textures.push_back({CoreString(name), index, samplerIndex, dimension});
}

void GpuProgramDescription::AddBufferParam(const char* name, int32_t index) {
  buffers.push_back({CoreString(name), index});
}

void GpuProgramDescription::AddConstantBufferBinding(const char* name, int32_t bindIndex) {
  constantBufferBindings.push_back({CoreString(name), bindIndex});
}
