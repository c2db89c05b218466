#pragma once
// Lens flares: one entry per flaring light, a brightness per entry for every camera that shows
// flares, and the drawing of each visible flare's elements as textured quads laid along the
// line from the light's view position through the centre of the view. Occlusion jobs fade the
// brightness in and out (rays from the camera through the raycast interface the 3D physics
// module installs; without one nothing occludes); geometry jobs write the
// quads into the dynamic vertex buffer, at most 64 elements per job, a flare with more elements
// being spread over several jobs. Main thread, except the jobs.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"

class Camera;
class ShaderPropertySheet;

struct FlareElement {
  int32_t imageIndex = 0;
  float position = 0.0f;
  float size = 0.0f;
  ColorRGBAf color{1, 1, 1, 1};
  uint8_t useLightColor = 0;
  uint8_t rotate = 0;
  uint8_t zoom = 0;
  uint8_t fade = 0;

  static const char* GetTypeString() { return "FlareElement"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(imageIndex, "m_ImageIndex");
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(size, "m_Size");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(useLightColor, "m_UseLightColor");
    transfer.Transfer(rotate, "m_Rotate");
    transfer.Transfer(zoom, "m_Zoom");
    transfer.Transfer(fade, "m_Fade");
    transfer.Align();
  }
};

/// A Flare asset as the manager reads it.
struct FlareAssetData {
  dynamic_array<FlareElement> elements = dynamic_array<FlareElement>(kMemRenderer);
  /// The device-side id of the texture (0 none; the id the global "_FlareTexture" binds) and
  /// its size in texels.
  int32_t texture = 0;
  int32_t textureWidth = 1;
  int32_t textureHeight = 1;
  int32_t textureLayout = 0;
  uint8_t useFog = 0;
};

/// Flare assets by instance id: the `Flare` class installs the lookup at start-up (null: no
/// flare resolves).
using FlareAssetResolver = const FlareAssetData* (*)(int32_t instanceID);
void SetFlareAssetResolver(FlareAssetResolver resolver);
/// The flare asset of the instance id through the installed lookup; null when none resolves.
const FlareAssetData* FindFlareAsset(int32_t instanceID);

struct FlareEntry {
  ColorRGBAf color{0, 0, 0, 0};
  Vector3f position{0, 0, 0};
  int32_t flare = 0;
  uint32_t layerMask = 0xFFFFFFFFu;
  uint32_t ignoreLayers = 0xFFFFFFFFu;
  float brightness = 0.0f;
  float fadeSpeed = 3.0f;
  uint8_t directional = 0;
  uint8_t used = 1;
};

class FlareManager {
 public:
  static constexpr int32_t kElementsPerJob = 64;
  static constexpr int32_t kFlaresPerOcclusionJob = 10;

  int32_t AddFlare();
  void UpdateFlare(int32_t handle, int32_t flareAsset, const Vector3f& position, bool directional,
                   const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                   float fadeSpeed);
  void DeleteFlare(int32_t handle);
  /// A camera that shows flares gets a brightness list (one 0 per entry).
  void AddCamera(Camera& camera);
  void RemoveCamera(Camera& camera);
  /// Fades the current camera's brightness values toward visibility (occlusion jobs).
  void UpdateVisibility(float deltaTime);
  /// Draws the current camera's visible flares.
  void RenderFlares(ShaderPropertySheet& globals, float deltaTime);

  size_t GetEntryCount() const { return m_Entries.size(); }
  const FlareEntry& GetEntry(size_t index) const { return m_Entries[index]; }
  /// The camera's brightness of an entry (-1 when the camera has no list).
  float GetBrightness(const Camera& camera, int32_t handle) const;
  void SetBrightness(const Camera& camera, int32_t handle, float value);
  /// Geometry jobs and draw calls of the last RenderFlares.
  int32_t GetLastJobCount() const { return m_LastJobCount; }
  int32_t GetLastDrawCount() const { return m_LastDrawCount; }

 private:
  dynamic_array<FlareEntry> m_Entries = dynamic_array<FlareEntry>(kMemRenderer);
  std::map<const Camera*, dynamic_array<float>> m_Brightness;
  int32_t m_Material = 0;
  int32_t m_LastJobCount = 0;
  int32_t m_LastDrawCount = 0;
};

/// The singleton, made on first use; DestroyFlareManager frees it (shut-down).
FlareManager& GetFlareManager();
void DestroyFlareManager();

/// The texture rectangle (uMin, vMin, uMax, vMax) of an element's image in a layout.
void GetFlareImageRect(int32_t layout, int32_t imageIndex, float halfTexelX, float halfTexelY, float out[4]);
