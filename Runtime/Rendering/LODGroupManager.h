#pragma once
// Level-of-detail groups: up to eight detail levels per group, each with its renderers. Per
// camera and frame the manager chooses which levels of each group show (a bit mask) and a fade
// value for cross-fading between two levels or within one; culling shows a renderer when its
// level bits meet its group's mask and gives it the fade of ComputeLODFade. The quality
// settings set the LOD bias and the maximum LOD level. Main thread; culling jobs read the
// masks and fades while the main thread waits.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"

/// Fade settings of a level besides a positive band width (a float's bits).
constexpr uint32_t kLODFadePercentage = 0x80000000u;
constexpr uint32_t kLODFadeAnimatedTowardsFiner = 0x80000001u;
constexpr uint32_t kLODFadeAnimatedBoth = 0x80000003u;
constexpr int32_t kMaximumLODLevels = 8;

struct LODGroupData {
  Vector3f referencePoint{0, 0, 0};
  float baseBound = 0.0f;
  float cullingBound = 0.0f;
  uint32_t levelCount = 0;
  float upperBounds[kMaximumLODLevels] = {};
  uint32_t fadeSettings[kMaximumLODLevels] = {};
  uint64_t groupComponentData = 0;
  /// 0: automatic.
  uint32_t forcedLevelMask = 0;
};

struct LODCameraParameters {
  bool orthographic = false;
  Vector3f position{0, 0, 0};
  /// Degrees.
  float fieldOfView = 60.0f;
  float orthographicSize = 5.0f;
};

/// One camera's selection: a mask and a fade per group (entry 0 is the placeholder).
struct LODResults {
  const uint8_t* masks = nullptr;
  const float* fades = nullptr;
  size_t count = 0;
};

class LODGroupManager {
 public:
  LODGroupManager();
  ~LODGroupManager();
  LODGroupManager(const LODGroupManager&) = delete;
  LODGroupManager& operator=(const LODGroupManager&) = delete;

  /// Appends a group; answers its index (1 and up).
  uint32_t AddGroup(const LODGroupData& group);
  LODGroupData& GetGroup(uint32_t index) { return m_Groups[index]; }
  size_t GetGroupCount() const { return m_Groups.size(); }

  float GetLODBias() const { return m_LODBias; }
  /// A bias at or below 0 (or NaN) becomes 1e-4: 0 would cull every group.
  void SetLODBias(float bias);
  int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
  void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
  float GetCrossFadeDuration() const { return m_CrossFadeDuration; }

  /// The camera's selection, recomputed when more than 0.001 s passed since its last update.
  LODResults UpdateCamera(const LODCameraParameters& parameters, const void* camera, float deltaTime);
  /// Drops camera states not updated within the cross-fade duration.
  void PruneCameraStates();
  void RemoveCamera(const void* camera);
  size_t GetCameraStateCount() const { return m_CameraStates.size(); }

  /// Seconds since start-up as the camera states read them (settable for tests; null restores).
  using TimeSource = double (*)();
  static void SetTimeSource(TimeSource source);

 private:
  struct CameraState {
    const void* camera = nullptr;
    double lastUpdate = 0.0;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
  };
  void ComputeCamera(const LODCameraParameters& parameters, float deltaTime, CameraState& state) const;

  int32_t m_SceneIndex = 0;
  dynamic_array<LODGroupData> m_Groups;
  float m_LODBias = 1.0f;
  int32_t m_MaximumLODLevel = 0;
  float m_CrossFadeDuration = 0.5f;
  dynamic_array<CameraState*> m_CameraStates;
};

/// The singleton (made at runtime start-up, destroyed at shutdown); null outside.
LODGroupManager* GetLODGroupManager();

/// The fade value of a renderer of group `group` in the levels `rendererMask`.
float ComputeLODFade(uint32_t group, uint32_t rendererMask, const uint8_t* masks, const float* fades);
