/*
 * Keeps a light's colour and intensity in a reference-counted block that several lights can share.
 * Setters, defaults and loading go through Unique, which first splits off a private copy, so a
 * change to one light does not reach the others. Whoever changes colour or intensity must then
 * call Recompute.
 */
#include "Runtime/GI/Light.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

// Intensity scales red, green and blue but not alpha: (0.5, 1, 0, 1) at intensity 2 becomes (1, 2,
// 0, 1).
void SharedLightData::Recompute() {
  finalColor = ColorRGBAf{color.r * intensity, color.g * intensity, color.b * intensity, color.a};
}

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  m_Shared = NewWithLabel<SharedLightData>(kMemBaseObject, kMemBaseObject);
}

Light::~Light() { m_Shared->Release(); }

void Light::ResetToDefaults() {
  Super::ResetToDefaults();
  SharedLightData& data = Unique();
  data.color = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  data.intensity = 1.0f;
  data.Recompute();
}

SharedLightData& Light::Unique() {
  // A count of 1 means this light is the sole holder and may write in place.
  if (m_Shared->GetRefCount() > 1) {
    SharedLightData* own = NewWithLabel<SharedLightData>(kMemBaseObject, kMemBaseObject);
    own->color = m_Shared->color;
    own->intensity = m_Shared->intensity;
    own->finalColor = m_Shared->finalColor;
    m_Shared->Release();
    m_Shared = own;
  }
  return *m_Shared;
}

void Light::SetColor(const ColorRGBAf& color) {
  SharedLightData& data = Unique();
  data.color = color;
  data.Recompute();
}

void Light::SetIntensity(float intensity) {
  SharedLightData& data = Unique();
  data.intensity = intensity;
  data.Recompute();
}

void Light::ShareSettingsWith(const Light& other) {
  if (other.m_Shared == m_Shared) return;
  other.m_Shared->AddRef();
  m_Shared->Release();
  m_Shared = other.m_Shared;
}

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // Writing out only reads the block, so it can stay shared.
  SharedLightData& data = TransferFunction::IsReading() ? Unique() : *m_Shared;
  transfer.Transfer(data.color, "m_Color");
  transfer.Transfer(data.intensity, "m_Intensity");
  // The final colour is not serialized and has to be derived after a load.
  if constexpr (TransferFunction::IsReading()) data.Recompute();
}

VELTO_INSTANTIATE_TRANSFER(Light)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Light)

void RegisterLightClasses() { AddClassImplementation(MakeClassImplementation<Light>(nullptr, nullptr, nullptr)); }
