#pragma once
// The project's quality levels (class 47, manager slot 11): named levels, lowest first, and the
// index of the current one. Rendering subsystems read the current level's fields directly;
// this manager owns the level record, the built-in levels, the serialized form (with the
// conversions of older versions), the consistency rules and the application of a level to the
// texture and LOD systems. The stored preference "VeltoGraphicsQuality" picks the level at load.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

struct QualitySetting {
  CoreString name = CoreString("Fastest");
  int32_t pixelLightCount = 0;
  int32_t shadows = 0;
  int32_t shadowResolution = 0;
  int32_t shadowProjection = 1;
  int32_t shadowCascades = 1;
  float shadowDistance = 15.0f;
  float shadowNearPlaneOffset = 2.0f;
  float shadowCascade2Split = 1.0f / 3.0f;
  Vector3f shadowCascade4Split{1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
  int32_t blendWeights = 1;
  int32_t textureQuality = 1;
  int32_t anisotropicTextures = 0;
  int32_t antiAliasing = 0;
  int32_t vSyncCount = 0;
  bool softParticles = false;
  bool softVegetation = false;
  bool realtimeReflectionProbes = false;
  bool billboardsFaceCameraPosition = false;
  float lodBias = 0.3f;
  int32_t maximumLODLevel = 0;
  int32_t particleRaycastBudget = 4;
  int32_t asyncUploadTimeSlice = 2;
  int32_t asyncUploadBufferSize = 4;

  static const char* GetTypeString() { return "QualitySetting"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// The built-in levels "Fastest" ... "Fantastic" (index 0 to 5).
constexpr int32_t kBuiltinQualityLevelCount = 6;
QualitySetting GetBuiltinQualityLevel(int32_t index);

class QualitySettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)

 public:
  QualitySettings(MemoryLabel label, ObjectCreationMode mode);

  const QualitySetting& GetCurrentLevel() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
  QualitySetting& GetCurrentLevel() { return m_QualitySettings[size_t(m_CurrentQuality)]; }
  int32_t GetCurrentIndex() const { return m_CurrentQuality; }
  void SetCurrentIndex(int32_t index) { m_CurrentQuality = index; }
  dynamic_array<QualitySetting>& GetLevels() { return m_QualitySettings; }
  const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }
  int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
  void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }

  float GetShadowDistance() const { return GetCurrentLevel().shadowDistance; }
  /// A negative distance is stored as 0.
  void SetShadowDistance(float distance);
  bool GetSoftVegetation() const { return GetCurrentLevel().softVegetation; }
  /// A new value is clamped to 0..2 and re-applies the screen resolution.
  void SetVSyncCount(int32_t count);
  /// Pushes the current level into the texture and LOD systems; with `compare`, a change of
  /// anti-aliasing or vertical sync against the previous level re-applies the resolution.
  void ApplyCurrentLevel(int32_t previousIndex, bool compare);

  void ResetToDefaults() override;
  void CheckConsistency() override;
  void OnLoadComplete(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Class callbacks: the upload settings query reads the current level.
  static void InitializeClass();
  static void CleanupClass();

 private:
  dynamic_array<QualitySetting> m_QualitySettings;
  int32_t m_StrippedMaximumLODLevel = 0;
  int32_t m_CurrentQuality = 5;
};

/// The manager of slot 11, or null before the global managers load.
QualitySettings* GetQualitySettings();
