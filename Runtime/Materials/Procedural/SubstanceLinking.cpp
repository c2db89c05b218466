// Linking the materials queued since the last pack into one linked assembly and kit handle.

#include <algorithm>
#include <cmath>

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"

namespace {

// The snapshot being packed: the collision callback applies the kit's renames to it. Set and
// read by the worker only.
ProceduralMaterialData* s_CollisionSnapshot = nullptr;

void MarkBroken(std::vector<ProceduralMaterialData*>& list) {
  for (ProceduralMaterialData* s : list) s->flags |= kProceduralFlagBroken;
}

SubstanceContext* KitContext() {
  SubstanceSystem* system = SubstanceSystem::Get();
  return system ? system->GetKitContext() : nullptr;
}

// Restores inputs' identifiers from the kit when stored data lost them.
bool RecoverIdentifiers(ProceduralMaterialData& s) {
  // Links this material's package alone in a temporary linker, opens the result and looks up each
  // input by its stored internalIndex. The chain stops at the first failure, so either pointer may
  // still be null at the releases.
  SubstanceLinkerContext* context = nullptr;
  SubstanceLinkerHandle* linker = nullptr;
  const void* data = nullptr;
  size_t size = 0;
  bool ok =
      s.packageData && substanceLinkerContextInit(&context, 65537, 27) == 0 &&
      substanceLinkerHandleInit(&linker, context) == 0 &&
      substanceLinkerHandlePushAssemblyMemory(linker, s.packageData->assembly, s.packageData->assemblySize) == 0 &&
      substanceLinkerHandleLink(linker, &data, &size) == 0;
  if (ok) {
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, KitContext(), data, size, nullptr) == 0) {
      for (SubstanceInput& input : s.inputs) {
        SubstanceInputDesc desc;
        if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
          input.internalIdentifier = desc.identifier;
      }
      // The handle goes first because it was opened on bytes that the linker returned.
      substanceHandleRelease(handle);
    }
  }
  if (linker) substanceLinkerHandleRelease(linker);
  if (context) substanceLinkerContextRelease(context);
  return ok;
}

}  // namespace

// The linker calls this when it renames a UID that clashes with one it already holds. Lookups use
// the authored UID and only the linked one changes: if 7 becomes 12, the output authored as 7
// links as 12, and so does every alpha reference to 7. Outputs are scanned to the end because
// several can share one alpha source, while an input's search stops at its first match.
void OnLinkerUIDCollision(uint32_t kind, uint32_t oldUID, uint32_t newUID) {
  ProceduralMaterialData* s = s_CollisionSnapshot;
  if (!s) return;
  if (kind == kSubstanceCollisionOutput) {
    for (ProceduralOutputDesc& out : s->outputs) {
      if (out.AuthoredUID() == oldUID) out.SetLinkedUID(newUID);
      if (out.AlphaAuthoredUID() == oldUID) out.SetAlphaLinkedUID(newUID);
    }
  } else if (kind == kSubstanceCollisionInput) {
    for (SubstanceInput& input : s->inputs)
      if (input.internalIdentifier == oldUID) {
        input.linkedIdentifier = newUID;
        break;
      }
  }
}

// Replaces each output with a linker copy that has the wanted format, mip count and channel
// layout. Afterwards LinkedUID names the copy and sourceUID the output it was made from. Returns
// the first non-zero kit code, with earlier outputs already changed, so the caller must give up on
// the material.
uint32_t ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralOutputDesc>& outputs,
                        std::vector<SubstanceInput>& inputs) {
  for (ProceduralOutputDesc& out : outputs) {
    out.sourceUID = out.LinkedUID();
    uint32_t pixelFormat = 0;
    switch (out.requestedFormat) {
      case 10: pixelFormat = 1; break;
      case 12: pixelFormat = 17; break;
      case 32:
      case 33: pixelFormat = 7; break;
      case 34: pixelFormat = 11; break;
      default: pixelFormat = 0; break;
    }
    SubstanceChannelShuffle shuffle;
    const uint32_t self = out.LinkedUID();
    // a and b are the results for source values 0 and 1: (0, 1) copies a channel and (1, 0)
    // inverts it, turning 0.25 into 0.75. remap is 1 wherever a channel is inverted.
    auto set = [&](int c, uint32_t uid, uint32_t channel, float a, float b) {
      shuffle.channels[c] = {uid, channel, a, b};
    };
    // Usage 4 keeps each channel in its place and inverts green.
    if (out.usageCopy == 4) {
      shuffle.remap = 1;
      set(0, self, 0, 0, 1);
      set(1, self, 1, 1, 0);
      set(2, self, 2, 0, 1);
      set(3, self, 3, 0, 1);
    } else if (out.usageCopy == 3) {
      // Usage 3 puts inverted green into red, green and blue, and moves red into alpha.
      shuffle.remap = 1;
      for (int c = 0; c < 3; ++c) set(c, self, 1, 1, 0);
      set(3, self, 0, 0, 1);
    } else {
      shuffle.remap = 0;
      for (int c = 0; c < 3; ++c) set(c, self, static_cast<uint32_t>(c), 0, 1);
      // AlphaLinkedUID was set before any copies were made, so alpha is read from the source
      // output even if that output has already been replaced by its own copy. Without a usable
      // alpha source the output's own alpha serves.
      uint32_t alpha = out.alphaSource != 0 && out.AlphaLinkedUID() != 0 ? out.AlphaLinkedUID() : self;
      set(3, alpha, out.alphaIsGreyscale ? 0 : 3, 0, 1);
      if (out.alphaInverted) {
        shuffle.remap = 1;
        shuffle.channels[3].valueAt0 = 1;
        shuffle.channels[3].valueAt1 = 0;
      }
    }
    // Texture format 5 (ARGB32) takes its channels in A, R, G, B order.
    if (out.requestedFormat == 5) std::rotate(shuffle.channels, shuffle.channels + 3, shuffle.channels + 4);
    uint32_t newUID = 0;
    uint32_t code = substanceLinkerHandleCreateOutputCopy(
        handle, &newUID, pixelFormat, static_cast<uint32_t>(std::max(0, out.mipCount)), 2, &shuffle);
    if (code != 0) return code;
    out.SetLinkedUID(newUID);
    // An input that alters the alpha source now alters this output too. If output 10 takes its
    // alpha from 20, an input listing 20 gets 10 added, so both are generated again.
    if (out.alphaSource != 0)
      for (SubstanceInput& input : inputs)
        if (input.alteredTexturesUID.count(out.AlphaAuthoredUID())) input.alteredTexturesUID.insert(out.AuthoredUID());
  }
  return 0;
}

// Pushes each material's assembly, shapes and selects the outputs, links everything once and opens
// a single kit handle that the materials share. A material that fails on its own is marked broken
// and left out, while a failure of the link or the handle breaks all that remain. Every exit after
// the first push must reset the packages and release the linker.
void PackSubstances(std::vector<ProceduralMaterialData*>& list) {
  if (list.empty()) return;
  SubstanceLinkerContext* context = nullptr;
  SubstanceLinkerHandle* linker = nullptr;
  if (substanceLinkerContextInit(&context, 65537, 27) != 0 ||
      substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision, OnLinkerUIDCollision) != 0 ||
      substanceLinkerHandleInit(&linker, context) != 0) {
    ErrorString("Failed to initialize substance linker");
    MarkBroken(list);
    if (context) substanceLinkerContextRelease(context);
    return;
  }
  auto releaseLinker = [&] {
    if (linker) substanceLinkerHandleRelease(linker);
    if (context) substanceLinkerContextRelease(context);
    linker = nullptr;
    context = nullptr;
  };
  // The pushed marks are only true for this linker. Left set, they would make the next pack skip a
  // push that its new linker needs.
  auto resetPackages = [&] {
    for (ProceduralMaterialData* s : list)
      if (s->packageData) {
        s->packageData->pushed = false;
        s->packageData->pushedPrototypes.clear();
      }
  };

  std::vector<ProceduralMaterialData*> linked;
  for (ProceduralMaterialData* s : list) {
    if (s->HasFlag(kProceduralFlagBroken) || s->loadingBehavior == 3) continue;
    if (!s->packageData || !s->packageData->assembly) {
      s->flags |= kProceduralFlagBroken;
      continue;
    }
    // Must be set before the push, during which the linker reports its renames.
    s_CollisionSnapshot = s;
    // Linked UIDs start equal to the authored ones, and the callback then overwrites just the
    // renamed ones. Doing this after the push would wipe out the renames.
    for (ProceduralOutputDesc& out : s->outputs) out.SetLinkedUID(out.AuthoredUID());
    // A zero identifier on the first input is taken as the sign that the stored identifiers were
    // lost.
    if (!s->inputs.empty() && s->inputs[0].internalIdentifier == 0 && !RecoverIdentifiers(*s)) {
      ErrorStringObject("Failed to initialize substance linker", static_cast<int32_t>(s->materialId));
      s->flags |= kProceduralFlagBroken;
      continue;
    }
    for (SubstanceInput& input : s->inputs) input.linkedIdentifier = input.internalIdentifier;
    for (ProceduralOutputDesc& out : s->outputs) out.SetAlphaLinkedUID(out.AlphaAuthoredUID());
    SubstancePackageData& package = *s->packageData;
    // One push serves different prototypes of a package, but a second material of the same
    // prototype needs outputs of its own. For prototypes A, B, A the package is pushed for the
    // first A, skipped for B and pushed again for the last A, whose clashing UIDs are renamed.
    if (!package.pushed || package.pushedPrototypes.count(s->prototypeName)) {
      if (substanceLinkerHandlePushAssemblyMemory(linker, package.assembly, package.assemblySize) != 0) {
        ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                          static_cast<int32_t>(s->materialId));
        s->flags |= kProceduralFlagBroken;
        continue;
      }
      package.pushed = true;
    }
    package.pushedPrototypes.insert(s->prototypeName);
    // Has to follow the push: the copies refer to outputs by the UIDs they have after renaming.
    if (uint32_t code = ShuffleOutputs(linker, s->outputs, s->inputs)) {
      ErrorStringObject(FormatString("Failed to pack substance (ShuffleOutputs, %d)", static_cast<int>(code)),
                        static_cast<int32_t>(s->materialId));
      s->flags |= kProceduralFlagBroken;
      continue;
    }
    if (s->HasFlag(kProceduralFlagFixedSystemInputs)) {
      for (SubstanceInput& input : s->inputs) {
        if (!IsFixableSystemInput(input.name)) continue;
        int32_t values[4];
        // The linker takes integers here, so fractions are cut off.
        for (int i = 0; i < 4; ++i) values[i] = static_cast<int32_t>(input.value.scalar[i]);
        if (substanceLinkerHandleSetConstantInput(linker, input.linkedIdentifier, values) != 0) break;
      }
    }
    linked.push_back(s);
  }
  s_CollisionSnapshot = nullptr;

  // Starts from an empty selection, so that only outputs of materials still in the list are chosen
  // below.
  if (!linked.empty() && substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectClear, 0) != 0) {
    ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
    MarkBroken(linked);
    linked.clear();
  }
  // Runs backwards so that erasing an entry shifts only those already handled. The break after the
  // erase is needed because index i then names another material or none.
  for (size_t i = linked.size(); i-- > 0;) {
    for (const ProceduralOutputDesc& out : linked[i]->outputs) {
      uint32_t code = substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectOne, out.sourceUID);
      if (code != 0) {
        ErrorStringObject(
            FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)", static_cast<int>(code)),
            static_cast<int32_t>(linked[i]->materialId));
        linked[i]->flags |= kProceduralFlagBroken;
        linked.erase(linked.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  if (linked.empty()) {
    resetPackages();
    releaseLinker();
    return;
  }
  SubstanceLinkedData* data = SubstanceLinkedData::Create();
  if (!data) {
    ErrorString("Could not allocate memory for Substance data (PackSubstances)");
    MarkBroken(linked);
    resetPackages();
    releaseLinker();
    return;
  }
  auto fail = [&](const std::string& message, uint32_t materialId) {
    ErrorStringObject(message, static_cast<int32_t>(materialId));
    MarkBroken(linked);
    resetPackages();
    releaseLinker();
    data->Release();
  };

  ProceduralMaterialData& first = *linked.front();
  SubstancePackageData& package = *first.packageData;
  // A lone clone whose prototype already has linked bytes in the package skips the link. The steps
  // above still had to run, as they set its linked UIDs.
  bool reuseStored =
      linked.size() == 1 && first.HasFlag(kProceduralFlagClone) && package.HasLinkedData(first.prototypeName);
  const void* linkBytes = nullptr;
  size_t linkSize = 0;
  if (!reuseStored && substanceLinkerHandleLink(linker, &linkBytes, &linkSize) != 0) {
    fail("Failed to pack substances (substanceLinkerHandleLink)", first.materialId);
    return;
  }
  uint64_t handleSize = linkSize;
  bool placed = false;
  // A lone clone's bytes live in the package under the prototype name, for later clones to reuse;
  // ownedByPackage records that data merely points at them. The size is taken from the package
  // because linkSize is 0 when the link was skipped. If storing fails, the code falls back to a
  // private copy.
  if (linked.size() == 1 && first.HasFlag(kProceduralFlagClone)) {
    if (package.HasLinkedData(first.prototypeName) ||
        package.StoreLinkedData(first.prototypeName, linkBytes, linkSize)) {
      data->data = const_cast<uint8_t*>(package.GetLinkedData(first.prototypeName));
      data->ownedByPackage = true;
      handleSize = package.GetLinkedDataSize(first.prototypeName);
      placed = true;
    } else {
      WarningString(FormatString("Failed to save SBSBIN data for material %s", first.prototypeName.c_str()));
    }
  }
  // The copy has to be made before releaseLinker, since linkBytes come from the linker.
  if (!placed && !data->CopyData(linkBytes, linkSize)) {
    fail("Could not allocate memory for Substance linked data", first.materialId);
    return;
  }
  resetPackages();
  releaseLinker();
  if (substanceHandleInit(&data->handle, KitContext(), data->data, handleSize, nullptr) != 0) {
    // Cleared so that the release below does not deal with a handle that failed to open.
    data->handle = nullptr;
    ErrorStringObject("Failed to pack substances (substanceHandleInit)", static_cast<int32_t>(first.materialId));
    MarkBroken(linked);
    data->Release();
    return;
  }
  for (ProceduralMaterialData* s : linked) {
    bool ok = true;
    for (SubstanceInput& input : s->inputs) {
      // Indices count over the whole linked assembly, so the stored one no longer holds. The
      // search runs until the kit reports no further input, and 0xFFFFFFFF means not found.
      uint32_t found = 0xFFFFFFFFu;
      SubstanceInputDesc desc;
      for (uint32_t n = 0; substanceHandleGetInputDesc(data->handle, n, &desc) == 0; ++n)
        if (desc.identifier == input.linkedIdentifier) {
          found = n;
          break;
        }
      input.internalIndex = found;
      // Inputs turned into constants above may be missing from the handle, so for them a failed
      // search is no error.
      bool fixed = s->HasFlag(kProceduralFlagFixedSystemInputs) && IsFixableSystemInput(input.name);
      if (found == 0xFFFFFFFFu && !fixed) ok = false;
    }
    if (!ok) {
      ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", static_cast<int32_t>(s->materialId));
      s->flags |= kProceduralFlagBroken;
      continue;
    }
    s->SetLinkedData(data);
    data->pendingMaterials.fetch_add(1);
    s->flags |= kProceduralFlagLinkedInLastPack;
  }
  // Drops this function's own reference; from here on the materials that received the data keep it
  // alive.
  data->Release();
}
