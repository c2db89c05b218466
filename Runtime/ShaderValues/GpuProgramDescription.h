#pragma once
// One sub-program as the shader side describes it to GPU-program creation: its type, code,
// vertex channel bindings, keywords and parameters. Filled by the shader text parser for
// programs written out in the text, and from compiled-program blob entries
// (GpuProgramBlob.h).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

constexpr int kChannelBindingTargetCount = 28;
constexpr int kChannelBindingSourceCount = 32;

/// Which source channel feeds each vertex input slot (-1 none), with masks of the bound
/// targets and the used sources.
struct ChannelBindings {
  int32_t targets[kChannelBindingTargetCount];
  uint32_t targetMask = 0;
  uint32_t sourceMask = 0;

  ChannelBindings() {
    for (int32_t& t : targets) t = -1;
  }
  /// A target of -1 only marks the source as used. The caller keeps both in range.
  void Bind(int32_t source, int32_t target) {
    if (target != -1) {
      targets[target] = source;
      targetMask |= 1u << target;
    }
    sourceMask |= 1u << source;
  }
};

/// Value types of parameters: 0 float, 1 int, 2 bool, 3 half, 4 short.
struct GpuProgramValueParam {
  CoreString name;
  int32_t type = 0;
  int32_t index = 0;
  int32_t count = 1;  // component count of a value, row count of a matrix
};
struct GpuProgramTextureParam {
  CoreString name;
  int32_t index = 0;
  int32_t samplerIndex = -1;
  int32_t dimension = 0;
};
struct GpuProgramBufferParam {
  CoreString name;
  int32_t index = 0;
};
template <class T>
using ShaderList = std::vector<T, StlAllocator<T, kMemShader>>;
struct GpuProgramConstantBuffer {
  CoreString name;
  ShaderList<GpuProgramValueParam> matrices;
  ShaderList<GpuProgramValueParam> values;
  int32_t size = 0;
};
struct GpuProgramConstantBufferBinding {
  CoreString name;
  int32_t bindIndex = 0;
};

class GpuProgramDescription {
 public:
  GpuProgramDescription();

  /// Values and matrices go to the last constant buffer added, or to the description's own
  /// lists while there is none.
  void AddValueParam(const char* name, int32_t type, int32_t index, int32_t componentCount);
  void AddMatrixParam(const char* name, int32_t type, int32_t index, int32_t rowCount);
  void AddConstantBuffer(const char* name, int32_t size);
  void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension);
  void AddBufferParam(const char* name, int32_t index);
  void AddConstantBufferBinding(const char* name, int32_t bindIndex);

  int32_t programType = 0;
  dynamic_array<uint8_t> code = dynamic_array<uint8_t>(kMemDynamicArray);
  int32_t gpuProgramIndex = -1;
  ChannelBindings bindings;
  ShaderKeywordSet keywords;
  ShaderList<GpuProgramValueParam> values;
  ShaderList<GpuProgramValueParam> matrices;
  ShaderList<GpuProgramTextureParam> textures;
  ShaderList<GpuProgramBufferParam> buffers;
  ShaderList<GpuProgramConstantBuffer> constantBuffers;
  ShaderList<GpuProgramConstantBufferBinding> constantBufferBindings;
};
