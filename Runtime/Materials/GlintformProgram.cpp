/*
 * Holds the keyword variants of one program slot and picks the one that best fits a requested
 * keyword set. A lookup tries a cache, then a scoring search, and only then creates the winner's
 * GPU program. A variant that proves unusable has its keyword set put on an exclusion list and is
 * reported with status 2, so that the caller can ask again. Program is reference counted and owns
 * its sub-programs; m_SubPrograms and m_VariantSets are parallel and must change together.
 */
#include "Runtime/Materials/GlintformProgram.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"

int32_t GetMainRendererKind() {
  GfxDevice* device = GetMainGfxDevice();
  return device ? static_cast<int32_t>(device->GetRenderer()) : static_cast<int32_t>(kRendererNull);
}

// The shader name is copied here because the GPU program is created later, when another shader may
// be the current one.
ShaderSubProgram::ShaderSubProgram(int32_t type, const uint8_t* bytes, size_t size, UsedPropertyNames* used)
    : programType(type), debugName(GetCurrentShaderName()), usedProperties(used) {
  data.resize_uninitialized(size);
  if (size) std::memcpy(data.data(), bytes, size);
}

ShaderSubProgram::~ShaderSubProgram() {
  if (gpuProgram) {
    if (GfxDevice* device = GetMainGfxDevice()) device->DestroyGpuProgram(gpuProgram);
  }
}

void ShaderSubProgram::EnsureGpuProgram() {
  if (gpuProgram) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  CreateGpuProgramOutput output;
  output.parameters = &parameters;
  output.inputAssignment = &inputAssignment;
  gpuProgram =
      device->CreateGpuProgram(programType, reinterpret_cast<const char*>(data.data()), data.size(), 0, output);
  if (gpuProgram && gpuProgram->IsSupported()) device->SetProgramDebugLabel(gpuProgram, debugName.c_str());
  // A Metal vertex program's source declares no inputs to reflect: its inputs are the channel
  // bindings the shader carries, which immediate geometry drawn with it (the clear quad) feeds.
  if (gpuProgram && programType == kGpuProgramMetalVS && inputAssignment.inputMask == 0) {
    for (int target = 0; target < kChannelBindingTargetCount && target < kVertexInputCount; ++target)
      if (channels.targetMask & (1u << target)) inputAssignment.Assign(target, channels.targets[target]);
  }
  // Bytes and name are freed once a program exists, supported or not. After a null result they
  // stay, so the next call can try again.
  if (gpuProgram) {
    data.clear_dealloc();
    debugName.clear();
    debugName.shrink_to_fit();
  }
}

namespace Glintform {

// Only bits[0] is hashed: sets that differ just in bits[1] share a hash and are told apart by the
// map's equality test.
size_t KeywordSetHash::operator()(const ShaderKeywordSet& set) const {
  uint64_t h = set.bits[0] * 4097u + 0x7ED55D16u;
  h = h ^ (h >> 19) ^ 0xC761C23Cu;
  h = h * 33u + 0x165667B1u;
  return static_cast<size_t>(h);
}

Program::Program(size_t variantCount, int32_t slot) : m_Slot(slot) {
  m_SubPrograms.reserve(variantCount);
  m_VariantSets.reserve(variantCount);
}

Program::~Program() {
  GfxDevice* device = GetMainGfxDevice();
  for (SubProgram* sub : m_SubPrograms) {
    if (device) device->DestroySubProgram(sub);
    delete sub;
  }
}

void Program::Release() {
  if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// Takes ownership of sub and may delete it at once. A variant without a GPU program is kept, as
// its support is known only after EnsureGpuProgram.
void Program::AddVariant(SubProgram* sub) {
  m_VariantsAdded = true;
  if (!sub->gpuProgram || sub->gpuProgram->IsSupported() || GetMainRendererKind() == kRendererNull) {
    m_SubPrograms.push_back(sub);
    m_VariantSets.push_back(sub->keywords);
  } else {
    AddUnsupportedSet(sub->keywords);
    delete sub;
  }
}

// Each shared keyword adds 1 and each keyword that was not requested costs 16. For a request of
// 0b011, variant 0b001 scores 1, the empty one 0 and 0b111 scores 2 - 16 = -14, so 0b001 wins.
// Ties keep the earlier variant; -1 means that none is left.
int32_t Program::FindBestVariant(const ShaderKeywordSet& k, const std::vector<ShaderKeywordSet>& variants,
                                 const std::vector<ShaderKeywordSet>* excluded) {
  int32_t best = INT32_MIN;
  int32_t result = -1;
  for (size_t i = 0; i < variants.size(); ++i) {
    const ShaderKeywordSet& v = variants[i];
    int32_t matched = std::popcount(v.bits[0] & k.bits[0]) + std::popcount(v.bits[1] & k.bits[1]);
    int32_t extra = std::popcount(v.bits[0] & ~k.bits[0]) + std::popcount(v.bits[1] & ~k.bits[1]);
    int32_t score = matched - 16 * extra;
    if (score <= best) continue;
    if (excluded && std::find(excluded->begin(), excluded->end(), v) != excluded->end()) continue;
    best = score;
    result = static_cast<int32_t>(i);
  }
  return result;
}

SubProgram* Program::GetSubProgram(const ShaderKeywordSet& k, ShaderKeywordSet& used, int32_t& status) {
  status = 0;
  used = k;
  if (gpuProgramId == -1 && m_SubPrograms.empty()) return nullptr;
  auto cached = m_Cache.find(k);
  if (cached != m_Cache.end()) {
    if (cached->second) used = cached->second->keywords;
    return cached->second;
  }
  int32_t index = FindBestVariant(k, m_VariantSets, &m_Unsupported);
  SubProgram* sub = nullptr;
  if (index >= 0 && m_SubPrograms[index]) {
    sub = m_SubPrograms[index];
    used = sub->keywords;
    sub->EnsureGpuProgram();
    if ((!sub->gpuProgram || !sub->gpuProgram->IsSupported()) && GetMainRendererKind() != kRendererNull) {
      AddUnsupportedSet(k);
      AddUnsupportedSet(used);
      status = 2;
    }
  }
  // A null result is cached too, but a status 2 result is not, so the next call searches again
  // with the failed set excluded.
  if (status != 2) m_Cache[k] = sub;
  return sub;
}

void Program::AddUnsupportedSet(const ShaderKeywordSet& set) {
  if (std::find(m_Unsupported.begin(), m_Unsupported.end(), set) == m_Unsupported.end()) m_Unsupported.push_back(set);
}

void Program::RemoveVariants(const std::vector<ShaderKeywordSet>& sets) {
  m_Cache.clear();
  GfxDevice* device = GetMainGfxDevice();
  for (const ShaderKeywordSet& s : sets) {
    for (size_t i = 0; i < m_SubPrograms.size();) {
      if (!(m_VariantSets[i] == s)) {
        ++i;
        continue;
      }
      if (device) device->DestroySubProgram(m_SubPrograms[i]);
      delete m_SubPrograms[i];
      // The last entry fills the gap in both vectors, so i stays put to test the entry moved in.
      m_SubPrograms[i] = m_SubPrograms.back();
      m_VariantSets[i] = m_VariantSets.back();
      m_SubPrograms.pop_back();
      m_VariantSets.pop_back();
    }
  }
}

void Program::UpdateShadowKeywordFlag() {
  m_ShadowKeywords = false;
  for (const ShaderKeywordSet& s : m_VariantSets) m_ShadowKeywords |= (s.bits[0] & 0x1C0u) != 0;
}

}  // namespace Glintform
