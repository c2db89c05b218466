#pragma once
// Our small physics kit: the calls the engine's 3D physics makes of a platform physics kit, over
// Bullet, with a position-based cloth of our own. A foundation routes every kit and Bullet
// allocation through the host's allocator and its error reports through the host's error
// callback; a physics object makes scenes, actors, shapes, materials, cloths and collision
// meshes; the cooking object turns vertex and index arrays into our cooked byte format
// (versioned, triangle order kept: the face remap is the identity; hulls from Bullet's hull
// computer, at most 256 vertices). A scene steps its cloths in its step task after its bodies.
//
// Each shape is its own Bullet collision object, so filter words and shape flags stay per
// shape; a dynamic actor is one Bullet body whose compound holds its shapes (a lone convex
// shape at the body frame is the body's shape itself). The scene's filter
// shader runs in Bullet's overlap filter and again for every touching pair after a step; found,
// persist and lost come from comparing the touching pairs of consecutive steps. simulate() hands
// the step to the host's CPU dispatcher as one kit task, followed by the host's completion
// task; fetchResults() then reports triggers and contacts to the scene's event callback on the
// calling thread. Queries report touches in ascending distance.
//
// Threads: everything but the step task runs on the host's main thread; the step task runs on
// whichever thread the dispatcher chooses, while the main thread only waits for it.
//
// How the layer maps the kit onto Bullet: the solver (Scene::ContactSolver) takes only the
// manifolds (one per compound child) whose shape pair is solid and solved by the filter shader,
// so a trigger, query-only or layer-ignored child neither holds up nor pushes its body; static
// actors keep one collision object per shape. Bullet's manifolds hold at most 4 points; triggers
// report found and lost only, and a released actor's pairs are reported lost with the removed
// flags. Ray touches come nearest first in batches of the caller's buffer. A dynamic actor's
// pose is its Bullet body's pose times the inverse of its centre-of-mass pose (the compound's
// children sit in the body frame). Damping is applied by the layer before each step as
// v / (1 + d dt) (Bullet's own is 0); Bullet's sleep test gets the speed whose mass-normalised
// energy v^2 / 2 is the sleep threshold; a kinematic body moves to its target at
// (target - pose) / dt; mass and inertia are the layer's (MassProperties.cpp), diagonalised by
// Bullet's Jacobi. Solver iterations are per world in Bullet, so each step uses the largest
// count among the awake bodies. Bodies carry no Bullet motion state (a kinematic target is
// written into the body's pose before the step, so Bullet derives its velocity from the pose it
// had); the collision pools hold 16384 manifolds and pair algorithms. The character controller
// is the layer's own sweep and slide over convexSweepTest (up, side and down passes, the step
// offset, slopes above the limit as walls and a step that lands on one done again without it,
// the contact offset kept as a gap, one hit report per touched shape); sweeps and the
// controller's ground ray test each hit's own shape (a compound child by the hit's index), so a
// trigger child is passed through while its solid sibling blocks. The cloth is the layer's own
// position-based solver (Bullet's soft bodies have no motion or separation constraints, tethers
// or phases): the fabric cooker makes vertical and horizontal stretch phases from the triangle
// edges (by the angle to gravity), a bending phase across shared edges and a tether from each
// free particle to its nearest fixed one along the edges; each frame of dt runs
// ceil(solver frequency x dt) iterations (at most 1024) of Verlet integration with per-axis
// damping and gravity in the cloth frame, the phases, tethers, motion and separation
// constraints, then the collision spheres and tapered capsules against the particles and
// virtual particles with friction, while the frame moves to its target pose and the particles
// resist that motion by the inertia scale. Lengths and the collision shapes' projections are
// taken in double, so far or huge shapes do not overflow into particles that are not numbers; a
// cloth sleeps after 10 frames below its sleep velocity; the collision mass scale and the
// swept-contact flag are kept but not used. Vehicles, joints and height fields are not there.
//
// Sections: host services; foundation; geometry and collision meshes; materials, shapes and actors;
// simulation; scene queries; cloth; character controllers.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace physx {

inline constexpr uint32_t PX_PHYSICS_VERSION = 0x03030100;

struct PxVec3 {
  float x = 0, y = 0, z = 0;
  PxVec3() = default;
  PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
};
struct PxQuat {
  float x = 0, y = 0, z = 0, w = 1;
  PxQuat() = default;
  PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};
struct PxTransform {
  PxVec3 p;
  PxQuat q;
  PxTransform() = default;
  PxTransform(const PxVec3& position, const PxQuat& rotation) : p(position), q(rotation) {}
  explicit PxTransform(const PxVec3& position) : p(position) {}
  /// this * other: other's frame expressed in this frame's parent.
  PxTransform transform(const PxTransform& other) const;
  PxVec3 transform(const PxVec3& point) const;
  PxVec3 rotate(const PxVec3& direction) const;
};
struct PxBounds3 {
  PxVec3 minimum, maximum;
};
struct PxFilterData {
  uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
  PxFilterData() = default;
  PxFilterData(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
};
struct PxTolerancesScale {
  float length = 1, mass = 1000, speed = 10;
};

// --- host services -------------------------------------------------------------------------------

namespace PxErrorCode {
enum Enum : int32_t {
  eNO_ERROR = 0,
  eDEBUG_INFO = 1,
  eDEBUG_WARNING = 2,
  eINVALID_PARAMETER = 4,
  eINVALID_OPERATION = 8,
  eOUT_OF_MEMORY = 16,
  eINTERNAL_ERROR = 32,
  eABORT = 64,
  ePERF_WARNING = 128,
  eMASK_ALL = -1
};
}

class PxAllocatorCallback {
 public:
  virtual ~PxAllocatorCallback() = default;
  /// 16-byte aligned; may be called from any thread the kit runs on.
  virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
  virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback {
 public:
  virtual ~PxErrorCallback() = default;
  virtual void reportError(int32_t code, const char* message, const char* file, int line) = 0;
};

class PxTaskManager;

/// A unit of kit work handed to the host's dispatcher.
class PxBaseTask {
 public:
  virtual ~PxBaseTask() = default;
  virtual void run() = 0;
  virtual const char* getName() const = 0;
  /// Called by the dispatcher's job after run().
  virtual void release() = 0;
  PxTaskManager* getTaskManager() const { return mTm; }
  PxTaskManager* mTm = nullptr;
};

/// A reference-counted task: when its count reaches 0 it is submitted to its task manager's
/// dispatcher; its release drops one reference of its continuation.
class PxLightCpuTask : public PxBaseTask {
 public:
  void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
  void addReference() { mRefCount.fetch_add(1, std::memory_order_acq_rel); }
  void removeReference();
  int32_t getReference() const { return mRefCount.load(std::memory_order_acquire); }
  void release() override;
  PxBaseTask* getContinuation() const { return mCont; }

  PxBaseTask* mCont = nullptr;
  std::atomic<int32_t> mRefCount{0};
};

class PxCpuDispatcher {
 public:
  virtual ~PxCpuDispatcher() = default;
  /// The host runs task.run() and then task.release(), on any thread.
  virtual void submitTask(PxBaseTask& task) = 0;
  virtual uint32_t getWorkerCount() const = 0;
};

class PxTaskManager {
 public:
  explicit PxTaskManager(PxCpuDispatcher* dispatcher) : mDispatcher(dispatcher) {}
  PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }
  void submit(PxBaseTask& task);

 private:
  PxCpuDispatcher* mDispatcher;
};

// --- foundation ----------------------------------------------------------------------------------

class PxFoundation {
 public:
  virtual ~PxFoundation() = default;
  /// Report kinds (bits of PxErrorCode) that reach the error callback.
  virtual void setErrorLevel(uint32_t mask) = 0;
  virtual uint32_t getErrorLevel() const = 0;
  virtual PxErrorCallback& getErrorCallback() = 0;
  virtual PxAllocatorCallback& getAllocatorCallback() = 0;
  virtual void release() = 0;
};
/// Null when the version differs or a foundation already exists.
PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
/// The live foundation, or null.
PxFoundation* PxGetFoundation();
/// Sends a report through the foundation's callback when its kind is in the error level.
void PxReportError(int32_t code, const char* message, const char* file, int line);

// --- geometry and collision meshes ---------------------------------------------------------------

namespace PxGeometryType {
enum Enum : int32_t { eSPHERE, ePLANE, eCAPSULE, eBOX, eCONVEXMESH, eTRIANGLEMESH, eHEIGHTFIELD, eINVALID = -1 };
}

struct PxMeshScale {
  PxVec3 scale{1, 1, 1};
  PxQuat rotation;
  PxMeshScale() = default;
  PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
};

class PxTriangleMesh;
class PxConvexMesh;
class PxHeightField;

struct PxGeometry {
  PxGeometryType::Enum type = PxGeometryType::eINVALID;
  PxGeometryType::Enum getType() const { return type; }
};
struct PxBoxGeometry : PxGeometry {
  PxVec3 halfExtents;
  PxBoxGeometry() { type = PxGeometryType::eBOX; }
  explicit PxBoxGeometry(const PxVec3& half) : halfExtents(half) { type = PxGeometryType::eBOX; }
};
struct PxCapsuleGeometry : PxGeometry {
  float radius = 0, halfHeight = 0;
  PxCapsuleGeometry() { type = PxGeometryType::eCAPSULE; }
  PxCapsuleGeometry(float r, float h) : radius(r), halfHeight(h) { type = PxGeometryType::eCAPSULE; }
};
struct PxTriangleMeshGeometry : PxGeometry {
  PxTriangleMesh* triangleMesh = nullptr;
  PxMeshScale scale;
  PxTriangleMeshGeometry() { type = PxGeometryType::eTRIANGLEMESH; }
  PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s) : triangleMesh(mesh), scale(s) {
    type = PxGeometryType::eTRIANGLEMESH;
  }
};
struct PxConvexMeshGeometry : PxGeometry {
  PxConvexMesh* convexMesh = nullptr;
  PxMeshScale scale;
  PxConvexMeshGeometry() { type = PxGeometryType::eCONVEXMESH; }
  PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s) : convexMesh(mesh), scale(s) {
    type = PxGeometryType::eCONVEXMESH;
  }
};

/// A cooked mesh, shared by the shapes that use it (reference counted; release drops the
/// creator's reference).
class PxTriangleMesh {
 public:
  virtual uint32_t getNbVertices() const = 0;
  virtual const PxVec3* getVertices() const = 0;
  virtual uint32_t getNbTriangles() const = 0;
  /// Three 32-bit indices per triangle, in cooked order.
  virtual const uint32_t* getTriangles() const = 0;
  /// The cooked triangle's index in the cooking input (the identity in our format).
  virtual const uint32_t* getTrianglesRemap() const = 0;
  virtual void release() = 0;
  virtual uint32_t getReferenceCount() const = 0;

 protected:
  virtual ~PxTriangleMesh() = default;
};
class PxConvexMesh {
 public:
  virtual uint32_t getNbVertices() const = 0;
  virtual const PxVec3* getVertices() const = 0;
  virtual void release() = 0;
  virtual uint32_t getReferenceCount() const = 0;

 protected:
  virtual ~PxConvexMesh() = default;
};

class PxInputStream {
 public:
  virtual ~PxInputStream() = default;
  virtual uint32_t read(void* dest, uint32_t count) = 0;
};
class PxOutputStream {
 public:
  virtual ~PxOutputStream() = default;
  virtual uint32_t write(const void* src, uint32_t count) = 0;
};

struct PxBoundedData {
  const void* data = nullptr;
  uint32_t stride = 0;
  uint32_t count = 0;
};
namespace PxMeshFlag {
enum Enum : uint16_t { eFLIPNORMALS = 1, e16_BIT_INDICES = 2 };
}
namespace PxConvexFlag {
enum Enum : uint16_t { e16_BIT_INDICES = 1, eCOMPUTE_CONVEX = 4 };
}
struct PxTriangleMeshDesc {
  PxBoundedData points;
  PxBoundedData triangles;
  uint16_t flags = 0;
  float convexEdgeThreshold = 0.001f;
};
struct PxConvexMeshDesc {
  PxBoundedData points;
  uint16_t flags = 0;
  uint16_t vertexLimit = 256;
};
struct PxCookingParams {
  int32_t targetPlatform = 0;
  float skinWidth = 0.025f;
  float areaTestEpsilon = 0.06f;
  PxTolerancesScale scale;
  float meshSizePerformanceTradeOff = 0.55f;
  uint32_t meshPreprocessParams = 0;
  explicit PxCookingParams(const PxTolerancesScale& s = PxTolerancesScale()) : scale(s) {}
};

/// The version written first in every cooked blob; readers refuse any other.
inline constexpr uint32_t kCookedFormatVersion = 1;

class PxCooking {
 public:
  virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;
  virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) = 0;
  virtual const PxCookingParams& getParams() const = 0;
  virtual void setParams(const PxCookingParams& params) = 0;
  virtual void release() = 0;

 protected:
  virtual ~PxCooking() = default;
};
PxCooking* PxCreateCooking(uint32_t version, PxFoundation& foundation, const PxCookingParams& params);

// --- materials, shapes and actors ----------------------------------------------------------------

namespace PxCombineMode {
enum Enum : int32_t { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3 };
}
namespace PxMaterialFlag {
enum Enum : uint16_t { eDISABLE_FRICTION = 1, eDISABLE_STRONG_FRICTION = 2 };
}
class PxMaterial {
 public:
  virtual void setDynamicFriction(float value) = 0;
  virtual float getDynamicFriction() const = 0;
  virtual void setStaticFriction(float value) = 0;
  virtual float getStaticFriction() const = 0;
  virtual void setRestitution(float value) = 0;
  virtual float getRestitution() const = 0;
  virtual void setFrictionCombineMode(int32_t mode) = 0;
  virtual int32_t getFrictionCombineMode() const = 0;
  virtual void setRestitutionCombineMode(int32_t mode) = 0;
  virtual int32_t getRestitutionCombineMode() const = 0;
  virtual void setFlags(uint16_t flags) = 0;
  virtual uint16_t getFlags() const = 0;
  virtual void release() = 0;
  void* userData = nullptr;

 protected:
  virtual ~PxMaterial() = default;
};

namespace PxShapeFlag {
enum Enum : uint8_t { eSIMULATION_SHAPE = 1, eSCENE_QUERY_SHAPE = 2, eTRIGGER_SHAPE = 4, eVISUALIZATION = 8 };
}

class PxRigidActor;
class PxScene;

class PxShape {
 public:
  virtual void setSimulationFilterData(const PxFilterData& data) = 0;
  virtual PxFilterData getSimulationFilterData() const = 0;
  virtual void setQueryFilterData(const PxFilterData& data) = 0;
  virtual PxFilterData getQueryFilterData() const = 0;
  virtual void setFlags(uint8_t flags) = 0;
  virtual uint8_t getFlags() const = 0;
  virtual void setLocalPose(const PxTransform& pose) = 0;
  virtual PxTransform getLocalPose() const = 0;
  virtual void setGeometry(const PxGeometry& geometry) = 0;
  virtual PxGeometryType::Enum getGeometryType() const = 0;
  virtual bool getBoxGeometry(PxBoxGeometry& out) const = 0;
  virtual bool getCapsuleGeometry(PxCapsuleGeometry& out) const = 0;
  virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const = 0;
  virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const = 0;
  virtual void setMaterials(PxMaterial* const* materials, uint16_t count) = 0;
  virtual PxMaterial* getMaterial() const = 0;
  virtual void setContactOffset(float offset) = 0;
  virtual float getContactOffset() const = 0;
  virtual void setRestOffset(float offset) = 0;
  virtual float getRestOffset() const = 0;
  virtual PxRigidActor* getActor() const = 0;
  void* userData = nullptr;

 protected:
  virtual ~PxShape() = default;
};

namespace PxActorType {
enum Enum : int32_t { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1, eCLOTH = 5 };
}
namespace PxActorTypeSelectionFlag {
enum Enum : uint16_t { eRIGID_STATIC = 1, eRIGID_DYNAMIC = 2, eCLOTH = 32 };
}
namespace PxRigidBodyFlag {
enum Enum : uint8_t { eKINEMATIC = 1, eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2, eENABLE_CCD = 4 };
}

/// What every actor of a scene is: a rigid actor or a cloth.
class PxActor {
 public:
  virtual PxActorType::Enum getType() const = 0;
  virtual PxScene* getScene() const = 0;
  /// Removes the actor from its scene and destroys it.
  virtual void release() = 0;
  void* userData = nullptr;

 protected:
  virtual ~PxActor() = default;
};

class PxRigidActor : public PxActor {
 public:
  virtual PxTransform getGlobalPose() const = 0;
  virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
  /// A new shape on this actor with one material and the given flags.
  virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags) = 0;
  /// Removes and destroys the shape (its pairs are reported lost with the removed flag).
  virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
  virtual uint32_t getNbShapes() const = 0;
  virtual uint32_t getShapes(PxShape** out, uint32_t capacity, uint32_t start = 0) const = 0;

 protected:
  ~PxRigidActor() override = default;
};
namespace PxActorFlag {
enum Enum : uint8_t { eVISUALIZATION = 1, eDISABLE_GRAVITY = 2, eSEND_SLEEP_NOTIFIES = 4, eDISABLE_SIMULATION = 8 };
}
namespace PxForceMode {
enum Enum : int32_t { eFORCE = 0, eIMPULSE = 1, eVELOCITY_CHANGE = 2, eACCELERATION = 3 };
}

class PxRigidStatic : public PxRigidActor {};
/// A simulated body. Its global pose is the actor frame; the body's centre of mass sits at the
/// centre-of-mass local pose within it, and the mass-space inertia tensor is diagonal in that
/// pose's rotation. The layer applies damping as v / (1 + d dt) before each step, puts the body
/// to sleep when its mass-normalised kinetic energy stays below the sleep threshold, and moves a
/// kinematic body towards its target with the velocity (target - pose) / dt.
class PxRigidDynamic : public PxRigidActor {
 public:
  virtual void setCMassLocalPose(const PxTransform& pose) = 0;
  virtual PxTransform getCMassLocalPose() const = 0;
  virtual void setMassSpaceInertiaTensor(const PxVec3& tensor) = 0;
  virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
  virtual void setLinearDamping(float damping) = 0;
  virtual float getLinearDamping() const = 0;
  virtual void setAngularDamping(float damping) = 0;
  virtual float getAngularDamping() const = 0;
  virtual void setKinematicTarget(const PxTransform& target) = 0;
  /// False when no target is set for the coming step.
  virtual bool getKinematicTarget(PxTransform& target) const = 0;
  virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
  virtual uint8_t getActorFlags() const = 0;
  virtual void setSolverIterationCounts(uint32_t position, uint32_t velocity = 1) = 0;
  virtual void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const = 0;
  virtual void setSleepThreshold(float threshold) = 0;
  virtual float getSleepThreshold() const = 0;
  virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
  virtual PxVec3 getLinearVelocity() const = 0;
  virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
  virtual PxVec3 getAngularVelocity() const = 0;
  virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;
  virtual void setMass(float mass) = 0;
  virtual float getMass() const = 0;
  virtual bool isSleeping() const = 0;
  virtual void wakeUp() = 0;
  virtual void putToSleep() = 0;
  virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
  virtual uint8_t getRigidBodyFlags() const = 0;
  /// Recomputes the inertia from the simulation shapes, keeping the mass.
  virtual void updateMassAndInertia() = 0;
};

// --- simulation ----------------------------------------------------------------------------------

namespace PxPairFlag {
enum Enum : uint16_t {
  eSOLVE_CONTACT = 1,
  eMODIFY_CONTACTS = 2,
  eNOTIFY_TOUCH_FOUND = 4,
  eNOTIFY_TOUCH_PERSISTS = 8,
  eNOTIFY_TOUCH_LOST = 16,
  eNOTIFY_CONTACT_POINTS = 512,
  eDETECT_DISCRETE_CONTACT = 1024,
  eDETECT_CCD_CONTACT = 2048,
};
}
namespace PxFilterFlag {
enum Enum : uint16_t { eDEFAULT = 0, eKILL = 1, eSUPPRESS = 2 };
}
/// Attribute bits the filter shader sees: the actor kind in the low bits, and the trigger bit.
namespace PxFilterObjectFlag {
enum Enum : uint32_t { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1, eKINEMATIC = 16, eTRIGGER = 32 };
}
using PxFilterObjectAttributes = uint32_t;
using PxSimulationFilterShader = uint16_t (*)(PxFilterObjectAttributes attributes0, PxFilterData data0,
                                              PxFilterObjectAttributes attributes1, PxFilterData data1,
                                              uint16_t& pairFlags, const void* constantBlock, uint32_t blockSize);
/// Pairs of solid shapes that touch report found, lost and their points; triggers found and lost.
uint16_t PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData data0,
                                         PxFilterObjectAttributes attributes1, PxFilterData data1, uint16_t& pairFlags,
                                         const void* constantBlock, uint32_t blockSize);

struct PxContactPairPoint {
  PxVec3 position;
  float separation = 0;
  PxVec3 normal;
  uint32_t internalFaceIndex0 = 0;
  PxVec3 impulse;
  uint32_t internalFaceIndex1 = 0;
};
namespace PxContactPairFlag {
enum Enum : uint16_t { eREMOVED_SHAPE_0 = 1, eREMOVED_SHAPE_1 = 2, eINTERNAL_HAS_IMPULSES = 4 };
}
struct PxContactPair {
  PxShape* shapes[2] = {nullptr, nullptr};
  uint16_t flags = 0;
  uint16_t events = 0;
  uint16_t contactCount = 0;
  /// The pair's points (the kit's own buffer, valid during the callback).
  const PxContactPairPoint* points = nullptr;
  /// Copies up to capacity points; returns the number copied.
  uint32_t extractContacts(PxContactPairPoint* out, uint32_t capacity) const;
};
namespace PxContactPairHeaderFlag {
enum Enum : uint16_t { eREMOVED_ACTOR_0 = 1, eREMOVED_ACTOR_1 = 2 };
}
struct PxContactPairHeader {
  PxRigidActor* actors[2] = {nullptr, nullptr};
  uint16_t flags = 0;
};
namespace PxTriggerPairFlag {
enum Enum : uint8_t { eREMOVED_SHAPE_TRIGGER = 1, eREMOVED_SHAPE_OTHER = 2 };
}
struct PxTriggerPair {
  PxShape* triggerShape = nullptr;
  PxRigidActor* triggerActor = nullptr;
  PxShape* otherShape = nullptr;
  PxRigidActor* otherActor = nullptr;
  int32_t status = 0;  // PxPairFlag found (4) or lost (16)
  uint8_t flags = 0;
};
struct PxConstraintInfo {
  void* constraint = nullptr;
  void* externalReference = nullptr;
  uint32_t type = 0;
};

class PxSimulationEventCallback {
 public:
  virtual ~PxSimulationEventCallback() = default;
  virtual void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) = 0;
  virtual void onWake(PxRigidActor** actors, uint32_t count) = 0;
  virtual void onSleep(PxRigidActor** actors, uint32_t count) = 0;
  virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) = 0;
  virtual void onTrigger(PxTriggerPair* pairs, uint32_t count) = 0;
};

namespace PxSceneFlag {
enum Enum : uint32_t { eENABLE_ACTIVETRANSFORMS = 1, eENABLE_CCD = 4, eADAPTIVE_FORCE = 16 };
}
struct PxSceneDesc {
  PxVec3 gravity;
  PxSimulationFilterShader filterShader = nullptr;
  PxCpuDispatcher* cpuDispatcher = nullptr;
  PxSimulationEventCallback* simulationEventCallback = nullptr;
  uint32_t flags = 0;
  float bounceThresholdVelocity = 2.0f;
  float meshContactMargin = 0.01f;
  float contactCorrelationDistance = 0.025f;
  float frictionOffsetThreshold = 0.04f;
  uint32_t contactReportStreamBufferSize = 8192;
  uint32_t ccdMaxPasses = 1;
  float wakeCounterResetValue = 0.4f;
  explicit PxSceneDesc(const PxTolerancesScale& = PxTolerancesScale()) {}
  bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr; }
};

// --- scene queries -------------------------------------------------------------------------------

namespace PxHitFlag {
enum Enum : uint16_t { ePOSITION = 1, eDISTANCE = 2, eNORMAL = 4, eUV = 8, eDEFAULT = 7 };
}
namespace PxQueryFlag {
enum Enum : uint16_t { eSTATIC = 1, eDYNAMIC = 2, ePREFILTER = 4, ePOSTFILTER = 8, eANY_HIT = 16, eNO_BLOCK = 32 };
}
namespace PxQueryHitType {
enum Enum : int32_t { eNONE = 0, eTOUCH = 1, eBLOCK = 2 };
}
struct PxQueryFilterData {
  PxFilterData data;
  uint16_t flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
  PxQueryFilterData() = default;
  PxQueryFilterData(const PxFilterData& d, uint16_t f) : data(d), flags(f) {}
};
struct PxRaycastHit {
  PxShape* shape = nullptr;
  PxRigidActor* actor = nullptr;
  uint32_t faceIndex = 0xFFFFFFFFu;
  uint16_t flags = 0;
  PxVec3 position;
  PxVec3 normal;
  float distance = 3.4028235e38f;
  float u = 0, v = 0;
};
struct PxOverlapHit {
  PxShape* shape = nullptr;
  PxRigidActor* actor = nullptr;
  uint32_t faceIndex = 0xFFFFFFFFu;
};

class PxQueryFilterCallback {
 public:
  virtual ~PxQueryFilterCallback() = default;
  virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                         const PxRigidActor* actor, uint16_t& queryFlags) = 0;
  virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxRaycastHit& hit) = 0;
};

/// Receives a query's blocking hit and its touches; touches arrive in batches of the buffer's size.
template <class Hit>
class PxHitCallback {
 public:
  PxHitCallback(Hit* touchBuffer, uint32_t touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
  virtual ~PxHitCallback() = default;
  /// Called with a full buffer and at the end; true to go on.
  virtual bool processTouches(const Hit* buffer, uint32_t count) = 0;
  virtual void finalizeQuery() {}
  bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

  Hit block;
  bool hasBlock = false;
  Hit* touches;
  uint32_t maxNbTouches;
  uint32_t nbTouches = 0;
};
template <class Hit>
class PxHitBuffer : public PxHitCallback<Hit> {
 public:
  explicit PxHitBuffer(Hit* touchBuffer = nullptr, uint32_t touchCapacity = 0)
      : PxHitCallback<Hit>(touchBuffer, touchCapacity) {}
  bool processTouches(const Hit*, uint32_t) override { return false; }
};
using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

class PxScene {
 public:
  virtual void setGravity(const PxVec3& gravity) = 0;
  virtual PxVec3 getGravity() const = 0;
  virtual void setBounceThresholdVelocity(float value) = 0;
  virtual float getBounceThresholdVelocity() const = 0;
  virtual void setSimulationEventCallback(PxSimulationEventCallback* callback, uint32_t client = 0) = 0;
  virtual PxSimulationEventCallback* getSimulationEventCallback(uint32_t client = 0) const = 0;
  virtual void addActor(PxActor& actor) = 0;
  virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
  /// The number of actors of the selected kinds (PxActorTypeSelectionFlag bits).
  virtual uint32_t getNbActors(uint16_t typeSelection) const = 0;
  /// Copies the actors of the selected kinds from `start` on, at most `capacity`; returns the count.
  virtual uint32_t getActors(uint16_t typeSelection, PxActor** out, uint32_t capacity, uint32_t start = 0) const = 0;
  virtual uint32_t getFlags() const = 0;
  virtual PxTaskManager* getTaskManager() const = 0;
  /// Starts a step of dt; the completion task (with a reference added by the kit) runs when the
  /// step's work is done. False when a step is already running.
  virtual bool simulate(float dt, PxBaseTask* completionTask = nullptr, void* scratch = nullptr,
                        uint32_t scratchSize = 0, bool controlSimulation = true) = 0;
  /// With block, waits for the step; then reports its events to the event callback. False when
  /// no step ran or, without block, it has not finished.
  virtual bool fetchResults(bool block = false) = 0;
  /// Touches (buffer and processTouches) and the nearest blocking hit along a unit direction.
  virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hits,
                       uint16_t hitFlags = PxHitFlag::eDEFAULT,
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr) const = 0;
  /// The shapes whose bounds overlap the box; the filter's pre-filter sees each one.
  virtual bool overlap(const PxBoxGeometry& box, const PxTransform& pose, PxOverlapCallback& hits,
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr) const = 0;
  virtual void release() = 0;
  void* userData = nullptr;

 protected:
  virtual ~PxScene() = default;
};

class PxCloth;
class PxClothFabric;
struct PxClothParticle;

class PxPhysics {
 public:
  virtual PxScene* createScene(const PxSceneDesc& desc) = 0;
  virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
  virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;
  virtual PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution) = 0;
  virtual uint32_t getNbMaterials() const = 0;
  virtual uint32_t getMaterials(PxMaterial** out, uint32_t capacity) const = 0;
  /// Null when the bytes are not a well-formed cooked mesh of our current version.
  virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
  virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
  virtual PxHeightField* createHeightField(const void* description) = 0;
  /// A cloth of the fabric's particles (positions in the cloth's frame, inverse masses) at the
  /// global pose; holds a reference to the fabric. Null when the particle array is missing.
  virtual PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                               uint16_t clothFlags) = 0;
  virtual const PxTolerancesScale& getTolerancesScale() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~PxPhysics() = default;
};
PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackAllocations = false);
/// Registers the optional feature modules (nothing to register here).
void PxRegisterArticulations(PxPhysics& physics);
void PxRegisterHeightFields(PxPhysics& physics);
void PxRegisterCloth(PxPhysics& physics);
void PxRegisterParticles(PxPhysics& physics);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();
bool PxInitVehicleSDK(PxPhysics& physics);
void PxCloseVehicleSDK();

// --- cloth ---------------------------------------------------------------------------------------

/// A cloth particle: position in the cloth's frame and inverse mass (0: fixed).
struct PxClothParticle {
  PxVec3 pos;
  float invWeight = 0;
  PxClothParticle() = default;
  PxClothParticle(const PxVec3& p, float w) : pos(p), invWeight(w) {}
};
/// A particle may not leave the sphere (radius 0 or below: it stays at the centre).
struct PxClothParticleMotionConstraint {
  PxVec3 pos;
  float radius = 0;
};
/// A particle may not enter the sphere.
struct PxClothParticleSeparationConstraint {
  PxVec3 pos;
  float radius = 0;
};
/// A collision sphere in the cloth's frame; two spheres also make a tapered capsule.
struct PxClothCollisionSphere {
  PxVec3 pos;
  float radius = 0;
};
namespace PxClothFabricPhaseType {
enum Enum : int32_t { eINVALID = 0, eVERTICAL = 1, eHORIZONTAL = 2, eBENDING = 3, eSHEARING = 4, eCOUNT = 5 };
}
/// How a phase's distance constraints act: a stiffness in [0, 1] per solver iteration, and the
/// lengths (as factors of the rest length) between which a constraint does nothing.
struct PxClothStretchConfig {
  float stiffness = 1;
  float stiffnessMultiplier = 1;
  float compressionLimit = 1;
  float stretchLimit = 1;
};
/// Tethers keep a particle within stretchLimit x its rest distance of its anchor.
struct PxClothTetherConfig {
  float stiffness = 1;
  float stretchLimit = 1;
};
namespace PxClothFlag {
enum Enum : uint16_t { eGPU = 1, eSWEPT_CONTACT = 2, eSCENE_COLLISION = 4 };
}
namespace PxDataAccessFlag {
enum Enum : uint8_t { eREADABLE = 1, eWRITABLE = 2 };
}
/// What the fabric cooker reads: points (a PxVec3 first in each element), the inverse mass of
/// each point (a float per element) and triangles (three indices, 16-bit with
/// PxMeshFlag::e16_BIT_INDICES).
struct PxClothMeshDesc {
  PxBoundedData points;
  PxBoundedData invMasses;
  PxBoundedData triangles;
  uint16_t flags = 0;
};

/// The cooked constraints of a cloth: stretch phases from the triangle edges (vertical when an
/// edge runs within 40 degrees of the gravity direction, horizontal otherwise), a bending phase
/// across every edge two triangles share, and tethers from each free particle to its nearest
/// fixed one. Shared by the cloths made from it (reference counted).
class PxClothFabric {
 public:
  virtual uint32_t getNbParticles() const = 0;
  virtual uint32_t getNbPhases() const = 0;
  virtual PxClothFabricPhaseType::Enum getPhaseType(uint32_t phase) const = 0;
  /// The distance constraints of a phase.
  virtual uint32_t getNbConstraints(uint32_t phase) const = 0;
  virtual uint32_t getNbTethers() const = 0;
  /// The rest length of a particle's tether (0 when it has none).
  virtual float getTetherLength(uint32_t particle) const = 0;
  virtual void release() = 0;
  virtual uint32_t getReferenceCount() const = 0;

 protected:
  virtual ~PxClothFabric() = default;
};
/// Cooks a fabric; geodesic tethers measure the rest distance along the edges, otherwise in a
/// straight line. Null (with a report) when the description is not valid.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether = true);

/// The particles of a locked cloth: writable only when locked for writing.
class PxClothParticleData {
 public:
  PxClothParticle* particles = nullptr;
  PxClothParticle* previousParticles = nullptr;
  virtual void unlock() = 0;

 protected:
  virtual ~PxClothParticleData() = default;
};

/// A position-based cloth simulated in its own frame (the global pose). Each frame of dt runs
/// ceil(solverFrequency x dt) iterations: Verlet integration with damping and gravity, the
/// fabric's phases, tethers, motion and separation constraints, then the collision spheres and
/// tapered capsules (against particles and virtual particles, with friction). The frame moves
/// from the global pose to the target pose over the frame; the inertia scale is the share of
/// that motion the particles resist. A cloth whose particles all move slower than the sleep
/// velocity for a few frames sleeps until a pose, particles or constraints change.
class PxCloth : public PxActor {
 public:
  virtual PxClothFabric* getFabric() const = 0;
  virtual uint32_t getNbParticles() const = 0;
  /// Null when the cloth is locked already.
  virtual PxClothParticleData* lockParticleData(uint8_t accessFlags = PxDataAccessFlag::eREADABLE) = 0;
  /// Current and previous particles (previous null: the current ones), getNbParticles() each.
  virtual void setParticles(const PxClothParticle* current, const PxClothParticle* previous) = 0;
  /// One per particle; null removes them.
  virtual void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) = 0;
  /// False when the cloth holds none.
  virtual bool getMotionConstraints(PxClothParticleMotionConstraint* out) const = 0;
  virtual uint32_t getNbMotionConstraints() const = 0;
  virtual void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) = 0;
  virtual bool getSeparationConstraints(PxClothParticleSeparationConstraint* out) const = 0;
  virtual uint32_t getNbSeparationConstraints() const = 0;
  /// Replaces the spheres; capsules that name a sphere beyond the new count are dropped.
  virtual void setCollisionSpheres(const PxClothCollisionSphere* spheres, uint32_t count) = 0;
  virtual uint32_t getNbCollisionSpheres() const = 0;
  virtual void getCollisionData(PxClothCollisionSphere* spheres, uint32_t* capsules) const = 0;
  virtual void addCollisionCapsule(uint32_t first, uint32_t second) = 0;
  virtual uint32_t getNbCollisionCapsules() const = 0;
  /// Virtual particles: four indices each (three particles, a weight entry); weights are
  /// barycentric triples.
  virtual void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                                   const PxVec3* weights) = 0;
  virtual uint32_t getNbVirtualParticles() const = 0;
  virtual uint32_t getNbVirtualParticleWeights() const = 0;
  virtual void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) = 0;
  virtual PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const = 0;
  virtual void setTetherConfig(const PxClothTetherConfig& config) = 0;
  virtual PxClothTetherConfig getTetherConfig() const = 0;
  /// Velocity lost per second's sixtieth, per axis of the cloth frame, in [0, 1].
  virtual void setDampingCoefficient(const PxVec3& damping) = 0;
  virtual PxVec3 getDampingCoefficient() const = 0;
  virtual void setFrictionCoefficient(float friction) = 0;
  virtual float getFrictionCoefficient() const = 0;
  /// Kept for the host; the collisions here do not weigh particles by it.
  virtual void setCollisionMassScale(float scale) = 0;
  virtual float getCollisionMassScale() const = 0;
  virtual void setClothFlag(PxClothFlag::Enum flag, bool value) = 0;
  virtual uint16_t getClothFlags() const = 0;
  /// Solver iterations per second (at least 1 a frame).
  virtual void setSolverFrequency(float frequency) = 0;
  virtual float getSolverFrequency() const = 0;
  virtual void setSleepLinearVelocity(float velocity) = 0;
  virtual float getSleepLinearVelocity() const = 0;
  virtual void setInertiaScale(float scale) = 0;
  virtual float getInertiaScale() const = 0;
  /// Where the frame is at the end of the next simulated frame.
  virtual void setTargetPose(const PxTransform& pose) = 0;
  /// Moves the frame at once (the particles ride along), target included.
  virtual void setGlobalPose(const PxTransform& pose) = 0;
  virtual PxTransform getGlobalPose() const = 0;
  /// The frame does not move during the next frame: the target becomes the global pose.
  virtual void clearInterpolation() = 0;
  virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
  virtual uint8_t getActorFlags() const = 0;
  /// The particles' world bounds, their extents multiplied by the inflation.
  virtual PxBounds3 getWorldBounds(float inflation = 1.01f) const = 0;
  virtual bool isSleeping() const = 0;
  virtual void wakeUp() = 0;
  /// The frames simulated since the cloth was made.
  virtual uint32_t getNbSimulatedFrames() const = 0;

 protected:
  ~PxCloth() override = default;
};

/// Geometry tests that need no scene.
struct PxGeometryQuery {
  /// At most maxHits (1 here) hits of the ray against the geometry at its pose; returns the count.
  static uint32_t raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                          const PxTransform& pose, float maxDist, uint16_t hitFlags, uint32_t maxHits,
                          PxRaycastHit* hits, bool anyHit = false);
  static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.01f);
};

/// Mass and inertia from an actor's simulation shapes (non-trigger): the mass is spread by volume
/// (boxes exact, hulls by tetrahedra from their centroid over Bullet's hull faces, meshes and
/// capsules by their bounds), giving the centre of mass (unless massLocalPose is given) and the
/// diagonalised inertia. False when the actor has no such shape.
struct PxRigidBodyExt {
  static bool setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose = nullptr);
};

// --- character controllers -----------------------------------------------------------------------

struct PxExtendedVec3 {
  double x = 0, y = 0, z = 0;
  PxExtendedVec3() = default;
  PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};
namespace PxControllerCollisionFlag {
enum Enum : uint8_t { eCOLLISION_SIDES = 1, eCOLLISION_UP = 2, eCOLLISION_DOWN = 4 };
}
namespace PxControllerShapeType {
enum Enum : int32_t { eBOX = 0, eCAPSULE = 1 };
}
namespace PxControllerNonWalkableMode {
enum Enum : int32_t { ePREVENT_CLIMBING = 0, ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1 };
}
namespace PxCapsuleClimbingMode {
enum Enum : int32_t { eEASY = 0, eCONSTRAINED = 1 };
}

class PxController;
struct PxControllerShapeHit {
  PxController* controller = nullptr;
  PxExtendedVec3 worldPos;
  PxVec3 worldNormal;
  PxVec3 dir;
  float length = 0;
  PxShape* shape = nullptr;
  PxRigidActor* actor = nullptr;
  uint32_t triangleIndex = 0xFFFFFFFFu;
};
struct PxControllersHit {
  PxController* controller = nullptr;
  PxExtendedVec3 worldPos;
  PxVec3 worldNormal;
  PxVec3 dir;
  float length = 0;
  PxController* other = nullptr;
};
struct PxControllerObstacleHit {
  PxController* controller = nullptr;
  const void* userData = nullptr;
};
class PxUserControllerHitReport {
 public:
  virtual ~PxUserControllerHitReport() = default;
  virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
  virtual void onControllerHit(const PxControllersHit& hit) = 0;
  virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};
class PxControllerFilterCallback {
 public:
  virtual ~PxControllerFilterCallback() = default;
  /// Whether the two controllers block each other.
  virtual bool filter(const PxController& a, const PxController& b) = 0;
};
struct PxControllerFilters {
  const PxFilterData* mFilterData = nullptr;
  PxQueryFilterCallback* mFilterCallback = nullptr;
  uint16_t mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
  PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};
struct PxCapsuleControllerDesc {
  int32_t type = PxControllerShapeType::eCAPSULE;
  PxExtendedVec3 position;
  PxVec3 upDirection{0, 1, 0};
  float slopeLimit = 0.707f;
  float invisibleWallHeight = 0;
  float maxJumpHeight = 0;
  float contactOffset = 0.1f;
  float stepOffset = 0.5f;
  float density = 10;
  float scaleCoeff = 0.8f;
  float volumeGrowth = 1.5f;
  PxUserControllerHitReport* reportCallback = nullptr;
  /// Deprecated: taken as the hit report when that is not set.
  PxUserControllerHitReport* callback = nullptr;
  void* behaviorCallback = nullptr;
  int32_t nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
  bool registerDeletionListener = true;
  PxMaterial* material = nullptr;
  void* userData = nullptr;
  float radius = 0;
  float height = 0;
  int32_t climbingMode = PxCapsuleClimbingMode::eEASY;
  bool isValid() const;
};

/// An upright capsule moved by sweep and slide: an up pass (the upward motion plus the step
/// offset when moving sideways), a side pass that slides along what it meets (slopes steeper than
/// the limit count as walls), and a down pass (the downward motion plus the lifted step); a down
/// pass that lands on a slope too steep is done again without the step. The contact offset is
/// kept as a gap to every surface. Each touched shape is reported once per move.
class PxController {
 public:
  virtual uint8_t move(const PxVec3& displacement, float minDistance, float elapsedTime,
                       const PxControllerFilters& filters, const void* obstacles = nullptr) = 0;
  virtual bool setPosition(const PxExtendedVec3& position) = 0;
  virtual const PxExtendedVec3& getPosition() const = 0;
  virtual PxRigidDynamic* getActor() const = 0;
  virtual bool setRadius(float radius) = 0;
  virtual float getRadius() const = 0;
  virtual bool setHeight(float height) = 0;
  virtual float getHeight() const = 0;
  virtual float getSlopeLimit() const = 0;
  virtual float getContactOffset() const = 0;
  virtual float getStepOffset() const = 0;
  virtual void setStepOffset(float offset) = 0;
  virtual void invalidateCache() = 0;
  /// The elapsed time the last move was given.
  virtual float getLastElapsedTime() const = 0;
  virtual void release() = 0;
  void* userData = nullptr;

 protected:
  virtual ~PxController() = default;
};
class PxControllerManager {
 public:
  /// Null when the description is not valid.
  virtual PxController* createController(const PxCapsuleControllerDesc& desc) = 0;
  virtual uint32_t getNbControllers() const = 0;
  virtual PxScene& getScene() const = 0;
  /// Releases the manager with its controllers.
  virtual void release() = 0;

 protected:
  virtual ~PxControllerManager() = default;
};
PxControllerManager* PxCreateControllerManager(PxScene& scene);

}  // namespace physx
