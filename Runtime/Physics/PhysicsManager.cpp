// Sections: class set-up; the manager; fixed step; kit events; dispatch; trigger pairs; queued
// collider messages; filtering; queries.

#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeInfo.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ClothUpdate.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysXCallbacks.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

namespace {

// The kit's objects: process globals from class initialisation to class cleanup.
PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;
PxCooking* s_Cooking = nullptr;
PxScene* s_Scene = nullptr;
PhysicsQuery* s_Query = nullptr;
PhysXRaycast* s_Raycast = nullptr;

void PhysicsAfterUnloadCallback() {
  if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->RecreateSceneIfEmpty();
}

void SendToComponentOrObject(Component& target, const MessageIdentifier& message, MessageData& data) {
  target.SendMessage(message, data);
}

}  // namespace

PhysicsManager* GetPhysicsManagerPtr() { return static_cast<PhysicsManager*>(FindManagerBySlot(kPhysicsManagerSlot)); }
PhysicsManager& GetPhysicsManager() { return *GetPhysicsManagerPtr(); }

PxPhysics* PhysicsManager::GetPhysics() { return s_Physics; }
PxScene* PhysicsManager::GetScene() { return s_Scene; }
PxCooking* PhysicsManager::GetCooking() { return s_Cooking; }
PhysicsQuery* PhysicsManager::GetQuery() { return s_Query; }
bool PhysicsManager::HasManager() { return GetPhysicsManagerPtr() != nullptr; }

PxMaterial* PhysicsManager::GetDefaultKitMaterial() {
  if (!s_Physics || s_Physics->getNbMaterials() == 0) return nullptr;
  PxMaterial* first = nullptr;
  s_Physics->getMaterials(&first, 1);
  return first;
}

// --- class set-up --------------------------------------------------------------------------------

void PhysicsManager::InitializeClass() {
  RegisterRenamedSerializedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
  s_Query = new PhysicsQuery;
  s_Raycast = new PhysXRaycast;
  SetRaycastInterface(s_Raycast);
  s_Foundation =
      PxCreateFoundation(PX_PHYSICS_VERSION, PhysXCallbacks::GetAllocator(), PhysXCallbacks::GetErrorStream());
  if (ErrorStringIf(!s_Foundation, "Couldn't load physics")) return;
  s_Foundation->setErrorLevel(0xFFFFFF7Du);
  PxTolerancesScale scale;
  scale.length = 1;
  scale.mass = 1000;
  scale.speed = 10;
  s_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *s_Foundation, scale, false);
  if (ErrorStringIf(!s_Physics, "Couldn't load physics")) return;
  PxRegisterArticulations(*s_Physics);
  PxRegisterHeightFields(*s_Physics);
  PxRegisterCloth(*s_Physics);
  PxRegisterParticles(*s_Physics);
  if (!PxInitExtensions(*s_Physics)) ErrorString("PxInitExtensions failed!");
  PxCookingParams params(scale);
  params.targetPlatform = 3;
  params.skinWidth = 0.025f * scale.length;
  params.areaTestEpsilon = 0.06f * scale.length * scale.length;
  params.meshSizePerformanceTradeOff = 0.55f;
  s_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *s_Foundation, params);
  PxInitVehicleSDK(*s_Physics);
  // The kit's first material is the default of shapes without one.
  s_Physics->createMaterial(0.6f, 0.6f, 0.0f);
  CreateScene(false);
  CharacterController::CreateControllerManager();
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.physicsFirstFixedStep = +[] {
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->RestoreBodyTransforms();
  };
  hooks.physicsFixedStep = +[] {
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->FixedStep();
  };
  hooks.physicsInterpolate = +[] {
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->InterpolateBodies();
  };
  hooks.clothUpdate = &ClothUpdate::Hook;
  GetEngineCallbackLists().didUnloadScenes.Register(&PhysicsAfterUnloadCallback);
}

void PhysicsManager::CleanupClass() {
  SetRaycastInterface(nullptr);
  delete s_Raycast;
  s_Raycast = nullptr;
  delete s_Query;
  s_Query = nullptr;
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.physicsFirstFixedStep = nullptr;
  hooks.physicsFixedStep = nullptr;
  hooks.physicsInterpolate = nullptr;
  hooks.clothUpdate = nullptr;
  GetEngineCallbackLists().didUnloadScenes.Unregister(&PhysicsAfterUnloadCallback);
  if (s_Scene) s_Scene->setSimulationEventCallback(nullptr);
  CharacterController::ReleaseControllerManager();
  DestroyScene();
  if (s_Cooking) s_Cooking->release();
  s_Cooking = nullptr;
  if (s_Physics) {
    PxCloseExtensions();
    PxCloseVehicleSDK();
    s_Physics->release();
  }
  s_Physics = nullptr;
  if (s_Foundation) s_Foundation->release();
  s_Foundation = nullptr;
}

void PhysicsManager::CreateScene(bool adaptiveForce) {
  if (!s_Physics) return;
  PxSceneDesc desc(s_Physics->getTolerancesScale());
  desc.gravity = PxVec3(0, -9.81f, 0);
  desc.filterShader = &PhysicsManager::FilterShader;
  desc.cpuDispatcher = &PhysXCallbacks::GetDispatcher();
  desc.flags = PxSceneFlag::eENABLE_CCD | (adaptiveForce ? uint32_t(PxSceneFlag::eADAPTIVE_FORCE) : 0u);
  s_Scene = s_Physics->createScene(desc);
  if (s_Scene) s_Scene->setGravity(PxVec3(0, -9.81f, 0));
}

void PhysicsManager::DestroyScene() {
  ClothUpdate::ReleaseClothScene();
  if (s_Scene) s_Scene->release();
  s_Scene = nullptr;
}

// --- the manager ---------------------------------------------------------------------------------

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {
  m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
  if (!s_Physics) return;
  SetupDefaultMaterial();
  if (s_Scene) {
    s_Scene->setSimulationEventCallback(nullptr);
    s_Scene->setSimulationEventCallback(this, 0);
  }
  dynamic_array<int32_t> colliders;
  FindDerivedClasses(kColliderClassID, colliders, true);
  m_ColliderClassIDs.assign(colliders.begin(), colliders.end());
  m_RigidbodyClassPresent = FindTypeInfo(kRigidbodyClassID) != nullptr;
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::OnBeforeDestroy() {
  m_InterpolationList.Clear();
  for (ObjectList<Rigidbody>& list : m_DepthLists) list.Clear();
  if (s_Scene && s_Scene->getSimulationEventCallback() == this) s_Scene->setSimulationEventCallback(nullptr);
  for (MeshCollider* collider : m_QueuedMessages) collider->SetQueuedMessage(nullptr);
  m_QueuedMessages.clear();
  Super::OnBeforeDestroy();
}

void PhysicsManager::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  if (!s_Physics) return;
  if (s_Scene) {
    s_Scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    s_Scene->setBounceThresholdVelocity(m_BounceThreshold);
  }
  if (GetPhysicsManagerPtr() == this) SetupDefaultMaterial();
}

void PhysicsManager::ResetToDefaults() {
  Super::ResetToDefaults();
  if (!s_Physics) return;
  m_Gravity = Vector3f(0, -9.81f, 0);
  m_BounceThreshold = 2.0f;
  m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
  m_SolverIterationCount = 6;
  ClearTriggerPairs();
}

template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_Gravity, "m_Gravity", 2048);
  transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
  transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 2048);
  if constexpr (TransferFunction::IsReading()) {
    float sleep = m_SleepThreshold;
    float offset = m_DefaultContactOffset;
    int32_t iterations = m_SolverIterationCount;
    transfer.Transfer(sleep, "m_SleepThreshold");
    transfer.Transfer(offset, "m_DefaultContactOffset");
    transfer.Transfer(iterations, "m_SolverIterationCount");
    bool readOld = false;
    if constexpr (TransferFunction::IsSafeRead()) readOld = transfer.VersionEquals(1);
    if (readOld)
      transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
      transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if (s_Physics) {
      m_SleepThreshold = sleep;
      m_SolverIterationCount = std::clamp(iterations, 1, 100);
      SetDefaultContactOffset(offset);
    }
    // The filter reads 32 rows whatever was stored.
    m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
  } else {
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
  }
}

VELTO_INSTANTIATE_TRANSFER(PhysicsManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(PhysicsManager)

void PhysicsManager::SetDefaultContactOffset(float value) {
  if (!s_Physics) return;
  if (ErrorStringIf(!(value > 0), "The default contact offset must be greater than zero")) return;
  m_DefaultContactOffset = value;
}

void PhysicsManager::SetGravity(const Vector3f& gravity) {
  m_Gravity = gravity;
  if (s_Scene) s_Scene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
}

void PhysicsManager::IgnoreLayerCollision(int32_t a, int32_t b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    ErrorString(FormatString("layer numbers must be between 0 and %d", 31));
    return;
  }
  const auto set = [this, ignore](int32_t row, int32_t bit) {
    uint32_t& word = m_LayerCollisionMatrix[size_t(row)];
    word = ignore ? (word & ~(1u << bit)) : (word | (1u << bit));
  };
  set(a, b);
  set(b, a);
}

void PhysicsManager::SetupDefaultMaterial() {
  PxMaterial* material = GetDefaultKitMaterial();
  if (!material) return;
  // Physic materials are not in this build: the default keeps the kit's default values.
  material->setDynamicFriction(0.6f);
  material->setStaticFriction(0.6f);
  material->setRestitution(0.0f);
}

void PhysicsManager::SetColliderTransformMessages(bool enabled) {
  if (HasMessageClassTable()) {
    MessageHandler& table = GetMessageClassTable();
    for (int32_t classID : m_ColliderClassIDs)
      table.SetMessageCallbackBit(kOnTransformChanged.messageID, classID, enabled);
  }
  m_ColliderTransformMessagesEnabled = enabled;
}

// --- fixed step ----------------------------------------------------------------------------------

void PhysicsManager::LogQueuedColliderMessages() {
  std::vector<MeshCollider*> queued;
  queued.swap(m_QueuedMessages);
  for (MeshCollider* collider : queued) {
    std::string text = collider->GetQueuedMessage() ? collider->GetQueuedMessage() : "";
    text += " ";
    text += DescribeHierarchyPath(collider).c_str();
    if (Mesh* mesh = dynamic_cast<Mesh*>(InstanceIDToObjectIfLive(collider->GetSharedMesh()))) {
      text += ", Mesh asset path \"\" Mesh name \"";
      text += mesh->GetName();
      text += "\"";
    }
    collider->SetQueuedMessage(nullptr);
    ErrorStringObject(text, collider->GetInstanceID());
  }
}

void PhysicsManager::FixedStep() {
  LogQueuedColliderMessages();
  if (!s_Physics || !s_Scene) return;
  TimeManager* time = GetTimeManager();
  const float dt = time ? time->GetFixedDeltaTime() : 0.02f;
  SaveInterpolationPoses();
  if (!PhysXCallbacks::SimulateHelping(*s_Scene, dt, PhysXCallbacks::GetSceneCompletion())) return;
  s_Scene->fetchResults(true);
  m_SimulatedTime += dt;
  // Simulated poses go into the Transforms shallow depths first; the colliders and bodies
  // ignore those writes.
  SetColliderTransformMessages(false);
  for (ObjectList<Rigidbody>& list : m_DepthLists) {
    for (auto* node = list.First(); node; node = list.Next(node)) {
      Rigidbody& body = *node->GetOwner();
      PxRigidDynamic* actor = body.GetActor();
      if (!actor || actor->isSleeping()) continue;
      if (body.GetConstraints() != 0) body.ApplyConstraints();
      if (body.IsTransformDriven()) continue;
      Transform* transform = body.GetTransform();
      if (!transform) continue;
      const PxTransform pose = actor->getGlobalPose();
      transform->SetWorldPositionAndRotation(Vector3f(pose.p.x, pose.p.y, pose.p.z),
                                             Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
      GameObject* go = body.GetGameObjectPtr();
      if (go && (go->GetMessageInterest() & 32)) {
        const PxVec3 v = actor->getLinearVelocity();
        Vector3f velocity(v.x, v.y, v.z);
        MessageData data;
        data.type = kMessageParameterVelocityChange;
        data.data.pointerValue = &velocity;
        go->SendMessageToComponents(kOnDidVelocityChange, data);
      }
    }
  }
  SetColliderTransformMessages(true);
  DispatchEvents();
  Purge(m_StayPairs, m_StayErase);
  Purge(m_OtherPairs, m_OtherErase);
}

void PhysicsManager::SaveInterpolationPoses() {
  for (auto* node = m_InterpolationList.First(); node; node = m_InterpolationList.Next(node)) {
    RigidbodyInterpolationInfo& record = *node->GetOwner();
    record.skip = 0;
    if (record.body->GetInterpolation() != 1 || !record.body->GetActor()) continue;
    const PxTransform pose = record.body->GetActor()->getGlobalPose();
    record.previousPosition = Vector3f(pose.p.x, pose.p.y, pose.p.z);
    record.previousRotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
  }
}

void PhysicsManager::RestoreBodyTransforms() {
  for (auto* node = m_InterpolationList.First(); node; node = m_InterpolationList.Next(node)) {
    Rigidbody& body = *node->GetOwner()->body;
    PxRigidDynamic* actor = body.GetActor();
    if (!actor || actor->isSleeping() || !body.GetTransform()) continue;
    const PxTransform pose = actor->getGlobalPose();
    body.GetTransform()->SetPositionAndRotationWithoutNotification(Vector3f(pose.p.x, pose.p.y, pose.p.z),
                                                                   Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
  }
}

void PhysicsManager::SetBodyTransformMessages(bool enabled) {
  SetColliderTransformMessages(enabled);
  if (HasMessageClassTable())
    GetMessageClassTable().SetMessageCallbackBit(kOnTransformChanged.messageID, kRigidbodyClassID, enabled);
}

void PhysicsManager::InterpolateBodies() {
  if (!m_RigidbodyClassPresent) return;
  SetBodyTransformMessages(false);
  const TimeManager* time = GetTimeManager();
  const float dt = time ? time->GetFixedDeltaTime() : 0.02f;
  const float elapsed = time ? InterpolationElapsed(time->GetFrameTime(), time->GetFixedTime()) : 0.0f;
  float t = dt > 0 ? elapsed / dt : 1.0f;
  t = t < 0 ? 0.0f : std::min(t, 1.0f);
  for (auto* node = m_InterpolationList.First(); node; node = m_InterpolationList.Next(node)) {
    RigidbodyInterpolationInfo& record = *node->GetOwner();
    PxRigidDynamic* actor = record.body->GetActor();
    Transform* transform = record.body->GetTransform();
    if (record.skip || !actor || actor->isSleeping() || !transform) continue;
    const PxTransform pose = actor->getGlobalPose();
    const Vector3f position(pose.p.x, pose.p.y, pose.p.z);
    const Quaternionf rotation(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    if (record.body->GetInterpolation() == 1) {
      transform->SetWorldPositionAndRotation(position * t + record.previousPosition * (1 - t),
                                             QuaternionSlerp(record.previousRotation, rotation, t));
    } else if (record.body->GetInterpolation() == 2) {
      const PxVec3 v = actor->getLinearVelocity();
      const PxVec3 w = actor->getAngularVelocity();
      const float h = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
      Quaternionf delta(0, 0, 0, 1);
      if (h > 0.00001f) {
        const float s = std::sin(h * elapsed * 0.5f) / h;
        const Quaternionf raw(w.x * s, w.y * s, w.z * s, std::cos(h * elapsed * 0.5f));
        const float length = Magnitude(raw);
        if (length >= 0.00001f) delta = raw / length;
      }
      transform->SetWorldPositionAndRotation(position + Vector3f(v.x, v.y, v.z) * elapsed, delta * rotation);
    }
  }
  SetBodyTransformMessages(true);
}

void PhysicsManager::SetRigidbodyDepth(int32_t depth, ObjectListNode<Rigidbody>& record) {
  int32_t index = depth;
  if (depth >= kDepthLists - 1) {
    ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
    index = kDepthLists - 1;
  }
  if (index < 0) index = 0;
  ObjectList<Rigidbody>& list = m_DepthLists[index];
  if (list.First() == &record) return;
  list.push_front(record);
}

void PhysicsManager::LinkInterpolationRecord(RigidbodyInterpolationInfo& record) {
  m_InterpolationList.push_front(record.node);
}

void PhysicsManager::RecreateSceneIfEmpty() {
  if (!s_Physics) return;
  ClearTriggerPairs();
  if (!s_Scene) return;
  s_Scene->fetchResults(true);
  if (s_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC | PxActorTypeSelectionFlag::eRIGID_STATIC) > 0)
    return;
  s_Scene->setSimulationEventCallback(nullptr);
  // The controller manager belongs to the scene it was made for.
  const bool hadControllers = CharacterController::GetControllerManager() != nullptr;
  CharacterController::ReleaseControllerManager();
  DestroyScene();
  CreateScene(m_EnableAdaptiveForce);
  if (hadControllers) CharacterController::CreateControllerManager();
  if (s_Scene) {
    s_Scene->setSimulationEventCallback(nullptr);
    s_Scene->setSimulationEventCallback(this, 0);
  }
  OnLoadComplete(0);
}

// --- kit events ----------------------------------------------------------------------------------

void PhysicsManager::onTrigger(PxTriggerPair* pairs, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const PxTriggerPair& pair = pairs[i];
    TriggerEventRecord record;
    record.status = pair.status;
    if (pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER)) {
      const PairKey key{pair.triggerShape, pair.otherShape};
      bool found = false;
      for (auto [map, pending] : {std::pair{&m_StayPairs, &m_StayErase}, std::pair{&m_OtherPairs, &m_OtherErase}}) {
        auto it = map->find(key);
        if (it == map->end() || it->second.erased) continue;
        record.trigger = it->second.trigger;
        record.other = it->second.other;
        MarkErased(*map, *pending, key);
        found = true;
      }
      if (!found) continue;
    } else {
      record.trigger = static_cast<Collider*>(pair.triggerShape->userData);
      record.other = static_cast<Collider*>(pair.otherShape->userData);
    }
    m_TriggerRecords.push_back(record);
  }
}

void PhysicsManager::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) {
  if (header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) return;
  for (uint32_t i = 0; i < count; ++i) {
    const PxContactPair& pair = pairs[i];
    if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1)) continue;
    CollisionRecord& record = m_ContactRecords.emplace_back();
    record.events = pair.events;
    record.body0 = header.actors[0] ? static_cast<Component*>(header.actors[0]->userData) : nullptr;
    record.body1 = header.actors[1] ? static_cast<Component*>(header.actors[1]->userData) : nullptr;
    record.collider0 = static_cast<Collider*>(pair.shapes[0]->userData);
    record.collider1 = static_cast<Collider*>(pair.shapes[1]->userData);
    if (pair.contactCount > 0) {
      PxContactPairPoint points[kMaxContactPoints];
      const uint32_t n = pair.extractContacts(points, kMaxContactPoints);
      Vector3f impulse(0, 0, 0);
      for (uint32_t p = 0; p < n; ++p) {
        ContactPointRecord point;
        point.collider0 = record.collider0;
        point.collider1 = record.collider1;
        point.point = Vector3f(points[p].position.x, points[p].position.y, points[p].position.z);
        point.normal = Vector3f(points[p].normal.x, points[p].normal.y, points[p].normal.z);
        record.points.push_back(point);
        impulse = impulse + Vector3f(points[p].impulse.x, points[p].impulse.y, points[p].impulse.z);
      }
      if (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES) record.impulse = impulse;
    }
    const auto velocity = [](PxRigidActor* actor) {
      if (!actor || actor->getType() != PxActorType::eRIGID_DYNAMIC) return Vector3f(0, 0, 0);
      const PxVec3 v = static_cast<PxRigidDynamic*>(actor)->getLinearVelocity();
      return Vector3f(v.x, v.y, v.z);
    };
    record.relativeVelocity = velocity(header.actors[0]) - velocity(header.actors[1]);
  }
}

void PhysicsManager::onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    auto* object = static_cast<Object*>(constraints[i].externalReference);
    if (object && InstanceIDToObjectIfLive(object->GetInstanceID()))
      m_BrokenJointIDs.push_back(object->GetInstanceID());
  }
}

// --- dispatch ------------------------------------------------------------------------------------

void PhysicsManager::SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message) {
  MessageData withOther = MessageData::FromObject(&other, kColliderClassID);
  MessageData withTrigger = MessageData::FromObject(&trigger, kColliderClassID);
  trigger.SendMessage(message, withOther);
  Component* otherBody = other.GetRigidbody();
  SendToComponentOrObject(otherBody ? *otherBody : static_cast<Component&>(other), message, withTrigger);
  if (otherBody && otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
    other.SendMessage(message, withTrigger);
  Component* triggerBody = trigger.GetRigidbody();
  if (triggerBody && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
    triggerBody->SendMessage(message, withOther);
}

namespace {
bool WantsTriggerStay(const Collider& c) {
  const GameObject* go = c.GetGameObjectPtr();
  const Component* body = c.GetRigidbody();
  const GameObject* bodyGo = body ? body->GetGameObjectPtr() : nullptr;
  return (go && (go->GetMessageInterest() & 512)) || (bodyGo && (bodyGo->GetMessageInterest() & 512));
}
}  // namespace

void PhysicsManager::DispatchEvents() {
  const bool wasForbidden = IsDestroyImmediateForbidden();
  SetDestroyImmediateForbidden(true);
  std::vector<TriggerEventRecord> triggers;
  triggers.swap(m_TriggerRecords);
  for (const TriggerEventRecord& record : triggers) {
    if (!record.trigger || !record.other || !record.trigger->GetShape() || !record.other->GetShape()) continue;
    const PairKey key{record.trigger->GetShape(), record.other->GetShape()};
    if (record.status == PxPairFlag::eNOTIFY_TOUCH_LOST) {
      MarkErased(m_StayPairs, m_StayErase, key);
      MarkErased(m_OtherPairs, m_OtherErase, key);
      SendTriggerMessage(*record.trigger, *record.other, kOnTriggerExit);
    } else if (record.status == PxPairFlag::eNOTIFY_TOUCH_FOUND) {
      PairMap& map = WantsTriggerStay(*record.trigger) || WantsTriggerStay(*record.other) ? m_StayPairs : m_OtherPairs;
      map[key] = PairEntry{record.trigger, record.other, 0};
      SendTriggerMessage(*record.trigger, *record.other, kOnTriggerEnter);
    }
  }
  triggers.clear();
  if (m_TriggerRecords.empty()) m_TriggerRecords.swap(triggers);

  for (auto& [key, entry] : m_StayPairs) {
    if (entry.erased) continue;
    if (entry.trigger->GetShape() == key.trigger && entry.other->GetShape() == key.other) {
      SendTriggerMessage(*entry.trigger, *entry.other, kOnTriggerStay);
    } else {
      entry.erased = 1;
      m_StayErase.push_back(key);
    }
  }

  std::vector<CollisionRecord> contacts;
  contacts.swap(m_ContactRecords);
  for (CollisionRecord& record : contacts) {
    const auto send = [&record](const MessageIdentifier& message) {
      MessageData data;
      data.type = kMessageParameterCollision;
      data.data.pointerValue = &record;
      record.flipped = 0;
      if (Component* side = record.body0 ? record.body0 : record.collider0) side->SendMessage(message, data);
      record.flipped = 1;
      if (Component* side = record.body1 ? record.body1 : record.collider1) side->SendMessage(message, data);
    };
    if (record.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) send(kOnCollisionEnter);
    if (record.events & PxPairFlag::eNOTIFY_TOUCH_LOST) send(kOnCollisionExit);
    if (record.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) send(kOnCollisionStay);
  }
  contacts.clear();
  if (m_ContactRecords.empty()) m_ContactRecords.swap(contacts);
  m_BrokenJointIDs.clear();  // no joint component exists in this build
  SetDestroyImmediateForbidden(wasForbidden);
}

// --- trigger pairs -------------------------------------------------------------------------------

void PhysicsManager::MarkErased(PairMap& map, std::vector<PairKey>& pending, const PairKey& key) {
  auto it = map.find(key);
  if (it == map.end() || it->second.erased) return;
  it->second.erased = 1;
  pending.push_back(key);
}

void PhysicsManager::Purge(PairMap& map, std::vector<PairKey>& pending) {
  for (const PairKey& key : pending) {
    auto it = map.find(key);
    if (it != map.end() && it->second.erased) map.erase(it);
  }
  pending.clear();
}

void PhysicsManager::ClearTriggerPairs() {
  m_StayPairs.clear();
  m_OtherPairs.clear();
  m_StayErase.clear();
  m_OtherErase.clear();
}

template <class Involved>
void PhysicsManager::ForgetTriggerPairsWhere(Involved involved) {
  for (auto [map, pending] : {std::pair{&m_StayPairs, &m_StayErase}, std::pair{&m_OtherPairs, &m_OtherErase}}) {
    for (auto& [key, entry] : *map) {
      if (entry.erased || !involved(entry)) continue;
      entry.erased = 1;
      pending->push_back(key);
    }
  }
}

template <class Involved>
void PhysicsManager::AddStayPairsWhere(Involved involved) {
  for (const auto& [key, entry] : m_OtherPairs) {
    if (entry.erased || !involved(entry)) continue;
    m_StayPairs[key] = PairEntry{entry.trigger, entry.other, 0};
  }
}

void PhysicsManager::ForgetTriggerPairsOfCollider(const Collider& collider) {
  ForgetTriggerPairsWhere([&](const PairEntry& e) { return e.trigger == &collider || e.other == &collider; });
}

void PhysicsManager::AddStayPairsOfCollider(const Collider& collider) {
  AddStayPairsWhere([&](const PairEntry& e) { return e.trigger == &collider || e.other == &collider; });
}

void PhysicsManager::ForgetTriggerPairsOfRigidbody(const Rigidbody& body) {
  ForgetTriggerPairsWhere(
      [&](const PairEntry& e) { return e.trigger->GetRigidbody() == &body || e.other->GetRigidbody() == &body; });
}

void PhysicsManager::AddStayPairsOfRigidbody(const Rigidbody& body) {
  AddStayPairsWhere(
      [&](const PairEntry& e) { return e.trigger->GetRigidbody() == &body || e.other->GetRigidbody() == &body; });
}

size_t PhysicsManager::GetStayPairCount() const { return m_StayPairs.size(); }
size_t PhysicsManager::GetOtherPairCount() const { return m_OtherPairs.size(); }

// --- queued collider messages --------------------------------------------------------------------

void PhysicsManager::QueueColliderMessage(MeshCollider& collider, const char* message) {
  UnqueueColliderMessage(collider);
  collider.SetQueuedMessage(message);
  m_QueuedMessages.insert(m_QueuedMessages.begin(), &collider);
}

void PhysicsManager::UnqueueColliderMessage(MeshCollider& collider) {
  m_QueuedMessages.erase(std::remove(m_QueuedMessages.begin(), m_QueuedMessages.end(), &collider),
                         m_QueuedMessages.end());
  collider.SetQueuedMessage(nullptr);
}

// --- filtering -----------------------------------------------------------------------------------

bool PhysicsManager::IsLayerPairIgnored(int32_t a, int32_t b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    ErrorString(FormatString("layer numbers must be between 0 and %d", 31));
    return false;
  }
  return (m_LayerCollisionMatrix[size_t(a)] & (1u << b)) == 0;
}

namespace {
const Collider* ColliderOfFilter(const PxFilterData& data) {
  return reinterpret_cast<const Collider*>(uintptr_t(data.word1) | (uintptr_t(data.word3) << 32));
}
}  // namespace

bool PhysicsManager::IsColliderPairIgnored(const PxFilterData& a, const PxFilterData& b) {
  // Most scenes ignore no pair: the colliders behind the filter words are then not touched.
  if (!Collider::AnyIgnoredPairs()) return false;
  const Collider* ca = ColliderOfFilter(a);
  const Collider* cb = ColliderOfFilter(b);
  return ca && cb && ca->IsIgnoring(*cb);
}

uint16_t PhysicsManager::FilterShader(PxFilterObjectAttributes attributes0, PxFilterData data0,
                                      PxFilterObjectAttributes attributes1, PxFilterData data1, uint16_t& pairFlags,
                                      const void*, uint32_t) {
  const PhysicsManager* manager = GetPhysicsManagerPtr();
  const bool layerIgnored =
      manager && manager->IsLayerPairIgnored(int32_t(data0.word0 & 0xFF), int32_t(data1.word0 & 0xFF));
  if ((data0.word2 & 16) || layerIgnored || (data1.word2 & 16) || IsColliderPairIgnored(data0, data1))
    return PxFilterFlag::eSUPPRESS;
  uint16_t flags = uint16_t((data0.word0 | data1.word0) >> 8);
  if ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER)
    flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
  else
    flags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
  if (((data0.word2 & (data1.word2 >> 2)) | (data1.word2 & (data0.word2 >> 2))) & 0x3FF3)
    flags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT;
  pairFlags = flags;
  return PxFilterFlag::eDEFAULT;
}

// --- queries -------------------------------------------------------------------------------------

bool PhysicsManager::RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode) {
  return s_Query && s_Query->RaycastTest(ray, layerMask, triggerMode, maxDistance);
}
bool PhysicsManager::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                             int32_t triggerMode) {
  return s_Query && s_Query->Raycast(ray, layerMask, triggerMode, hit, maxDistance);
}
const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                                          int32_t triggerMode) {
  static const std::vector<RaycastHit> kNone;
  return s_Query ? s_Query->RaycastAll(ray, layerMask, triggerMode, maxDistance) : kNone;
}
