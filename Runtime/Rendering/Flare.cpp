/*
 * Connects flare assets and camera layers to the flare manager. Flare registers a resolver that
 * turns an instance id into draw data, rebuilt from the stored fields at each lookup. FlareLayer
 * adds its camera to the manager on activation and removes that same camera later.
 */
#include "Runtime/Rendering/Flare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/Texture.h"

namespace {

// An id that leads to nothing, or to an object of another class, gives null, and the manager then
// skips the flare.
const FlareAssetData* ResolveFlareAsset(int32_t instanceID) {
  auto* flare = dynamic_cast<Flare*>(PPtr<Object>(instanceID).Dereference());
  return flare ? &flare->GetData() : nullptr;
}

}  // namespace

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
Flare::~Flare() = default;

// Refills and returns one member, so the reference shows the newest call's values and lives as
// long as the asset.
const FlareAssetData& Flare::GetData() {
  m_Data.elements = m_Elements;
  m_Data.textureLayout = m_TextureLayout;
  m_Data.useFog = m_UseFog ? 1 : 0;
  const auto* texture = dynamic_cast<const Texture*>(m_FlareTexture.Dereference());
  m_Data.texture = texture ? texture->GetTextureId().m_ID : 0;
  // Without a texture the size falls back to 1 by 1, which keeps the half-texel division in
  // RenderFlares away from zero.
  m_Data.textureWidth = texture ? texture->GetDataWidth() : 1;
  m_Data.textureHeight = texture ? texture->GetDataHeight() : 1;
  return m_Data;
}

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_FlareTexture, "m_FlareTexture");
  transfer.Transfer(m_TextureLayout, "m_TextureLayout");
  transfer.Transfer(m_Elements, "m_Elements");
  transfer.Transfer(m_UseFog, "m_UseFog");
  // Pads after the one-byte bool so that whatever is stored next starts aligned.
  transfer.Align();
}

void Flare::InitializeClass() { SetFlareAssetResolver(&ResolveFlareAsset); }
void Flare::CleanupClass() { SetFlareAssetResolver(nullptr); }

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
FlareLayer::~FlareLayer() = default;

void FlareLayer::AddToManager() {
  GameObject* gameObject = GetGameObjectPtr();
  Camera* camera = gameObject ? dynamic_cast<Camera*>(gameObject->QueryComponentExactClass(kCameraClassID)) : nullptr;
  if (!camera) return;
  // Remembered so that removal need not search the game object again, where the camera may no
  // longer be found.
  m_Camera = camera;
  GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager() {
  if (!m_Camera) return;
  GetFlareManager().RemoveCamera(*m_Camera);
  m_Camera = nullptr;
}

template <class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

VELTO_INSTANTIATE_TRANSFER(Flare)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Flare)
VELTO_INSTANTIATE_TRANSFER(FlareLayer)
VELTO_IMPLEMENT_TRANSFER_SLOTS(FlareLayer)

void RegisterFlareClasses() {
  AddClassImplementation(MakeClassImplementation<Flare>(&Flare::InitializeClass, nullptr, &Flare::CleanupClass));
  AddClassImplementation(MakeClassImplementation<FlareLayer>(nullptr, nullptr, nullptr));
}
