#pragma once
// The tree wind model. One SpeedTreeWind holds a tree type's wind parameters and state: it
// follows the wind direction and strength with smooth transitions, adds random gusts, advances
// ten oscillators whose speeds depend on the strength, and fills the fifteen vectors the tree
// shaders read ("_ST_WindVector" ... "_ST_WindFrondRipple"). The manager advances every
// registered wind once a frame from the player loop's wind hook; winds of single trees (local
// winds) also feel the spherical wind zones around them. Main thread only.
//
// The wind model has a shared xorshift generator; the manager is advanced by the player loop's wind
// hook with the time manager's time. No tree renderer registers winds yet and no wind zone
// component exists: SetWindZoneForceQuery answers no wind.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

/// Number of wind parameters of a tree type, and of output vectors.
constexpr int kSpeedTreeWindParameterCount = 333;
constexpr int kSpeedTreeWindOutputCount = 15;
constexpr int kSpeedTreeWindOscillatorCount = 10;

/// One random number in [0, 1) from the generator all winds share (made on first use).
float SpeedTreeWindRandom();
/// Puts the shared generator back to its first state (tests compare its sequence).
void ResetSpeedTreeWindRandom();

class SpeedTreeWind {
 public:
  SpeedTreeWind();

  /// Starts a direction and/or strength transition when they differ from the targets.
  void SetDirectionAndStrength(const Vector3f& direction, float strength);
  /// Advances to `time` and fills the outputs; a disabled advance writes the rest values.
  void Advance(bool enabled, double time);
  /// Only records `time` as the last time (frames where the wind is not advanced).
  void SetTime(double time) { lastTime = time; }
  /// The branch anchor made from the current direction.
  Vector3f GetBranchAnchor() const;
  /// The value of the ten-sample curve starting at parameter `first`, at strength s.
  float Curve(int first, float s) const;

  // Fields, in the order of the wind's description.
  double strengthResponseTime = 0.0;
  double directionResponseTime = 0.0;
  float anchorVerticalOffset = 0.0f;
  float anchorDistanceScale = 1.0f;
  float parameters[kSpeedTreeWindParameterCount] = {};
  /// Options 3 and 9 scale the branch adherences by parameter 332.
  uint8_t options[16] = {};
  float currentStrength = 0.0f;
  Vector3f currentDirection{0, 0, 0};
  double lastTime = -1.0;
  bool gustingEnabled = false;
  float gust = 0.0f;
  float gustTarget = 0.0f;
  double gustRiseEnd = 0.0;
  double gustEnd = 0.0;
  double gustStart = 0.0;
  float gustStartValue = 0.0f;
  double gustHoldEnd = 0.0;
  float targetStrength = 0.0f;
  double strengthChangeStart = 0.0;
  double strengthChangeEnd = 0.0;
  float strengthAtChangeStart = 0.0f;
  Vector3f targetDirection{0, 0, 0};
  Vector3f middleDirection{0, 0, 0};
  double directionChangeStart = 0.0;
  double directionChangeEnd = 0.0;
  Vector3f directionAtChangeStart{0, 0, 0};
  float windOffset1 = 0.0f;
  float windOffset2 = 0.0f;
  float phaseIncrements[kSpeedTreeWindOscillatorCount] = {};
  float phases[kSpeedTreeWindOscillatorCount] = {};
  Vector4f outputs[kSpeedTreeWindOutputCount] = {};

 private:
  void UpdateGust(double time, double dt);
};

/// Shader property ids of the outputs in order, then "_ST_WindAnimation" and "_WindEnabled".
const int32_t* GetSpeedTreeWindPropertyIds();
/// Hashes of the full and the reduced wind property layouts, made at start-up (0 before).
uint32_t GetSpeedTreeWindFullLayoutHash();
uint32_t GetSpeedTreeWindReducedLayoutHash();

/// The wind of the scene's zones of one mode (0 directional, 1 spherical) at some bounds. No
/// wind zone component exists in this program: the default answers no wind.
using WindZoneForceQuery = Vector3f (*)(const AABB& bounds, int32_t zoneMode);
void SetWindZoneForceQuery(WindZoneForceQuery query);

/// A single tree's wind: the tree's world bounds, its wind and its needs-update flag.
struct SpeedTreeLocalWind {
  AABB bounds;
  SpeedTreeWind wind;
  bool needsUpdate = false;
};

class SpeedTreeWindManager {
 public:
  struct Entry {
    SpeedTreeWind* wind;
    bool needsUpdate;
  };

  SpeedTreeWindManager();
  ~SpeedTreeWindManager();
  SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
  SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;

  /// The wind hook: advances the flagged winds to `time` and records it in the others.
  void Update(double time);
  /// Sum of the zones' wind of the mode at the bounds.
  static Vector3f ComputeWind(const AABB& bounds, int32_t zoneMode);

  /// Registration, for the tree renderer; winds stay owned by the caller.
  void AddWind(SpeedTreeWind* wind);
  void RemoveWind(SpeedTreeWind* wind);
  /// A local wind from the "SpeedTreeLocalWind" pool; freed by DestroyLocalWind.
  SpeedTreeLocalWind* CreateLocalWind(const AABB& bounds);
  void DestroyLocalWind(SpeedTreeLocalWind* wind);
  /// Flags a registered wind for the next update.
  void RequestUpdate(SpeedTreeWind* wind);

  dynamic_array<Entry> winds;
  dynamic_array<SpeedTreeLocalWind*> localWinds;
  Vector3f globalWind{0, 0, 0};
  double cacheKey = -1.0;
  double lastUpdateKey = -1.0;
};

/// The manager made by the start-up callback; null before start-up and after shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();
/// The player loop's wind hook body: updates the manager (when there is one) to `time`.
void UpdateSpeedTreeWinds(double time);
