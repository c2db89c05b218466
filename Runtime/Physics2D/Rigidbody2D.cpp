// Sections: helpers; class and life; the body and its colliders; mass and constraints; settings;
// motion and forces; interpolation and poses.

#include "Runtime/Physics2D/Rigidbody2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

// --- helpers -------------------------------------------------------------------------------------

namespace {

// The change mask travels in the message's int slot, and the cast to unsigned gives
// OnTransformChanged a value it can test bit by bit.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
void HandleLayersChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<Rigidbody2D*>(receiver)->OnLayersChanged();
}
// A message without a motion pointer is dropped here, because ApplyRootMotion takes a reference.
void HandleRootMotion(Object* receiver, int32_t, MessageData& data) {
  if (auto* motion = static_cast<RootMotionData*>(data.data.pointerValue))
    static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*motion);
}

// CreateBody stores the component's address in the body's user data. A body whose user data is
// zero gives null, which ResetBody2DMass tests for.
Rigidbody2D* RigidbodyOf(b2Body& body) { return reinterpret_cast<Rigidbody2D*>(body.GetUserData().pointer); }

/// The 2D colliders on active objects from `transform` down.
void CollectColliders(Transform& transform, std::vector<Collider2D*>& colliders) {
  GameObject* go = transform.GetGameObjectPtr();
  // An inactive object ends the walk for its whole branch, so colliders below it are not gathered
  // either.
  if (!go || !go->IsActive()) return;
  for (int32_t i = 0; i < go->GetComponentCount(); ++i) {
    Component& component = go->GetComponentAtIndex(i);
    if (component.IsDerivedFromClassID(kCollider2DClassID)) colliders.push_back(static_cast<Collider2D*>(&component));
  }
  for (Transform* child : transform.GetChildren()) CollectColliders(*child, colliders);
}

/// The mass rule: the mass from the settings, the centre and the inertia from
/// the fixtures that are not triggers and have a density.
void SetMassFromFixtures(b2Body& body, Rigidbody2D& rigidbody) {
  if (body.GetType() != b2_dynamicBody) return;  // the stock reset already zeroed it
  float total = 0.0f;
  b2Vec2 centre(0, 0);
  float inertia = 0.0f;
  for (b2Fixture* fixture = body.GetFixtureList(); fixture; fixture = fixture->GetNext()) {
    // Triggers and fixtures without density add neither mass nor inertia, and they do not shift
    // the centre.
    if (fixture->GetDensity() == 0.0f || fixture->IsSensor()) continue;
    b2MassData data;
    // The library gives each fixture's inertia about the body's origin, not about the fixture's
    // own centre. The three sums therefore share one reference point and can simply be added.
    fixture->GetMassData(&data);
    total += data.mass;
    centre += data.mass * data.center;
    inertia += data.I;
  }
  if (total > 0.0f)
    centre *= 1.0f / total;
  else {
    // With no fixture that counts, the body acts as mass 1 centred on its origin. Inertia is then
    // still 0, which selects the fallback of 1 further down and avoids a division by zero.
    total = 1.0f;
    centre.SetZero();
  }
  // Under auto mass the fixtures' sum becomes the mass. Otherwise the sum only supplies
  // proportions, and the configured mass is read back on the next line.
  if (rigidbody.GetUseAutoMass()) rigidbody.SetMassFromRule(std::clamp(total, 1e-4f, 1e6f));
  const float mass = rigidbody.GetMass();
  b2MassData result;
  result.mass = mass;
  result.center = centre;
  // The inertia is moved from the origin to the centre, then scaled from the fixtures' mass to the
  // configured one. Example: one fixture of mass 2 centred at (1, 0) with inertia 2.5 and a
  // configured mass of 4 gives (2.5 - 2) * 4 / 2 = 1. The library is then handed 1 + 4 * 1 = 5 and
  // gets back to 1 itself.
  const float aboutCentre = inertia > 0.0f ? (inertia - total * b2Dot(centre, centre)) * mass / total : 1.0f;
  // The library subtracts mass |c|^2 from the inertia it is given.
  result.I = aboutCentre + mass * b2Dot(centre, centre);
  body.SetMassData(&result);
}

}  // namespace

// The turn about Z in radians, from -pi to pi. A quaternion and its negation are the same
// rotation, so z takes the sign that makes w positive. Example: z = 0.7071, w = -0.7071 (a turn of
// 270 degrees) becomes atan2(-0.7071, 0.7071) * 2 = -pi/2, the same pose by the short way.
float Rotation2DAngle(const Quaternionf& rotation) {
  const float z = rotation.w >= 0.0f ? rotation.z : -rotation.z;
  return 2.0f * std::atan2(z, std::fabs(rotation.w));
}

// Searches from the object itself up through its parents, so the nearest active body wins. Bodies
// on inactive objects and the one given as `skip` are passed over and the climb goes on. A null
// object gives null.
Rigidbody2D* FindActiveRigidbody2D(GameObject* gameObject, const Rigidbody2D* skip) {
  for (Transform* t = gameObject ? gameObject->GetTransform() : nullptr; t; t = t->GetParent()) {
    GameObject* go = t->GetGameObjectPtr();
    if (!go) continue;
    auto* body = static_cast<Rigidbody2D*>(go->QueryComponentExactClass(kRigidbody2DClassID));
    if (body && body != skip && go->IsActive()) return body;
  }
  return nullptr;
}

// Puts this engine's mass rule in place of the mass the body has now. A body without a component
// behind it keeps what it has.
void ResetBody2DMass(b2Body& body) {
  if (Rigidbody2D* rigidbody = RigidbodyOf(body)) rigidbody->ApplyMassRule();
}

// --- class and life ------------------------------------------------------------------------------

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::InitializeClass() {
  RegisterMessageCallback(kRigidbody2DClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kRigidbody2DClassID, kOnLayersChanged, &HandleLayersChanged, kMessageParameterNone);
  RegisterMessageCallback(kRigidbody2DClassID, kOnAnimatorMoveBuiltin, &HandleRootMotion,
                          kMessageParameterAnimatorMove);
}

// The order of the calls is the stored layout, and the Align calls are part of it: neither can
// change without breaking data already written.
template <class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_UseAutoMass, "m_UseAutoMass", kMetaReferenceField);
  transfer.Align();
  transfer.Transfer(m_Mass, "m_Mass", kMetaReferenceField);
  transfer.Transfer(m_LinearDrag, "m_LinearDrag");
  transfer.Transfer(m_AngularDrag, "m_AngularDrag");
  transfer.Transfer(m_GravityScale, "m_GravityScale");
  transfer.Transfer(m_IsKinematic, "m_IsKinematic");
  transfer.Transfer(m_Interpolate, "m_Interpolate");
  transfer.Transfer(m_SleepingMode, "m_SleepingMode");
  transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
  transfer.Align();
  if constexpr (TransferFunction::IsSafeRead()) {
    // Version 1 data holds a single rotation flag instead of the constraint mask. Only the
    // rotation bit is changed from it, and the early return keeps the read from asking for
    // m_Constraints as well.
    if (transfer.VersionEquals(1)) {
      bool fixedAngle = (m_Constraints & kFreezeRotation) != 0;
      transfer.Transfer(fixedAngle, "m_FixedAngle");
      m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
      return;
    }
  }
  transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
}

VELTO_INSTANTIATE_TRANSFER(Rigidbody2D)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Rigidbody2D)

void Rigidbody2D::CheckConsistency() {
  Super::CheckConsistency();
  // NaN has to be tested first: each comparison with it is false, so std::clamp would hand it back
  // unchanged. A mass of NaN becomes 1, while a mass of 0 becomes 1e-4.
  const auto clamp = [](float value, float low, float high, float nanValue) {
    return std::isnan(value) ? nanValue : std::clamp(value, low, high);
  };
  m_Mass = clamp(m_Mass, 1e-4f, 1e6f, 1.0f);
  m_LinearDrag = clamp(m_LinearDrag, 0.0f, 1e6f, 0.0f);
  m_AngularDrag = clamp(m_AngularDrag, 0.0f, 1e6f, 0.05f);
  m_GravityScale = clamp(m_GravityScale, -1e6f, 1e6f, 1.0f);
  // An unknown mode falls back to the default of ResetToDefaults instead of the nearest valid
  // value.
  if (m_Interpolate > 2) m_Interpolate = 0;
  if (m_SleepingMode > 2) m_SleepingMode = 1;
  if (m_CollisionDetection > 1) m_CollisionDetection = 0;
}

// These values match the ones CheckConsistency substitutes for NaN and for unknown modes; keep the
// two in step.
void Rigidbody2D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_UseAutoMass = false;
  m_Mass = 1.0f;
  m_LinearDrag = 0.0f;
  m_AngularDrag = 0.05f;
  m_GravityScale = 1.0f;
  m_IsKinematic = false;
  m_Interpolate = 0;
  m_SleepingMode = 1;
  m_CollisionDetection = 0;
  m_Constraints = 0;
}

void Rigidbody2D::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  if (m_GameObject && m_GameObject->IsActive() && !m_Body) CreateBody();
  // The fields may have changed under an existing body, so each one is pushed to the library
  // again. File loads and copies skip this, as CreateBody has already read the fields.
  if (m_Body && !(mode & kLoadCompleteFileLoadBit) && !(mode & kLoadCompleteAfterCopy)) {
    // SetMass refuses to work under auto mass and logs a warning, so that case goes straight to
    // the rule.
    if (m_UseAutoMass)
      ApplyMassRule();
    else
      SetMass(m_Mass);
    m_LinearDrag = std::clamp(m_LinearDrag, 0.0f, 1e6f);
    m_AngularDrag = std::clamp(m_AngularDrag, 0.0f, 1e6f);
    // While a saved velocity is pending, the damping on the body belongs to that temporary motion.
    // ApplyPendingLinearVelocity and ApplyPendingAngularVelocity put the drag back when it ends.
    if (!m_PendingLinear) m_Body->SetLinearDamping(m_LinearDrag);
    if (!m_PendingAngular) m_Body->SetAngularDamping(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    const bool kinematic = m_IsKinematic;
    // SetIsKinematic acts only when the value differs from the field, and the field already holds
    // the loaded value. It is first set to what the body really is. Example: a dynamic body loaded
    // with the flag true goes to false here, and the call below then sees a change and switches
    // the type.
    m_IsKinematic = m_Body->GetType() == b2_kinematicBody;
    SetIsKinematic(kinematic);
    ResetInterpolation(true);
    m_Body->SetBullet(m_CollisionDetection == 1);
    SetSleepingMode(m_SleepingMode);
  }
  if (!m_Body) return;
  // Copies and components added at run time (which this engine completes after creation or as
  // an activation) take the colliders of their hierarchy onto the new body.
  if (mode == kLoadCompleteAfterCreation || (mode & (kLoadCompleteAfterCopy | kLoadCompleteAfterActivation)))
    RecreateCollidersInHierarchy();
  if (mode == kLoadCompleteAfterCreation || (mode & (kLoadCompleteAfterCopy | kLoadCompleteAfterAnimation)))
    RefilterAttachedColliders();
}

// The body lives only while the component is active; OnLoadComplete makes a new one when there is
// none.
void Rigidbody2D::Deactivate(int32_t mode) {
  Super::Deactivate(mode);
  DestroyBody();
}

// --- the body and its colliders ------------------------------------------------------------------

void Rigidbody2D::CreateBody() {
  b2World* world = Physics2DWorld::GetWorld();
  Transform* transform = GetTransform();
  // A second call is harmless: an existing body is kept. Without a world or a Transform nothing is
  // made, and m_Body stays null, which the other methods test for.
  if (m_Body || !world || !transform) return;
  // The pose is recorded before the body is defined, since the definition and ResetInterpolation
  // below both read it.
  m_LastPosition = transform->GetPosition();
  m_LastRotation = transform->GetRotation();
  b2BodyDef def;
  def.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
  def.position.Set(m_LastPosition.x, m_LastPosition.y);
  def.angle = Rotation2DAngle(m_LastRotation);
  def.linearDamping = m_LinearDrag;
  def.angularDamping = m_AngularDrag;
  // Mode 0 keeps the body from ever sleeping, mode 1 starts it awake and lets it sleep, and mode 2
  // starts it asleep.
  def.allowSleep = m_SleepingMode != 0;
  def.awake = m_SleepingMode != 2;
  def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
  def.bullet = m_CollisionDetection == 1;
  def.gravityScale = m_GravityScale;
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  m_Body = world->CreateBody(&def);
  // The new body has no fixtures yet, so a dynamic one gets its mass centred on the origin and its
  // freeze joints. The user data must be set by now, and colliders that attach later need the rule
  // run again.
  ApplyMassRule();
  ResetInterpolation(true);
  Physics2DManager::AddBodyToDepthList(*this);
}

void Rigidbody2D::DestroyBody() {
  if (!m_Body) return;
  if (!Physics2DWorld::GetWorld()) {
    // The world went first and took the body and its joints with it.
    m_Body = nullptr;
    // The joints died with the world, so these pointers must be dropped without being passed to
    // DestroyJoint.
    m_FreezeX = m_FreezeY = nullptr;
    Physics2DManager::RemoveBody(*this);
    return;
  }
  if (m_Body->GetFixtureList()) {
    std::vector<Collider2D*> colliders;
    // The list is a copy, because rebuilding or destroying shapes alters the fixture list it was
    // read from.
    GetAttachedColliders(colliders);
    const bool active = m_GameObject && m_GameObject->IsActive();
    for (Collider2D* collider : colliders) {
      // On an active object the colliders live on: their shapes are rebuilt with this body left
      // out of the search, so they can move to a body further up. On an inactive object the shapes
      // just go.
      if (active)
        collider->RecreateShapes(false, this);
      else
        collider->DestroyShapes(false);
    }
  }
  GetCollisionListener2D().RemovePairsOfRigidbody(*this);
  // Destroying a body also destroys its joints, so the freeze joints are removed first and their
  // pointers cleared. This and the pair removal above need m_Body still set.
  RebuildConstraints(true);
  if (b2World* world = Physics2DWorld::GetWorld()) world->DestroyBody(m_Body);
  m_Body = nullptr;
  Physics2DManager::RemoveBody(*this);
}

// A collider can own several fixtures, such as one for each convex piece of a polygon, so
// duplicates are removed: fixtures of A, B, A sort to A, A, B and leave A, B. The result is in
// address order, which says nothing about the hierarchy.
void Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& colliders) const {
  colliders.clear();
  if (!m_Body) return;
  for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    colliders.push_back(reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer));
  std::sort(colliders.begin(), colliders.end());
  colliders.erase(std::unique(colliders.begin(), colliders.end()), colliders.end());
}

void Rigidbody2D::RecreateCollidersInHierarchy() {
  Transform* transform = GetTransform();
  if (!transform) return;
  std::vector<Collider2D*> colliders;
  // The walk also enters branches that have a body of their own. Their colliders drop out in the
  // test below, since the nearest body is the one they already sit on.
  CollectColliders(*transform, colliders);
  // Only colliders that sit on another body than the one governing them move.
  for (Collider2D* collider : colliders)
    if (collider->GetEnabled() &&
        collider->GetAttachedRigidbody(false) != FindActiveRigidbody2D(collider->GetGameObjectPtr(), nullptr))
      collider->RecreateShapes(false, nullptr);
}

void Rigidbody2D::RefilterAttachedColliders() {
  std::vector<Collider2D*> colliders;
  GetAttachedColliders(colliders);
  for (Collider2D* collider : colliders)
    if (collider->GetEnabled() && !collider->GetUsedByEffector() && !collider->GetFixtures().empty())
      collider->OnLayersChanged();
  // The library does not update contacts between bodies that are asleep, so the body is woken for
  // the new filtering to take effect. This happens even when no collider qualified.
  WakeUp();
}

// --- mass and constraints ------------------------------------------------------------------------

void Rigidbody2D::ApplyMassRule() {
  if (!m_Body) return;
  SetMassFromFixtures(*m_Body, *this);
  // The freeze joints are anchored at the centre of mass, which the rule may just have moved, so
  // they are made anew after it.
  if (m_Body->GetType() == b2_dynamicBody) RebuildConstraints(false);
}

// Brings the rotation lock and the two freeze joints in line with m_Constraints. With `removeOnly`
// the joints are taken away and none is made, as DestroyBody needs.
void Rigidbody2D::RebuildConstraints(bool removeOnly) {
  if (!m_Body) return;
  const bool fixed = (m_Constraints & kFreezeRotation) != 0;
  if (m_Body->IsFixedRotation() != fixed) {
    m_Body->SetFixedRotation(fixed);  // the library's own mass reset: set ours again
    // The helper is called directly, since ApplyMassRule would enter this method again.
    SetMassFromFixtures(*m_Body, *this);
  }
  b2World* world = Physics2DWorld::GetWorld();
  for (b2Joint** joint : {&m_FreezeX, &m_FreezeY}) {
    if (*joint && world) world->DestroyJoint(*joint);
    *joint = nullptr;
  }
  if (removeOnly || !world) return;
  const auto freeze = [&](const b2Vec2& axis) {
    b2WheelJointDef def;
    // The anchor is the centre's present world position, so the coordinate held is the one the
    // body has now. Anything that moves the body on purpose has to rebuild the joints, or they
    // would pull it back.
    def.Initialize(Physics2DWorld::GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axis);
    // By default the library switches off collision between two jointed bodies. Without this flag
    // a frozen body would pass through shapes attached to the ground body.
    def.collideConnected = true;
    def.enableMotor = false;
    def.motorSpeed = 0.0f;
    def.maxMotorTorque = 0.0f;
    // With no spring, motor or limit, the joint leaves sliding along its axis and turning free and
    // holds only the direction across it.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    return world->CreateJoint(&def);
  };
  // A wheel joint along Y keeps x; one along X keeps y.
  if (m_Constraints & kFreezePositionX) m_FreezeX = freeze(b2Vec2(0, 1));
  // With both joints in place the centre is pinned and only rotation is left, unless that is
  // frozen too.
  if (m_Constraints & kFreezePositionY) m_FreezeY = freeze(b2Vec2(1, 0));
}

// --- settings ------------------------------------------------------------------------------------

void Rigidbody2D::SetMass(float mass) {
  if (m_UseAutoMass) {
    WarningStringObject("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
    return;
  }
  m_Mass = std::clamp(mass, 1e-4f, 1e6f);
  ApplyMassRule();
}

void Rigidbody2D::SetGravityScale(float scale) {
  m_GravityScale = std::clamp(scale, -1e6f, 1e6f);
  // The field takes the new value even when the difference is too small to pass on. The library
  // does not wake a body for a new scale, so a sleeping one would go on hanging there; a scale of
  // 0 gives no reason to wake it.
  if (!m_Body || std::fabs(m_Body->GetGravityScale() - m_GravityScale) <= 1e-6f) return;
  m_Body->SetGravityScale(m_GravityScale);
  if (m_GravityScale != 0.0f) m_Body->SetAwake(true);
}

void Rigidbody2D::SetIsKinematic(bool kinematic) {
  const bool changed = kinematic != m_IsKinematic;
  m_IsKinematic = kinematic;
  if (!m_Body || !changed) return;
  std::vector<Collider2D*> colliders;
  GetAttachedColliders(colliders);
  // The shapes are rebuilt while the body still has its old type, but after the field has the new
  // one.
  for (Collider2D* collider : colliders) collider->RecreateShapes(true, nullptr);
  m_Body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
  // SetType runs the library's own mass reset, so the rule must come after it. The rule also reads
  // the new type, and it restores the freeze joints when the body turns dynamic.
  ApplyMassRule();
  if (!kinematic) return;
  if (m_PendingLinear || m_PendingAngular) {
    // The saved velocities are what the body returns to: they become rest.
    m_PendingLinearVelocity = Vector2f(0, 0);
    m_PendingAngularVelocity = 0.0f;
    return;
  }
  // Neither drag nor forces slow a kinematic body, so a velocity left from its dynamic time would
  // carry it on for good.
  m_Body->SetLinearVelocity(b2Vec2(0, 0));
  if (!m_Body->IsFixedRotation()) m_Body->SetAngularVelocity(0.0f);
}

// On an existing body only mode 0 differs from the rest. Mode 2 does not put it to sleep here; it
// counts when CreateBody runs.
void Rigidbody2D::SetSleepingMode(uint8_t mode) {
  m_SleepingMode = mode;
  if (!m_Body) return;
  m_Body->SetSleepingAllowed(mode != 0);
  if (mode == 0 && !m_Body->IsAwake()) m_Body->SetAwake(true);
}

void Rigidbody2D::SetConstraints(int32_t constraints) {
  m_Constraints = constraints;
  // On a body that is not dynamic the mask is only stored; ApplyMassRule applies it when the body
  // becomes dynamic.
  if (m_Body && m_Body->GetType() == b2_dynamicBody) RebuildConstraints(false);
}

bool Rigidbody2D::IsSleeping() const { return m_Body && !m_Body->IsAwake(); }

void Rigidbody2D::WakeUp() {
  if (m_Body) m_Body->SetAwake(true);
}

// --- motion and forces ---------------------------------------------------------------------------

void Rigidbody2D::OnTransformChanged(uint32_t mask) {
  Transform* transform = GetTransform();
  if (!m_Body || !transform) return;
  const bool managerWriting = !Physics2DManager::ColliderTransformMessagesEnabled();
  // The manager's own writes, and those of the write-back that decides an awake dynamic body's
  // pose, are not followed.
  if (m_Updating) return;
  // Kinematic bodies and sleeping dynamic ones still follow the Transform during the write-back,
  // as when a parent carries them along.
  if (managerWriting && m_Body->GetType() == b2_dynamicBody && m_Body->IsAwake()) return;
  // This comes before the return below because a change of parent can arrive without any change of
  // position or rotation.
  if (mask & kTransformParentChanged) Physics2DManager::AddBodyToDepthList(*this);
  if (!(mask & (kTransformPositionChanged | kTransformRotationChanged))) {
    if (mask & kTransformScaleChanged) RefreshJoints();
    return;
  }
  const Vector3f worldPosition = transform->GetPosition();
  // An interpolated body's own write comes back within 1e-4 of the last written pose.
  const bool ownInterpolatedWrite = m_PoseValid && m_Interpolate == 1 &&
                                    std::fabs(worldPosition.x - m_LastPosition.x) <= 1e-4f &&
                                    std::fabs(worldPosition.y - m_LastPosition.y) <= 1e-4f;
  // Example: with x last written as 2.0, a reported 2.00005 counts as the echo of an interpolated
  // write, while 2.01 is a real move. The test must run before m_LastPosition is overwritten.
  const bool teleport = (mask & kTransformPositionChanged) && !ownInterpolatedWrite;
  m_LastPosition = worldPosition;
  m_LastRotation = transform->GetRotation();
  // The part the mask does not name keeps the body's own value, since the Transform may show an
  // interpolated pose that lags behind it.
  b2Vec2 position = m_Body->GetPosition();
  float angle = m_Body->GetAngle();
  if (mask & kTransformPositionChanged) position.Set(m_LastPosition.x, m_LastPosition.y);
  if (mask & kTransformRotationChanged) angle = Rotation2DAngle(m_LastRotation);
  if ((mask & kTransformRotationChanged) || teleport) {
    m_Body->SetTransform(position, angle);
    RefilterAttachedColliders();
    // The freeze joints still hold the old place, so they are anchored again at the new one.
    RebuildConstraints(false);
  }
  if (!managerWriting) {
    // A move from outside restarts interpolation at the new pose, so the body is not drawn gliding
    // there. It also ends the temporary motion and gives back the saved velocities.
    if (teleport) ResetInterpolation(true);
    if (mask & kTransformPositionChanged) ApplyPendingLinearVelocity();
    if (mask & kTransformRotationChanged) ApplyPendingAngularVelocity();
  }
  RefreshJoints();
}

Vector2f Rigidbody2D::GetLinearVelocity() const {
  // While a temporary velocity drives the body, callers see the saved one it will return to.
  if (m_PendingLinear) return m_PendingLinearVelocity;
  if (!m_Body) return Vector2f(0, 0);
  const b2Vec2 v = m_Body->GetLinearVelocity();
  return Vector2f(v.x, v.y);
}

float Rigidbody2D::GetAngularVelocity() const {
  if (m_PendingAngular) return m_PendingAngularVelocity;
  return m_Body ? m_Body->GetAngularVelocity() : 0.0f;
}

void Rigidbody2D::AddForce(const Vector2f& force) {
  // A force does not wake a sleeping body; it is dropped.
  if (!m_Body || m_Body->GetType() != b2_dynamicBody || !m_Body->IsAwake()) return;
  m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), false);
}

void Rigidbody2D::TurnTowardsAngle(float target) {
  if (!m_Body) return;
  const float current = m_Body->GetAngle();
  // Sine and cosine wrap the difference to the short way round. Example: from -3.0 to 3.0 the
  // plain difference is 6.0, but the result is about -0.283.
  const float delta = std::atan2(std::sin(target - current), std::cos(target - current));
  // Saved only on the first call. A second one before the restore would otherwise store the
  // temporary speed as the body's own.
  if (!m_PendingAngular) m_PendingAngularVelocity = m_Body->GetAngularVelocity();
  if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation()) {
    const TimeManager* time = GetTimeManager();
    const float dt = time ? time->GetFixedDeltaTime() : 0.02f;
    // The speed that covers the turn in one fixed step: 0.1 radians at a step of 0.02 gives 5
    // radians per second.
    m_Body->SetAngularVelocity(delta / dt);
    if (delta != 0.0f) m_Body->SetAwake(true);
  }
  // Drag would make the turn fall short. ApplyPendingAngularVelocity restores it together with the
  // saved speed.
  m_Body->SetAngularDamping(0.0f);
  m_PendingAngular = true;
}

void Rigidbody2D::ApplyPendingLinearVelocity() {
  if (!m_PendingLinear || !m_Body) return;
  m_PendingLinear = false;
  // A static body takes no velocity, but the pending state still ends and the drag is still
  // restored.
  if (m_Body->GetType() != b2_staticBody) {
    m_Body->SetLinearVelocity(b2Vec2(m_PendingLinearVelocity.x, m_PendingLinearVelocity.y));
    if (m_PendingLinearVelocity.x != 0.0f || m_PendingLinearVelocity.y != 0.0f) m_Body->SetAwake(true);
  }
  m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::ApplyPendingAngularVelocity() {
  if (!m_PendingAngular || !m_Body) return;
  m_PendingAngular = false;
  // With rotation locked the saved speed is discarded, while the drag is restored all the same.
  if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation()) {
    m_Body->SetAngularVelocity(m_PendingAngularVelocity);
    if (m_PendingAngularVelocity != 0.0f) m_Body->SetAwake(true);
  }
  m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::ApplyRootMotion(RootMotionData& motion) {
  if (!m_Body || motion.handled) return;
  const float angle = Rotation2DAngle(motion.rotation);
  if (m_Body->GetType() == b2_kinematicBody) {
    const b2Vec2 p = m_Body->GetPosition();
    // The position moves by a delta, but the angle is absolute and replaces the body's own.
    m_Body->SetTransform(b2Vec2(p.x + motion.deltaPosition.x, p.y + motion.deltaPosition.y), angle);
  } else if (m_Body->GetType() == b2_dynamicBody) {
    const float g = motion.gravityWeight;
    if (m_GravityScale > 0.0f) {
      const Vector2f gravity = GetPhysics2DSettingsPtr() ? GetPhysics2DSettingsPtr()->m_Gravity : Vector2f(0, -9.81f);
      // Cancels the share of gravity the motion does not want. Example: weight 0.25, scale 1, mass
      // 2 and gravity -9.81 give an upward force of 0.75 * 2 * 9.81 = 14.715, leaving a quarter of
      // the pull. AddForce ignores a sleeping body, which gravity does not move either.
      AddForce(gravity * (-(1.0f - g) * m_GravityScale * m_Mass));
    }
    // The motion's velocity in the Transform's frame; along its local Y the body keeps the
    // gravity weight's share of its own.
    const Transform* transform = GetTransform();
    const Quaternionf rotation = transform ? transform->GetRotation() : Quaternionf::identity();
    const Quaternionf inverse = Inverse(rotation);
    const TimeManager* time = GetTimeManager();
    // Turns the frame's displacement into a velocity. Without a time manager it is 0, so the
    // motion adds no speed.
    const float k = time ? time->GetInvDeltaTime() : 0.0f;
    const Vector3f u = RotateVectorByQuat(inverse, motion.deltaPosition * k);
    const Vector2f current = GetLinearVelocity();
    const Vector3f v = RotateVectorByQuat(inverse, Vector3f(current.x, current.y, 0));
    // Example: with g = 0.25, a body falling at -4 and a motion rising at 1 give 0.25 * -4 + 0.75
    // * 1 = -0.25 along local Y. X comes from the motion alone.
    const Vector3f local(u.x, g * v.y + (1.0f - g) * u.y, u.z);
    const Vector3f world = RotateVectorByQuat(rotation, local);
    m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
    if (world.x != 0.0f || world.y != 0.0f) m_Body->SetAwake(true);
    TurnTowardsAngle(angle);
  }
  m_Body->SetAwake(true);
  // The mark makes a second delivery of the same motion return at the top, so it is not applied
  // twice.
  motion.handled = true;
}

// --- interpolation and poses ---------------------------------------------------------------------

void Rigidbody2D::RefreshJoints() {
  // A joint component would be named by its joint's user data; the freeze joints carry none
  // and this engine has no 2D joint components, so no joint has anything to refresh.
}

void Rigidbody2D::SetInterpolation(uint8_t mode) {
  m_Interpolate = mode > 2 ? 0 : mode;
  if (m_Body) Physics2DManager::AddBodyToDepthList(*this);  // the interpolation list is rebuilt
}

// Must run before WritePose stores a new current pose, or the older end of the interpolation would
// be lost.
void Rigidbody2D::SavePreviousPose() {
  m_PreviousPosition = m_CurrentPosition;
  m_PreviousRotation = m_CurrentRotation;
  m_PoseValid = true;
}

// Marks the pose pair as unusable. With `toLastWritten` both ends also collapse onto the last
// written pose, so blending between them gives no movement.
void Rigidbody2D::ResetInterpolation(bool toLastWritten) {
  m_PoseValid = false;
  if (!toLastWritten) return;
  m_PreviousPosition = m_CurrentPosition = m_LastPosition;
  m_PreviousRotation = m_CurrentRotation = m_LastRotation;
}

void Rigidbody2D::WritePose(const Vector3f& position, const Quaternionf& rotation, bool current) {
  Transform* transform = GetTransform();
  if (!transform) return;
  // The Transform reports this write back to OnTransformChanged, which returns at once while the
  // flag is set. That is also why the last written pose has to be recorded by hand below.
  m_Updating = true;
  transform->SetWorldPositionAndRotation(position, rotation);
  m_Updating = false;
  m_LastPosition = position;
  m_LastRotation = rotation;
  // A pose meant only for display, such as an interpolated one, must not replace the current end
  // of the pair it was blended from.
  if (!current) return;
  m_CurrentPosition = position;
  m_CurrentRotation = rotation;
}

// Puts the body back at the origin, at rest. Only the body is changed: the Transform and the
// stored poses keep their values.
void Rigidbody2D::ResetNonFinitePose() {
  if (!m_Body) return;
  m_Body->SetTransform(b2Vec2(0, 0), 0.0f);
  if (m_Body->GetType() == b2_staticBody) return;
  m_Body->SetLinearVelocity(b2Vec2(0, 0));
  if (!m_Body->IsFixedRotation()) m_Body->SetAngularVelocity(0.0f);
  RefreshJoints();
}
