/*
 * Holds the graphics settings as a serialised manager object: built-in shader choices, shader
 * lists and shader settings. It also warms up preloaded shader variants, starts and stops the
 * camera list and halo managers with the class, and readies a material for a custom render path
 * shader. Other code reaches the single instance through GetGraphicsSettings, which looks up its
 * manager slot.
 */
#include "Runtime/Rendering/GraphicsSettings.h"

#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Serialization/Transfers.h"

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

GraphicsSettings::~GraphicsSettings() {
  m_AlwaysIncludedShaders.clear_dealloc();
  m_PreloadedShaders.clear_dealloc();
}

void GraphicsSettings::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Deferred.m_Mode = 1;
  m_DeferredReflections.m_Mode = 1;
  m_LegacyDeferred.m_Mode = 1;
  m_ShaderSettings.useScreenSpaceShadows = false;
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind) const {
  switch (kind) {
    case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
    // Any unknown kind answers the deferred settings, so the returned reference is always valid.
    default: return m_Deferred;
  }
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind) {
  // Shares the const lookup; casting const away is allowed because this object is itself not
  // const.
  return const_cast<BuiltinShaderSettings&>(static_cast<const GraphicsSettings*>(this)->GetBuiltinShaderSettings(kind));
}

void GraphicsSettings::WarmUpPreloadedShaders() {
  MaterialServices* materials = GetMaterialServices();
  for (const ShaderVariantCollectionReference& reference : m_PreloadedShaders) {
    Object* collection = reference.Dereference();
    if (!collection) continue;
    bool warmed = false;
    // Collections are remembered by instance id, so a repeated call or a duplicate reference does
    // not warm one up twice.
    for (int32_t id : m_WarmedUpCollections) warmed = warmed || id == collection->GetInstanceID();
    if (warmed) continue;
    if (materials) materials->WarmUpShaderVariantCollection(*collection);
    m_WarmedUpCollections.push_back(collection->GetInstanceID());
  }
}

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // The names and their order describe the stored data, so a changed field has to stay readable
  // from settings saved earlier.
  transfer.SetVersion(5);
  transfer.Transfer(m_Deferred, "m_Deferred");
  transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
  transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
  transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
  transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
  transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
}

void GraphicsSettings::InitializeClass() {
  StartCameraListManager();
  HaloManager::StaticInitialize();
}
void GraphicsSettings::CleanupClass() {
  // Stops in the reverse order of InitializeClass.
  HaloManager::StaticDestroy();
  StopCameraListManager();
}

GraphicsSettings* GetGraphicsSettings() {
  return dynamic_object_cast<GraphicsSettings>(GetManagerBySlot(kGraphicsSettingsSlot));
}

// Answers the shader, or null on failure; the material is handed back through materialSlot.
Object* PrepareRenderPathMaterial(ShaderReference shaderReference, PPtr<Object>& materialSlot, int32_t requiredPasses) {
  Object* shader = shaderReference.Dereference();
  if (!shader) return nullptr;
  MaterialServices* materials = GetMaterialServices();
  // Without material services the count is -1, so any requirement of 0 or more fails below and the
  // later calls through materials never meet a null pointer.
  const int32_t passes = materials ? materials->GetActiveSubShaderPassCount(*shader) : -1;
  if (passes < requiredPasses) {
    ErrorStringObject(FormatString("This custom render path shader needs to have at least %i passes.", requiredPasses),
                      shader->GetInstanceID());
    return nullptr;
  }
  Object* material = materialSlot.Dereference();
  if (!material) {
    materialSlot = materials->CreateMaterial(*shader);
  } else if (materials->GetMaterialShader(*material) != shader->GetInstanceID()) {
    // Swaps the shader on the existing material, so the slot keeps naming the same object.
    materials->SetMaterialShader(*material, *shader);
  }
  return shader;
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(GraphicsSettings)
