#pragma once
// The light component (class 108). Its settings live in a reference-counted record that lights
// copied from one another share until one of them changes (copy on write); the record keeps
// the values derived from the settings (the colour scaled by the intensity) up to date.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Objects/Behaviour.h"

/// The settings several lights may share.
struct SharedLightData : ThreadSharedObject {
  explicit SharedLightData(MemoryLabel label) : ThreadSharedObject(label) {}
  ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;
  /// Derived: the colour times the intensity (alpha kept).
  ColorRGBAf finalColor{1.0f, 1.0f, 1.0f, 1.0f};
  void Recompute();
};

class Light : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(Light, Behaviour)

 public:
  Light(MemoryLabel label, ObjectCreationMode mode);
  ~Light() override;

  void ResetToDefaults() override;
  /// Lights join no per-frame manager yet (the lighting subsystem keeps its own list).
  void AddToManager() override {}
  void RemoveFromManager() override {}

  const SharedLightData& GetSharedData() const { return *m_Shared; }
  const ColorRGBAf& GetColor() const { return m_Shared->color; }
  /// Makes the shared record this light's own, stores the colour and recomputes the derived values.
  void SetColor(const ColorRGBAf& color);
  float GetIntensity() const { return m_Shared->intensity; }
  void SetIntensity(float intensity);
  /// Shares the other light's record (as a copy of that light does).
  void ShareSettingsWith(const Light& other);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  SharedLightData& Unique();

  SharedLightData* m_Shared = nullptr;
};

/// Adds the light's implementation to the class list (before the registry is built).
void RegisterLightClasses();
