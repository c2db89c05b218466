#pragma once
// The 2D rigid body (class 50, a component that follows only its object's activity): one Box2D
// body, with the component as user data, carrying the fixtures of the 2D colliders on its object
// and on descendants without a nearer rigid body. It holds the body's settings, makes and
// destroys the body with the object's activity, places the body where scripts move the
// Transform, and replaces the library's mass rule with its own (mass from the settings, inertia
// scaled to it, triggers left out). Main thread only.
//
// When the object goes inactive its colliders move to the next rigid body up or the ground body.
// Freeze constraints are wheel joints to the ground body. The library's stock mass reset is
// followed at once by the engine's rule through SetMassData (ResetBody2DMass: mass from the
// settings or automatic from non-trigger densities, inertia about the centre scaled to it);
// fixtures are made with density 0 and then given theirs, so no stock reset runs per fixture. A
// turn (TurnTowardsAngle) and root motion ("OnAnimatorMoveBuiltin" with RootMotionData: a
// kinematic body placed, a dynamic one given the motion's velocity with gravity kept by the
// record's weight) drive the body for one step through saved velocities the step gives back.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"

class b2Body;
class b2Joint;
class Collider2D;
class GameObject;
struct RootMotionData;

/// A world rotation read as a rotation about Z, in radians.
float Rotation2DAngle(const Quaternionf& rotation);

/// The first Rigidbody2D on the object or an ancestor that is not `skip` and whose object is
/// active.
class Rigidbody2D* FindActiveRigidbody2D(GameObject* gameObject, const Rigidbody2D* skip);

/// Sets a body's mass data by the engine's rule: the rigid body's mass settings for a body of a
/// Rigidbody2D, nothing for other bodies. Runs after every stock reset of the library.
void ResetBody2DMass(b2Body& body);

class Rigidbody2D : public Component {
  VELTO_DECLARE_OBJECT_CLASS(Rigidbody2D, Component)

 public:
  enum : int32_t { kFreezePositionX = 1, kFreezePositionY = 2, kFreezeRotation = 4 };

  Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);
  ~Rigidbody2D() override;

  static void InitializeClass();

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;
  void Deactivate(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  b2Body* GetBody() const { return m_Body; }
  void SetMass(float mass);
  float GetMass() const { return m_Mass; }
  /// The automatic mass the mass rule computed.
  void SetMassFromRule(float mass) { m_Mass = mass; }
  void SetUseAutoMass(bool useAutoMass) { m_UseAutoMass = useAutoMass; }
  bool GetUseAutoMass() const { return m_UseAutoMass; }
  void SetGravityScale(float scale);
  void SetIsKinematic(bool kinematic);
  bool GetIsKinematic() const { return m_IsKinematic; }
  void SetSleepingMode(uint8_t mode);
  void SetConstraints(int32_t constraints);
  int32_t GetConstraints() const { return m_Constraints; }
  bool IsSleeping() const;
  void WakeUp();
  /// The body's velocities, or the saved ones while a turn or a root motion drives it.
  Vector2f GetLinearVelocity() const;
  /// In radians per second.
  float GetAngularVelocity() const;
  /// A force at the centre of mass of an awake dynamic body.
  void AddForce(const Vector2f& force);

  /// Turns the body to the angle (radians) within the next step: its angular velocity is saved
  /// as pending and replaced by the one that reaches the angle, without angular drag.
  void TurnTowardsAngle(float angle);
  /// The saved velocities back after a step, with their drag (the manager calls both).
  void ApplyPendingLinearVelocity();
  void ApplyPendingAngularVelocity();
  bool HasPendingLinearVelocity() const { return m_PendingLinear; }
  bool HasPendingAngularVelocity() const { return m_PendingAngular; }
  /// The animator's root motion for the step: a kinematic body is placed, a dynamic one gets
  /// the velocity of the motion (gravity kept by the record's weight) and turns; marks it handled.
  void ApplyRootMotion(RootMotionData& motion);
  /// Lets the joint components named by the body's joints refresh themselves.
  void RefreshJoints();

  /// The colliders whose fixtures the body carries, each once.
  void GetAttachedColliders(std::vector<Collider2D*>& colliders) const;
  /// The engine's mass rule for this component's body (see ResetBody2DMass).
  void ApplyMassRule();
  /// The freeze joints and fixed rotation from m_Constraints; only removes with `removeOnly`.
  void RebuildConstraints(bool removeOnly);

  void OnTransformChanged(uint32_t mask);

  // The manager's filing and the interpolation record: the previous, last written and current
  // poses, and whether the previous pose may be used.
  int32_t GetDepthList() const { return m_DepthList; }
  void SetDepthList(int32_t list) { m_DepthList = list; }
  uint8_t GetInterpolation() const { return m_Interpolate; }
  void SetInterpolation(uint8_t mode);
  bool IsPoseValid() const { return m_PoseValid; }
  void SavePreviousPose();
  /// Marks the record invalid; with `toLastWritten` the previous and current poses become the
  /// last written one.
  void ResetInterpolation(bool toLastWritten);
  /// Writes the pose to the Transform (the component ignoring its own write) and stores it as
  /// the last written pose, and with `current` as the current pose too.
  void WritePose(const Vector3f& position, const Quaternionf& rotation, bool current);
  /// Places a body whose pose is not finite at the origin, at rest.
  void ResetNonFinitePose();
  const Vector3f& GetPreviousPosition() const { return m_PreviousPosition; }
  const Quaternionf& GetPreviousRotation() const { return m_PreviousRotation; }
  const Vector3f& GetCurrentPosition() const { return m_CurrentPosition; }
  const Quaternionf& GetCurrentRotation() const { return m_CurrentRotation; }
  void OnLayersChanged() { WakeUp(); }

 private:
  void CreateBody();
  void DestroyBody();
  void RecreateCollidersInHierarchy();
  void RefilterAttachedColliders();

  bool m_UseAutoMass = false;
  float m_Mass = 1.0f;
  float m_LinearDrag = 0.0f;
  float m_AngularDrag = 0.05f;
  float m_GravityScale = 1.0f;
  bool m_IsKinematic = false;
  uint8_t m_Interpolate = 0;
  uint8_t m_SleepingMode = 1;
  uint8_t m_CollisionDetection = 0;
  int32_t m_Constraints = 0;

  b2Body* m_Body = nullptr;
  // Velocities saved while a turn or a root motion drives the body for one step.
  Vector2f m_PendingLinearVelocity = Vector2f(0, 0);
  float m_PendingAngularVelocity = 0.0f;
  bool m_PendingLinear = false;
  bool m_PendingAngular = false;
  b2Joint* m_FreezeX = nullptr;
  b2Joint* m_FreezeY = nullptr;
  int32_t m_DepthList = -1;
  // The last pose written to or read from the Transform, and the poses interpolated between.
  Vector3f m_LastPosition = Vector3f(0, 0, 0);
  Quaternionf m_LastRotation = Quaternionf::identity();
  Vector3f m_PreviousPosition = Vector3f(0, 0, 0);
  Quaternionf m_PreviousRotation = Quaternionf::identity();
  Vector3f m_CurrentPosition = Vector3f(0, 0, 0);
  Quaternionf m_CurrentRotation = Quaternionf::identity();
  bool m_Updating = false;
  bool m_PoseValid = false;
};
