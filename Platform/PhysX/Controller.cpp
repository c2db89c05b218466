// Capsule character controllers: sweep and slide over Bullet's convex sweeps, the capsule's
// actor a kinematic body of the scene so bodies meet it.

#include <algorithm>
#include <cmath>

#include "Platform/PhysX/Internal.h"

namespace physx {

// Moves upright capsules through a scene by sweeping them with Bullet and sliding along what they
// hit. A manager checks each description, creates the controllers and releases those still left
// when it dies. A move splits the displacement into an upward, a sideways and a downward pass, all
// built on one sweep routine, and stores the new position only at the end. That stored position is
// the authority, and the kinematic actor is set to it afterwards.
bool PxCapsuleControllerDesc::isValid() const {
  if (type != PxControllerShapeType::eCAPSULE && type != PxControllerShapeType::eBOX) return false;
  if (scaleCoeff < 0 || volumeGrowth < 1 || density < 0 || slopeLimit < 0 || stepOffset < 0) return false;
  if (!(contactOffset > 0) || !material) return false;
  // A step may be no taller than the whole capsule, cylinder plus two caps: with radius 0.5 and
  // height 1 a step offset of 2 passes and 2.1 is refused.
  if (!(radius > 0) || !(height > 0) || stepOffset > 2 * radius + height) return false;
  return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && std::isfinite(radius) &&
         std::isfinite(height);
}

namespace detail {
namespace {

// Passes of a move; more slides than this in one pass end it.
constexpr int kMaxSlides = 8;
// Distances below this count as no motion.
constexpr float kTiny = 1e-6f;

class ControllerManager;

// The position is the centre of the capsule, not its foot: the actor sits there and the shape is
// only rotated within it. The memory is the kit allocator's, so a controller ends through
// release().
class Controller final : public PxController {
 public:
  Controller(ControllerManager& manager, const PxCapsuleControllerDesc& desc);
  ~Controller() override;
  uint8_t move(const PxVec3& displacement, float minDistance, float elapsedTime, const PxControllerFilters& filters,
               const void* obstacles) override;
  bool setPosition(const PxExtendedVec3& position) override {
    m_Position = position;
    SyncActor();
    return true;
  }
  const PxExtendedVec3& getPosition() const override { return m_Position; }
  PxRigidDynamic* getActor() const override { return m_Actor; }
  bool setRadius(float radius) override;
  float getRadius() const override { return m_Radius; }
  bool setHeight(float height) override;
  float getHeight() const override { return m_Height; }
  float getSlopeLimit() const override { return m_SlopeLimit; }
  float getContactOffset() const override { return m_ContactOffset; }
  float getStepOffset() const override { return m_StepOffset; }
  void setStepOffset(float offset) override { m_StepOffset = offset; }
  void invalidateCache() override {}
  float getLastElapsedTime() const override { return m_LastElapsed; }
  void release() override;

  PxShape* GetShape() const { return m_Shape; }

 private:
  // The distance may exceed the length asked for by up to the contact offset, because the cast
  // looks that much further.
  struct Sweep {
    bool hit = false;
    float distance = 0;
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
    Shape* shape = nullptr;
  };
  Sweep Cast(const btVector3& from, const btVector3& direction, float length) const;
  /// Moves along `motion`, sliding; returns the flags of what stopped it.
  btVector3 Slide(btVector3 position, btVector3 motion, uint8_t flag, uint8_t& flags, bool walls);
  uint8_t MovePasses(btVector3& position, float upAmount, const btVector3& side, float lift, bool& steepBelow);
  // The limit is the cosine of the steepest walkable slope: 0.707 accepts a slope of 30 degrees
  // (normal height 0.866) and refuses one of 60 (0.5). A limit of zero accepts every slope.
  bool Walkable(const btVector3& normal) const { return m_SlopeLimit <= 0 || normal.y() >= m_SlopeLimit; }
  /// The slope under a down-pass contact, by a short ray (edges answer walkable).
  bool SurfaceBelowIsSteep(const btVector3& point) const;
  void Report(const Sweep& sweep, const btVector3& direction, float length);
  void RebuildShape();
  void SyncActor();

  ControllerManager& m_Manager;
  PxExtendedVec3 m_Position;
  float m_Radius, m_Height, m_SlopeLimit, m_ContactOffset, m_StepOffset;
  int32_t m_NonWalkableMode, m_ClimbingMode;
  PxUserControllerHitReport* m_Report;
  PxMaterial* m_Material;
  PxRigidDynamic* m_Actor = nullptr;
  PxShape* m_Shape = nullptr;
  // Borrowed from the caller of move() and null outside it; Cast() dereferences it, so sweeps
  // belong inside a move.
  const PxControllerFilters* m_Filters = nullptr;
  // Shapes already met in the current move, so that several passes or slides give one report.
  KitVector<const Shape*> m_Touched;
  float m_LastElapsed = 0;
};

class ControllerManager final : public PxControllerManager {
 public:
  explicit ControllerManager(PxScene& scene) : m_Scene(scene) {}
  // Each release() takes its controller out of the list through Forget(), which is what ends the
  // loop.
  ~ControllerManager() override {
    while (!m_Controllers.empty()) m_Controllers.back()->release();
  }
  PxController* createController(const PxCapsuleControllerDesc& desc) override {
    if (!desc.isValid()) {
      PxReportError(PxErrorCode::eINVALID_PARAMETER, "createController: the controller description is not valid",
                    __FILE__, __LINE__);
      return nullptr;
    }
    auto* controller = KitNew<Controller>(*this, desc);
    m_Controllers.push_back(controller);
    return controller;
  }
  uint32_t getNbControllers() const override { return uint32_t(m_Controllers.size()); }
  PxScene& getScene() const override { return m_Scene; }
  void release() override { KitDelete(this); }
  void Forget(Controller* controller) {
    m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), controller), m_Controllers.end());
  }
  Controller* ControllerOfActor(const RigidActor& actor) const {
    for (Controller* c : m_Controllers)
      if (c->getActor() && &ActorImplOf(*c->getActor()) == &actor) return c;
    return nullptr;
  }
  Scene& SceneImpl() const { return static_cast<Scene&>(m_Scene); }

 private:
  PxScene& m_Scene;
  KitVector<Controller*> m_Controllers;
};

/// The sweep's filter, shape by shape: the moving controller's own actor, triggers, shapes
/// outside the query and what the caller's pre-filter or controller filter refuses are passed
/// through, also when they are one child of a body whose other children block.
class SweepCallback final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  SweepCallback(const btVector3& from, const btVector3& to, const RigidActor& self, const Controller& controller,
                const ControllerManager& manager, const PxControllerFilters& filters)
      : ClosestConvexResultCallback(from, to),
        m_Self(self),
        m_Controller(controller),
        m_Manager(manager),
        m_Filters(filters) {}
  // The coarse test lets an object in when one of its shapes is accepted; addSingleResult() then
  // decides for the shape that was hit. The pre-filter can therefore run more than once for a
  // shape.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return AnyShapeOfObject(static_cast<const btCollisionObject*>(proxy->m_clientObject),
                            [this](const Shape& shape) { return Accepts(shape); });
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorld) override {
    Shape* shape = ShapeOfHit(result.m_hitCollisionObject, result.m_localShapeInfo);
    // Returning the closest fraction so far leaves the search range as it was, so the sweep still
    // finds what lies behind a refused shape.
    if (!shape || !Accepts(*shape)) return m_closestHitFraction;
    hitShape = shape;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorld);
  }

  Shape* hitShape = nullptr;

 private:
  bool Accepts(const Shape& shape) const {
    if (&shape.GetOwner() == &m_Self) return false;
    if (shape.IsTrigger() || !(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE)) return false;
    const uint16_t kind = shape.GetOwner().IsDynamic() ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
    if (!(m_Filters.mFilterFlags & kind)) return false;
    // Another controller is decided by the controller filter alone and never reaches the
    // pre-filter; without a callback it blocks.
    if (const Controller* other = m_Manager.ControllerOfActor(shape.GetOwner())) {
      return !m_Filters.mCCTFilterCallback || m_Filters.mCCTFilterCallback->filter(m_Controller, *other);
    }
    if ((m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER) && m_Filters.mFilterCallback) {
      uint16_t flags = m_Filters.mFilterFlags;
      const PxFilterData data = m_Filters.mFilterData ? *m_Filters.mFilterData : PxFilterData();
      auto* kitShape = const_cast<Shape*>(&shape);
      if (m_Filters.mFilterCallback->preFilter(data, kitShape, &shape.GetOwner().Face(), flags) ==
          PxQueryHitType::eNONE)
        return false;
    }
    return true;
  }

  const RigidActor& m_Self;
  const Controller& m_Controller;
  const ControllerManager& m_Manager;
  const PxControllerFilters& m_Filters;
};

btVector3 ToBtD(const PxExtendedVec3& v) { return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)); }

Controller::Controller(ControllerManager& manager, const PxCapsuleControllerDesc& desc)
    : m_Manager(manager),
      m_Position(desc.position),
      m_Radius(desc.radius),
      m_Height(desc.height),
      m_SlopeLimit(desc.slopeLimit),
      m_ContactOffset(desc.contactOffset),
      m_StepOffset(desc.stepOffset),
      m_NonWalkableMode(desc.nonWalkableMode),
      m_ClimbingMode(desc.climbingMode),
      m_Report(desc.reportCallback ? desc.reportCallback : desc.callback),
      m_Material(desc.material) {
  if (!desc.reportCallback && desc.callback)
    PxReportError(PxErrorCode::eDEBUG_WARNING,
                  "PxControllerDesc::callback is deprecated, please use PxControllerDesc::reportCallback instead.",
                  __FILE__, __LINE__);
  userData = desc.userData;
  PxPhysics* physics = KitPhysics();
  // The shape needs the actor, and the actor joins the scene with its shape and kinematic flag
  // already in place. A live physics object is needed here.
  m_Actor =
      physics->createRigidDynamic(PxTransform(PxVec3(float(m_Position.x), float(m_Position.y), float(m_Position.z))));
  m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
  RebuildShape();
  m_Manager.getScene().addActor(*m_Actor);
}

Controller::~Controller() = default;

void Controller::release() {
  m_Manager.Forget(this);
  if (m_Actor) m_Actor->release();
  m_Actor = nullptr;
  m_Shape = nullptr;
  KitDelete(this);
}

void Controller::RebuildShape() {
  // The kit capsule lies along x; the controller stands along y.
  const PxCapsuleGeometry capsule(m_Radius, m_Height * 0.5f);
  if (m_Shape) {
    m_Shape->setGeometry(capsule);
    return;
  }
  m_Shape =
      m_Actor->createShape(capsule, *m_Material, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  // A quarter turn about z, which carries the capsule's x axis onto y.
  m_Shape->setLocalPose(PxTransform(PxVec3(), PxQuat(0, 0, 0.70710678f, 0.70710678f)));
  m_Shape->setContactOffset(m_ContactOffset);
}

// The centre stays where it is, so the capsule grows both up and down, and no sweep checks the new
// size against its surroundings. Zero, negative and NaN values change nothing.
bool Controller::setRadius(float radius) {
  if (!(radius > 0)) return false;
  m_Radius = radius;
  RebuildShape();
  return true;
}

bool Controller::setHeight(float height) {
  if (!(height > 0)) return false;
  m_Height = height;
  RebuildShape();
  return true;
}

void Controller::SyncActor() {
  if (!m_Actor) return;
  const PxTransform pose(PxVec3(float(m_Position.x), float(m_Position.y), float(m_Position.z)));
  // The target equals the new pose, so a step that takes the actor to its target leaves it here.
  m_Actor->setGlobalPose(pose, false);
  m_Actor->setKinematicTarget(pose);
}

Controller::Sweep Controller::Cast(const btVector3& from, const btVector3& direction, float length) const {
  Sweep result;
  if (length <= kTiny) return result;
  // Bullet's capsule stands along y and takes the full cylinder length, so it needs neither the
  // rotation nor the halving of the actor's shape.
  const btCapsuleShape capsule(m_Radius, m_Height);
  // The extra reach keeps the gap to a surface just beyond the end of the motion. For a length of
  // 1 and an offset of 0.1, a hit at fraction 0.5 lies at 0.5 * 1.1 = 0.55.
  const btVector3 to = from + direction * (length + m_ContactOffset);
  SweepCallback callback(from, to, ActorImplOf(*m_Actor), *this, m_Manager, *m_Filters);
  m_Manager.SceneImpl().World().convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from),
                                                btTransform(btQuaternion::getIdentity(), to), callback);
  if (!callback.hasHit()) return result;
  result.hit = true;
  result.distance = callback.m_closestHitFraction * (length + m_ContactOffset);
  result.normal = callback.m_hitNormalWorld.safeNormalize();
  // The normal must face against the motion, because Slide() reads the sign of its height and the
  // reports pass it on.
  if (result.normal.dot(direction) > 0) result.normal = -result.normal;
  result.point = callback.m_hitPointWorld;
  result.shape = callback.hitShape;
  return result;
}

// Runs inside move() before the new position is stored: a callback reading getPosition() sees
// where the move began, and what it sets with setPosition() is overwritten at the end.
void Controller::Report(const Sweep& sweep, const btVector3& direction, float length) {
  if (!sweep.shape || std::find(m_Touched.begin(), m_Touched.end(), sweep.shape) != m_Touched.end()) return;
  m_Touched.push_back(sweep.shape);
  if (!m_Report) return;
  if (Controller* other = m_Manager.ControllerOfActor(sweep.shape->GetOwner())) {
    PxControllersHit hit;
    hit.controller = this;
    hit.other = other;
    hit.worldPos = PxExtendedVec3(sweep.point.x(), sweep.point.y(), sweep.point.z());
    hit.worldNormal = ToPx(sweep.normal);
    hit.dir = ToPx(direction);
    hit.length = length;
    m_Report->onControllerHit(hit);
    return;
  }
  PxControllerShapeHit hit;
  hit.controller = this;
  hit.worldPos = PxExtendedVec3(sweep.point.x(), sweep.point.y(), sweep.point.z());
  hit.worldNormal = ToPx(sweep.normal);
  hit.dir = ToPx(direction);
  hit.length = length;
  hit.shape = sweep.shape;
  hit.actor = &sweep.shape->GetOwner().Face();
  m_Report->onShapeHit(hit);
}

// Advances to the contact offset from each hit, removes from the rest the part that goes into the
// surface, and sweeps again. After kMaxSlides hits the motion still left is dropped.
btVector3 Controller::Slide(btVector3 position, btVector3 motion, uint8_t flag, uint8_t& flags, bool walls) {
  const float total = motion.length();
  const btVector3 firstDirection = total > kTiny ? motion / total : btVector3(0, 0, 0);
  for (int i = 0; i < kMaxSlides; ++i) {
    const float length = motion.length();
    if (length <= kTiny) break;
    const btVector3 direction = motion / length;
    const Sweep sweep = Cast(position, direction, length);
    if (!sweep.hit) {
      position += motion;
      break;
    }
    // A hit at 0.55 with an offset of 0.1 gives a travel of 0.45, leaving 0.55 of a length of 1.
    // The floor at zero keeps a capsule already inside the offset from being moved backwards.
    const float travel = std::max(0.0f, sweep.distance - m_ContactOffset);
    position += direction * std::min(travel, length);
    flags |= flag;
    Report(sweep, firstDirection, total);
    btVector3 normal = sweep.normal;
    // Constrained sideways motion: a slope too steep to walk is a wall.
    if (walls && normal.y() > 0 && !Walkable(normal)) {
      // Flattened, the slope can turn the motion aside but not upward.
      normal.setY(0);
      if (normal.length2() <= kTiny) break;
      normal.normalize();
    }
    btVector3 rest = direction * std::max(0.0f, length - travel);
    // With 0.55 left along (1, 0, 0) and a normal of (-0.6, 0, 0.8), the dot product is -0.33 and
    // the rest becomes (0.352, 0, 0.264), along the wall.
    rest -= normal * rest.dot(normal);
    // The upward pass ends once the rest no longer climbs, as at a flat ceiling; the sideways pass
    // may go on even against its first direction.
    if (rest.dot(firstDirection) <= 0 && flag != PxControllerCollisionFlag::eCOLLISION_SIDES) break;
    motion = rest;
  }
  return position;
}

// At an edge the sweep's normal can lie between the faces that meet there, so a vertical ray
// through the contact point asks for the surface itself. No hit counts as walkable.
bool Controller::SurfaceBelowIsSteep(const btVector3& point) const {
  struct Ray final : btCollisionWorld::ClosestRayResultCallback {
    Ray(const btVector3& from, const btVector3& to, const RigidActor& self)
        : ClosestRayResultCallback(from, to), m_Self(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return AnyShapeOfObject(static_cast<const btCollisionObject*>(proxy->m_clientObject),
                              [this](const Shape& shape) { return Accepts(shape); });
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
      const Shape* shape = ShapeOfHit(result.m_collisionObject, result.m_localShapeInfo);
      if (!shape || !Accepts(*shape)) return m_closestHitFraction;
      return ClosestRayResultCallback::addSingleResult(result, normalInWorld);
    }
    bool Accepts(const Shape& shape) const { return &shape.GetOwner() != &m_Self && !shape.IsTrigger(); }
    const RigidActor& m_Self;
  };
  const float reach = std::max(0.02f, m_ContactOffset * 2);
  const btVector3 from = point + btVector3(0, reach, 0);
  const btVector3 to = point - btVector3(0, reach, 0);
  Ray ray(from, to, ActorImplOf(*m_Actor));
  m_Manager.SceneImpl().World().rayTest(from, to, ray);
  if (!ray.hasHit()) return false;
  const btVector3 normal = ray.m_hitNormalWorld.safeNormalize();
  return normal.y() > 0 && !Walkable(normal);
}

uint8_t Controller::MovePasses(btVector3& position, float upAmount, const btVector3& side, float lift,
                               bool& steepBelow) {
  uint8_t flags = 0;
  steepBelow = false;
  const btVector3 up(0, 1, 0);
  // Up: the upward motion and the step lift.
  const float rise = std::max(upAmount, 0.0f) + lift;
  const btVector3 start = position;
  position = Slide(position, up * rise, PxControllerCollisionFlag::eCOLLISION_UP, flags, false);
  // What the step gained beyond the upward motion, so the downward pass takes back no more than
  // that. With an upward motion of 0.2 and a lift of 0.5, stopped after 0.3, it is 0.1.
  const float lifted = std::clamp(position.y() - start.y() - std::max(upAmount, 0.0f), 0.0f, lift);
  // Side: slide along what is met.
  position = Slide(position, side, PxControllerCollisionFlag::eCOLLISION_SIDES, flags,
                   m_ClimbingMode == PxCapsuleClimbingMode::eCONSTRAINED ||
                       m_NonWalkableMode == PxControllerNonWalkableMode::ePREVENT_CLIMBING);
  // Down: the downward motion and what the step lifted.
  const float fall = std::max(-upAmount, 0.0f) + lifted;
  if (fall > kTiny) {
    // The fall is a single sweep without sliding, so the capsule rests where it lands and does not
    // drift down a slope.
    const Sweep sweep = Cast(position, -up, fall);
    if (sweep.hit) {
      position.setY(position.y() - std::max(0.0f, std::min(sweep.distance - m_ContactOffset, fall)));
      flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
      Report(sweep, -up, fall);
      steepBelow = SurfaceBelowIsSteep(sweep.point);
    } else {
      position.setY(position.y() - fall);
    }
  }
  return flags;
}

uint8_t Controller::move(const PxVec3& displacement, float minDistance, float elapsedTime,
                         const PxControllerFilters& filters, const void*) {
  m_LastElapsed = elapsedTime;
  const btVector3 motion = ToBt(displacement);
  // A refused move returns 0 and leaves the position and actor untouched, though the elapsed time
  // is already stored. The finite test is needed because a NaN length would pass the comparison
  // with minDistance.
  if (!std::isfinite(motion.length2()) || motion.length() < minDistance || !m_Actor) return 0;
  m_Filters = &filters;
  m_Touched.clear();
  const btVector3 up(0, 1, 0);
  const float upAmount = motion.dot(up);
  const btVector3 side = motion - up * upAmount;
  // Only a move with a sideways part is lifted. Squares are compared, hence kTiny * kTiny.
  const float lift = side.length2() > kTiny * kTiny ? m_StepOffset : 0.0f;
  const btVector3 start = ToBtD(m_Position);
  btVector3 position = start;
  bool steepBelow = false;
  uint8_t flags = MovePasses(position, upAmount, side, lift, steepBelow);
  if (steepBelow && lift > 0 && m_NonWalkableMode == PxControllerNonWalkableMode::ePREVENT_CLIMBING &&
      position.y() > start.y() + kTiny) {
    // The step landed on a slope too steep: the move is done again without the step.
    position = start;
    // The flags of the first try are replaced, but m_Touched is kept, so shapes reported then are
    // not reported again.
    flags = MovePasses(position, upAmount, side, 0.0f, steepBelow);
  }
  m_Position = PxExtendedVec3(position.x(), position.y(), position.z());
  SyncActor();
  m_Filters = nullptr;
  return flags;
}

}  // namespace

}  // namespace detail

// The manager keeps a reference to the scene, so the scene must outlive it.
PxControllerManager* PxCreateControllerManager(PxScene& scene) {
  return detail::KitNew<detail::ControllerManager>(scene);
}

}  // namespace physx
