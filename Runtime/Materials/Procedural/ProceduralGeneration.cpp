// The generation pass: one snapshot of a linked material into generated images, computing only
// the outputs that changed inputs name, outputs without content, and (on a full regeneration
// or for readable materials) all of them; cached outputs are read instead of computed.

#include <cstring>

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"
#include "Runtime/Materials/Procedural/ProceduralOutputCache.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"

namespace {
void Report(const char* message, uint32_t materialId, uint32_t code) {
  if (SubstanceSystem* system = SubstanceSystem::Get()) system->ReportError(message, materialId, code);
}
}  // namespace

// Returns true for a broken material, when the cache supplied the outputs, or when it went on to
// start a computation; false means links are missing or nothing needed computing. In the first
// round inputs must go before outputs, because ApplyInputs fills the dirty set that ApplyOutputs
// turns into a request list.
bool ProceduralMaterialData::Generate(std::map<uint32_t, SubstanceOutputImage>& generationOutputs) {
  (void)generationOutputs;
  if (HasFlag(kProceduralFlagBroken)) return true;
  SubstanceSystem* system = SubstanceSystem::Get();
  std::set<uint32_t> dirty, loaded;
  if (ProceduralOutputCache::LoadOutputs(*this, loaded)) {
    for (SubstanceInput& input : inputs) input.flags &= ~kSubstanceInputPushNext;
    flags &= ~kProceduralFlagRegenerateAll;
    return true;
  }
  if (!linkedData || !linkedData->handle || !system) return false;
  SubstanceHandle* handle = linkedData->handle;
  system->ActivateHandle(linkedData);
  // Kept in a local because the flag is cleared at once but still decides two steps below. The
  // exit just above leaves the flag set, so a run without linked data does not lose the request.
  bool all = HasFlag(kProceduralFlagRegenerateAll);
  flags &= ~kProceduralFlagRegenerateAll;
  bool changed = false;
  ApplyInputs(changed, 0, dirty);
  bool readable = HasFlag(kProceduralFlagReadable);
  if (all || readable)
    for (const ProceduralOutputDesc& out : outputs) dirty.insert(out.AuthoredUID());
  ApplyOutputs(changed, 0, dirty, loaded);
  // The second round repeats the pushes as hints and clears the changed and push-next flags. The
  // first round must leave them set, since they also decide what is hinted here.
  ApplyInputs(changed, 1, dirty);
  ApplyOutputs(changed, 1, dirty, loaded);
  if (all || readable || changed) {
    if (uint32_t code = substanceHandleStart(handle, 0))
      Report("Failed to start substance computation", materialId, code);
    substanceHandleFlush(handle);
    ProceduralOutputCache::StoreOutputs(*this, generationOutputs, loaded);
    return true;
  }
  substanceHandleFlush(handle);
  return false;
}

void ProceduralMaterialData::ApplyInputs(bool& changed, int pass, std::set<uint32_t>& dirty) {
  SubstanceHandle* handle = linkedData ? linkedData->handle : nullptr;
  if (!handle) return;
  size_t imageIndex = 0;
  for (SubstanceInput& input : inputs) {
    // Image inputs are numbered among themselves, and the count moves on before any skip so that
    // it stays in step with imageInputs. For internal types 0, 5, 5 the two images get k = 0 and k
    // = 1.
    size_t k = imageIndex;
    if (input.internalType == 5) ++imageIndex;
    bool fixed = HasFlag(kProceduralFlagFixedSystemInputs) && IsFixableSystemInput(input.name);
    // A push-next mark overrides the skip for fixed system inputs: the value is still withheld
    // further down, but the textures the input alters become dirty.
    if (input.flags & kSubstanceInputPushNext)
      changed = true;
    else if (fixed)
      continue;
    if (pass == 1) {
      if (input.flags & (kSubstanceInputChanged | kSubstanceInputHintAlways)) {
        if (!(input.flags & kSubstanceInputNeverHint)) {
          if (uint32_t code = substanceHandlePushSetInput(handle, kSubstancePushHintOnly, input.internalIndex,
                                                          static_cast<uint32_t>(input.internalType), nullptr, nullptr))
            Report("Failed to apply substance input as hint", materialId, code);
        }
        changed = true;
        input.flags &= ~kSubstanceInputChanged;
      }
      if (input.flags & kSubstanceInputPushNext) {
        changed = true;
        input.flags &= ~kSubstanceInputPushNext;
      }
      continue;
    }
    // Image inputs pass this test even when unchanged, so their altered textures are marked dirty
    // on such runs too.
    if (!(input.flags & (kSubstanceInputPushNext | kSubstanceInputChanged)) && input.internalType != 5) continue;
    if (!fixed) {
      uint32_t words[4];
      const void* value = words;
      bool push = true;
      if (input.internalType >= 0 && input.internalType <= 3) {
        std::memcpy(words, input.value.scalar, sizeof words);
      } else if (IsIntegerSubstanceInput(input.internalType)) {
        // Going through a signed integer keeps negative values defined: -1.0 becomes 0xFFFFFFFF,
        // and 2.7 is cut to 2.
        for (int i = 0; i < 4; ++i) words[i] = static_cast<uint32_t>(static_cast<int32_t>(input.value.scalar[i]));
      } else if (input.internalType == 5) {
        if (k < imageInputs.size()) {
          value = imageInputs[k].description;
        } else {
          Report("Failed to apply substance input image", materialId, 0);
          push = false;
        }
      } else {
        Report("Unsupported substance input type", materialId, 0);
        push = false;
      }
      if (push && substanceHandlePushSetInput(handle, 0, input.internalIndex, static_cast<uint32_t>(input.internalType),
                                              value, nullptr) != 0)
        Report("Failed to apply substance input", materialId, 0);
    }
    dirty.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
  }
}

void ProceduralMaterialData::ApplyOutputs(bool& changed, int pass, std::set<uint32_t>& dirty,
                                          const std::set<uint32_t>& loaded) {
  SubstanceSystem* system = SubstanceSystem::Get();
  SubstanceHandle* handle = linkedData ? linkedData->handle : nullptr;
  if (!system || !handle) return;
  // Outputs that have a texture but no content yet are wanted even if no input changed.
  if (pass == 0)
    for (const ProceduralOutputDesc& out : outputs)
      if (out.textureId != 0 && !out.present) {
        dirty.insert(out.AuthoredUID());
        changed = true;
      }
  std::map<uint32_t, ProceduralOutputDesc>& requested = system->RequestedOutputs();
  requested.clear();
  std::vector<uint32_t> list;
  for (const ProceduralOutputDesc& out : outputs) {
    // The dirty and loaded sets hold authored ids, while the engine and the request map use linked
    // ids, so both kinds are needed here.
    if (out.textureId == 0 || !dirty.count(out.AuthoredUID()) || loaded.count(out.AuthoredUID())) continue;
    requested[out.LinkedUID()] = out;
    list.push_back(out.LinkedUID());
  }
  // Clearing both results cancels the run for inputs that alter no wanted output. The second round
  // then finds dirty empty as well and resets changed again, so Generate starts nothing unless a
  // full or readable run asks for it.
  if (list.empty()) {
    dirty.clear();
    changed = false;
    return;
  }
  uint32_t options = pass == 0 ? kSubstancePushOutputsReplace : kSubstancePushOutputsReplace | kSubstancePushHintOnly;
  if (uint32_t code = substanceHandlePushOutputs(handle, options, list.data(), static_cast<uint32_t>(list.size()), 0))
    Report("Failed to apply substance texture outputs", materialId, code);
}
