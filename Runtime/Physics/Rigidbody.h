#pragma once
// The 3D rigid body (class 54): one kit dynamic actor, with the component as user data, that
// carries the shapes of the colliders of its object and of descendants without a nearer body. It
// keeps the body's settings (mass, drags, gravity, kinematic mode, frozen axes, collision
// detection, interpolation), pushes them into the actor, follows Transform changes made by scripts
// and the hierarchy, and takes part in the manager's fixed step (write-back by depth, frozen-axis
// correction, interpolation). Main thread only. Settings are held to their ranges (stored numbers
// that are not finite are refused; version 1's "m_FreezeRotation" reads as the rotation
// constraints); kinematic bodies follow their Transform by kinematic target, transform-driven until
// a setter moves them; mass is spread over the shapes unless set; frozen rotation axes are zero
// inertia; root motion with its gravity share becomes an acceleration. Bodies are filed in the
// manager's 64 depth lists and its interpolation list.

#include <cstdint>

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectListNode.h"

namespace physx {
class PxRigidDynamic;
}
class Rigidbody;

/// The animator's root-motion record ("OnAnimatorMoveBuiltin", argument kind 100006).
struct AnimatorMoveRecord {
  Vector3f deltaPosition = Vector3f(0, 0, 0);
  Quaternionf rotation = Quaternionf(0, 0, 0, 1);
  float gravityWeight = 0;
  uint8_t applied = 0;
};

/// One interpolated body's record in the manager's interpolation list.
struct RigidbodyInterpolationInfo {
  explicit RigidbodyInterpolationInfo(Rigidbody* owner) : node(this), body(owner) {}
  ObjectListNode<RigidbodyInterpolationInfo> node;
  Vector3f previousPosition = Vector3f(0, 0, 0);
  Quaternionf previousRotation = Quaternionf(0, 0, 0, 1);
  Rigidbody* body;
  uint8_t skip = 1;
};

/// A quaternion the rotation setters accept: finite, length within 0.01 of 1.
bool IsValidBodyRotation(const Quaternionf& q);

class Rigidbody : public Component {
  VELTO_DECLARE_OBJECT_CLASS(Rigidbody, Component)

 public:
  static constexpr float kMinMass = 0.0000001f;
  static constexpr float kMaxMass = 1000000000.0f;
  enum : int32_t {
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112
  };

  Rigidbody(MemoryLabel label, ObjectCreationMode mode);
  ~Rigidbody() override;

  static void InitializeClass();

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;
  void OnMessageInterestChanged(uint32_t mask) override;
  void Deactivate(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- actor -------------------------------------------------------------------------------------
  void CreateActor(bool active);
  void DestroyActor(bool moveColliders);
  physx::PxRigidDynamic* GetActor() const { return m_Actor; }
  bool IsInScene() const { return m_InScene; }

  // --- settings ----------------------------------------------------------------------------------
  void SetMass(float mass);
  float GetMass() const { return m_Mass; }
  void SetDrag(float drag);
  float GetDrag() const { return m_Drag; }
  void SetAngularDrag(float drag);
  float GetAngularDrag() const { return m_AngularDrag; }
  void SetUseGravity(bool use);
  bool GetUseGravity() const { return m_UseGravity; }
  void SetIsKinematic(bool kinematic);
  bool GetIsKinematic() const { return m_IsKinematic; }
  void SetConstraints(int32_t constraints);
  int32_t GetConstraints() const { return m_Constraints; }
  void SetCollisionDetectionMode(int32_t mode);
  int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
  void SetDetectCollisions(bool detect);
  bool GetDetectCollisions() const { return m_DetectCollisions; }
  void SetInterpolation(uint8_t mode);
  uint8_t GetInterpolation() const { return m_Interpolate; }
  void SetInertiaTensor(const Vector3f& tensor);
  Vector3f GetInertiaTensor() const;
  void SetInertiaTensorRotation(const Quaternionf& rotation);
  void SetCenterOfMass(const Vector3f& centre);
  Vector3f GetCenterOfMass() const;
  bool GetAutomaticInertia() const { return m_AutomaticInertia; }
  bool GetAutomaticCenterOfMass() const { return m_AutomaticCenterOfMass; }

  // --- state -------------------------------------------------------------------------------------
  void SetVelocity(const Vector3f& velocity);
  Vector3f GetVelocity() const;
  void SetAngularVelocity(const Vector3f& velocity);
  Vector3f GetAngularVelocity() const;
  void SetPosition(const Vector3f& position);
  Vector3f GetPosition() const;
  void SetRotation(const Quaternionf& rotation);
  Quaternionf GetRotation() const;
  void MoveRotation(const Quaternionf& rotation);
  /// Engine force modes: 0 force, 1 impulse, 2 velocity change, 3 and 4 force, 5 acceleration.
  void AddForce(const Vector3f& force, int32_t mode);
  bool IsSleeping() const;
  void WakeUp();
  float GetKitMass() const;

  // --- the manager's per-step work ---------------------------------------------------------------
  void UpdateMassProperties();
  void ApplyConstraints();
  bool IsTransformDriven() const { return m_TransformDriven; }
  RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_Interpolation; }
  void UpdateInterpolationRecord();
  void UpdateDepth();
  ObjectListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }

  // --- messages ----------------------------------------------------------------------------------
  void OnTransformChanged(uint32_t mask);
  void OnAnimatorMoveBuiltin(AnimatorMoveRecord& record);

 private:
  void SyncPoseFromTransform();
  void SetGlobalPose(const Vector3f& position, const Quaternionf& rotation);
  void RecreateColliders();
  bool HasConcaveMeshCollider() const;
  void WakeIfSimulated();

  ObjectListNode<Rigidbody> m_DepthNode;
  physx::PxRigidDynamic* m_Actor = nullptr;
  int32_t m_VehicleIndex = -1;
  RigidbodyInterpolationInfo* m_Interpolation = nullptr;

 public:
  // Serialized settings and their state, in declaration order.
  float m_Mass = 1;
  float m_Drag = 0;
  float m_AngularDrag = 0.05f;
  bool m_InScene = false;
  bool m_AutomaticInertia = true;
  bool m_AutomaticCenterOfMass = true;
  bool m_UseGravity = true;
  bool m_IsKinematic = false;
  int32_t m_Constraints = 0;
  int32_t m_CollisionDetection = 0;
  int32_t m_AppliedCollisionDetection = 0;
  bool m_DetectCollisions = true;
  bool m_AppliedDetectCollisions = true;
  uint8_t m_Interpolate = 0;
  bool m_TransformDriven = false;
};
