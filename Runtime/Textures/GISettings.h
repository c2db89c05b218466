#pragma once
// The scene's global-illumination settings record ("m_GISettings", type "GISettings"), held and
// serialized by the lighting subsystem's lightmap settings manager: its defaults, the
// real-time test, and the getter of the current scene's record.

#include <cstdint>

class GameManager;

struct GISettings {
  GISettings() = default;
  /// The form the owning manager's constructors call; the owner is not kept.
  explicit GISettings(GameManager* /*owner*/) {}

  /// Real-time lightmaps on and either environment lighting mode 0 or no baked lightmaps.
  bool IsRealtimeGIEnabled() const {
    return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
  }

  static const char* GetTypeString() { return "GISettings"; }

  float m_BounceScale = 1.0f;
  float m_IndirectOutputScale = 1.0f;
  float m_AlbedoBoost = 1.0f;
  float m_TemporalCoherenceThreshold = 1.0f;
  int32_t m_EnvironmentLightingMode = 0;
  bool m_EnableBakedLightmaps = true;
  bool m_EnableRealtimeLightmaps = true;
};

/// How the lightmap settings manager answers its record; installed by the lighting subsystem.
using LightmapSettingsRecordAccessor = GISettings* (*)(GameManager& lightmapSettings);
void SetLightmapSettingsRecordAccessor(LightmapSettingsRecordAccessor accessor);
/// The record inside the current scene's lightmap settings manager (looked up each time);
/// null without the manager or its accessor.
GISettings* GetLightmapSettingsRecord();
