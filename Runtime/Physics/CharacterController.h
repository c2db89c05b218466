#pragma once
// The character controller (class 143, a collider kind): an upright capsule moved by the kit's
// sweep and slide, whose shape belongs to a kit capsule controller of the main scene's one
// controller manager. Scripts move it with Move and receive "OnControllerColliderHit" for each
// collider a move touched; root motion moves it through "OnAnimatorMoveBuiltin". It never attaches
// to a rigid body. Main thread only. The controller manager is made by the physics class
// initialisation and released by its clean-up; the description comes from the settings and the
// world scale (refused settings log their messages); a move takes its elapsed simulated time;
// immediate destruction is forbidden during "OnControllerColliderHit".

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Physics/Collider.h"

struct AnimatorMoveRecord;
namespace physx {
class PxController;
class PxControllerManager;
struct PxCapsuleControllerDesc;
}  // namespace physx

/// One collider a move touched (what "OnControllerColliderHit" reports).
struct ControllerHitRecord {
  Collider* collider = nullptr;
  Vector3f point = Vector3f(0, 0, 0);
  Vector3f normal = Vector3f(0, 0, 0);
  Vector3f moveDirection = Vector3f(0, 0, 0);
  float moveLength = 0;
};

/// The argument of "OnControllerColliderHit" (kind 100003) before it is made managed.
struct ControllerHitMessage {
  class CharacterController* controller = nullptr;
  const ControllerHitRecord* record = nullptr;
};

/// The controller pre-filter of one controller's moves.
class ControllerContactFilter final : public physx::PxQueryFilterCallback {
 public:
  explicit ControllerContactFilter(class CharacterController& owner) : m_Owner(owner) {}
  physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                        const physx::PxRigidActor* actor, uint16_t& queryFlags) override;
  physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxRaycastHit&) override {
    return physx::PxQueryHitType::eBLOCK;
  }
  const physx::PxShape* ownShape = nullptr;

 private:
  class CharacterController& m_Owner;
};

class CharacterController : public Collider {
  VELTO_DECLARE_OBJECT_CLASS(CharacterController, Collider)

 public:
  CharacterController(MemoryLabel label, ObjectCreationMode mode);
  ~CharacterController() override;

  static void InitializeClass();

  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  void OnReset() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void SetIsTrigger(bool trigger) override;
  AABB GetBounds() const override;
  void Create(Component* ignoreBody) override;
  void ScaleChanged() override;
  void Cleanup() override;
  void TransformChanged(uint32_t mask) override;

  void SetRadius(float radius);
  void SetHeight(float height);
  float GetRadius() const { return m_Radius; }
  float GetHeight() const { return m_Height; }
  void SetSkinWidth(float width) { m_SkinWidth = width; }
  void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
  void SetStepOffset(float offset) { m_StepOffset = offset; }
  void SetCenter(const Vector3f& centre) { m_Center = centre; }
  /// The kit radius and cylinder height under the Transform's world scale.
  void GetScaledRadiusAndHeight(float& radius, float& height) const;
  /// The kit description of this controller.
  void FillDescription(physx::PxCapsuleControllerDesc& desc) const;
  /// Logs what makes the settings invalid; false when something does.
  bool ValidateSettings() const;

  /// Moves by `motion`; returns the collision flags (1 sides, 2 above, 4 below).
  uint8_t Move(const Vector3f& motion);
  void OnAnimatorMove(AnimatorMoveRecord& record);

  physx::PxController* GetController() const { return m_Controller; }
  const Vector3f& GetVelocity() const { return m_Velocity; }
  uint8_t GetCollisionFlags() const { return m_CollisionFlags; }
  float GetFallSpeed() const { return m_FallSpeed; }

  /// The controller manager of the main scene (made by the physics class initialisation).
  static void CreateControllerManager();
  static void ReleaseControllerManager();
  static void RecreateControllerManager();
  static physx::PxControllerManager* GetControllerManager();

 private:
  physx::PxController* m_Controller = nullptr;
  ControllerContactFilter m_ContactFilter;

 public:
  // Serialized settings, then the run-time state.
  float m_MinMoveDistance = 0.001f;
  float m_SkinWidth = 0.08f;
  float m_SlopeLimit = 45;
  float m_StepOffset = 0.3f;
  float m_Height = 2;
  float m_Radius = 0.3f;
  Vector3f m_Center = Vector3f(0, 0, 0);
  bool m_DetectCollisions = true;
  float m_FallSpeed = 0;
  Vector3f m_Velocity = Vector3f(0, 0, 0);
  uint8_t m_CollisionFlags = 0;
  double m_LastMoveTime = 0;
};

/// Builds the managed "ControllerColliderHit" of a hit message; the managed physics classes
/// install it.
using ManagedControllerHitFactory = void* (*)(const ControllerHitMessage& message);
void SetManagedControllerHitFactory(ManagedControllerHitFactory factory);
