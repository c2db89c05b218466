#pragma once
// The base of the 3D colliders (class 56, abstract): at most one kit shape, on the actor of the
// nearest active rigid body of the game object or its ancestors, or else on a static actor of
// its own in the main scene. The base decides when the shape exists, its material and flags,
// and the four filter words the scene's filter shader reads: word 0 the layer and the contact
// report bits, words 1 and 3 the collider's address, word 2 the body bits. A shape on a body
// sits at its pose relative to the body's Transform. Main thread only.

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/PhysicsManager.h"

class Matrix4x4f;
class Rigidbody;
class Transform;
struct Ray;
struct RaycastHit;

/// Contact-report bits of filter word 0 for a game object's message interest.
uint32_t ContactReportBitsOfInterest(uint32_t interest);
/// Whether every component is finite (stored centres that are not are refused).
bool IsFiniteVector(const Vector3f& v);

class Collider : public Component {
  VELTO_DECLARE_OBJECT_CLASS(Collider, Component)

 public:
  Collider(MemoryLabel label, ObjectCreationMode mode);
  ~Collider() override;

  static void InitializeClass();

  void OnLoadComplete(int32_t mode) override;
  void OnMessageInterestChanged(uint32_t mask) override;
  void Deactivate(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  virtual void SetEnabled(bool enabled);
  bool GetEnabled() const { return m_Enabled != 0; }
  virtual void SetIsTrigger(bool trigger);
  bool GetIsTrigger() const { return m_IsTrigger != 0; }
  /// The rigid body holding the shape (its actor's user data); null for a static collider.
  Rigidbody* GetRigidbody() const;
  virtual AABB GetBounds() const;
  virtual void Create(Component* ignoreBody) = 0;
  virtual void ScaleChanged() = 0;
  virtual void Cleanup();
  void Recreate();
  void CreateIfActive();
  virtual Matrix4x4f GetWorldPoseMatrix() const;
  virtual void TransformChanged(uint32_t mask);
  virtual void UpdateStaticPose();

  void SetMaterial(int32_t materialInstanceID);
  int32_t GetMaterialInstanceID() const { return m_Material.GetInstanceID(); }
  void OnLayersChanged();
  void OnForceRecreate();
  void SetCollisionsDisabled(bool disabled);
  void RecreateIgnoringBody(Component* body);
  /// The collider's ignore list (sorted by address).
  void IgnoreCollision(Collider& other, bool ignore);
  bool IsIgnoring(const Collider& other) const;
  /// Whether any two colliders (or one and itself) ignore each other.
  static bool AnyIgnoredPairs();
  /// The ray against this collider's shape alone (no layer, trigger or enabled test).
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

  physx::PxShape* GetShape() const { return m_Shape; }
  /// The shape went away with its body's actor.
  void ForgetShape() { m_Shape = nullptr; }
  /// Asks the shape's rigid body to spread its mass again.
  void UpdateBodyMass();
  float GetContactOffset() const { return m_ContactOffset; }

 protected:
  void CreateActorAndShape(const physx::PxGeometry& geometry, Component* ignoreBody);
  void CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int32_t detectionMode,
                   bool collisionsDisabled);
  Rigidbody* FindAttachedRigidbody(Component* ignoreBody) const;
  /// The collider's frame relative to the body's Transform (scale ignored); false when not finite.
  bool CalculateLocalPose(const Transform& bodyTransform, Matrix4x4f& out) const;
  void SetLocalPose(const Matrix4x4f& local);
  /// On a body: the shape's local pose from the current Transforms (the body woken).
  void UpdateBodyLocalPose();
  /// What a shaped collider does after its Transform changed: the new scale into the geometry,
  /// the static pose or the pose on the body, and the body's mass when it may have moved.
  void FollowTransformChange(uint32_t mask);
  /// The shape flags for the trigger setting, the geometry and the actor.
  uint8_t ComputeShapeFlags(uint8_t flags, physx::PxGeometryType::Enum geometry,
                            const physx::PxRigidActor& actor) const;
  bool IsActiveAndEnabled() const;
  /// Leaves every ignored pair this collider is in.
  void ForgetIgnoredPairs();

  PhysicMaterialPPtr m_Material;
  physx::PxShape* m_Shape = nullptr;
  uint8_t m_IsTrigger = 0;
  uint8_t m_Enabled = 1;
  std::vector<Collider*> m_IgnoreList;
  float m_ContactOffset = 0;
};

/// Fills a hit record from a kit hit (the shape's collider; the face index through the mesh's
/// triangle remap, -1 for other geometry).
void FillRaycastHit(const physx::PxRaycastHit& kitHit, RaycastHit& hit);
