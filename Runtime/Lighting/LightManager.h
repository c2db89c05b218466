#pragma once
// The global list of lights: every light that is enabled on an active game object, in the order
// in which the lights were last added (a circular intrusive list through the lights' links).
//
// Made by InstallLighting at start-up and by the render settings' class start-up.

#include <cstddef>

class Light;

class LightManager {
 public:
  /// Unlinks the light when it is listed, then appends it at the end.
  void AddLight(Light& light);
  /// Unlinks the light when it is listed.
  void RemoveLight(Light& light);
  bool IsEmpty() const { return m_First == nullptr; }
  size_t GetCount() const { return m_Count; }
  Light* GetFirst() const { return m_First; }
  /// The light after `light`, or null at the end.
  Light* GetNext(const Light& light) const;
  static bool IsListed(const Light& light);

 private:
  Light* m_First = nullptr;
  size_t m_Count = 0;
};

/// Made by the render settings' start-up (and on first use); freed by CleanupLightManager.
void InitializeLightManager();
void CleanupLightManager();
LightManager& GetLightManager();
/// The brightest directional light (luminance, times 16 with shadows; "not important" lights
/// never); with onlyRelevant only lights relevant for every layer. Null for none.
Light* FindBrightestDirectionalLight(bool onlyRelevant);
