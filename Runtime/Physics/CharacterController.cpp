/*
 * Moves a capsule through the scene with the PhysX character controller and writes the result back
 * to the Transform. Create fills a description from the settings and obtains the controller from
 * one shared manager. Move sweeps it, with two filters deciding what blocks, then sends the
 * collected hits as messages and updates velocity and position. Position changes from elsewhere
 * arrive through TransformChanged and teleport the controller, so Move mutes that callback while
 * it writes. OnAnimatorMove adds gravity to animated motion and passes it to Move.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

namespace {

// Shared by all controllers and created when first needed. It is null before that and after a
// release, so users must test it.
PxControllerManager* s_ControllerManager = nullptr;
// May be null; hit messages then go out without a scripting object.
ManagedControllerHitFactory s_HitFactory = nullptr;

/// Collects the hits of the moves (one global list, taken over by each move).
class ControllerHitReport final : public PxUserControllerHitReport {
 public:
  // Relies on the shape's userData pointing to its Collider, as Create sets it for a controller's
  // own shape.
  void onShapeHit(const PxControllerShapeHit& hit) override {
    if (hit.shape)
      Append(hit.controller, static_cast<Collider*>(hit.shape->userData), hit.worldPos, hit.worldNormal, hit.dir,
             hit.length);
  }
  void onControllerHit(const PxControllersHit& hit) override {
    if (hit.other)
      Append(hit.controller, static_cast<Collider*>(hit.other->userData), hit.worldPos, hit.worldNormal, hit.dir,
             hit.length);
  }
  // Obstacles are not recorded.
  void onObstacleHit(const PxControllerObstacleHit&) override {}
  // Filled while PxController::move runs and emptied by Move, which swaps the list out.
  std::vector<ControllerHitRecord> records;

 private:
  void Append(PxController* controller, Collider* collider, const PxExtendedVec3& point, const PxVec3& normal,
              const PxVec3& direction, float length) {
    auto* self = controller ? static_cast<CharacterController*>(controller->userData) : nullptr;
    // A hit is kept only if the moving object handles the message, so objects without a handler
    // cost no records.
    if (!self || !collider || !self->GetGameObjectPtr() ||
        !self->GetGameObjectPtr()->HandlesMessage(kOnControllerColliderHit))
      return;
    ControllerHitRecord record;
    record.collider = collider;
    record.point = Vector3f(float(point.x), float(point.y), float(point.z));
    record.normal = Vector3f(normal.x, normal.y, normal.z);
    record.moveDirection = Vector3f(direction.x, direction.y, direction.z);
    record.moveLength = length;
    records.push_back(record);
  }
};
ControllerHitReport s_HitReport;

/// Whether two controllers block each other: by the layer matrix and the pair's ignore words.
class ControllerFilterCallback final : public PxControllerFilterCallback {
 public:
  // Returning true lets the two controllers block each other, which is also the answer when a
  // component, a shape or the manager is missing.
  bool filter(const PxController& a, const PxController& b) override {
    auto* first = static_cast<CharacterController*>(a.userData);
    auto* second = static_cast<CharacterController*>(b.userData);
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!first || !second || !first->GetShape() || !second->GetShape() || !manager) return true;
    const PxFilterData da = first->GetShape()->getQueryFilterData();
    const PxFilterData db = second->GetShape()->getQueryFilterData();
    const int32_t la = first->GetGameObjectPtr() ? int32_t(first->GetGameObjectPtr()->GetLayer()) : 0;
    const int32_t lb = second->GetGameObjectPtr() ? int32_t(second->GetGameObjectPtr()->GetLayer()) : 0;
    // Each bit of the row stands for one layer, and a cleared bit lets the pair pass. The mask
    // keeps the shift below 32: layer 9 tests bit 9.
    if (!(manager->GetLayerCollisionRow(la) & (1u << (lb & 31)))) return false;
    return !manager->IsLayerPairIgnored(int32_t(da.word0 & 0xFF), int32_t(db.word0 & 0xFF)) &&
           !PhysicsManager::IsColliderPairIgnored(da, db);
  }
};
ControllerFilterCallback s_ControllerFilter;

// The cast of the receiver relies on InitializeClass registering this handler for the character
// controller class alone.
void HandleAnimatorMove(Object* receiver, int32_t, MessageData& data) {
  if (auto* record = static_cast<AnimatorMoveRecord*>(data.data.pointerValue))
    static_cast<CharacterController*>(receiver)->OnAnimatorMove(*record);
}

// Without a Transform the local centre is taken as the world centre.
Vector3f WorldCentre(const CharacterController& controller) {
  const Transform* t = controller.GetTransform();
  return t ? t->TransformPoint(controller.m_Center) : controller.m_Center;
}

}  // namespace

void SetManagedControllerHitFactory(ManagedControllerHitFactory factory) { s_HitFactory = factory; }

// Called by PhysX for each candidate shape during a move. eNONE lets the controller pass through
// the shape, eBLOCK stops it; whatever no rule excludes blocks.
PxQueryHitType::Enum ControllerContactFilter::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                                        const PxRigidActor*, uint16_t&) {
  if (shape && shape == ownShape) return PxQueryHitType::eNONE;
  if (!shape) return PxQueryHitType::eBLOCK;
  const PxFilterData other = shape->getQueryFilterData();
  const PhysicsManager* manager = GetPhysicsManagerPtr();
  if ((manager && manager->IsLayerPairIgnored(int32_t(filterData.word0 & 0xFF), int32_t(other.word0 & 0xFF))) ||
      PhysicsManager::IsColliderPairIgnored(filterData, other))
    return PxQueryHitType::eNONE;
  // Colliders on the controller's object or below it are its own.
  if (const auto* collider = static_cast<const Collider*>(shape->userData)) {
    const Transform* own = m_Owner.GetTransform();
    // Climbs from the collider to the root; meeting the controller's Transform on the way means
    // the collider sits on or below it. Without a Transform of its own the loop does not run.
    for (const Transform* t = collider->GetTransform(); t && own; t = t->GetParent())
      if (t == own) return PxQueryHitType::eNONE;
  }
  return PxQueryHitType::eBLOCK;
}

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_ContactFilter(*this) {}

CharacterController::~CharacterController() = default;

void CharacterController::InitializeClass() {
  RegisterMessageCallback(kCharacterControllerClassID, kOnAnimatorMoveBuiltin, &HandleAnimatorMove,
                          kMessageParameterAnimatorMove);
}

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  if constexpr (TransferFunction::IsReading()) {
    // Numbers that are not finite are refused: the field keeps its value.
    float values[6] = {m_Height, m_Radius, m_SlopeLimit, m_StepOffset, m_SkinWidth, m_MinMoveDistance};
    static constexpr const char* kNames[6] = {"m_Height",     "m_Radius",    "m_SlopeLimit",
                                              "m_StepOffset", "m_SkinWidth", "m_MinMoveDistance"};
    // The numbers go into temporaries first, so a bad one never reaches its field. Names, order
    // and flags must match the writing branch, where the sixth value has no flag either.
    for (int i = 0; i < 6; ++i) transfer.Transfer(values[i], kNames[i], i < 5 ? 2048 : 0);
    Vector3f centre = m_Center;
    transfer.Transfer(centre, "m_Center", 0x200000);
    float* fields[6] = {&m_Height, &m_Radius, &m_SlopeLimit, &m_StepOffset, &m_SkinWidth, &m_MinMoveDistance};
    for (int i = 0; i < 6; ++i)
      if (std::isfinite(values[i])) *fields[i] = values[i];
    if (std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z)) m_Center = centre;
    bool old = false;
    if constexpr (TransferFunction::IsSafeRead()) old = transfer.VersionEquals(1);
    // Version 1 data has its slope limit capped: 60 becomes 45 and 30 stays. This follows the
    // finite checks so that it acts on the accepted value.
    if (old) m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
  } else {
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 2048);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 2048);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 2048);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", 0x200000);
  }
}

VELTO_INSTANTIATE_TRANSFER(CharacterController)
VELTO_IMPLEMENT_TRANSFER_SLOTS(CharacterController)

// --- controller manager --------------------------------------------------------------------------

void CharacterController::CreateControllerManager() {
  // An existing manager is kept. Without a scene the pointer stays null, and Create then gives up
  // quietly.
  if (s_ControllerManager) return;
  if (PxScene* scene = PhysicsManager::GetScene()) s_ControllerManager = PxCreateControllerManager(*scene);
}

void CharacterController::ReleaseControllerManager() {
  if (s_ControllerManager) s_ControllerManager->release();
  s_ControllerManager = nullptr;
}

void CharacterController::RecreateControllerManager() {
  // Replaces a manager that exists but does not create a first one.
  if (!s_ControllerManager) return;
  ReleaseControllerManager();
  CreateControllerManager();
}

PxControllerManager* CharacterController::GetControllerManager() { return s_ControllerManager; }

// --- life cycle ----------------------------------------------------------------------------------

void CharacterController::OnLoadComplete(int32_t mode) {
  // An inactive object gets no controller on loading.
  if (m_GameObject && m_GameObject->IsActive()) Create(nullptr);
  Super::OnLoadComplete(mode);
}

void CharacterController::ResetToDefaults() {
  Super::ResetToDefaults();
  m_MinMoveDistance = 0.001f;
  m_SkinWidth = 0.08f;
  m_SlopeLimit = 45;
  m_StepOffset = 0.3f;
  m_Height = 2;
  m_Radius = 0.3f;
  m_Center = Vector3f(0, 0, 0);
}

void CharacterController::OnReset() {
  Super::OnReset();
  AABB bounds;
  if (GetGameObjectPtr() && CalculateRendererLocalBounds(GetGameObject(), bounds)) {
    const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
    // Measures from the local origin to the far side of the bounds, not just the extent. Centre
    // (0, 1, 0) with extent (0.5, 1, 0.25) gives radius 0.5 and height 2 * (1 + 1) = 4.
    SetRadius(std::max(c.x + e.x, c.z + e.z));
    SetHeight(2 * (c.y + e.y));
  } else {
    SetRadius(0.5f);
    SetHeight(2);
  }
}

void CharacterController::SetIsTrigger(bool trigger) {
  if (trigger) ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
  // The flag stays 0 whatever was asked for.
  m_IsTrigger = 0;
}

// The capsule always stands along y, so x and z scale the radius and y the height. The height
// returned is the cylinder without its caps, as PhysX expects: radius 0.5, height 2 and scale (1,
// 2, 1) give 0.5 and 4 - 1 = 3.
void CharacterController::GetScaledRadiusAndHeight(float& radius, float& height) const {
  const Vector3f s = GetTransform() ? GetTransform()->GetWorldScale() : Vector3f(1, 1, 1);
  const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
  const float h = std::max(std::fabs(m_Height * s.y), 0.00001f) - 2 * r;
  radius = std::max(r, 0.00001f);
  // The difference is zero or less when the caps fill the whole height, so it is raised to a small
  // positive value.
  height = std::max(h, 0.00001f);
}

AABB CharacterController::GetBounds() const {
  if (!m_Controller) return Collider::GetBounds();
  float r = 0, h = 0;
  GetScaledRadiusAndHeight(r, h);
  // The half height is one cap plus half the cylinder: radius 0.5 and cylinder 3 give 2. The box
  // ignores rotation because the capsule stays upright.
  return AABB(WorldCentre(*this), Vector3f(r, r + h * 0.5f, r));
}

void CharacterController::FillDescription(PxCapsuleControllerDesc& desc) const {
  const Vector3f centre = WorldCentre(*this);
  desc.type = PxControllerShapeType::eCAPSULE;
  desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
  desc.upDirection = PxVec3(0, 1, 0);
  // PhysX takes the cosine of the limit, not the angle: 45 degrees gives about 0.707. Angles above
  // 90 have a negative cosine, which is raised to 0.
  desc.slopeLimit = std::max(std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f), 0.0f);
  desc.invisibleWallHeight = 0;
  desc.maxJumpHeight = 0;
  desc.contactOffset = m_SkinWidth;
  desc.stepOffset = m_StepOffset;
  desc.density = 10;
  desc.scaleCoeff = 0.8f;
  desc.volumeGrowth = 1.5f;
  desc.reportCallback = &s_HitReport;
  desc.callback = nullptr;
  desc.behaviorCallback = nullptr;
  desc.nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
  desc.registerDeletionListener = true;
  desc.material = PhysicsManager::GetDefaultKitMaterial();
  // The hit report and the controller filter find their way back to the component through this
  // pointer.
  desc.userData = const_cast<CharacterController*>(this);
  GetScaledRadiusAndHeight(desc.radius, desc.height);
  desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
}

// Called by Create once PhysX has refused the description, to report which settings are to blame.
// True means no cause was found here, and Create then logs a general error.
bool CharacterController::ValidateSettings() const {
  bool valid = true;
  if (m_SlopeLimit > 90) {
    ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
    valid = false;
  }
  if (m_SlopeLimit < 0) {
    WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
    valid = false;
  }
  // Written as a negated comparison so that NaN fails as well.
  if (!(m_SkinWidth > 0)) {
    ErrorStringObject("Skin Width must be positive.", GetInstanceID());
    valid = false;
  }
  if (!(m_StepOffset > 0)) {
    ErrorStringObject("Step Offset must be positive.", GetInstanceID());
    valid = false;
  }
  float r = 0, h = 0;
  GetScaledRadiusAndHeight(r, h);
  // The limit is the full scaled height, caps included: a cylinder of 1 with radius 0.5 allows
  // steps up to 2.
  if (m_StepOffset > h + 2 * r) {
    ErrorStringObject(FormatString("Step Offset must be less or equal to %g + %g * 2", double(h), double(r)),
                      GetInstanceID());
    valid = false;
  }
  return valid;
}

void CharacterController::Create(Component*) {
  PxCapsuleControllerDesc desc;
  FillDescription(desc);
  // The old controller goes before the new one is attempted, so a failure further down leaves
  // m_Controller null and Move returns 0.
  if (m_Controller) {
    m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
  }
  if (!s_ControllerManager) CreateControllerManager();
  if (!s_ControllerManager) return;
  if (!desc.isValid()) {
    if (ValidateSettings()) ErrorStringObject("Uncaught error", GetInstanceID());
    return;
  }
  m_Controller = s_ControllerManager->createController(desc);
  if (!m_Controller) return;
  PxShape* shapes[1] = {nullptr};
  // The actor's first shape stands for this collider from here on.
  m_Controller->getActor()->getShapes(shapes, 1, 0);
  m_Shape = shapes[0];
  if (!m_Shape) return;
  m_Shape->userData = this;
  OnLayersChanged();
  SetCollisionsDisabled(!m_DetectCollisions);
  // The filter knows the own shape by its address, so this must be renewed with each new shape.
  m_ContactFilter.ownShape = m_Shape;
}

// Resizes the live controller in place, without recreating it.
void CharacterController::ScaleChanged() {
  if (!m_Controller) return;
  float r = 0, h = 0;
  GetScaledRadiusAndHeight(r, h);
  m_Controller->setRadius(r);
  m_Controller->setHeight(h);
}

void CharacterController::SetRadius(float radius) {
  if (!std::isfinite(radius)) return;
  // Stored even without a controller, since ScaleChanged then does nothing and Create reads the
  // field later.
  m_Radius = radius;
  ScaleChanged();
}

void CharacterController::SetHeight(float height) {
  if (!std::isfinite(height)) return;
  m_Height = height;
  ScaleChanged();
}

void CharacterController::Cleanup() {
  if (m_Controller) {
    // After the physics class cleanup the manager took its controllers with it.
    if (s_ControllerManager) m_Controller->release();
    m_Controller = nullptr;
  }
  // The shape belongs to the controller's actor and goes with it, so the pointers are only
  // cleared.
  m_Shape = nullptr;
  m_ContactFilter.ownShape = nullptr;
}

// Rotation is ignored, since the capsule's up direction is fixed to world y.
void CharacterController::TransformChanged(uint32_t mask) {
  if (!m_Controller) return;
  if (mask & kTransformScaleChanged) ScaleChanged();
  if (mask & kTransformPositionChanged) {
    const Vector3f centre = WorldCentre(*this);
    // This is a teleport: nothing is swept and no hits are reported.
    m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
    // A placed controller starts its fall afresh instead of keeping the speed from its old
    // position.
    m_FallSpeed = 0;
  }
}

// --- moves ---------------------------------------------------------------------------------------

uint8_t CharacterController::Move(const Vector3f& motion) {
  if (!m_Controller || !m_Shape) return 0;
  const PxExtendedVec3 before = m_Controller->getPosition();
  // Drops the geometry PhysX cached around the controller, so that the sweep sees the scene as it
  // is now.
  m_Controller->invalidateCache();
  const PxFilterData filterData = m_Shape->getQueryFilterData();
  PxControllerFilters filters;
  // The filters hold only a pointer, so filterData must live until the move returns.
  filters.mFilterData = &filterData;
  filters.mFilterCallback = &m_ContactFilter;
  filters.mCCTFilterCallback = &s_ControllerFilter;
  // Without ePREFILTER PhysX would not call m_ContactFilter.
  filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
  const PhysicsManager* manager = GetPhysicsManagerPtr();
  const double now = manager ? manager->GetSimulatedTime() : 0.0;
  // Time since this controller last moved, in simulated time: 1.00 then 1.02 gives 0.02. The first
  // move passes 0.
  const float elapsed = m_LastMoveTime > 0 ? float(now - m_LastMoveTime) : 0.0f;
  m_LastMoveTime = now;
  const uint8_t flags = m_Controller->move(PxVec3(motion.x, motion.y, motion.z), m_MinMoveDistance, elapsed, filters);

  const bool wasForbidden = IsDestroyImmediateForbidden();
  // Blocks immediate destruction while handlers run. The earlier value is restored on both ways
  // out, as moves can nest.
  SetDestroyImmediateForbidden(true);
  std::vector<ControllerHitRecord> hits;
  // The records are taken over before any message is sent: a handler that calls Move fills the
  // shared list again, which would disturb a loop over it.
  hits.swap(s_HitReport.records);
  const int32_t selfID = GetInstanceID();
  for (const ControllerHitRecord& record : hits) {
    MessageData data;
    data.type = kMessageParameterControllerHit;
    // The message lives on the stack, and the pointers to it are valid only during this pass of
    // the loop.
    ControllerHitMessage message{this, &record};
    data.data.pointerValue = &message;
    data.scriptingObject = s_HitFactory ? static_cast<ScriptingObject*>(s_HitFactory(message)) : nullptr;
    SendMessage(kOnControllerColliderHit, data);
    // The saved ID is looked up first, because m_Controller may only be read while this object
    // still exists. If either is gone, the remaining hits are dropped and no member is written.
    if (!InstanceIDToObjectIfLive(selfID) || !m_Controller) {
      SetDestroyImmediateForbidden(wasForbidden);
      return flags;
    }
  }
  SetDestroyImmediateForbidden(wasForbidden);
  m_CollisionFlags = flags;
  // Landing ends the fall; an upward speed is kept.
  if ((flags & PxControllerCollisionFlag::eCOLLISION_DOWN) && m_FallSpeed < 0) m_FallSpeed = 0;
  const PxExtendedVec3 after = m_Controller->getPosition();
  const TimeManager* time = GetTimeManager();
  const float inverseDelta = time ? time->GetInvDeltaTime() : 0.0f;
  // Velocity comes from the distance really covered, not the motion asked for: 0.1 in a step of
  // 0.02 gives 5, and a blocked move gives 0.
  m_Velocity = Vector3f(float(after.x - before.x), float(after.y - before.y), float(after.z - before.z)) * inverseDelta;
  if (Transform* t = GetTransform()) {
    const bool table = HasMessageClassTable();
    // With the callback on, the write below would come back through TransformChanged, teleport the
    // controller and clear m_FallSpeed on every move.
    if (table)
      GetMessageClassTable().SetMessageCallbackBit(kOnTransformChanged.messageID, kCharacterControllerClassID, false);
    // The controller's position is the capsule centre, so m_Center is passed along to place the
    // Transform relative to it.
    t->SetPositionWithOffset(Vector3f(float(after.x), float(after.y), float(after.z)), m_Center);
    if (table)
      GetMessageClassTable().SetMessageCallbackBit(kOnTransformChanged.messageID, kCharacterControllerClassID, true);
  }
  return flags;
}

void CharacterController::OnAnimatorMove(AnimatorMoveRecord& record) {
  if (!m_Enabled) return;
  const TimeManager* time = GetTimeManager();
  const float dt = time ? time->GetDeltaTime() : 0.0f;
  const PhysicsManager* manager = GetPhysicsManagerPtr();
  // The fall speed builds up over calls, until a landing or a teleport clears it.
  m_FallSpeed += dt * (manager ? manager->GetGravity().y : -9.81f);
  const float w = std::clamp(record.gravityWeight, 0.0f, 1.0f);
  Vector3f motion = record.deltaPosition;
  // The weight blends falling with the animated height change. With dt 0.02, fall speed -5, weight
  // 0.25 and a delta of 0.1, y is -0.025 + 0.075 = 0.05.
  motion.y = dt * m_FallSpeed * w + record.deltaPosition.y * (1 - w);
  Move(motion);
  if (Transform* t = GetTransform()) t->SetRotation(record.rotation);
  // Tells the sender that the motion was handled here; a disabled controller returns early and
  // leaves the field alone.
  record.applied = 1;
}
