#pragma once
// Programs of a pass slot and their keyword variants: each variant (sub-program) is one
// compiled GPU program for one keyword set. A pass picks the best-matching variant for the
// active keywords; variants create their GPU program lazily, and unusable ones are excluded.

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

class GpuProgram;

/// One variant: the device-side record handed to SetShaders.
class ShaderSubProgram {
 public:
  ShaderSubProgram(int32_t programType, const uint8_t* data, size_t size, UsedPropertyNames* usedProperties);
  ~ShaderSubProgram();
  ShaderSubProgram(const ShaderSubProgram&) = delete;
  ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

  /// Creates the GPU program on the main device when there is none yet.
  void EnsureGpuProgram();

  GpuProgramParameters parameters;
  ChannelBindings channels;
  VertexInputAssignment inputAssignment;
  GpuProgram* gpuProgram = nullptr;
  ShaderKeywordSet keywords;
  int32_t programType = 0;
  dynamic_array<uint8_t> data = dynamic_array<uint8_t>(kMemShader);
  std::string debugName;
  UsedPropertyNames* usedProperties = nullptr;
};

namespace Glintform {

using SubProgram = ::ShaderSubProgram;

struct KeywordSetHash {
  size_t operator()(const ShaderKeywordSet& set) const;
};

class Program {
 public:
  Program(size_t variantCount, int32_t slot);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  void AddVariant(SubProgram* sub);
  /// The variant for `requested`; `status` 2 when the chosen one proved unusable.
  SubProgram* GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& used, int32_t& status);
  static int32_t FindBestVariant(const ShaderKeywordSet& requested, const std::vector<ShaderKeywordSet>& variants,
                                 const std::vector<ShaderKeywordSet>* excluded);
  void AddUnsupportedSet(const ShaderKeywordSet& set);
  void RemoveVariants(const std::vector<ShaderKeywordSet>& sets);
  bool HasVariants() const { return !m_SubPrograms.empty(); }
  void UpdateShadowKeywordFlag();

  const std::vector<SubProgram*>& GetSubPrograms() const { return m_SubPrograms; }
  const std::vector<ShaderKeywordSet>& GetUnsupportedSets() const { return m_Unsupported; }
  bool HasShadowKeywords() const { return m_ShadowKeywords; }
  int32_t gpuProgramId = -1;
  int32_t GetSlot() const { return m_Slot; }

 private:
  ~Program();
  std::atomic<int32_t> m_References{1};
  std::vector<SubProgram*> m_SubPrograms;
  std::vector<ShaderKeywordSet> m_VariantSets;
  std::unordered_map<ShaderKeywordSet, SubProgram*, KeywordSetHash> m_Cache;
  int32_t m_Slot;
  std::vector<ShaderKeywordSet> m_Unsupported;
  bool m_VariantsAdded = false;
  bool m_ShadowKeywords = false;
};

}  // namespace Glintform

/// Renderer kind of the main device (4, the null kind, when there is none).
int32_t GetMainRendererKind();
