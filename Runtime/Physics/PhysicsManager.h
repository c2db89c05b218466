#pragma once
// The 3D physics settings (manager slot 9) and the one owner of the physics kit's objects: the
// foundation, physics and cooking objects and the main scene, made by the class initialisation and
// released by the class cleanup. The manager is the scene's event callback: triggers and contacts
// reported while the fixed step fetches its results are recorded, then sent to scripts as
// "OnTriggerEnter"/"Exit"/"Stay" and "OnCollisionEnter"/"Exit"/"Stay". The player loop reaches it
// through the physics hooks (restore, fixed step, interpolation, cloth). Main thread only; the
// kit's step runs on the job system while the main thread helps.
//
// Its class initialisation starts the kit (the foundation with the engine's allocator and error
// stream, physics, cooking, the default material and the main scene on the job system's dispatcher,
// PhysXCallbacks.h) and fills the loop's physics hooks; its class clean-up releases them. Settings
// are held to their rules and read under their older field names too. Reports keep at most 16
// contact points a pair. The filter shader reads the layer matrix and the colliders' ignore words
// (the colliders' ignore lists are read only while some pair is ignored); collider messages are
// queued. The fixed step saves the interpolation poses, runs the kit's step, writes awake bodies'
// poses into their Transforms by depth (frozen axes corrected first, transform-driven bodies
// skipped) with the colliders' transform messages off, then dispatches; the first fixed step of a
// frame restores interpolated bodies' poses without notification, and after the loop the bodies are
// interpolated or extrapolated with the collider and body transform messages off.

#include <cstdint>
#include <map>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"

class Collider;
class Component;
class Rigidbody;
struct RigidbodyInterpolationInfo;
class MeshCollider;
class PhysicsQuery;
struct Ray;
struct RaycastHit;

/// References to physic materials (class 134), which this build does not hold yet.
inline constexpr char kPhysicMaterialPPtrName[] = "PPtr<PhysicMaterial>";
using PhysicMaterialPPtr = PPtrByClassID<134, kPhysicMaterialPPtrName>;

/// One contact point of a collision record.
struct ContactPointRecord {
  Collider* collider0 = nullptr;
  Collider* collider1 = nullptr;
  Vector3f point = Vector3f(0, 0, 0);
  Vector3f normal = Vector3f(0, 0, 0);
};

/// One reported contact pair; the argument of the collision messages (kind 100004).
struct CollisionRecord {
  uint32_t events = 0;  // 4 found, 8 persists, 16 lost
  uint8_t flipped = 0;  // 0 while delivered to side 0, 1 while delivered to side 1
  Component* body0 = nullptr;
  Component* body1 = nullptr;
  Collider* collider0 = nullptr;
  Collider* collider1 = nullptr;
  Vector3f impulse = Vector3f(0, 0, 0);
  Vector3f relativeVelocity = Vector3f(0, 0, 0);
  std::vector<ContactPointRecord> points;
};

struct TriggerEventRecord {
  int32_t status = 0;  // 4 found, 16 lost
  Collider* trigger = nullptr;
  Collider* other = nullptr;
};

class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback {
  VELTO_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)

 public:
  static constexpr int kMaxContactPoints = 16;

  PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
  ~PhysicsManager() override;

  static void InitializeClass();
  static void CleanupClass();

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- settings ----------------------------------------------------------------------------------
  void SetDefaultContactOffset(float value);
  float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
  float GetSleepThreshold() const { return m_SleepThreshold; }
  const Vector3f& GetGravity() const { return m_Gravity; }
  void SetGravity(const Vector3f& gravity);
  bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
  int32_t GetSolverIterationCount() const { return m_SolverIterationCount; }
  float GetBounceThreshold() const { return m_BounceThreshold; }
  bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
  uint32_t GetLayerCollisionRow(int32_t layer) const { return m_LayerCollisionMatrix[size_t(layer)]; }
  /// Layers a and b collide when bit b of row a is set (both rows are kept in step).
  void IgnoreLayerCollision(int32_t a, int32_t b, bool ignore);
  void SetupDefaultMaterial();
  void SetColliderTransformMessages(bool enabled);
  bool GetColliderTransformMessages() const { return m_ColliderTransformMessagesEnabled; }

  // --- kit objects -------------------------------------------------------------------------------
  static physx::PxPhysics* GetPhysics();
  static physx::PxScene* GetScene();
  static physx::PxCooking* GetCooking();
  static physx::PxMaterial* GetDefaultKitMaterial();
  static bool HasManager();

  // --- scene and fixed step ----------------------------------------------------------------------
  static void CreateScene(bool adaptiveForce);
  static void DestroyScene();
  void FixedStep();
  void RestoreBodyTransforms();
  void InterpolateBodies();
  /// The time since the last fixed step, from the frame and fixed clocks. The difference is
  /// taken in double: after hours of play two times as floats lose most of a step's fraction.
  static float InterpolationElapsed(double frameTime, double fixedTime) { return float(frameTime - fixedTime); }
  /// Clears the interpolation records' skip flags and keeps the poses they interpolate from.
  void SaveInterpolationPoses();
  /// OnTransformChanged of the collider classes and of the rigid body class on or off.
  void SetBodyTransformMessages(bool enabled);
  /// After the previous scenes' objects are gone: a scene left without actors is made anew.
  void RecreateSceneIfEmpty();
  double GetSimulatedTime() const { return m_SimulatedTime; }
  /// The smoothed frame time of the cloth update.
  float GetClothFrameTime() const { return m_ClothFrameTime; }
  void SetClothFrameTime(float seconds) { m_ClothFrameTime = seconds; }

  // --- kit events --------------------------------------------------------------------------------
  void onConstraintBreak(physx::PxConstraintInfo* constraints, uint32_t count) override;
  void onWake(physx::PxRigidActor**, uint32_t) override {}
  void onSleep(physx::PxRigidActor**, uint32_t) override {}
  void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, uint32_t count) override;
  void onTrigger(physx::PxTriggerPair* pairs, uint32_t count) override;
  /// Sends the recorded events to scripts, with immediate destruction forbidden.
  void DispatchEvents();
  const std::vector<CollisionRecord>& GetContactRecords() const { return m_ContactRecords; }
  const std::vector<TriggerEventRecord>& GetTriggerRecords() const { return m_TriggerRecords; }

  // --- trigger pairs -----------------------------------------------------------------------------
  void ForgetTriggerPairsOfCollider(const Collider& collider);
  void AddStayPairsOfCollider(const Collider& collider);
  void ForgetTriggerPairsOfRigidbody(const Rigidbody& body);
  void AddStayPairsOfRigidbody(const Rigidbody& body);

  // --- rigid bodies ------------------------------------------------------------------------------
  static constexpr int kDepthLists = 64;
  /// Files the body's depth record in the list of its depth (63 and deeper share the last).
  void SetRigidbodyDepth(int32_t depth, ObjectListNode<Rigidbody>& record);
  /// Links an interpolation record at the front of the interpolation list.
  void LinkInterpolationRecord(RigidbodyInterpolationInfo& record);
  ObjectList<Rigidbody>& GetDepthList(int index) { return m_DepthLists[index]; }
  ObjectList<RigidbodyInterpolationInfo>& GetInterpolationList() { return m_InterpolationList; }
  size_t GetStayPairCount() const;
  size_t GetOtherPairCount() const;

  // --- filtering ---------------------------------------------------------------------------------
  bool IsLayerPairIgnored(int32_t a, int32_t b) const;
  static bool IsColliderPairIgnored(const physx::PxFilterData& a, const physx::PxFilterData& b);
  static uint16_t FilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                               physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                               uint16_t& pairFlags, const void* constantBlock, uint32_t blockSize);

  // --- queued collider messages ------------------------------------------------------------------
  void QueueColliderMessage(MeshCollider& collider, const char* message);
  void UnqueueColliderMessage(MeshCollider& collider);
  size_t GetQueuedColliderMessageCount() const { return m_QueuedMessages.size(); }

  // --- queries -----------------------------------------------------------------------------------
  bool RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode);
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask, int32_t triggerMode);
  const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode);
  static PhysicsQuery* GetQuery();

 private:
  struct PairKey {
    const void* trigger;
    const void* other;
    bool operator<(const PairKey& o) const { return trigger != o.trigger ? trigger < o.trigger : other < o.other; }
  };
  struct PairEntry {
    Collider* trigger;
    Collider* other;
    uint8_t erased;
  };
  using PairMap = std::map<PairKey, PairEntry>;

  void SendTriggerMessage(Collider& trigger, Collider& other, const struct MessageIdentifier& message);
  void MarkErased(PairMap& map, std::vector<PairKey>& pending, const PairKey& key);
  static void Purge(PairMap& map, std::vector<PairKey>& pending);
  void ClearTriggerPairs();
  template <class Involved>
  void ForgetTriggerPairsWhere(Involved involved);
  template <class Involved>
  void AddStayPairsWhere(Involved involved);
  void LogQueuedColliderMessages();

 public:
  // Settings (serialized), in declaration order.
  Vector3f m_Gravity = Vector3f(0, -9.81f, 0);
  float m_SleepThreshold = 0.005f;
  float m_DefaultContactOffset = 0.01f;
  float m_BounceThreshold = 2.0f;
  bool m_QueriesHitTriggers = true;
  bool m_EnableAdaptiveForce = false;
  PhysicMaterialPPtr m_DefaultMaterial;
  int32_t m_SolverIterationCount = 6;
  std::vector<uint32_t> m_LayerCollisionMatrix;

 private:
  bool m_ColliderTransformMessagesEnabled = true;
  std::vector<TriggerEventRecord> m_TriggerRecords;
  std::vector<CollisionRecord> m_ContactRecords;
  std::vector<int32_t> m_BrokenJointIDs;
  PairMap m_StayPairs;
  PairMap m_OtherPairs;
  std::vector<PairKey> m_StayErase;
  std::vector<PairKey> m_OtherErase;
  std::vector<int32_t> m_ColliderClassIDs;
  std::vector<MeshCollider*> m_QueuedMessages;
  double m_SimulatedTime = 0;
  float m_ClothFrameTime = 0;
  bool m_RigidbodyClassPresent = false;
  ObjectList<Rigidbody> m_DepthLists[kDepthLists];
  ObjectList<RigidbodyInterpolationInfo> m_InterpolationList;
};

/// The manager in slot 9, or null.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();
