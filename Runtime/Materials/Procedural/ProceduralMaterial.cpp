/*
 * Ties a material to the textures computed for it: restores saved inputs, links texture objects to
 * the output records in m_Data, and queues generation with SubstanceSystem. Loading and cloning
 * both go through AttachTextures, which sets the broken flag when a needed package or texture is
 * missing; that flag then stops input changes by name and generation. After inputs are set,
 * RebuildTextures queues the work, and CopyFromSnapshot carries a snapshot's results back to the
 * material and its live textures. Package data comes through a resolver installed from outside.
 */
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Materials/Procedural/ProceduralOperations.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Serialization/Hash128Transfer.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
// Both pointers are null until installed, so each use tests them first.
SubstancePackageData* (*s_PackageResolver)(int32_t) = nullptr;
void (*s_FrozenRaiser)(const char*) = nullptr;

// Id 0, an object that is no longer live and an object of another class all give null, so callers
// need a single test.
ProceduralTexture* ResolveTexture(int32_t id) {
  return id ? dynamic_cast<ProceduralTexture*>(InstanceIDToObjectIfLive(id)) : nullptr;
}
}  // namespace

void SetSubstancePackageResolver(SubstancePackageData* (*resolver)(int32_t)) { s_PackageResolver = resolver; }
void SetProceduralFrozenErrorRaiser(void (*raise)(const char*)) { s_FrozenRaiser = raise; }

template <class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer) {
  transfer.Transfer(scalar[0], "scalar[0]");
  transfer.Transfer(scalar[1], "scalar[1]");
  transfer.Transfer(scalar[2], "scalar[2]");
  transfer.Transfer(scalar[3], "scalar[3]");
  static constexpr char kTexture2DName[] = "PPtr<Texture2D>";
  // The value holds a bare instance id, so it travels through a temporary typed reference to class
  // 28. Copying the id back matters when reading and changes nothing when writing.
  PPtrByClassID<28, kTexture2DName> reference(texture);
  transfer.Transfer(reference, "texture");
  texture = reference.GetInstanceID();
}

template <class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer) {
  transfer.Transfer(name, "name");
  transfer.Align();
  transfer.Transfer(label, "label");
  transfer.Align();
  transfer.Transfer(group, "group");
  transfer.Align();
  transfer.Transfer(visibleIf, "visibleIf");
  transfer.Align();
  transfer.Transfer(type, "type");
  transfer.Transfer(value, "value");
  transfer.Transfer(internalType, "internalType");
  transfer.Transfer(internalIndex, "internalIndex");
  transfer.Transfer(internalIdentifier, "internalIdentifier");
  transfer.Transfer(componentLabels, "componentLabels");
  transfer.Transfer(minimum, "minimum");
  transfer.Transfer(maximum, "maximum");
  transfer.Transfer(step, "step");
  transfer.Transfer(flags, "flags");
  // The ordered set travels as its ascending elements.
  std::vector<uint32_t> altered(alteredTexturesUID.begin(), alteredTexturesUID.end());
  transfer.Transfer(altered, "alteredTexturesUID");
  // Rebuilding the set drops any duplicates and restores the order, whatever the stored list held.
  alteredTexturesUID = std::set<uint32_t>(altered.begin(), altered.end());
  transfer.Transfer(enumValues, "enumValues");
  // The linked identifier is not stored; it starts out equal to the internal one after each
  // transfer.
  linkedIdentifier = internalIdentifier;
  // A loaded input has not been given to any engine handle yet, so it is marked for pushing, and a
  // stored always-hint bit is dropped.
  if (transfer.IsReading())
    flags = (flags & ~(kSubstanceInputHintAlways | kSubstanceInputPushNext)) | kSubstanceInputPushNext;
}

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

// Runs the same hooks as a loaded object. With no textures at that point, AttachTextures marks the
// new material broken, so a caller that fills it in must also replace the flags, as Clone does.
ProceduralMaterial* ProceduralMaterial::CreateInstance(int32_t mode, MemoryLabel label) {
  auto* material = NewWithLabel<ProceduralMaterial>(label, label, kCreateObjectDefault);
  material->AssignNewInstanceID();
  material->ResetToDefaults();
  material->OnLoadComplete(mode);
  return material;
}

void ProceduralMaterial::OnBeforeDestroy() {
  Material::OnBeforeDestroy();
  ReleaseLinkedData();
  if (SubstanceSystem* system = SubstanceSystem::Get())
    if (m_Data.HasFlag(kProceduralFlagAnimated)) system->RemoveAnimatedMaterial(m_Data.materialId);
}

void ProceduralMaterial::OnLoadComplete(int32_t mode) {
  Material::OnLoadComplete(mode);
  // The id comes first because the system's registration and animation calls identify the material
  // by it.
  m_Data.materialId = static_cast<uint32_t>(Object::GetInstanceID());
  AttachTextures();
  ResolveAlphaSourceUIDs(m_Data);
  SubstanceSystem* system = SubstanceSystem::Get();
  // Tested after AttachTextures, which may just have set the broken flag. In play mode, loading
  // behaviour 3 keeps the textures as they were stored.
  if (m_Data.GeneratesAtLoad() && !m_Data.HasFlag(kProceduralFlagBroken) &&
      !(IsPlayModeActive() && m_Data.loadingBehavior == 3) && system) {
    m_PendingGenerations = 1;
    system->QueueSubstance(*this, false);
  }
  if (system && m_Data.HasFlag(kProceduralFlagAnimated)) system->AddAnimatedMaterial(*this);
}

// Only reports the error and returns normally, so the caller has to stop by itself, as Clone does
// by returning null.
void ProceduralMaterial::CheckNotFrozen(const char* operation) {
  if (!m_Data.HasFlag(kProceduralFlagFrozen)) return;
  std::string message = FormatString(
      "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
      GetName(), operation);
  if (s_FrozenRaiser) s_FrozenRaiser(message.c_str());
  ErrorStringObject(message, Object::GetInstanceID());
}

void ProceduralMaterial::AttachTextures() {
  if (m_Textures.empty()) {
    m_Data.flags |= kProceduralFlagBroken;
    return;
  }
  SubstancePackageData* package = s_PackageResolver ? s_PackageResolver(m_SubstancePackage.GetInstanceID()) : nullptr;
  if (package) {
    m_Data.SetPackageData(package);
  } else {
    // Without a package only loading behaviour 3 can go on, since it can show stored texture data;
    // any other behaviour makes the material broken. The dead reference is cleared in both cases.
    m_SubstancePackage.SetInstanceID(0);
    if (m_Data.loadingBehavior != 3) {
      m_Data.flags |= kProceduralFlagBroken;
      return;
    }
    m_Data.SetPackageData(nullptr);
  }
  size_t image = 0;
  for (SubstanceInput& input : m_Data.inputs) {
    if (input.internalType != 5) continue;
    // A texture that is no longer live is reset to 0. The images are numbered in input order, the
    // same numbering ApplyInputs uses to find their descriptions.
    if (!InstanceIDToObjectIfLive(input.value.texture)) input.value.texture = 0;
    if (m_Data.imageInputs.size() < image + 1) m_Data.imageInputs.resize(image + 1);
    m_Data.imageInputs[image++].textureId = static_cast<uint32_t>(input.value.texture);
  }
  // Output i always belongs to texture i. The first texture that cannot be resolved ends the loop,
  // leaving the later textures unattached and the material broken.
  m_Data.outputs.resize(m_Textures.size());
  for (size_t i = 0; i < m_Textures.size(); ++i) {
    ProceduralTexture* texture = ResolveTexture(m_Textures[i].GetInstanceID());
    if (!texture) {
      m_Textures[i].SetInstanceID(0);
      m_Data.outputs[i] = ProceduralOutputDesc();
      m_Data.flags |= kProceduralFlagBroken;
      return;
    }
    m_Data.outputs[i] = texture->GetOutputDesc();
    // A width of 0 means the texture holds no data; the generation pass then requests this output
    // even when no input changed.
    m_Data.outputs[i].present = texture->GetDataWidth() != 0;
    m_Data.outputs[i].usageCopy = texture->GetLightmapFormat();
    texture->SetOwnerMaterial(&m_Data, GetName());
  }
}

ProceduralMaterial* ProceduralMaterial::Clone() {
  if (m_Data.HasFlag(kProceduralFlagFrozen)) {
    CheckNotFrozen("Clone");
    return nullptr;
  }
  ProceduralMaterial* clone = CreateInstance(4, kMemBaseObject);
  clone->m_SubstancePackage = m_SubstancePackage;
  clone->m_Data.prototypeName = m_Data.prototypeName;
  clone->m_Width = m_Width;
  clone->m_Height = m_Height;
  clone->m_GenerateMipmaps = m_GenerateMipmaps;
  // The clone refers to the source's own textures for now. The must-be-cloned flag set below makes
  // its first RebuildTextures call replace them with copies.
  clone->m_Textures = m_Textures;
  clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
  clone->m_Data.inputs = m_Data.inputs;
  // Assigning rather than adding flags also removes the broken mark that CreateInstance left on
  // the empty clone. A source that is itself broken passes its mark on.
  clone->m_Data.flags = (m_Data.flags & ~(kProceduralFlagFixedSystemInputs | kProceduralFlagClone |
                                          kProceduralFlagTexturesMustBeCloned)) |
                        kProceduralFlagClone | kProceduralFlagTexturesMustBeCloned;
  clone->m_Data.SetPackageData(m_Data.packageData);
  clone->m_Data.loadingBehavior = m_Data.loadingBehavior;
  clone->m_Data.hash = m_Data.hash;
  clone->AttachTextures();
  return clone;
}

void ProceduralMaterial::CloneTexturesAndRebuild() {
  // Cleared before the early return as well, so later RebuildTextures calls take the normal path.
  m_Data.flags &= ~kProceduralFlagTexturesMustBeCloned;
  if (IsPlayModeActive() && m_Data.loadingBehavior == 3) return;
  for (ProceduralTextureReference& reference : m_Textures) {
    ProceduralTexture* source = ResolveTexture(reference.GetInstanceID());
    ProceduralTexture* copy =
        source ? ProceduralTexture::CloneForMaterial(*source, Object::GetInstanceID(), &m_Data, GetName()) : nullptr;
    // A source texture that is gone leaves id 0 here, which AttachTextures below finds and turns
    // into the broken flag.
    reference.SetInstanceID(copy ? copy->GetInstanceID() : 0);
  }
  for (SubstanceInput& input : m_Data.inputs) input.flags |= kSubstanceInputPushNext;
  m_Data.flags |= kProceduralFlagRegenerateAll;
  // Must follow the loop above, because the output records are rebuilt from the new copies instead
  // of the source's textures.
  AttachTextures();
  if (!m_Data.GeneratesAtLoad()) m_Data.flags |= kProceduralFlagForceGenerate;
  if (SubstanceSystem* system = SubstanceSystem::Get())
    if (!system->QueueForPacking(*this) && !m_Data.HasFlag(kProceduralFlagBroken) && !m_Data.linkedData)
      ++m_PendingGenerations;
}

// A clone that still shares textures is sent to the cloning path first, since generating now would
// write into the source's textures. Otherwise the pending count goes up before the material is
// queued.
void ProceduralMaterial::RebuildTextures() {
  if (m_Data.HasFlag(kProceduralFlagTexturesMustBeCloned)) {
    CloneTexturesAndRebuild();
    return;
  }
  if (IsPlayModeActive() && m_Data.loadingBehavior == 3) return;
  SubstanceSystem* system = SubstanceSystem::Get();
  if (!system) return;
  ++m_PendingGenerations;
  system->QueueSubstance(*this, false);
}

void ProceduralMaterial::ReleaseLinkedData() {
  SubstanceSystem* system = SubstanceSystem::Get();
  // Unregistering comes before ReleaseLinks, which gives up the link the handle is reached
  // through.
  if (system && GetSubstanceHandle()) system->UnregisterHandleMaterial(GetSubstanceHandle(), m_Data.materialId);
  m_Data.ReleaseLinks();
  // A handle linked later knows none of the current values, so all inputs are marked for pushing
  // and all outputs for regeneration.
  for (SubstanceInput& input : m_Data.inputs) input.flags |= kSubstanceInputPushNext;
  m_Data.flags |= kProceduralFlagRegenerateAll;
}

// Does nothing for a broken material or an unknown name, and keeps the input's current texture.
void ProceduralMaterial::SetInputByName(const char* name, const float value[4]) {
  if (m_Data.HasFlag(kProceduralFlagBroken)) return;
  if (SubstanceInput* input = m_Data.FindInput(name)) SetInputValue(*input, value, input->value.texture);
}

void ProceduralMaterial::SetInputValue(SubstanceInput& input, const float value[4], int32_t texture) {
  // Most calls end here with the value stored. Only a change that the existing link cannot take
  // goes on to drop the link, fetch the package again and, if the material generates at load,
  // queue it for packing.
  if (SetSubstanceInputValue(m_Data, input, value, texture) != kSubstanceInputNeedsRelink) return;
  ReleaseLinkedData();
  if (s_PackageResolver) m_Data.SetPackageData(s_PackageResolver(m_SubstancePackage.GetInstanceID()));
  if (m_Data.GeneratesAtLoad())
    if (SubstanceSystem* system = SubstanceSystem::Get()) system->QueueForPacking(*this);
}

void ProceduralMaterial::UpdateAnimation(float time) {
  if (!ProceduralAnimationDue(m_AnimationUpdateRate, m_LastAnimationTime, time)) return;
  // Time goes in the first component: at 2.5 the input gets {2.5, 0, 0, 0}. A material without
  // this input ignores the value but is still rebuilt.
  const float value[4] = {time, 0, 0, 0};
  SetInputByName("$time", value);
  RebuildTextures();
}

void ProceduralMaterial::CopyFromSnapshot(const ProceduralMaterialData& snapshot) {
  CopyProceduralSnapshot(m_Data, snapshot);
  // Textures may have been destroyed since the snapshot was taken, so each id is resolved again.
  // Whether content is present is read from the live texture, not from the snapshot.
  for (ProceduralOutputDesc& out : m_Data.outputs)
    if (ProceduralTexture* texture = ResolveTexture(static_cast<int32_t>(out.textureId))) {
      texture->SetOutputDesc(out);
      out.present = texture->GetDataWidth() != 0;
    }
}

void ProceduralMaterial::ReloadAll(bool releaseFirst, bool regenerate) {
  dynamic_array<Object*> found(kMemTempAlloc);
  FindObjectsOfClass(kProceduralMaterialClassID, found, true);
  if (found.empty()) return;
  // Instance ids: a rebuild may destroy objects.
  std::vector<int32_t> ids;
  for (Object* object : found) ids.push_back(object->GetInstanceID());
  SubstanceSystem* system = SubstanceSystem::Get();
  // Work already queued must finish before textures are released or inputs marked, or it would run
  // against state changed underneath it.
  if (system) system->WaitForCompletion();
  for (int32_t id : ids) {
    auto* material = dynamic_cast<ProceduralMaterial*>(InstanceIDToObjectIfLive(id));
    if (!material) continue;
    bool go = regenerate;
    if (releaseFirst) {
      bool allUploaded = true;
      for (const ProceduralTextureReference& reference : material->m_Textures) {
        ProceduralTexture* texture = ResolveTexture(reference.GetInstanceID());
        // A missing texture counts as not uploaded, so the code after the test can use the pointer
        // without a null check.
        const uint32_t state = texture ? texture->GetOutputDesc().uploadState : kProceduralUploadNone;
        if (state != kProceduralUploadBaked && state != kProceduralUploadGenerated) {
          allUploaded = false;
          continue;
        }
        texture->ResetUploadedParameters();
        texture->UnloadFromDevice(false);
      }
      // One texture in another state holds back regeneration of the whole material: with three
      // textures of which one was never uploaded, the other two are unloaded and nothing is
      // queued.
      go = regenerate && allUploaded;
    }
    if (!go) continue;
    // Loading behaviour 3 uploads the data the textures already hold instead of computing it
    // again.
    if (material->m_Data.loadingBehavior == 3) {
      for (const ProceduralTextureReference& reference : material->m_Textures)
        if (ProceduralTexture* texture = ResolveTexture(reference.GetInstanceID())) texture->UploadToDevice();
      continue;
    }
    for (SubstanceInput& input : material->m_Data.inputs) input.flags |= kSubstanceInputPushNext;
    material->m_Data.flags |= kProceduralFlagRegenerateAll;
    material->RebuildTextures();
  }
  // Waits again so that the rebuilds queued in the loop are finished when the call returns.
  if ((system = SubstanceSystem::Get())) system->WaitForCompletion();
}

void ProceduralMaterial::InitializeClass() {
  // The listeners are read, changed in one member and written back, so callbacks set by other
  // classes survive.
  TextureReloadListeners listeners = GetTextureReloadListeners();
  listeners.rebuildProceduralTextures = +[](bool unload, bool upload) { ReloadAll(unload, upload); };
  SetTextureReloadListeners(listeners);
}

void ProceduralMaterial::CleanupClass() {
  TextureReloadListeners listeners = GetTextureReloadListeners();
  listeners.rebuildProceduralTextures = nullptr;
  SetTextureReloadListeners(listeners);
}

void RegisterProceduralClasses() {
  RegisterClassCallbacks(
      kProceduralMaterialClassID, [] { RegisterClassTypeInfo<ProceduralMaterial>(); },
      &ProceduralMaterial::InitializeClass, nullptr, &ProceduralMaterial::CleanupClass);
  RegisterClassCallbacks(
      kProceduralTextureClassID, [] { RegisterClassTypeInfo<ProceduralTexture>(); }, nullptr, nullptr, nullptr);
}

template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer) {
  // The base part goes first, which also makes the name available for the prototype-name fallback
  // below.
  Material::Transfer(transfer);
  if constexpr (TransferFunction::IsSafeRead()) {
    // Stored objects of version 2 and older kept one size for both sides; a stored object
    // without the mip-map switch generates mip maps.
    if (transfer.VersionAtMost(2)) {
      // One stored size fills both sides: 512 gives a width and height of 512. If the field is
      // absent, both keep their values.
      int32_t maximumSize = m_Width;
      transfer.Transfer(maximumSize, "m_MaximumSize");
      if (transfer.DidReadLastField()) m_Width = m_Height = maximumSize;
    } else {
      transfer.Transfer(m_Width, "m_Width");
      transfer.Transfer(m_Height, "m_Height");
    }
    // Set before the transfer, so the default holds when the field is missing and a stored value
    // still replaces it.
    m_GenerateMipmaps = true;
  } else {
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
  }
  transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
  transfer.Align();
  transfer.Transfer(m_Textures, "m_Textures");
  transfer.Transfer(m_Data.flags, "m_Flags");
  if (transfer.IsReading()) {
    // Older data kept the loading behaviour as a bit in the flags. The value taken from it stands
    // only if m_LoadingBehavior, transferred below, is absent; the bit itself is then removed.
    m_Data.loadingBehavior = static_cast<int32_t>(m_Data.flags & kProceduralFlagLegacyGenerateAtLoad);
    m_Data.flags &=
        ~(kProceduralFlagLegacyGenerateAtLoad | kProceduralFlagInputChangedSinceCache | kProceduralFlagRegenerateAll);
    // Generated content is not assumed to match after a load, so the next generation covers all
    // outputs unless the cache supplies them.
    m_Data.flags |= kProceduralFlagRegenerateAll;
  } else {
    m_Data.flags &= ~kProceduralFlagInputChangedSinceCache;
  }
  transfer.Transfer(m_Data.loadingBehavior, "m_LoadingBehavior");
  transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
  transfer.Transfer(m_Data.inputs, "m_Inputs");
  transfer.Transfer(m_Data.prototypeName, "m_PrototypeName");
  transfer.Align();
  // An empty prototype name becomes the material's own name; clones copy this name, so it still
  // points to the first material.
  if (m_Data.prototypeName.empty()) m_Data.prototypeName = GetName();
  transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
  transfer.Transfer(m_Data.hash, "m_Hash");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(ProceduralMaterial)
