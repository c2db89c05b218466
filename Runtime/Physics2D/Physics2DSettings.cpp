/*
 * Keeps the project's 2D physics values, pushes them into the running simulation and registers the
 * 2D physics classes. Class initialisation makes the world with a fixed gravity; when a settings
 * object finishes loading, OnLoadComplete hands its own gravity to that world and copies its
 * tuning values into the shared s_Tuning. Polygon colliders read s_Tuning as they build shapes, so
 * values applied later reach a shape when it is next rebuilt. Box2D's contact filter reaches the
 * same object through its manager slot to test layers.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <box2d/b2_body.h>
#include <box2d/b2_common.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
Physics2DTuning s_Tuning;
bool s_WarnedCompiledIn = false;

/// A value the library has compiled in: the settings' value is kept as the one in force only when
/// it is the compiled one (to within rounding).
bool SameAsCompiled(float value, float compiled) {
  // The tolerance is 1e-6 for compiled values up to 1 and grows in proportion above that. It
  // absorbs the degree conversion: 8 degrees times kDegreesToRadians gives about 0.1396263, which
  // may differ from the library's constant in the last bits.
  return std::abs(value - compiled) <= 1e-6f * std::max(1.0f, compiled);
}

}  // namespace

const Physics2DTuning& GetPhysics2DTuning() { return s_Tuning; }

Physics2DSettings* GetPhysics2DSettingsPtr() {
  return static_cast<Physics2DSettings*>(FindManagerBySlot(kPhysics2DSettingsSlot));
}
// Dereferences the slot without a test, so it suits callers that run while the settings exist; the
// contact filter uses the pointer form and handles null.
Physics2DSettings& GetPhysics2DSettings() { return *GetPhysics2DSettingsPtr(); }

void Physics2DSettings::InitializeClass() {
  RegisterRenamedSerializedField("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
  GetEngineCallbackLists().didUnloadScenes.Register(&RecreatePhysics2DWorldIfEmpty);
  // No settings object is consulted here: the world starts with gravity (0, -9.81), and
  // ApplyGravity replaces it once settings have loaded.
  CreatePhysics2DWorld();
  InstallPhysics2DHooks(true);
}

void Physics2DSettings::CleanupClass() {
  GetEngineCallbackLists().didUnloadScenes.Unregister(&RecreatePhysics2DWorldIfEmpty);
  InstallPhysics2DHooks(false);
  DestroyPhysics2DWorld();
}

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {
  // 32 rows of 32 set bits let every pair of layers collide until a load says otherwise.
  // GetIgnoreLayerCollision indexes the rows without checking the size, so there must be 32 from
  // the start.
  m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  ApplyGravity();
  ApplyTuningValues();
}

void Physics2DSettings::CheckConsistency() {
  Super::CheckConsistency();
  m_VelocityIterations = std::max(m_VelocityIterations, 1);
  m_PositionIterations = std::max(m_PositionIterations, 1);
  m_MinPenetrationForPenalty = std::clamp(m_MinPenetrationForPenalty, 0.0001f, 1.0f);
  // The ten values share one range, so the loop clamps them through pointers: a stored time to
  // sleep of 0 becomes 0.0001.
  for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                       &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                       &m_LinearSleepTolerance, &m_AngularSleepTolerance})
    *value = std::clamp(*value, 0.0001f, 1000000.0f);
}

// The same numbers stand as member initialisers in the header, so a changed default has to be
// changed in both places.
void Physics2DSettings::ResetToDefaults() {
  Super::ResetToDefaults();
  m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
  m_DefaultMaterial = PhysicsMaterial2DPPtr();
  m_Gravity = Vector2f(0, -9.81f);
  m_VelocityIterations = 8;
  m_PositionIterations = 3;
  m_VelocityThreshold = 1.0f;
  m_MaxLinearCorrection = 0.2f;
  m_MaxAngularCorrection = 8.0f;
  m_MaxTranslationSpeed = 100.0f;
  m_MaxRotationSpeed = 360.0f;
  m_MinPenetrationForPenalty = 0.01f;
  m_BaumgarteScale = 0.2f;
  m_BaumgarteTimeOfImpactScale = 0.75f;
  m_TimeToSleep = 0.5f;
  m_LinearSleepTolerance = 0.01f;
  m_AngularSleepTolerance = 2.0f;
  m_QueriesHitTriggers = true;
  m_QueriesStartInColliders = true;
  m_ChangeStopsCallbacks = false;
  // Brings s_Tuning in line with the defaults at once; the world's gravity is not touched here, as
  // ApplyGravity writes it.
  ApplyTuningValues();
}

template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_Gravity, "m_Gravity", kMetaCompactValue);
  transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
  transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
  transfer.Transfer(m_PositionIterations, "m_PositionIterations");
  transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
  transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
  transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
  transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
  transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
  transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
  transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
  transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
  transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
  transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
  transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
  bool readOld = false;
  // VersionEquals is asked only of safe-read transfers, and if constexpr drops the call for the
  // others. For them readOld stays false and the current names are used.
  if constexpr (TransferFunction::IsSafeRead()) readOld = transfer.VersionEquals(1);
  if (readOld) {
    transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
  } else {
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
  }
  transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
  transfer.Align();
  transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMetaReferenceField);
  // Data with fewer rows is filled up with rows that collide with everything, and data with more
  // is cut: 20 stored rows gain 12 of 0xFFFFFFFF. The lookups rely on 32 being there.
  if constexpr (TransferFunction::IsReading()) m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
}

VELTO_INSTANTIATE_TRANSFER(Physics2DSettings)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Physics2DSettings)

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t a, int32_t b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    ErrorString(FormatString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", 31));
    return false;
  }
  // A set bit means the layers collide. With row 3 at 0xFFFFFFDF bit 5 is clear, so (3, 5) gives
  // true, while (5, 3) is answered from row 5.
  return (m_LayerCollisionMatrix[size_t(a)] & (1u << b)) == 0;
}

void Physics2DSettings::ApplyGravity() {
  b2World* world = Physics2DWorld::GetWorld();
  if (!world) return;
  world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
  if (m_Gravity.x == 0 && m_Gravity.y == 0) return;
  // A sleeping body is not integrated, so it would hang where it came to rest under the old
  // gravity. Static and kinematic bodies, and those with gravity scale 0, are not moved by gravity
  // and are left as they are.
  for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0 && !body->IsAwake()) body->SetAwake(true);
}

void Physics2DSettings::ApplyTuningValues() {
  s_Tuning.linearSlop = m_MinPenetrationForPenalty;
  s_Tuning.velocityThreshold = m_VelocityThreshold;
  // The library compiles the rest in; the values in force stay the compiled ones.
  const float asked[] = {m_MaxLinearCorrection,
                         m_MaxAngularCorrection * kDegreesToRadians,
                         m_BaumgarteScale,
                         m_BaumgarteTimeOfImpactScale,
                         m_TimeToSleep,
                         m_LinearSleepTolerance,
                         m_AngularSleepTolerance * kDegreesToRadians};
  // Must list the same quantities in the same order as asked, angles in radians, since the loop
  // compares them by index.
  const float compiled[] = {b2_maxLinearCorrection,  b2_maxAngularCorrection, b2_baumgarte,
                            b2_toiBaumgarte,         b2_timeToSleep,          b2_linearSleepTolerance,
                            b2_angularSleepTolerance};
  bool differs = false;
  for (size_t i = 0; i < std::size(asked); ++i) differs |= !SameAsCompiled(asked[i], compiled[i]);
  if (differs && !s_WarnedCompiledIn) {
    s_WarnedCompiledIn = true;
    WarningString(
        "2D physics: the correction factors, maximum corrections, time to sleep and sleep tolerances are fixed at "
        "their defaults; the stored values are not used");
  }
  // The motion limits asked for (the library's own are compiled in at 2 units and 90 degrees a
  // step).
  s_Tuning.maxTranslation = m_MaxTranslationSpeed;
  s_Tuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
  // The default of 360 degrees becomes about 6.28319 radians, and its square about 39.478.
  s_Tuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
  s_Tuning.maxRotationSquared = s_Tuning.maxRotation * s_Tuning.maxRotation;
}

// Physics2DSettings alone passes a cleanup function, because its initialisation is the one that
// makes the world; BoxCollider2D passes null for all three.
void RegisterPhysics2DClasses() {
  AddClassImplementation(MakeClassImplementation<Physics2DSettings>(
      +[] { Physics2DSettings::InitializeClass(); }, nullptr, +[] { Physics2DSettings::CleanupClass(); }));
  AddClassImplementation(MakeClassImplementation<Rigidbody2D>(
      +[] { Rigidbody2D::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<Collider2D>(
      +[] { Collider2D::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<BoxCollider2D>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<EdgeCollider2D>(
      +[] { EdgeCollider2D::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<PolygonCollider2D>(
      +[] { PolygonCollider2D::InitializeClass(); }, nullptr, nullptr));
  PublishPhysics2DInterface();
}
