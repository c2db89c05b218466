// The physics object, actors, shapes and the scene: its step as a kit task, the touch
// reports, the ray and overlap queries.
//
// Sections: shapes; actors; scene; queries.

#include <LinearMath/btPoolAllocator.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/PhysX/Internal.h"

namespace physx {
namespace detail {

PxTriangleMesh* ReadTriangleMesh(PxInputStream& stream);
PxConvexMesh* ReadConvexMesh(PxInputStream& stream);
void FillRayHit(const GeometryHolder& geometry, const btTransform& world, const btVector3& from, const btVector3& to,
                float fraction, const btVector3& normal, int triangleIndex, float maxDist, uint16_t hitFlags,
                PxRaycastHit& hit);
float ClampRayLength(const btVector3& origin, float maxDist, const btVector3& boundsMin, const btVector3& boundsMax);

namespace {

// User index of Bullet objects: which kind of kit object the user pointer names.
constexpr int kShapeObject = 1;
// Objects marked with this index carry a RigidActor pointer, while those marked kShapeObject carry
// a Shape pointer. The user pointer is untyped, so code tests the index before it casts. An
// object's index and pointer must be set together, and a new kind of object needs an index of its
// own.
constexpr int kBodyObject = 2;

// Holds the surface values as plain data, with no range check in the setters. A material made by
// Physics::createMaterial sits in the physics object's list until its own release takes it out
// again.
class Material final : public PxMaterial {
 public:
  Material(float staticFriction, float dynamicFriction, float restitution)
      : m_Static(staticFriction), m_Dynamic(dynamicFriction), m_Restitution(restitution) {}
  void setDynamicFriction(float value) override { m_Dynamic = value; }
  float getDynamicFriction() const override { return m_Dynamic; }
  void setStaticFriction(float value) override { m_Static = value; }
  float getStaticFriction() const override { return m_Static; }
  void setRestitution(float value) override { m_Restitution = value; }
  float getRestitution() const override { return m_Restitution; }
  void setFrictionCombineMode(int32_t mode) override { m_FrictionCombine = mode; }
  int32_t getFrictionCombineMode() const override { return m_FrictionCombine; }
  void setRestitutionCombineMode(int32_t mode) override { m_RestitutionCombine = mode; }
  int32_t getRestitutionCombineMode() const override { return m_RestitutionCombine; }
  void setFlags(uint16_t flags) override { m_Flags = flags; }
  uint16_t getFlags() const override { return m_Flags; }
  void release() override;

 private:
  float m_Static, m_Dynamic, m_Restitution;
  int32_t m_FrictionCombine = 0, m_RestitutionCombine = 0;
  uint16_t m_Flags = 0;
};

/// What the static and dynamic actor faces share: the calls answered by their `RigidActor`.
template <class Face, bool kDynamic>
class ActorFace : public Face {
 public:
  // The implementation keeps a reference to the face that contains it, so the two live and die as
  // one object. kDynamic is passed on here and decides for good whether the actor gets a Bullet
  // body or one collision object per shape.
  explicit ActorFace(const PxTransform& pose) : impl(*this, kDynamic, pose) {}
  PxActorType::Enum getType() const override {
    return kDynamic ? PxActorType::eRIGID_DYNAMIC : PxActorType::eRIGID_STATIC;
  }
  PxTransform getGlobalPose() const override { return impl.GetPose(); }
  void setGlobalPose(const PxTransform& pose, bool) override { impl.SetPose(pose); }
  PxShape* createShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags) override {
    return impl.CreateShape(geometry, material, flags);
  }
  // The cast relies on the shape having come from createShape, which makes detail::Shape objects.
  // A shape that belongs to another actor is ignored, because DetachShape looks for it in this
  // actor's own list.
  void detachShape(PxShape& shape, bool) override { impl.DetachShape(static_cast<Shape&>(shape)); }
  uint32_t getNbShapes() const override { return uint32_t(impl.GetShapes().size()); }
  // Copies one page of the shape list and returns how many were written. With 5 shapes, start 3
  // and capacity 4, it writes shapes 3 and 4 and returns 2. A start at or past the end gives 0.
  uint32_t getShapes(PxShape** out, uint32_t capacity, uint32_t start) const override {
    uint32_t n = 0;
    const auto& shapes = impl.GetShapes();
    for (size_t i = start; i < shapes.size() && n < capacity; ++i) out[n++] = shapes[i];
    return n;
  }
  PxScene* getScene() const override { return impl.GetSceneImpl(); }
  void release() override { impl.Release(); }
  RigidActor impl;
};

class RigidStatic final : public ActorFace<PxRigidStatic, false> {
 public:
  using ActorFace::ActorFace;
};

class RigidDynamic final : public ActorFace<PxRigidDynamic, true> {
 public:
  using ActorFace::ActorFace;
  PxVec3 getLinearVelocity() const override { return ToPx(impl.GetBody()->getLinearVelocity()); }
  void setLinearVelocity(const PxVec3& velocity, bool autowake) override {
    impl.GetBody()->setLinearVelocity(ToBt(velocity));
    if (autowake) impl.GetBody()->activate(true);
  }
  PxVec3 getAngularVelocity() const override { return ToPx(impl.GetBody()->getAngularVelocity()); }
  void setAngularVelocity(const PxVec3& velocity, bool autowake) override {
    impl.GetBody()->setAngularVelocity(ToBt(velocity));
    if (autowake) impl.GetBody()->activate(true);
  }
  // Applies the mass but leaves the inertia tensor as it was. A caller who wants both to agree
  // uses updateMassAndInertia or sets the tensor too. ApplyMassProperties takes a body that is in
  // a world out and puts it back, which is why an unchanged value returns early.
  void setMass(float mass) override {
    // A kinematic body's colliders set its unchanged mass after every move.
    if (mass == impl.m_Mass) return;
    impl.m_Mass = mass;
    impl.ApplyMassProperties();
  }
  float getMass() const override { return impl.m_Mass; }
  bool isSleeping() const override { return !impl.GetBody()->isActive(); }
  void wakeUp() override { impl.GetBody()->activate(true); }
  // Clears both velocities before the state change, so the body does not resume its old motion
  // when something wakes it. Bullet's setActivationState leaves a body in DISABLE_DEACTIVATION as
  // it is, so a kinematic body stays active here.
  void putToSleep() override {
    impl.GetBody()->setLinearVelocity(btVector3(0, 0, 0));
    impl.GetBody()->setAngularVelocity(btVector3(0, 0, 0));
    impl.GetBody()->setActivationState(ISLAND_SLEEPING);
  }
  // Sets or clears one bit and then derives the Bullet state again, since the kinematic and
  // continuous collision bits both feed ApplyMassProperties. Leaving kinematic mode also drops a
  // pending target, so getKinematicTarget stops reporting one for a body that now moves by
  // simulation.
  void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override {
    impl.m_RigidBodyFlags = value ? uint8_t(impl.m_RigidBodyFlags | flag) : uint8_t(impl.m_RigidBodyFlags & ~flag);
    if (flag == PxRigidBodyFlag::eKINEMATIC && !value) impl.m_HasKinematicTarget = false;
    impl.ApplyMassProperties();
  }
  uint8_t getRigidBodyFlags() const override { return impl.m_RigidBodyFlags; }
  void updateMassAndInertia() override { PxRigidBodyExt::setMassAndUpdateInertia(*this, impl.m_Mass); }
  void setCMassLocalPose(const PxTransform& pose) override { impl.SetCMassLocalPose(pose); }
  PxTransform getCMassLocalPose() const override { return impl.m_CMassLocal; }
  void setMassSpaceInertiaTensor(const PxVec3& tensor) override {
    impl.m_Inertia = tensor;
    impl.ApplyMassProperties();
  }
  PxVec3 getMassSpaceInertiaTensor() const override { return impl.m_Inertia; }
  void setLinearDamping(float damping) override { impl.m_LinearDamping = damping; }
  float getLinearDamping() const override { return impl.m_LinearDamping; }
  void setAngularDamping(float damping) override { impl.m_AngularDamping = damping; }
  float getAngularDamping() const override { return impl.m_AngularDamping; }
  // Only records the target. PrepareStep writes it into the body at the start of the next step and
  // FinishStep clears the mark afterwards, so a target lasts for one step and a later call before
  // that step replaces it. The pose is the actor's, not that of the centre of mass.
  void setKinematicTarget(const PxTransform& target) override {
    if (!(impl.m_RigidBodyFlags & PxRigidBodyFlag::eKINEMATIC)) {
      PxReportError(PxErrorCode::eINVALID_OPERATION, "setKinematicTarget: the body is not kinematic", __FILE__,
                    __LINE__);
      return;
    }
    impl.m_KinematicTarget = target;
    impl.m_HasKinematicTarget = true;
  }
  bool getKinematicTarget(PxTransform& target) const override {
    if (!impl.m_HasKinematicTarget) return false;
    target = impl.m_KinematicTarget;
    return true;
  }
  // All the bits are stored, but only the gravity bit takes effect at once. ApplyMassProperties
  // and AddToWorld read it again later, because adding a body to a Bullet world can reset its
  // gravity.
  void setActorFlag(PxActorFlag::Enum flag, bool value) override {
    impl.m_ActorFlags = value ? uint8_t(impl.m_ActorFlags | flag) : uint8_t(impl.m_ActorFlags & ~flag);
    if (flag == PxActorFlag::eDISABLE_GRAVITY) impl.SetDisableGravity(value);
  }
  uint8_t getActorFlags() const override { return impl.m_ActorFlags; }
  // Both counts are held within 1 to 255, so 0 becomes 1 and 1000 becomes 255. The position count
  // matters beyond this body: RunStep takes the largest one among the awake bodies for the whole
  // world.
  void setSolverIterationCounts(uint32_t position, uint32_t velocity) override {
    impl.m_PositionIterations = std::clamp(position, 1u, 255u);
    impl.m_VelocityIterations = std::clamp(velocity, 1u, 255u);
  }
  void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const override {
    position = impl.m_PositionIterations;
    velocity = impl.m_VelocityIterations;
  }
  // A threshold of 0.005 gives sqrt(2 * 0.005) = 0.1, used both as the linear and as the angular
  // speed limit. A negative threshold counts as 0 for Bullet, while getSleepThreshold still
  // returns the value as it was given.
  void setSleepThreshold(float threshold) override {
    impl.m_SleepThreshold = threshold;
    // Bullet's sleep test compares speeds: the speed whose mass-normalised energy v^2 / 2 is the
    // threshold.
    const float speed = std::sqrt(2.0f * std::max(threshold, 0.0f));
    impl.GetBody()->setSleepingThresholds(speed, speed);
  }
  float getSleepThreshold() const override { return impl.m_SleepThreshold; }
  // Acts at the centre of mass, so it adds no spin. A kinematic body ignores the call and is not
  // woken by it either.
  void addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) override {
    btRigidBody* body = impl.GetBody();
    if (impl.m_RigidBodyFlags & PxRigidBodyFlag::eKINEMATIC) return;
    const btVector3 f = ToBt(force);
    switch (mode) {
      // Forces add up in the body until a step uses them, while the impulse and velocity cases
      // below change the velocity immediately.
      case PxForceMode::eFORCE: body->applyCentralForce(f); break;
      case PxForceMode::eIMPULSE: body->applyCentralImpulse(f); break;
      case PxForceMode::eVELOCITY_CHANGE: body->setLinearVelocity(body->getLinearVelocity() + f); break;
      // Multiplying by the mass cancels the division Bullet makes later: an acceleration of 3 on a
      // mass of 2 becomes a force of 6, and 6 / 2 is 3 again.
      case PxForceMode::eACCELERATION: body->applyCentralForce(f * impl.m_Mass); break;
    }
    if (autowake) body->activate(true);
  }
};

// The two faces are unrelated classes that each hold their own impl member, so the actor's type
// has to choose the cast. It must not be called with a cloth, which has no RigidActor; addActor
// and removeActor branch off cloths first.
RigidActor& ImplOf(PxRigidActor& actor) {
  if (actor.getType() == PxActorType::eRIGID_DYNAMIC) return static_cast<RigidDynamic&>(actor).impl;
  return static_cast<RigidStatic&>(actor).impl;
}

class Physics;
// The one live physics object, or null. PxCreatePhysics sets it and refuses a second one,
// Physics::release clears it, and Material::release reaches the material list through it.
Physics* s_Physics = nullptr;

class Physics final : public PxPhysics {
 public:
  explicit Physics(const PxTolerancesScale& scale) : m_Scale(scale) {}
  PxScene* createScene(const PxSceneDesc& desc) override {
    if (!desc.isValid()) {
      PxReportError(PxErrorCode::eINVALID_PARAMETER, "createScene: the scene description is not valid", __FILE__,
                    __LINE__);
      return nullptr;
    }
    return KitNew<Scene>(desc);
  }
  PxRigidStatic* createRigidStatic(const PxTransform& pose) override { return KitNew<RigidStatic>(pose); }
  PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override { return KitNew<RigidDynamic>(pose); }
  // The list entry is what lets Physics::release free materials that the host never released. It
  // is a plain pointer, so a material has to leave the list before its memory goes, which
  // Material::release takes care of.
  PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution) override {
    auto* material = KitNew<Material>(staticFriction, dynamicFriction, restitution);
    m_Materials.push_back(material);
    return material;
  }
  uint32_t getNbMaterials() const override { return uint32_t(m_Materials.size()); }
  uint32_t getMaterials(PxMaterial** out, uint32_t capacity) const override {
    uint32_t n = 0;
    for (PxMaterial* m : m_Materials)
      if (n < capacity) out[n++] = m;
    return n;
  }
  PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override { return ReadTriangleMesh(stream); }
  PxConvexMesh* createConvexMesh(PxInputStream& stream) override { return ReadConvexMesh(stream); }
  PxHeightField* createHeightField(const void*) override { return nullptr; }
  PxCloth* createCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles,
                       uint16_t flags) override {
    return CreateCloth(pose, fabric, particles, flags);
  }
  const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
  // Each material's release calls Forget, which shortens the list and so ends the loop. That works
  // only while s_Physics still points here: if it were cleared first, Material::release would skip
  // Forget and back() would keep naming a deleted material. Hence the order of materials, pointer,
  // then the object itself.
  void release() override {
    while (!m_Materials.empty()) m_Materials.back()->release();
    s_Physics = nullptr;
    KitDelete(this);
  }
  void Forget(PxMaterial* material) {
    m_Materials.erase(std::remove(m_Materials.begin(), m_Materials.end(), material), m_Materials.end());
  }

 private:
  PxTolerancesScale m_Scale;
  KitVector<PxMaterial*> m_Materials;
};

// Leaves the physics object's list before the memory goes. The null test covers a material that is
// released when no physics object is set.
void Material::release() {
  if (s_Physics) s_Physics->Forget(this);
  KitDelete(this);
}

}  // namespace

// Dereferences the object without a null test, so the caller must have one. True for the collision
// object of a static actor's shape, false for a rigid body.
bool IsStaticShapeObject(const btCollisionObject* object) { return object->getUserIndex() == kShapeObject; }

// Bullet uses the same triangle index field for two things. For a compound it is the child number,
// which selects the shape of a body; for a static mesh it is a real triangle number and must not
// be taken for a child. Static objects and hits without shape info therefore pass 0.
Shape* ShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info) {
  return ShapeOfObject(object, !IsStaticShapeObject(object) && info ? info->m_triangleIndex : 0);
}

RigidActor& ActorImplOf(PxRigidActor& actor) { return ImplOf(actor); }
PxPhysics* KitPhysics() { return s_Physics; }

// Turns a Bullet object and child number into the shape that was touched. A static object names
// its shape directly, and a body that carries a lone convex shape has no compound children to
// count, so the index is ignored in both cases. Null means no object, an unknown user index or a
// body without shapes.
Shape* ShapeOfObject(const btCollisionObject* object, int childIndex) {
  if (!object) return nullptr;
  if (object->getUserIndex() == kShapeObject) return static_cast<Shape*>(object->getUserPointer());
  if (object->getUserIndex() != kBodyObject) return nullptr;
  auto* actor = static_cast<RigidActor*>(object->getUserPointer());
  if (Shape* direct = actor->SoleDirectShape()) return direct;
  const auto& shapes = actor->GetShapes();
  if (shapes.empty()) return nullptr;
  // Only simulated or queried shapes are compound children, in shape order.
  int child = 0;
  // Counts just as RebuildCompound adds children, so the two loops must keep the same order and
  // the same skip rule. With shapes A, B and C where A has no Bullet shape, child 0 is B and child
  // 1 is C.
  for (Shape* shape : shapes) {
    if (!shape->GetBtShape()) continue;
    if (child == childIndex) return shape;
    ++child;
  }
  // Reached when the index matches no child, for example -1 or a stale number. The first shape
  // stands in, so callers still learn which actor was hit.
  return shapes.front();
}

// --- shapes --------------------------------------------------------------------------------------

Shape::Shape(RigidActor& actor, const PxGeometry& geometry, PxMaterial& material, uint8_t flags)
    : m_Actor(actor), m_Material(&material), m_Flags(flags) {
  HoldGeometry(geometry);
}

// The collision object points at the Bullet shape, so it goes first, and the shape and its mesh
// reference follow. Taking the object out of the world is not done here; DetachShape or
// RemoveFromWorld has to come before.
Shape::~Shape() {
  m_Object.reset();
  ReleaseGeometry();
}

// Stores the geometry, takes a reference on a mesh it uses and builds the Bullet shape. Each call
// must be matched by one reference drop, made in ReleaseGeometry or setGeometry. The Bullet shape
// can be null, and then the shape stays in the actor's list but takes no part in collision.
void Shape::HoldGeometry(const PxGeometry& geometry) {
  m_Geometry.Store(geometry);
  if (m_Geometry.type == PxGeometryType::eTRIANGLEMESH && m_Geometry.triangles.triangleMesh)
    static_cast<TriangleMesh*>(m_Geometry.triangles.triangleMesh)->AddReference();
  if (m_Geometry.type == PxGeometryType::eCONVEXMESH && m_Geometry.convex.convexMesh)
    static_cast<ConvexMesh*>(m_Geometry.convex.convexMesh)->AddReference();
  m_BtShape = MakeCollisionShape(m_Geometry.Get());
  // The back pointer leads from a Bullet shape to the Shape that owns it.
  if (m_BtShape) m_BtShape->setUserPointer(this);
}

// The Bullet shape is destroyed before the mesh reference is dropped, because it was built from
// that mesh. Marking the geometry invalid at the end means that a second call releases no
// reference twice.
void Shape::ReleaseGeometry() {
  DestroyCollisionShape(m_BtShape);
  m_BtShape = nullptr;
  if (m_Geometry.type == PxGeometryType::eTRIANGLEMESH && m_Geometry.triangles.triangleMesh)
    static_cast<TriangleMesh*>(m_Geometry.triangles.triangleMesh)->RemoveReference();
  if (m_Geometry.type == PxGeometryType::eCONVEXMESH && m_Geometry.convex.convexMesh)
    static_cast<ConvexMesh*>(m_Geometry.convex.convexMesh)->RemoveReference();
  m_Geometry.type = PxGeometryType::eINVALID;
}

// Swaps the geometry in place, so the Shape pointer, material, flags and pose stay valid for the
// host. A static shape's object leaves the world first, because Bullet's cached pairs were chosen
// for the old kind of shape, and adding it again makes new ones.
void Shape::setGeometry(const PxGeometry& geometry) {
  Scene* scene = m_Actor.GetSceneImpl();
  const bool inWorld = scene && m_Object;
  if (inWorld) scene->World().removeCollisionObject(m_Object.get());
  // Hold the new geometry first, so a mesh that both share keeps its reference.
  GeometryHolder old = m_Geometry;
  btCollisionShape* oldShape = m_BtShape;
  // From here the local copy named old carries the duty to drop the previous mesh reference. If
  // this shape held a mesh's last reference and is given the same mesh again, the count goes 1, 2,
  // 1; dropping first would take it through 0.
  m_Geometry.type = PxGeometryType::eINVALID;
  HoldGeometry(geometry);
  DestroyCollisionShape(oldShape);
  if (old.type == PxGeometryType::eTRIANGLEMESH && old.triangles.triangleMesh)
    static_cast<TriangleMesh*>(old.triangles.triangleMesh)->RemoveReference();
  if (old.type == PxGeometryType::eCONVEXMESH && old.convex.convexMesh)
    static_cast<ConvexMesh*>(old.convex.convexMesh)->RemoveReference();
  if (m_Object) {
    m_Object->setCollisionShape(m_BtShape);
    if (inWorld && m_BtShape) scene->World().addCollisionObject(m_Object.get());
  }
  if (m_Actor.IsDynamic()) m_Actor.RebuildCompound();
}

// Gives a static actor's shape its own collision object, placed at the actor pose combined with
// the local pose. A dynamic actor's shapes are carried by its body instead, so nothing is made for
// them, nor for a shape without a Bullet shape. Adding the object to the world is left to the
// caller.
void Shape::MakeObject() {
  if (m_Actor.IsDynamic() || !m_BtShape) return;
  m_Object = std::make_unique<btCollisionObject>();
  m_Object->setCollisionShape(m_BtShape);
  m_Object->setUserPointer(this);
  m_Object->setUserIndex(kShapeObject);
  m_Object->setWorldTransform(ToBt(GetWorldPose()));
  m_Object->setContactProcessingThreshold(m_ContactOffset);
  ApplyResponseFlags();
}

// Triggers and shapes that are not simulated keep producing contacts, which the touch reports
// need, but Bullet does not push anything with them. For a dynamic actor there is no object, and
// ApplyMassProperties decides the same question for the whole body.
void Shape::ApplyResponseFlags() {
  if (!m_Object) return;
  int flags = m_Object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
  if (IsTrigger() || !(m_Flags & PxShapeFlag::eSIMULATION_SHAPE))
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  else
    flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  m_Object->setCollisionFlags(flags);
}

// On a dynamic actor, a flag change may alter whether the body has any solid shape left, so the
// rebuild, which ends in ApplyMassProperties, works that out again.
void Shape::setFlags(uint8_t flags) {
  m_Flags = flags;
  ApplyResponseFlags();
  if (m_Actor.IsDynamic()) m_Actor.RebuildCompound();
}

// A dynamic shape moves as a child of the body. A static one has its own object, whose bounds in
// the broadphase must be refreshed by hand, or pairs and queries would go on using the old place.
void Shape::setLocalPose(const PxTransform& pose) {
  m_LocalPose = pose;
  if (m_Actor.IsDynamic()) {
    m_Actor.MoveCompoundChild(*this);
  } else if (m_Object) {
    m_Object->setWorldTransform(ToBt(GetWorldPose()));
    if (Scene* scene = m_Actor.GetSceneImpl()) scene->World().updateSingleAabb(m_Object.get());
  }
}

PxTransform Shape::GetWorldPose() const { return m_Actor.GetPose().transform(m_LocalPose); }

bool Shape::getBoxGeometry(PxBoxGeometry& out) const {
  if (m_Geometry.type != PxGeometryType::eBOX) return false;
  out = m_Geometry.box;
  return true;
}
bool Shape::getCapsuleGeometry(PxCapsuleGeometry& out) const {
  if (m_Geometry.type != PxGeometryType::eCAPSULE) return false;
  out = m_Geometry.capsule;
  return true;
}
bool Shape::getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const {
  if (m_Geometry.type != PxGeometryType::eTRIANGLEMESH) return false;
  out = m_Geometry.triangles;
  return true;
}
bool Shape::getConvexMeshGeometry(PxConvexMeshGeometry& out) const {
  if (m_Geometry.type != PxGeometryType::eCONVEXMESH) return false;
  out = m_Geometry.convex;
  return true;
}
// One material serves the whole shape, so only the first entry is used. An empty list or a null
// first entry leaves the present material in place.
void Shape::setMaterials(PxMaterial* const* materials, uint16_t count) {
  if (count > 0 && materials[0]) m_Material = materials[0];
}
// The offset has two uses: Bullet's processing threshold on a static shape's object, and the
// distance limit in CollectTouches, which adds the offsets of both shapes.
void Shape::setContactOffset(float offset) {
  m_ContactOffset = offset;
  if (m_Object) m_Object->setContactProcessingThreshold(offset);
}
PxRigidActor* Shape::getActor() const { return &m_Actor.Face(); }

// --- actors --------------------------------------------------------------------------------------

RigidActor::RigidActor(PxRigidActor& face, bool dynamic, const PxTransform& pose)
    : m_Face(face), m_Dynamic(dynamic), m_Pose(pose) {
  if (!dynamic) return;
  m_Compound = std::make_unique<btCompoundShape>(false, 0);
  // No motion state: Bullet would copy every body's pose into it after each step, and a
  // kinematic target is written into the body's pose before the step instead (below).
  btRigidBody::btRigidBodyConstructionInfo info(m_Mass, nullptr, m_Compound.get(), btVector3(1, 1, 1));
  info.m_startWorldTransform = ToBt(pose);
  m_Body = std::make_unique<btRigidBody>(info);
  m_Body->setUserPointer(this);
  m_Body->setUserIndex(kBodyObject);
  const float speed = std::sqrt(2.0f * m_SleepThreshold);
  m_Body->setSleepingThresholds(speed, speed);
  m_Body->setDamping(0, 0);  // the layer applies its own damping before each step
}

// Shapes go before the body and the compound. The actor must already be out of its scene, as
// Release ensures, because nothing here removes Bullet objects from a world.
RigidActor::~RigidActor() {
  for (Shape* shape : m_Shapes) KitDelete(shape);
  m_Shapes.clear();
  m_Body.reset();
  m_Compound.reset();
}

// The body frame sits at the centre of mass, so body = actor * cmass, and the actor pose comes
// back as body * inverse(cmass). With a centre of mass at (0, 1, 0) and an unrotated actor at (5,
// 0, 0), the body is at (5, 1, 0) and this returns (5, 0, 0).
PxTransform RigidActor::GetPose() const {
  if (m_Body) {
    // Most bodies keep their centre of mass at the actor's origin: the body pose is the pose.
    const btTransform& body = m_Body->getWorldTransform();
    if (m_CMassIsIdentity) return ToPx(body);
    return ToPx(body * ToBt(m_CMassLocal).inverse());
  }
  return m_Pose;
}

// Teleports the actor. The interpolation pose is moved along because Bullet derives a kinematic
// body's velocity from the gap between it and the current pose; left behind, it would turn the
// jump into a huge speed. A static actor moves the object of each shape instead.
void RigidActor::SetPose(const PxTransform& pose) {
  m_Pose = pose;
  if (m_Body) {
    const btTransform bodyPose = ToBt(pose) * ToBt(m_CMassLocal);
    m_Body->setWorldTransform(bodyPose);
    m_Body->setInterpolationWorldTransform(bodyPose);
    if (m_Scene) m_Scene->World().updateSingleAabb(m_Body.get());
    m_Body->activate(true);
    return;
  }
  SyncShapeObjects();
}

// Moves the body frame within the actor without moving the actor itself. It uses the body without
// a null test, so it is for dynamic actors only.
void RigidActor::SetCMassLocalPose(const PxTransform& pose) {
  // The same centre of mass keeps the body frame and the children in it: only the mass and
  // inertia beside it may have changed.
  if (ToBt(pose) == ToBt(m_CMassLocal)) {
    ApplyMassProperties();
    return;
  }
  // Must be read before m_CMassLocal changes, since GetPose undoes the centre of mass that the
  // body was placed with. Afterwards the same actor pose is combined with the new one.
  const PxTransform actorPose = GetPose();
  m_CMassLocal = pose;
  m_CMassIsIdentity = pose.p.x == 0 && pose.p.y == 0 && pose.p.z == 0 && pose.q.x == 0 && pose.q.y == 0 &&
                      pose.q.z == 0 && pose.q.w == 1;
  // The children are stored relative to the body frame, so all of them need new transforms. The
  // rebuild also applies the mass and inertia again, which the early return above has to do by
  // itself.
  RebuildCompound();
  const btTransform bodyPose = ToBt(actorPose) * ToBt(m_CMassLocal);
  m_Body->setWorldTransform(bodyPose);
  m_Body->setInterpolationWorldTransform(bodyPose);
  if (m_Scene && m_Body->isInWorld()) m_Scene->World().updateSingleAabb(m_Body.get());
}

// Two settings work together. The flag stops the Bullet world from giving the body its own gravity
// when the body is added or the world's gravity changes, and setGravity replaces the value the
// body already holds. Without a scene the gravity is zero until AddToWorld calls this again.
void RigidActor::SetDisableGravity(bool disabled) {
  if (!m_Body) return;
  int flags = m_Body->getFlags();
  flags = disabled ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY);
  m_Body->setFlags(flags);
  m_Body->setGravity(disabled || !m_Scene ? btVector3(0, 0, 0) : ToBt(m_Scene->getGravity()));
}

// Runs just before the world steps, and leaves sleeping bodies alone. Kinematic bodies get here
// because ApplyMassProperties keeps them in DISABLE_DEACTIVATION.
void RigidActor::PrepareStep(float dt) {
  if (!m_Body || !m_Body->isActive()) return;
  if (m_RigidBodyFlags & PxRigidBodyFlag::eKINEMATIC) {
    // Bullet derives a kinematic body's velocity from its last pose (the interpolation pose)
    // and its pose now: the target's, so (target - pose) / dt.
    if (m_HasKinematicTarget) m_Body->setWorldTransform(ToBt(m_KinematicTarget) * ToBt(m_CMassLocal));
    return;
  }
  // Dividing by 1 + c * dt can slow a body but never reverse it, however large the step. With
  // damping 0.5 and a step of 0.02, a speed of 10 becomes 10 / 1.01, about 9.9.
  if (m_LinearDamping > 0) m_Body->setLinearVelocity(m_Body->getLinearVelocity() / (1.0f + m_LinearDamping * dt));
  if (m_AngularDamping > 0) m_Body->setAngularVelocity(m_Body->getAngularVelocity() / (1.0f + m_AngularDamping * dt));
}

// Runs for sleeping and static actors as well, so no target survives a step. A kinematic body then
// rests at its last target until a new one is set.
void RigidActor::FinishStep(float) { m_HasKinematicTarget = false; }

void RigidActor::SyncShapeObjects() {
  for (Shape* shape : m_Shapes) {
    if (!shape->GetObject()) continue;
    shape->GetObject()->setWorldTransform(ToBt(shape->GetWorldPose()));
    if (m_Scene) m_Scene->World().updateSingleAabb(shape->GetObject());
  }
}

// The shape joins the list before the rebuild, because RebuildCompound fills the compound from
// that list. On a static actor only the new shape's object is made, and it enters the world at
// once if the actor is already in a scene.
Shape* RigidActor::CreateShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags) {
  auto* shape = KitNew<Shape>(*this, geometry, material, flags);
  m_Shapes.push_back(shape);
  if (m_Dynamic) {
    RebuildCompound();
  } else {
    shape->MakeObject();
    if (m_Scene && shape->GetObject()) m_Scene->World().addCollisionObject(shape->GetObject());
  }
  return shape;
}

// Deletes the shape, so the host's pointer is dead afterwards. The scene forgets it first, while
// its owner and flags can still be read for the reports of lost touches. A shape that is not in
// this actor's list is ignored.
void RigidActor::DetachShape(Shape& shape) {
  auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
  if (it == m_Shapes.end()) return;
  if (m_Scene) {
    m_Scene->ForgetShape(shape);
    if (shape.GetObject()) m_Scene->World().removeCollisionObject(shape.GetObject());
  }
  m_Shapes.erase(it);
  KitDelete(&shape);
  if (m_Dynamic) RebuildCompound();
}

// Empties the compound and fills it again from the shape list, with the body out of the world
// meanwhile, so that Bullet drops the pairs made for the old children. It is the costly path:
// contacts held for the body are lost, which is why MoveCompoundChild avoids it where it can.
void RigidActor::RebuildCompound() {
  if (!m_Body) return;
  const bool inWorld = m_Scene != nullptr && m_Body->isInWorld();
  if (inWorld) m_Scene->World().removeRigidBody(m_Body.get());
  while (m_Compound->getNumChildShapes() > 0) m_Compound->removeChildShapeByIndex(m_Compound->getNumChildShapes() - 1);
  // Children sit in the body frame, which is the centre-of-mass pose within the actor frame.
  const btTransform toBody = ToBt(m_CMassLocal).inverse();
  for (Shape* shape : m_Shapes) {
    if (!shape->GetBtShape()) continue;
    m_Compound->addChildShape(toBody * ToBt(shape->getLocalPose()), shape->GetBtShape());
  }
  // A lone convex child at the body's own frame is the body's shape itself: Bullet then meets
  // it directly instead of through the compound's per-child pass.
  m_SoleDirect = nullptr;
  if (m_Compound->getNumChildShapes() == 1 && m_Compound->getChildShape(0)->isConvex() &&
      m_Compound->getChildTransform(0) == btTransform::getIdentity()) {
    for (Shape* shape : m_Shapes)
      if (shape->GetBtShape()) m_SoleDirect = shape;
  }
  m_Body->setCollisionShape(m_SoleDirect ? m_SoleDirect->GetBtShape()
                                         : static_cast<btCollisionShape*>(m_Compound.get()));
  if (inWorld) m_Scene->World().addRigidBody(m_Body.get());
  // The set of solid shapes may have changed, and the body was just added again, which can reset
  // its gravity. This call settles both.
  ApplyMassProperties();
}

// Moves one child in place and so keeps the body in the world with its pairs. The child number is
// the count of earlier shapes that have a Bullet shape, the same numbering that RebuildCompound
// creates.
void RigidActor::MoveCompoundChild(const Shape& moved) {
  if (!m_Body || !moved.GetBtShape()) return;
  // Children sit in the body frame, in shape order (the shapes with a Bullet shape).
  const btTransform pose = ToBt(m_CMassLocal).inverse() * ToBt(moved.getLocalPose());
  int child = 0;
  for (Shape* shape : m_Shapes) {
    if (shape == &moved) break;
    if (shape->GetBtShape()) ++child;
  }
  // A lone convex child carried as the body's own shape, or one that comes to lie at the body
  // frame, changes what the body carries: that takes the rebuild.
  const bool becomesDirect =
      m_Compound->getNumChildShapes() == 1 && moved.GetBtShape()->isConvex() && pose == btTransform::getIdentity();
  // The last test covers a shape that is not among the compound's children yet, where updating by
  // index would reach past the end.
  if (m_SoleDirect || becomesDirect || child >= m_Compound->getNumChildShapes()) {
    RebuildCompound();
    return;
  }
  // Recomputes the compound's local bounds as well. The broadphase bounds and the continuous
  // collision sizes both derive from them, so they are refreshed next.
  m_Compound->updateChildTransform(child, pose, true);
  if (m_Scene && m_Body->isInWorld()) m_Scene->World().updateSingleAabb(m_Body.get());
  if (m_RigidBodyFlags & PxRigidBodyFlag::eENABLE_CCD) ApplyCcdThresholds();
}

// Sizes Bullet's continuous collision test from the thinnest side of the body's bounds. For bounds
// of 2 by 0.5 by 1, the smallest side is 0.5, so the test starts when a step moves the body more
// than 0.25 and sweeps a sphere of radius 0.2. The floor of 0.001 keeps both values above zero,
// also for a body without children.
void RigidActor::ApplyCcdThresholds() {
  btVector3 lo, hi;
  m_Body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 size = hi - lo;
  const float smallest = m_Compound->getNumChildShapes() > 0 ? std::max(0.001f, float(size.minAxis() == 0   ? size.x()
                                                                                      : size.minAxis() == 1 ? size.y()
                                                                                                            : size.z()))
                                                             : 0.001f;
  m_Body->setCcdMotionThreshold(smallest * 0.5f);
  m_Body->setCcdSweptSphereRadius(smallest * 0.4f);
}

// The one place that turns the actor's mass, inertia and flags into Bullet state, so any change to
// them has to end here. The body leaves the world and comes back because Bullet files it as
// static, kinematic or dynamic at the moment it is added.
void RigidActor::ApplyMassProperties() {
  if (!m_Body) return;
  const bool inWorld = m_Scene != nullptr && m_Body->isInWorld();
  if (inWorld) m_Scene->World().removeRigidBody(m_Body.get());
  // One simulated shape that is no trigger is enough to give the body contact response. With mixed
  // shapes, ContactSolver then leaves out the manifolds of the children that must not push.
  bool anySolid = false;
  for (Shape* shape : m_Shapes)
    if (shape->GetBtShape() && !shape->IsTrigger() && (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE))
      anySolid = true;
  const bool kinematic = (m_RigidBodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0;
  // The mass and inertia are the actor's own (set by the host or the mass helper); an inertia
  // component of 0 locks rotation about that mass-frame axis.
  const float mass = kinematic ? 0.0f : m_Mass;
  m_Body->setMassProps(mass, kinematic ? btVector3(0, 0, 0) : ToBt(m_Inertia));
  m_Body->updateInertiaTensor();
  // Read after setMassProps, which marks a body of mass 0 as static. Clearing that bit here keeps
  // a kinematic body from being static as well, since Bullet would then not treat it as moving.
  int flags =
      m_Body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (!anySolid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  m_Body->setCollisionFlags(flags);
  if (kinematic)
    m_Body->setActivationState(DISABLE_DEACTIVATION);
  else if (m_Body->getActivationState() == DISABLE_DEACTIVATION)
    m_Body->forceActivationState(ACTIVE_TAG);
  if (m_RigidBodyFlags & PxRigidBodyFlag::eENABLE_CCD) {
    ApplyCcdThresholds();
  } else {
    m_Body->setCcdMotionThreshold(0);
  }
  if (inWorld) m_Scene->World().addRigidBody(m_Body.get());
  // Comes last because adding the body gives it the world's gravity, and because Bullet stores
  // gravity as a force that depends on the mass set above.
  SetDisableGravity((m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0);
}

// Expects SetScene to have run, and does nothing without a scene. The gravity call is needed even
// for ordinary bodies, because any earlier call made outside a scene left zero gravity behind.
void RigidActor::AddToWorld() {
  if (!m_Scene) return;
  if (m_Body) {
    m_Scene->World().addRigidBody(m_Body.get());
    SetDisableGravity((m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0);
    return;
  }
  for (Shape* shape : m_Shapes)
    if (shape->GetObject()) m_Scene->World().addCollisionObject(shape->GetObject());
}

// Has to run while m_Scene is still set. Touches are forgotten first, so their lost reports are
// queued while the shapes and the actor still exist.
void RigidActor::RemoveFromWorld() {
  if (!m_Scene) return;
  for (Shape* shape : m_Shapes) m_Scene->ForgetShape(*shape);
  if (m_Body) {
    if (m_Body->isInWorld()) m_Scene->World().removeRigidBody(m_Body.get());
    return;
  }
  for (Shape* shape : m_Shapes)
    if (shape->GetObject()) m_Scene->World().removeCollisionObject(shape->GetObject());
}

// Leaves the scene, then deletes the face. This object is a member of that face, so it is gone too
// when the call returns, and nothing may use a member after the delete. The cast picks the real
// class, as ImplOf does.
void RigidActor::Release() {
  if (m_Scene) m_Scene->removeActor(m_Face, true);
  if (m_Dynamic)
    KitDelete(static_cast<RigidDynamic*>(&m_Face));
  else
    KitDelete(static_cast<RigidStatic*>(&m_Face));
}

// --- scene ---------------------------------------------------------------------------------------

class Scene::StepTask final : public PxLightCpuTask {
 public:
  explicit StepTask(Scene& scene) : m_Scene(scene) {}
  void run() override {
    m_Scene.RunStep();
    // The release store pairs with the acquire load in fetchResults: a thread that reads true here
    // also sees the poses and pending events the step wrote.
    done.store(true, std::memory_order_release);
  }
  const char* getName() const override { return "Velto.Physics.Step"; }
  // Starts true because no step is under way. simulate clears it before it starts the task.
  std::atomic<bool> done{true};

 private:
  Scene& m_Scene;
};

namespace {

/// The shape behind every point of a Bullet object when it has only one (a static shape's
/// object, or a body whose compound holds one child), else null.
Shape* SoleShapeOfObject(const btCollisionObject* object) {
  if (object->getUserIndex() == kShapeObject) return static_cast<Shape*>(object->getUserPointer());
  if (object->getUserIndex() != kBodyObject) return nullptr;
  const auto* actor = static_cast<const RigidActor*>(object->getUserPointer());
  const auto& shapes = actor->GetShapes();
  // A body with two shapes gives null even if only one of them has a Bullet shape. Callers then
  // take the slower path and resolve the shape point by point.
  return shapes.size() == 1 && shapes.front()->GetBtShape() ? shapes.front() : nullptr;
}

}  // namespace

/// Bullet's broadphase filter: the scene's filter shader decides which shape pairs meet. Each
/// shape of a body has its own filter words, so two objects meet when any pair of their shapes
/// does; the pairs that do not are kept apart again by the reports and by the solver.
class Scene::OverlapFilter final : public btOverlapFilterCallback {
 public:
  explicit OverlapFilter(const Scene& scene) : m_Scene(scene) {}
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override {
    auto* a = static_cast<btCollisionObject*>(proxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(proxy1->m_clientObject);
    // Two static objects never move against each other, so they are turned away before any shape
    // is looked at.
    if (IsStaticShapeObject(a) && IsStaticShapeObject(b)) return false;
    return AnyShapeOfObject(a, [&](const Shape& sa) {
      return AnyShapeOfObject(b, [&](const Shape& sb) {
        uint16_t flags = 0;
        // Shapes of one actor never meet each other. The pair flags are not needed at this stage,
        // only the verdict whether the pair may meet at all.
        return &sa.GetOwner() != &sb.GetOwner() && m_Scene.FilterPair(sa, sb, flags);
      });
    });
  }

 private:
  const Scene& m_Scene;
};

/// Bullet's solver, given only the contacts the filter shader lets solve. A body's compound
/// makes one manifold per child, so a trigger child, a child that is only queried or one whose
/// layer pair is ignored leaves its manifold out and never pushes the body.
class Scene::ContactSolver final : public btSequentialImpulseConstraintSolver {
 public:
  explicit ContactSolver(const Scene& scene) : m_Scene(scene) {}
  // Passes the base solver a filtered list instead of the world's. The vector is a member, so its
  // memory is reused from step to step.
  void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override {
    m_Solved.clear();
    for (int i = 0; i < count; ++i)
      if (Solves(*manifolds[i])) m_Solved.push_back(manifolds[i]);
    btSequentialImpulseConstraintSolver::convertContacts(m_Solved.data(), int(m_Solved.size()), info);
  }

 private:
  bool Solves(const btPersistentManifold& manifold) const {
    if (manifold.getNumContacts() == 0) return true;
    // Two objects of one shape each met only because that pair passed the broadphase, and a
    // lone trigger or query-only shape leaves its body without contact response.
    if (SoleShapeOfObject(manifold.getBody0()) && SoleShapeOfObject(manifold.getBody1())) return true;
    // A manifold belongs to one child of each body, so its first point names the shapes for all of
    // its points.
    const btManifoldPoint& point = manifold.getContactPoint(0);
    const Shape* a = ShapeOfObject(manifold.getBody0(), point.m_index0);
    const Shape* b = ShapeOfObject(manifold.getBody1(), point.m_index1);
    if (!a || !b) return true;
    if (a->IsTrigger() || b->IsTrigger()) return false;
    if (!(a->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) || !(b->getFlags() & PxShapeFlag::eSIMULATION_SHAPE))
      return false;
    uint16_t flags = 0;
    // A pair can be accepted by the shader for reports alone. Without eSOLVE_CONTACT its contacts
    // are still collected after the step, but they exert no force.
    return m_Scene.FilterPair(*a, *b, flags) && (flags & PxPairFlag::eSOLVE_CONTACT);
  }

  const Scene& m_Scene;
  std::vector<btPersistentManifold*> m_Solved;
};

namespace {
// The near phase's pools hold 16384 entries each, and making one writes every entry (its free
// list), which faults in all of its pages. A destroyed scene's pools, every entry free again, are
// kept for the next scene, so only as many are made as scenes live at once.
struct ContactPools {
  btPoolAllocator* manifolds;
  btPoolAllocator* algorithms;
};
// Guards the shelf pointer and the list behind it. Shelving, taking and freeing pools each hold it
// for the whole operation.
std::mutex s_ShelfMutex;
KitVector<ContactPools>* s_Shelf = nullptr;

// Bullet builds a pool with placement new in memory from btAlignedAlloc, so the destructor runs by
// hand and the memory goes back through btAlignedFree.
void FreePool(btPoolAllocator* pool) {
  pool->~btPoolAllocator();
  btAlignedFree(pool);
}

class PooledCollisionConfiguration final : public btDefaultCollisionConfiguration {
 public:
  explicit PooledCollisionConfiguration(const btDefaultCollisionConstructionInfo& info)
      : btDefaultCollisionConfiguration(WithShelvedPools(info)) {
    // The Bullet base class does not own pools that were handed to it through the construction
    // info. Claiming both here makes the two cases alike: whether the pools came from the shelf or
    // were just made, they are freed with this configuration unless the destructor shelves them.
    m_ownsPersistentManifoldPool = m_ownsCollisionAlgorithmPool = true;
  }
  ~PooledCollisionConfiguration() override {
    // A pool with an entry still taken (never expected) is freed with its configuration.
    if (m_persistentManifoldPool->getUsedCount() != 0 || m_collisionAlgorithmPool->getUsedCount() != 0) return;
    std::lock_guard<std::mutex> lock(s_ShelfMutex);
    if (!s_Shelf) s_Shelf = KitNew<KitVector<ContactPools>>();
    s_Shelf->push_back({m_persistentManifoldPool, m_collisionAlgorithmPool});
    // The shelf owns the pools now. Without clearing these marks, the base destructor, which runs
    // next, would free memory that a later scene is going to take.
    m_ownsPersistentManifoldPool = m_ownsCollisionAlgorithmPool = false;
  }

 private:
  static btDefaultCollisionConstructionInfo WithShelvedPools(btDefaultCollisionConstructionInfo info) {
    std::lock_guard<std::mutex> lock(s_ShelfMutex);
    // Takes the pair shelved last. When the info carries pools, Bullet uses them as they are and
    // makes none; with an empty shelf the info passes through unchanged and the base class makes
    // new ones of the sizes it names.
    if (s_Shelf && !s_Shelf->empty()) {
      info.m_persistentManifoldPool = s_Shelf->back().manifolds;
      info.m_collisionAlgorithmPool = s_Shelf->back().algorithms;
      s_Shelf->pop_back();
    }
    return info;
  }
};
}  // namespace

// Frees the pools that no scene is using, then the list itself. Pools of a live scene are not on
// the shelf and are left alone. The null pointer lets a scene destroyed later start a new shelf.
void FreeShelvedContactPools() {
  std::lock_guard<std::mutex> lock(s_ShelfMutex);
  if (!s_Shelf) return;
  for (const ContactPools& pools : *s_Shelf) {
    FreePool(pools.manifolds);
    FreePool(pools.algorithms);
  }
  KitDelete(s_Shelf);
  s_Shelf = nullptr;
}

Scene::Scene(const PxSceneDesc& desc)
    : m_Gravity(desc.gravity),
      m_BounceThreshold(desc.bounceThresholdVelocity),
      m_Flags(desc.flags),
      m_Shader(desc.filterShader),
      m_Callback(desc.simulationEventCallback) {
  // Construction follows what each part needs: the dispatcher uses the configuration, and the
  // world uses the dispatcher, broadphase, solver and configuration. The overlap filter is in
  // place before the first actor can be added, so no pair slips past it.
  m_TaskManager = std::make_unique<PxTaskManager>(desc.cpuDispatcher);
  // Pools large enough for a few thousand touching bodies, so that the near phase does not
  // fall back to the heap for its pair algorithms and manifolds.
  btDefaultCollisionConstructionInfo configuration;
  configuration.m_defaultMaxPersistentManifoldPoolSize = 16384;
  configuration.m_defaultMaxCollisionAlgorithmPoolSize = 16384;
  m_Configuration = std::make_unique<PooledCollisionConfiguration>(configuration);
  m_Dispatcher = std::make_unique<btCollisionDispatcher>(m_Configuration.get());
  m_Broadphase = std::make_unique<btDbvtBroadphase>();
  m_Solver = std::make_unique<ContactSolver>(*this);
  m_World = std::make_unique<btDiscreteDynamicsWorld>(m_Dispatcher.get(), m_Broadphase.get(), m_Solver.get(),
                                                      m_Configuration.get());
  m_OverlapFilter = std::make_unique<OverlapFilter>(*this);
  m_World->getPairCache()->setOverlapFilterCallback(m_OverlapFilter.get());
  m_World->setGravity(ToBt(m_Gravity));
  m_StepTask = std::make_unique<StepTask>(*this);
}

// A running step is waited for, since it uses the actors and the world, and its events are still
// delivered. Actors are only taken out, not deleted, because the host owns them. With all objects
// gone, Bullet has returned their manifolds and algorithms, so the pools can be shelved for
// another scene.
Scene::~Scene() {
  if (m_Simulating) fetchResults(true);
  while (!m_Cloths.empty()) removeActor(*m_Cloths.back(), false);
  while (!m_Actors.empty()) removeActor(m_Actors.back()->Face(), false);
  m_World.reset();
}

void Scene::setGravity(const PxVec3& gravity) {
  m_Gravity = gravity;
  m_World->setGravity(ToBt(gravity));
}

// An actor that already belongs to a scene, this one or another, is left as it is. SetScene comes
// before AddToWorld, which reaches the world through the actor's scene pointer. Cloths are kept in
// a list of their own and never enter the Bullet world.
void Scene::addActor(PxActor& any) {
  if (any.getType() == PxActorType::eCLOTH) {
    auto& cloth = static_cast<ClothImpl&>(any);
    if (cloth.m_Scene) return;
    cloth.m_Scene = this;
    m_Cloths.push_back(&cloth);
    return;
  }
  auto& face = static_cast<PxRigidActor&>(any);
  RigidActor& actor = ImplOf(face);
  if (actor.GetSceneImpl()) return;
  actor.SetScene(this);
  m_Actors.push_back(&actor);
  actor.AddToWorld();
}

// Does nothing for an actor of another scene or of none. RemoveFromWorld needs the scene pointer,
// so it runs before the pointer is cleared. The actor survives and can be added again.
void Scene::removeActor(PxActor& any, bool) {
  if (any.getType() == PxActorType::eCLOTH) {
    auto& cloth = static_cast<ClothImpl&>(any);
    if (cloth.m_Scene != this) return;
    cloth.m_Scene = nullptr;
    m_Cloths.erase(std::remove(m_Cloths.begin(), m_Cloths.end(), &cloth), m_Cloths.end());
    return;
  }
  auto& face = static_cast<PxRigidActor&>(any);
  RigidActor& actor = ImplOf(face);
  if (actor.GetSceneImpl() != this) return;
  actor.RemoveFromWorld();
  actor.SetScene(nullptr);
  m_Actors.erase(std::remove(m_Actors.begin(), m_Actors.end(), &actor), m_Actors.end());
}

uint32_t Scene::getNbActors(uint16_t typeSelection) const {
  uint32_t n = (typeSelection & PxActorTypeSelectionFlag::eCLOTH) ? uint32_t(m_Cloths.size()) : 0;
  for (const RigidActor* actor : m_Actors) {
    const uint16_t bit =
        actor->IsDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC : PxActorTypeSelectionFlag::eRIGID_STATIC;
    if (typeSelection & bit) ++n;
  }
  return n;
}

// Rigid actors are numbered first, then cloths, and the numbering counts only actors of the chosen
// types. With 5 matches, start 2 and capacity 2, it writes the matches numbered 2 and 3 and
// returns 2.
uint32_t Scene::getActors(uint16_t typeSelection, PxActor** out, uint32_t capacity, uint32_t start) const {
  uint32_t index = 0, n = 0;
  const auto offer = [&](PxActor& actor) {
    if (index++ >= start && n < capacity) out[n++] = &actor;
  };
  for (RigidActor* actor : m_Actors) {
    const uint16_t bit =
        actor->IsDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC : PxActorTypeSelectionFlag::eRIGID_STATIC;
    if (typeSelection & bit) offer(actor->Face());
  }
  if (typeSelection & PxActorTypeSelectionFlag::eCLOTH)
    for (ClothImpl* cloth : m_Cloths) offer(*cloth);
  return n;
}

// Decides whether two shapes may meet, and returns through pairFlags what should happen when they
// do. The broadphase, the solver and the touch reports all ask here, so they follow one rule. The
// early returns leave pairFlags untouched, which is why callers set it to 0 first.
bool Scene::FilterPair(const Shape& a, const Shape& b, uint16_t& pairFlags) const {
  const uint8_t fa = a.getFlags(), fb = b.getFlags();
  const uint8_t live = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
  // A shape that is neither simulated nor a trigger, for example one that exists for queries only,
  // meets nothing. Two triggers do not report each other either.
  if (!(fa & live) || !(fb & live)) return false;
  if (a.IsTrigger() && b.IsTrigger()) return false;
  const auto attributes = [](const Shape& s) {
    PxFilterObjectAttributes value =
        s.GetOwner().IsDynamic() ? PxFilterObjectFlag::eRIGID_DYNAMIC : PxFilterObjectFlag::eRIGID_STATIC;
    if (s.GetOwner().m_RigidBodyFlags & PxRigidBodyFlag::eKINEMATIC) value |= PxFilterObjectFlag::eKINEMATIC;
    if (s.IsTrigger()) value |= PxFilterObjectFlag::eTRIGGER;
    return value;
  };
  pairFlags = 0;
  const uint16_t verdict = m_Shader(attributes(a), a.getSimulationFilterData(), attributes(b),
                                    b.getSimulationFilterData(), pairFlags, nullptr, 0);
  return (verdict & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
}

// Walks Bullet's manifolds after the step and gathers the contact points per pair of shapes. A
// pair may be spread over several manifolds, and its points all end up in the same entry.
void Scene::CollectTouches(TouchMap& out) const {
  out.clear();
  constexpr uint16_t kReported =
      PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;
  // Remembers the last pair, so a run of points from the same pair needs one lookup. No real pair
  // has null shapes, so the first point always takes the lookup. A null lastTouch beside a
  // matching key means that the pair was checked and reports nothing.
  PairKey lastKey{nullptr, nullptr};
  Touch* lastTouch = nullptr;
  const int manifolds = m_Dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(i);
    const int count = manifold->getNumContacts();
    if (count == 0) continue;
    // Objects with one shape name the same pair at every point: a pair that reports nothing is
    // passed over whole, without walking its points.
    Shape* sole0 = SoleShapeOfObject(manifold->getBody0());
    Shape* sole1 = SoleShapeOfObject(manifold->getBody1());
    if (sole0 && sole1) {
      if (sole0 == sole1) continue;
      const PairKey key{std::min(sole0, sole1), std::max(sole0, sole1)};
      if (key.a != lastKey.a || key.b != lastKey.b) {
        auto found = out.find(key);
        if (found == out.end()) {
          uint16_t flags = 0;
          if (!FilterPair(*key.a, *key.b, flags) || !(flags & kReported)) continue;
        }
      }
    }
    for (int p = 0; p < count; ++p) {
      const btManifoldPoint& point = manifold->getContactPoint(p);
      Shape* s0 = sole0 ? sole0 : ShapeOfObject(manifold->getBody0(), point.m_index0);
      Shape* s1 = sole1 ? sole1 : ShapeOfObject(manifold->getBody1(), point.m_index1);
      if (!s0 || !s1 || s0 == s1) continue;
      // Bullet keeps points that are close but still apart. With offsets of 0.02 each, a gap of
      // 0.03 counts as touching and one of 0.05 does not; a penetrating point has a negative
      // distance and passes whenever the offsets are not negative.
      if (point.getDistance() > s0->getContactOffset() + s1->getContactOffset()) continue;
      // The key puts the lower address first, so a pair has the same key whichever way round
      // Bullet lists the bodies. Otherwise the comparison with the last step could see one touch
      // as a lost one and a new one.
      const bool swapped = s1 < s0;
      const PairKey key{swapped ? s1 : s0, swapped ? s0 : s1};
      // Only pairs that report something are kept; the verdict is taken once per pair and step.
      if (key.a != lastKey.a || key.b != lastKey.b) {
        lastKey = key;
        lastTouch = nullptr;
        auto found = out.find(key);
        if (found != out.end()) {
          lastTouch = &found->second;
        } else {
          uint16_t flags = 0;
          if (FilterPair(*key.a, *key.b, flags) && (flags & kReported)) {
            Touch& added = out[key];
            added.pairFlags = flags;
            lastTouch = &added;
          }
        }
      }
      if (!lastTouch) continue;
      Touch& touch = *lastTouch;
      PxContactPairPoint record;
      const btVector3 normalOnB = point.m_normalWorldOnB;
      // The normal points from the key's second shape to its first.
      const btVector3 normal = swapped ? -normalOnB : normalOnB;
      record.position = ToPx((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
      record.separation = point.getDistance();
      record.normal = ToPx(normal);
      record.impulse = ToPx(normal * point.getAppliedImpulse());
      touch.points.push_back(record);
    }
  }
}

// Compares two steps. A pair in both maps persists, one only in the current map is new, and one
// only in the previous map is lost. With {AB, BC} before and {BC, CD} now, CD is found, BC
// persists and AB is lost.
void Scene::QueueEvents(const TouchMap& previous, const TouchMap& current) {
  const auto queue = [this](const PairKey& key, const Touch& touch, uint16_t event) {
    // The shader chose which events a pair reports, and an event that was not asked for ends here.
    // A lost touch is judged by the flags stored in the previous step.
    if (!(touch.pairFlags & event)) return;
    if (key.a->IsTrigger() || key.b->IsTrigger()) {
      PxTriggerPair pair;
      Shape* trigger = key.a->IsTrigger() ? key.a : key.b;
      Shape* other = trigger == key.a ? key.b : key.a;
      pair.triggerShape = trigger;
      pair.triggerActor = &trigger->GetOwner().Face();
      pair.otherShape = other;
      pair.otherActor = &other->GetOwner().Face();
      pair.status = event;
      m_PendingTriggers.push_back(pair);
      return;
    }
    PendingContact& contact = m_PendingContacts.emplace_back();
    contact.header.actors[0] = &key.a->GetOwner().Face();
    contact.header.actors[1] = &key.b->GetOwner().Face();
    contact.pair.shapes[0] = key.a;
    contact.pair.shapes[1] = key.b;
    contact.pair.events = event;
    // Points are copied only when the pair asks for them, and a lost touch has none to give. The
    // count field has 16 bits, so it stops at 65535.
    if ((touch.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS) && event != PxPairFlag::eNOTIFY_TOUCH_LOST) {
      contact.points = touch.points;
      contact.pair.contactCount = uint16_t(std::min<size_t>(touch.points.size(), 0xFFFF));
      contact.pair.flags = PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    }
  };
  for (const auto& [key, touch] : current)
    queue(key, touch, previous.count(key) ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND);
  for (const auto& [key, touch] : previous)
    if (!current.count(key)) queue(key, touch, PxPairFlag::eNOTIFY_TOUCH_LOST);
}

// Does for a shape that is going away what QueueEvents does for an ordinary loss, and also marks
// which side was removed, so the receiver can tell a removal from a separation. A trigger on
// either side makes it a trigger event, otherwise a contact event without points.
void Scene::QueueLost(const PairKey& key, const Touch& touch, const Shape& removed) {
  if (!(touch.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST)) return;
  if (key.a->IsTrigger() || key.b->IsTrigger()) {
    PxTriggerPair pair;
    Shape* trigger = key.a->IsTrigger() ? key.a : key.b;
    Shape* other = trigger == key.a ? key.b : key.a;
    pair.triggerShape = trigger;
    pair.triggerActor = &trigger->GetOwner().Face();
    pair.otherShape = other;
    pair.otherActor = &other->GetOwner().Face();
    pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
    pair.flags =
        &removed == trigger ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    m_PendingTriggers.push_back(pair);
    return;
  }
  PendingContact& contact = m_PendingContacts.emplace_back();
  contact.header.actors[0] = &key.a->GetOwner().Face();
  contact.header.actors[1] = &key.b->GetOwner().Face();
  contact.pair.shapes[0] = key.a;
  contact.pair.shapes[1] = key.b;
  contact.pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
  contact.pair.flags = &removed == key.a ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
}

// Queues a lost report for each touch of the shape and erases the touch. A touch left in the map
// would make the next step compare against a shape that may have been deleted. The reports wait
// for the next fetchResults that ends a step.
void Scene::ForgetShape(Shape& shape) {
  for (auto it = m_Touching.begin(); it != m_Touching.end();) {
    if (it->first.a != &shape && it->first.b != &shape) {
      ++it;
      continue;
    }
    QueueLost(it->first, it->second, shape);
    it = m_Touching.erase(it);
  }
}

// The body of one step, run by the task: prepare the bodies, step the world, drop kinematic
// targets, move the cloths, then compare touches. Touches are collected after the world has moved,
// and the map is replaced only after QueueEvents has read the old one.
void Scene::RunStep() {
  // Bullet's solver iterations are per world: the largest count among the awake bodies.
  uint32_t iterations = 0;
  for (RigidActor* actor : m_Actors) {
    if (!actor->GetBody() || !actor->GetBody()->isActive()) continue;
    iterations = std::max(iterations, actor->m_PositionIterations);
    actor->PrepareStep(m_StepDt);
  }
  // With no body awake, 4 iterations are set, so the world never gets a count of 0.
  m_World->getSolverInfo().m_numIterations = int(iterations > 0 ? iterations : 4);
  // A maximum of 0 substeps makes Bullet take one step of exactly the given length, instead of
  // cutting the time into fixed pieces and carrying a remainder over.
  if (!m_Actors.empty()) m_World->stepSimulation(m_StepDt, 0, m_StepDt);
  for (RigidActor* actor : m_Actors) actor->FinishStep(m_StepDt);
  for (ClothImpl* cloth : m_Cloths) cloth->Simulate(m_StepDt, m_Gravity);
  TouchMap current;
  CollectTouches(current);
  QueueEvents(m_Touching, current);
  m_Touching.swap(current);
}

// Starts one step and returns without waiting for it. The host must call fetchResults before the
// next call, or it gets an error and false.
bool Scene::simulate(float dt, PxBaseTask* completionTask, void*, uint32_t, bool) {
  if (m_Simulating) {
    PxReportError(PxErrorCode::eINVALID_OPERATION, "simulate: a step is already running", __FILE__, __LINE__);
    return false;
  }
  m_Simulating = true;
  m_StepDt = dt;
  // Has to be cleared before the task starts. If it came after removeReference, a quick step might
  // already have set it, and fetchResults would wait for a signal that never comes again.
  m_StepTask->done.store(false, std::memory_order_release);
  m_StepTask->setContinuation(*m_TaskManager, completionTask);
  // Gives up the reference held since setContinuation. With none left, the task manager passes the
  // task to the dispatcher, so everything the step reads must be set by now.
  m_StepTask->removeReference();
  return true;
}

// Ends the step and delivers its events on the calling thread. It returns false when no step was
// started, or when the step is still running and block is false; the step then stays open and can
// be fetched later.
bool Scene::fetchResults(bool block) {
  if (!m_Simulating) return false;
  if (!m_StepTask->done.load(std::memory_order_acquire)) {
    if (!block) return false;
    while (!m_StepTask->done.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  m_Simulating = false;
  // Bodies carry their simulated pose; static shapes did not move.
  KitVector<PxTriggerPair> triggers;
  // The lists are emptied before any callback runs. A callback that removes an actor queues new
  // lost reports, and these go into the fresh lists for a later fetch instead of growing the one
  // being walked.
  triggers.swap(m_PendingTriggers);
  KitVector<PendingContact> contacts;
  contacts.swap(m_PendingContacts);
  if (m_Callback) {
    if (!triggers.empty()) m_Callback->onTrigger(triggers.data(), uint32_t(triggers.size()));
    for (PendingContact& contact : contacts) {
      // The address of the points is filled in only now, when the list no longer grows and its
      // entries stay where they are.
      contact.pair.points = contact.points.empty() ? nullptr : contact.points.data();
      m_Callback->onContact(contact.header, &contact.pair, 1);
    }
  }
  // Keep the capacity for the next step.
  triggers.clear();
  // Events queued by a callback must not be lost, so the old buffer is put back only if the
  // pending list is still empty.
  if (m_PendingTriggers.empty()) m_PendingTriggers.swap(triggers);
  return true;
}

// --- queries -------------------------------------------------------------------------------------

namespace {

bool ShapeIsQueried(const Shape& shape, uint16_t queryFlags) {
  if (!(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE)) return false;
  const uint16_t kind = shape.GetOwner().IsDynamic() ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
  return (queryFlags & kind) != 0;
}

// Gives the hit type for one shape before any exact test. The shape's own query flag and the
// static or dynamic choice come first, so the host's filter sees only shapes the query covers. The
// filter gets a copy of the flags, so changing them does not affect the query.
PxQueryHitType::Enum PreFilter(const Shape& shape, const PxQueryFilterData& filterData, PxQueryFilterCallback* filter,
                               PxQueryHitType::Enum defaultType) {
  if (!ShapeIsQueried(shape, filterData.flags)) return PxQueryHitType::eNONE;
  if (!(filterData.flags & PxQueryFlag::ePREFILTER) || !filter) return defaultType;
  uint16_t flags = filterData.flags;
  return filter->preFilter(filterData.data, &shape, &shape.GetOwner().Face(), flags);
}

class RayCollector final : public btCollisionWorld::RayResultCallback {
 public:
  RayCollector(const btVector3& from, const btVector3& to, float length, uint16_t hitFlags,
               const PxQueryFilterData& filterData, PxQueryFilterCallback* filter, std::vector<PxRaycastHit>& touches,
               bool wantTouches)
      : m_From(from),
        m_To(to),
        m_Length(length),
        m_HitFlags(hitFlags),
        m_FilterData(filterData),
        m_Filter(filter),
        m_Touches(touches),
        m_WantTouches(wantTouches) {}

  // Bullet asks this for each object whose bounds the ray meets, before it tests the object
  // itself. A static object has one shape, so the filter's answer is kept in m_Current and holds
  // for all its hits, however many triangles they come from. A body can hold shapes with different
  // answers.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!IsStaticShapeObject(object)) {
      m_Current = PxQueryHitType::eNONE;  // decided per child in addSingleResult
      return object->getUserIndex() != 0 && (m_FilterData.flags & PxQueryFlag::eDYNAMIC);
    }
    m_Current = PreFilter(*static_cast<Shape*>(object->getUserPointer()), m_FilterData, m_Filter, DefaultType());
    return m_Current != PxQueryHitType::eNONE;
  }

  // Turns a Bullet hit into a kit hit, filters it and files it as block or touch. The returned
  // fraction tells Bullet how far along the ray hits still matter, so returning it unchanged
  // ignores the hit.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
    const btCollisionObject* object = result.m_collisionObject;
    PxQueryHitType::Enum type = m_Current;
    const int part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    Shape* shape = ShapeOfObject(object, IsStaticShapeObject(object) ? 0 : part);
    if (!shape) return m_closestHitFraction;
    if (!IsStaticShapeObject(object)) type = PreFilter(*shape, m_FilterData, m_Filter, DefaultType());
    if (type == PxQueryHitType::eNONE) return m_closestHitFraction;
    const btVector3 normal =
        normalInWorld ? result.m_hitNormalLocal : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    PxRaycastHit hit;
    // The part number is a triangle only for a static object. For a body it is a compound child,
    // so -1 is passed as the triangle.
    FillRayHit(shape->GetGeometry(), ToBt(shape->GetWorldPose()), m_From, m_To, result.m_hitFraction, normal,
               IsStaticShapeObject(object) ? part : -1, m_Length, m_HitFlags, hit);
    hit.shape = shape;
    hit.actor = &shape->GetOwner().Face();
    // Runs on the finished hit, so the filter can judge its position and distance. Its answer
    // replaces that of the first filter.
    if ((m_FilterData.flags & PxQueryFlag::ePOSTFILTER) && m_Filter)
      type = m_Filter->postFilter(m_FilterData.data, hit);
    if (type == PxQueryHitType::eBLOCK) {
      if (!hasBlock || hit.distance < block.distance) {
        block = hit;
        hasBlock = true;
        // Only a block shortens the ray; a touch leaves its length alone, so shapes behind it are
        // still found.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = object;
      }
      // A fraction of 0 makes Bullet end the ray test, since any blocking hit will do and it need
      // not be the nearest.
      if (m_FilterData.flags & PxQueryFlag::eANY_HIT) m_closestHitFraction = 0;
    } else if (type == PxQueryHitType::eTOUCH && m_WantTouches) {
      m_Touches.push_back(hit);
    }
    return m_closestHitFraction;
  }

  PxRaycastHit block;
  bool hasBlock = false;

 private:
  PxQueryHitType::Enum DefaultType() const {
    return (m_FilterData.flags & PxQueryFlag::eNO_BLOCK) ? PxQueryHitType::eTOUCH : PxQueryHitType::eBLOCK;
  }

  btVector3 m_From, m_To;
  float m_Length;
  uint16_t m_HitFlags;
  const PxQueryFilterData& m_FilterData;
  PxQueryFilterCallback* m_Filter;
  std::vector<PxRaycastHit>& m_Touches;
  bool m_WantTouches;
  mutable PxQueryHitType::Enum m_Current = PxQueryHitType::eNONE;
};

// Reused by every query of its thread, so warm queries do not allocate. Held through the
// standard allocator: it outlives any one foundation and its allocator.
std::vector<PxRaycastHit>& QueryTouches() {
  thread_local std::vector<PxRaycastHit> touches;
  return touches;
}

}  // namespace

bool Scene::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hits,
                    uint16_t hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const {
  hits.hasBlock = false;
  hits.nbTouches = 0;
  // Written as a negation so that a distance that is not a number is refused along with zero and
  // negative ones.
  if (m_Actors.empty() || !(distance > 0)) return false;
  btVector3 worldMin, worldMax;
  m_Broadphase->getBroadphaseAabb(worldMin, worldMax);
  const btVector3 from = ToBt(origin);
  // The clamp works against the bounds of everything in the broadphase. Hit fractions refer to the
  // clamped ray, so the end point and the collector both have to use this length.
  const float length = ClampRayLength(from, distance, worldMin, worldMax);
  const btVector3 to = from + ToBt(unitDir) * length;
  std::vector<PxRaycastHit>& touches = QueryTouches();
  touches.clear();
  // Touches are gathered only when the caller has room for at least one. This also makes the
  // batches below at least one long, so the loop moves forward.
  RayCollector collector(from, to, length, hitFlags, filterData, filterCall, touches, hits.maxNbTouches > 0);
  m_World->rayTest(from, to, collector);
  if (collector.hasBlock) {
    hits.block = collector.block;
    hits.hasBlock = true;
  }
  // Touches beyond the blocking hit are not reported; the rest go out nearest first.
  if (hits.hasBlock)
    touches.erase(std::remove_if(touches.begin(), touches.end(),
                                 [&](const PxRaycastHit& t) { return t.distance > hits.block.distance; }),
                  touches.end());
  std::sort(touches.begin(), touches.end(),
            [](const PxRaycastHit& a, const PxRaycastHit& b) { return a.distance < b.distance; });
  size_t next = 0;
  while (next < touches.size()) {
    // Hands the touches out in batches of the caller's buffer size. Five touches with room for 2
    // go out as 2, 2 and 1, and the buffer then holds the last batch. The callback can stop the
    // rest by returning false.
    const uint32_t n = uint32_t(std::min<size_t>(hits.maxNbTouches, touches.size() - next));
    std::copy(touches.begin() + ptrdiff_t(next), touches.begin() + ptrdiff_t(next + n), hits.touches);
    hits.nbTouches = n;
    next += n;
    if (!hits.processTouches(hits.touches, n)) break;
  }
  // The batches already sent count as hits even if the callback has reset its own counter, so next
  // is checked too. The result is taken before finalizeQuery, which may change the callback's
  // state.
  const bool any = hits.hasAnyHits() || next > 0;
  hits.finalizeQuery();
  return any;
}

// Finds shapes through the broadphase: the box is turned into world bounds, with a factor of 1
// that leaves them at their true size, and objects whose bounds meet these are passed to the
// filter. The hit type is block unless the filter says otherwise.
bool Scene::overlap(const PxBoxGeometry& box, const PxTransform& pose, PxOverlapCallback& hits,
                    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const {
  hits.hasBlock = false;
  hits.nbTouches = 0;
  const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(box, pose, 1.0f);
  struct Collect final : btBroadphaseAabbCallback {
    PxOverlapCallback* hits;
    const PxQueryFilterData* data;
    PxQueryFilterCallback* filter;
    bool any = false;
    void Visit(Shape& shape) {
      const PxQueryHitType::Enum type = PreFilter(shape, *data, filter, PxQueryHitType::eBLOCK);
      if (type == PxQueryHitType::eNONE) return;
      PxOverlapHit hit;
      hit.shape = &shape;
      hit.actor = &shape.GetOwner().Face();
      any = true;
      // The first blocking shape becomes the block. Later ones, like touches, fill the buffer
      // while there is room; once it is full they are dropped, but the query still returns true.
      if (type == PxQueryHitType::eBLOCK && !hits->hasBlock) {
        hits->block = hit;
        hits->hasBlock = true;
      } else if (hits->nbTouches < hits->maxNbTouches) {
        hits->touches[hits->nbTouches++] = hit;
      }
    }
    bool process(const btBroadphaseProxy* proxy) override {
      auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (IsStaticShapeObject(object)) {
        Visit(*static_cast<Shape*>(object->getUserPointer()));
      } else if (object->getUserIndex() == kBodyObject) {
        // The broadphase knows a body as a whole, so each of its shapes is put to the filter
        // separately and can become a hit of its own.
        for (Shape* shape : static_cast<RigidActor*>(object->getUserPointer())->GetShapes()) Visit(*shape);
      }
      return true;
    }
  } collect;
  collect.hits = &hits;
  collect.data = &filterData;
  collect.filter = filterCall;
  m_Broadphase->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), collect);
  if (hits.nbTouches > 0) hits.processTouches(hits.touches, hits.nbTouches);
  hits.finalizeQuery();
  return collect.any;
}

}  // namespace detail

// Returns null when the caller was built against another version, or while a physics object is
// still alive. After that object's release, a new one can be made.
PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation&, const PxTolerancesScale& scale, bool) {
  if (version != PX_PHYSICS_VERSION || detail::s_Physics) return nullptr;
  detail::s_Physics = detail::KitNew<detail::Physics>(scale);
  return detail::s_Physics;
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose) {
  return detail::ComputeMassProperties(body, mass, massLocalPose);
}

}  // namespace physx
