#pragma once
// The kit's objects over Bullet; only the kit's own sources (and its tests) include this.

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Platform/PhysX/PhysX.h"

namespace physx::detail {

// Kit objects come from the foundation's allocator.
void* KitAllocate(size_t size);
void KitFree(void* p);
/// Frees the contact pools destroyed scenes left for later scenes (before the foundation goes,
/// whose allocator holds them).
void FreeShelvedContactPools();
template <class T, class... Args>
T* KitNew(Args&&... args) {
  return new (KitAllocate(sizeof(T))) T(std::forward<Args>(args)...);
}
template <class T>
void KitDelete(T* p) {
  if (!p) return;
  p->~T();
  KitFree(p);
}
/// Standard containers over the kit allocator.
template <class T>
struct KitAllocator {
  using value_type = T;
  KitAllocator() = default;
  template <class U>
  KitAllocator(const KitAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(KitAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t) { KitFree(p); }
  template <class U>
  bool operator==(const KitAllocator<U>&) const {
    return true;
  }
};
template <class T>
using KitVector = std::vector<T, KitAllocator<T>>;

inline btVector3 ToBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxVec3 ToPx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline PxQuat ToPx(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
inline PxTransform ToPx(const btTransform& t) { return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation())); }

class TriangleMesh final : public PxTriangleMesh {
 public:
  TriangleMesh(KitVector<PxVec3> vertices, KitVector<uint32_t> indices);
  ~TriangleMesh() override;
  uint32_t getNbVertices() const override { return uint32_t(m_Vertices.size()); }
  const PxVec3* getVertices() const override { return m_Vertices.data(); }
  uint32_t getNbTriangles() const override { return uint32_t(m_Indices.size() / 3); }
  const uint32_t* getTriangles() const override { return m_Indices.data(); }
  const uint32_t* getTrianglesRemap() const override { return m_Remap.data(); }
  void release() override { RemoveReference(); }
  uint32_t getReferenceCount() const override { return m_References; }
  void AddReference() { ++m_References; }
  void RemoveReference();
  btBvhTriangleMeshShape* GetShape() const { return m_Shape; }

 private:
  KitVector<PxVec3> m_Vertices;
  KitVector<uint32_t> m_Indices;
  KitVector<uint32_t> m_Remap;
  btTriangleIndexVertexArray* m_Array = nullptr;
  btBvhTriangleMeshShape* m_Shape = nullptr;
  uint32_t m_References = 1;
};

class ConvexMesh final : public PxConvexMesh {
 public:
  explicit ConvexMesh(KitVector<PxVec3> vertices) : m_Vertices(std::move(vertices)) {}
  uint32_t getNbVertices() const override { return uint32_t(m_Vertices.size()); }
  const PxVec3* getVertices() const override { return m_Vertices.data(); }
  void release() override { RemoveReference(); }
  uint32_t getReferenceCount() const override { return m_References; }
  void AddReference() { ++m_References; }
  void RemoveReference() {
    if (--m_References == 0) KitDelete(this);
  }

 private:
  KitVector<PxVec3> m_Vertices;
  uint32_t m_References = 1;
};

/// The Bullet collision shape of a geometry (null for geometry the kit does not simulate). The
/// shape refers to the cooked mesh without owning a reference.
btCollisionShape* MakeCollisionShape(const PxGeometry& geometry);
void DestroyCollisionShape(btCollisionShape* shape);

class Scene;
class RigidActor;

/// Any geometry by value.
struct GeometryHolder {
  PxGeometryType::Enum type = PxGeometryType::eINVALID;
  PxBoxGeometry box;
  PxCapsuleGeometry capsule;
  PxTriangleMeshGeometry triangles;
  PxConvexMeshGeometry convex;
  void Store(const PxGeometry& geometry);
  const PxGeometry& Get() const;
};

class Shape final : public PxShape {
 public:
  Shape(RigidActor& actor, const PxGeometry& geometry, PxMaterial& material, uint8_t flags);
  ~Shape() override;
  void setSimulationFilterData(const PxFilterData& data) override { m_SimulationFilter = data; }
  PxFilterData getSimulationFilterData() const override { return m_SimulationFilter; }
  void setQueryFilterData(const PxFilterData& data) override { m_QueryFilter = data; }
  PxFilterData getQueryFilterData() const override { return m_QueryFilter; }
  void setFlags(uint8_t flags) override;
  uint8_t getFlags() const override { return m_Flags; }
  void setLocalPose(const PxTransform& pose) override;
  PxTransform getLocalPose() const override { return m_LocalPose; }
  void setGeometry(const PxGeometry& geometry) override;
  PxGeometryType::Enum getGeometryType() const override { return m_Geometry.type; }
  bool getBoxGeometry(PxBoxGeometry& out) const override;
  bool getCapsuleGeometry(PxCapsuleGeometry& out) const override;
  bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const override;
  bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const override;
  void setMaterials(PxMaterial* const* materials, uint16_t count) override;
  PxMaterial* getMaterial() const override { return m_Material; }
  void setContactOffset(float offset) override;
  float getContactOffset() const override { return m_ContactOffset; }
  void setRestOffset(float offset) override { m_RestOffset = offset; }
  float getRestOffset() const override { return m_RestOffset; }
  PxRigidActor* getActor() const override;

  RigidActor& GetOwner() const { return m_Actor; }
  const GeometryHolder& GetGeometry() const { return m_Geometry; }
  btCollisionShape* GetBtShape() const { return m_BtShape; }
  /// The shape's own collision object (static actors) or null (the body's compound child).
  btCollisionObject* GetObject() const { return m_Object.get(); }
  PxTransform GetWorldPose() const;
  bool IsTrigger() const { return (m_Flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
  void MakeObject();
  void ApplyResponseFlags();

 private:
  void HoldGeometry(const PxGeometry& geometry);
  void ReleaseGeometry();

  RigidActor& m_Actor;
  GeometryHolder m_Geometry;
  btCollisionShape* m_BtShape = nullptr;
  std::unique_ptr<btCollisionObject> m_Object;
  PxFilterData m_SimulationFilter;
  PxFilterData m_QueryFilter;
  PxMaterial* m_Material = nullptr;
  PxTransform m_LocalPose;
  float m_ContactOffset = 0.02f;
  float m_RestOffset = 0;
  uint8_t m_Flags = 0;
};

/// What the static and dynamic actors share: pose, shapes and scene membership.
class RigidActor {
 public:
  RigidActor(PxRigidActor& face, bool dynamic, const PxTransform& pose);
  virtual ~RigidActor();
  PxRigidActor& Face() const { return m_Face; }
  bool IsDynamic() const { return m_Dynamic; }
  Scene* GetSceneImpl() const { return m_Scene; }
  void SetScene(Scene* scene) { m_Scene = scene; }
  PxTransform GetPose() const;
  void SetPose(const PxTransform& pose);
  Shape* CreateShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags);
  void DetachShape(Shape& shape);
  const KitVector<Shape*>& GetShapes() const { return m_Shapes; }
  /// The body of a dynamic actor (null for a static one).
  btRigidBody* GetBody() const { return m_Body.get(); }
  /// Rebuilds a dynamic actor's compound after its shapes changed.
  void RebuildCompound();
  /// A dynamic actor's shape moved within the actor: its compound child moves alone (the body
  /// stays in the world with its pairs); a change of what the body carries rebuilds.
  void MoveCompoundChild(const Shape& moved);
  /// The one shape a body carries as its own collision shape (a lone convex shape at the body
  /// frame), else null: the body then carries its compound.
  Shape* SoleDirectShape() const { return m_SoleDirect; }
  /// Moves every shape's object (static actors) to the actor's pose.
  void SyncShapeObjects();
  void AddToWorld();
  void RemoveFromWorld();
  void Release();

  /// Writes the mass, inertia and flags into the Bullet body (after any of them changed).
  void ApplyMassProperties();
  /// The continuous-collision thresholds from the size of what the body carries.
  void ApplyCcdThresholds();
  /// The centre-of-mass pose changed: the body frame moves, the actor frame stays.
  void SetCMassLocalPose(const PxTransform& pose);
  void SetDisableGravity(bool disabled);
  /// Before a step: damping, kinematic targets (awake bodies only).
  void PrepareStep(float dt);
  /// After a step: the target is used up; the sleep test on the mass-normalised energy.
  void FinishStep(float dt);

  uint8_t m_RigidBodyFlags = 0;
  uint8_t m_ActorFlags = 0;
  float m_Mass = 1;
  PxVec3 m_Inertia{1, 1, 1};
  PxTransform m_CMassLocal;
  bool m_CMassIsIdentity = true;
  float m_LinearDamping = 0;
  float m_AngularDamping = 0.05f;
  float m_SleepThreshold = 0.005f;
  float m_SleepTimer = 0;
  uint32_t m_PositionIterations = 4;
  uint32_t m_VelocityIterations = 1;
  PxTransform m_KinematicTarget;
  bool m_HasKinematicTarget = false;

 private:
  PxRigidActor& m_Face;
  bool m_Dynamic;
  Scene* m_Scene = nullptr;
  PxTransform m_Pose;
  KitVector<Shape*> m_Shapes;
  std::unique_ptr<btRigidBody> m_Body;
  std::unique_ptr<btCompoundShape> m_Compound;
  Shape* m_SoleDirect = nullptr;
};

/// The kit-side object behind an actor face.
RigidActor& ActorImplOf(PxRigidActor& actor);
/// The live physics object (null before PxCreatePhysics and after its release).
PxPhysics* KitPhysics();
/// The mass helper: spreads the mass over the simulation shapes (see PxRigidBodyExt).
bool ComputeMassProperties(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose);

/// The shape of a Bullet collision object, and for a body's compound the child index's shape.
Shape* ShapeOfObject(const btCollisionObject* object, int childIndex);
/// Whether the Bullet object is a static shape's own (one shape), not a body's.
bool IsStaticShapeObject(const btCollisionObject* object);
/// The shape a query hit names: a static shape's own, or the body's compound child whose index
/// the hit carries as its triangle index.
Shape* ShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info);

/// Calls `visit` with each shape of a Bullet object (a static shape's one, or every shape of a
/// body's compound) until it answers true; true when one did. Each shape has its own filter
/// words and flags, so a test of a whole object asks whether any of its shapes passes.
template <class Visit>
bool AnyShapeOfObject(const btCollisionObject* object, Visit visit) {
  if (IsStaticShapeObject(object)) return visit(*static_cast<Shape*>(object->getUserPointer()));
  const Shape* first = ShapeOfObject(object, 0);
  if (!first) return false;
  for (Shape* shape : first->GetOwner().GetShapes())
    if (shape->GetBtShape() && visit(*shape)) return true;
  return false;
}

/// The kit-side face of a cloth: stepped by its scene's step task.
class ClothImpl : public PxCloth {
 public:
  virtual void Simulate(float dt, const PxVec3& gravity) = 0;
  Scene* m_Scene = nullptr;
};
PxCloth* CreateCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles, uint16_t flags);

class Scene final : public PxScene {
 public:
  explicit Scene(const PxSceneDesc& desc);
  ~Scene() override;
  void setGravity(const PxVec3& gravity) override;
  PxVec3 getGravity() const override { return m_Gravity; }
  void setBounceThresholdVelocity(float value) override { m_BounceThreshold = value; }
  float getBounceThresholdVelocity() const override { return m_BounceThreshold; }
  void setSimulationEventCallback(PxSimulationEventCallback* callback, uint32_t) override { m_Callback = callback; }
  PxSimulationEventCallback* getSimulationEventCallback(uint32_t) const override { return m_Callback; }
  void addActor(PxActor& actor) override;
  void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
  uint32_t getNbActors(uint16_t typeSelection) const override;
  uint32_t getActors(uint16_t typeSelection, PxActor** out, uint32_t capacity, uint32_t start) const override;
  uint32_t getFlags() const override { return m_Flags; }
  PxTaskManager* getTaskManager() const override { return m_TaskManager.get(); }
  bool simulate(float dt, PxBaseTask* completionTask, void*, uint32_t, bool) override;
  bool fetchResults(bool block) override;
  bool raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hits, uint16_t hitFlags,
               const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;
  bool overlap(const PxBoxGeometry& box, const PxTransform& pose, PxOverlapCallback& hits,
               const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;
  void release() override { KitDelete(this); }

  btDiscreteDynamicsWorld& World() const { return *m_World; }
  /// The filter shader's verdict for two shapes: false when the pair is suppressed.
  bool FilterPair(const Shape& a, const Shape& b, uint16_t& pairFlags) const;
  /// The touching pairs that involve the shape end now: queued as lost with the removed flag.
  void ForgetShape(Shape& shape);
  /// Runs the step (the step task's body, on a dispatcher thread).
  void RunStep();
  const KitVector<RigidActor*>& GetActors() const { return m_Actors; }

 private:
  struct PairKey {
    Shape* a;
    Shape* b;
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
  };
  struct Touch {
    uint16_t pairFlags = 0;
    KitVector<PxContactPairPoint> points;
  };
  using TouchMap = std::map<PairKey, Touch, std::less<PairKey>, KitAllocator<std::pair<const PairKey, Touch>>>;
  struct PendingContact {
    PxContactPairHeader header;
    PxContactPair pair;
    KitVector<PxContactPairPoint> points;
  };
  class StepTask;
  class OverlapFilter;
  class ContactSolver;

  void CollectTouches(TouchMap& out) const;
  void QueueEvents(const TouchMap& previous, const TouchMap& current);
  void QueueLost(const PairKey& key, const Touch& touch, const Shape& removed);

  PxVec3 m_Gravity;
  float m_BounceThreshold;
  uint32_t m_Flags;
  PxSimulationFilterShader m_Shader;
  PxSimulationEventCallback* m_Callback;
  std::unique_ptr<PxTaskManager> m_TaskManager;
  std::unique_ptr<btDefaultCollisionConfiguration> m_Configuration;
  std::unique_ptr<btCollisionDispatcher> m_Dispatcher;
  std::unique_ptr<btDbvtBroadphase> m_Broadphase;
  std::unique_ptr<ContactSolver> m_Solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_World;
  std::unique_ptr<OverlapFilter> m_OverlapFilter;
  std::unique_ptr<StepTask> m_StepTask;
  KitVector<RigidActor*> m_Actors;
  KitVector<ClothImpl*> m_Cloths;
  TouchMap m_Touching;
  KitVector<PxTriggerPair> m_PendingTriggers;
  KitVector<PendingContact> m_PendingContacts;
  float m_StepDt = 0;
  bool m_Simulating = false;
};

}  // namespace physx::detail
