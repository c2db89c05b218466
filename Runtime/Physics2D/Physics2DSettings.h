#pragma once
// The project-wide 2D physics settings (manager slot 16): gravity, solver iterations, the
// library's tuning values, the query and callback switches, the default 2D material and the
// 32 x 32 layer collision matrix. The class initialisation makes the 2D world and the class
// cleanup destroys it. Main thread only.
//
// Class 19 (slot 16). Version 1's query names and the former "m_DeleteStopsCallbacks" load.
// Loading applies gravity (waking sleeping bodies that gravity moves) and the tuning values:
// the linear slop and the velocity threshold are given to shapes and fixtures, the rest are
// compiled into the library at their defaults and another stored value warns once. Its class
// initialisation installs the player loop's 2D fixed-step hook and its clean-up removes it.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

/// References to 2D physics materials, a class this build does not hold yet.
inline constexpr char kPhysicsMaterial2DPPtrName[] = "PPtr<PhysicsMaterial2D>";
using PhysicsMaterial2DPPtr = PPtrByClassID<-1, kPhysicsMaterial2DPPtrName>;

/// The tuning values in force, in the library's units (radians for angles). The library keeps
/// most of them compiled in; the linear slop and the velocity threshold are given to shapes and
/// fixtures as they are made.
struct Physics2DTuning {
  float linearSlop = 0.01f;
  float velocityThreshold = 1.0f;
  float maxLinearCorrection = 0.2f;
  float maxAngularCorrection = 0.13962634f;
  float maxTranslation = 100.0f;
  float maxTranslationSquared = 10000.0f;
  float maxRotation = 6.2831855f;
  float maxRotationSquared = 39.478420f;
  float baumgarte = 0.2f;
  float toiBaumgarte = 0.75f;
  float timeToSleep = 0.5f;
  float linearSleepTolerance = 0.01f;
  float angularSleepTolerance = 0.034906585f;
};
const Physics2DTuning& GetPhysics2DTuning();

class Physics2DSettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)

 public:
  Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);
  ~Physics2DSettings() override;

  static void InitializeClass();
  static void CleanupClass();

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// True when bit b of row a is clear; layers outside 0 to 31 log an error and give false.
  bool GetIgnoreLayerCollision(int32_t a, int32_t b) const;
  /// The world's gravity from the settings; a non-zero gravity wakes the sleeping dynamic bodies
  /// that gravity moves.
  void ApplyGravity();
  /// Writes the tuning values in force; a compiled-in value the settings differ from is warned
  /// about once.
  void ApplyTuningValues();

  // Settings (serialized), in declaration order.
  std::vector<uint32_t> m_LayerCollisionMatrix;
  PhysicsMaterial2DPPtr m_DefaultMaterial;
  Vector2f m_Gravity = Vector2f(0, -9.81f);
  int32_t m_VelocityIterations = 8;
  int32_t m_PositionIterations = 3;
  float m_VelocityThreshold = 1.0f;
  float m_MaxLinearCorrection = 0.2f;
  float m_MaxAngularCorrection = 8.0f;
  float m_MaxTranslationSpeed = 100.0f;
  float m_MaxRotationSpeed = 360.0f;
  float m_MinPenetrationForPenalty = 0.01f;
  float m_BaumgarteScale = 0.2f;
  float m_BaumgarteTimeOfImpactScale = 0.75f;
  float m_TimeToSleep = 0.5f;
  float m_LinearSleepTolerance = 0.01f;
  float m_AngularSleepTolerance = 2.0f;
  bool m_QueriesHitTriggers = true;
  bool m_QueriesStartInColliders = true;
  bool m_ChangeStopsCallbacks = false;
};

/// The settings in slot 16, or null.
Physics2DSettings* GetPhysics2DSettingsPtr();
Physics2DSettings& GetPhysics2DSettings();

/// Adds the 2D physics classes to the class registry (before the object model starts).
void RegisterPhysics2DClasses();
