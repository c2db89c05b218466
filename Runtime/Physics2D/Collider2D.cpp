/*
 * Keeps Box2D fixtures in step with a component's settings, transform and activity. A rebuild runs
 * through RecreateShapes: wake the neighbours, destroy, then call the subclass's CreateShapes,
 * which asks CalculateBodyAndMatrix where to build and hands its shapes to CreateFixtures. An
 * empty m_Fixtures means that the collider has no body. m_BodyMatrix and m_BodyScale hold the pose
 * the fixtures were built with, and OnTransformChanged compares against them to skip moves that
 * change nothing relative to the body. Before fixtures are destroyed in a live world, the
 * collision listener learns whether their contact pairs may resume.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_shape.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<Collider2D*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
void HandleLayersChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<Collider2D*>(receiver)->OnLayersChanged();
}

constexpr float kWeldDistanceSquared = 6.25e-6f;  // half the library's linear slop, squared

float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
float LengthSquared(const Vector2f& v) { return v.x * v.x + v.y * v.y; }

}  // namespace

// Repeats on a copy the steps of the library's own polygon setup: weld close points, wrap a hull,
// then measure it. The caller's points are neither changed nor reordered.
bool ValidatePolygonPoints2D(const Vector2f* points, int32_t count) {
  if (!points || count < 3 || count > 8) return false;
  Vector2f kept[8];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    bool unique = true;
    // A point closer than 0.0025 to one already kept is dropped, so the first of a cluster stands
    // for the rest.
    for (int32_t j = 0; j < n && unique; ++j) unique = LengthSquared(points[i] - kept[j]) >= kWeldDistanceSquared;
    if (unique) kept[n++] = points[i];
  }
  if (n < 3) return false;
  // Gift wrapping from the rightmost point (the lower one on a tie).
  int32_t start = 0;
  for (int32_t i = 1; i < n; ++i)
    if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y)) start = i;
  int32_t hull[8];
  int32_t m = 0;
  int32_t current = start;
  for (;;) {
    // Rounding could keep the walk from returning to its start; hull has eight entries, so the
    // walk gives up once they are full.
    if (m == 8) return false;
    hull[m] = current;
    int32_t next = 0;
    for (int32_t j = 1; j < n; ++j) {
      if (next == current) {
        next = j;
        continue;
      }
      const Vector2f r = kept[next] - kept[hull[m]];
      const Vector2f v = kept[j] - kept[hull[m]];
      const float c = Cross(r, v);
      // A negative cross product puts kept[j] to the right of the candidate edge, so the edge must
      // swing out to it; on a tie the farther point wins, which drops points in the middle of a
      // side. In a unit square starting from (1, 0), the candidate (0, 0) gives r = (-1, 0); for
      // (1, 1), v = (0, 1) and c = -1, so (1, 1) comes next and the hull runs counter-clockwise.
      if (c < 0.0f || (c == 0.0f && LengthSquared(v) > LengthSquared(r))) next = j;
    }
    ++m;
    current = next;
    if (next == start) break;
  }
  if (m < 3) return false;
  constexpr float kEpsilon = 1.1920929e-7f;
  float twiceArea = 0.0f;
  for (int32_t i = 0; i < m; ++i) {
    const Vector2f& a = kept[hull[i]];
    const Vector2f& b = kept[hull[(i + 1) % m]];
    if (LengthSquared(b - a) <= kEpsilon * kEpsilon) return false;
    // Sums a fan of triangles from the first hull point: a unit square adds 0, 1, 1 and 0, twice
    // its area of 1.
    twiceArea += Cross(a - kept[hull[0]], b - kept[hull[0]]);
  }
  const float area = 0.5f * twiceArea;
  return std::isfinite(area) && area > kEpsilon;
}

// The result points into the message's own list, so it must not be kept once that list is gone.
const std::vector<Vector2f>* FirstUpdatedPath2D(const MessageData& data) {
  const auto* paths = static_cast<const std::vector<std::vector<Vector2f>>*>(data.data.pointerValue);
  return paths && !paths->empty() ? &paths->front() : nullptr;
}

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {
  m_BodyMatrix.SetIdentity();
}

Collider2D::~Collider2D() = default;

void Collider2D::InitializeClass() {
  RegisterMessageCallback(kCollider2DClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kCollider2DClassID, kOnLayersChanged, &HandleLayersChanged, kMessageParameterNone);
}

template <class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Density, "m_Density", kMetaReferenceField);
  transfer.Transfer(m_Material, "m_Material");
  transfer.Transfer(m_IsTrigger, "m_IsTrigger");
  transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
  transfer.Align();
  transfer.Transfer(m_Offset, "m_Offset", kMetaCompactValue);
}

VELTO_INSTANTIATE_TRANSFER(Collider2D)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Collider2D)

bool Collider2D::IsObjectActive() const { return m_GameObject && m_GameObject->IsActive(); }

void Collider2D::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  if (!IsObjectActive()) return;
  // Loads and activations leave the creation to AddToManager; clones, components added at run
  // time and edits build the fixtures from the loaded values.
  if (mode == kLoadCompleteAfterCreation || (mode & (kLoadCompleteAfterCopy | kLoadCompleteAfterAnimation))) {
    RecreateShapes(true);
    // RecreateShapes wakes bodies through the old fixtures, and a first build has none, so the
    // holding body is woken here.
    if (b2Body* body = GetBody(); body && body->GetType() != b2_staticBody) body->SetAwake(true);
  }
}

void Collider2D::CheckConsistency() {
  Super::CheckConsistency();
  // std::clamp passes NaN through, hence the separate test; infinity becomes 1000000 and -5
  // becomes 0.
  m_Density = std::isnan(m_Density) ? 1.0f : std::clamp(m_Density, 0.0f, 1000000.0f);
  if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y)) m_Offset = Vector2f(0, 0);
}

void Collider2D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Density = 1.0f;
  m_Material = PhysicsMaterial2DPPtr();
  m_IsTrigger = false;
  m_UsedByEffector = false;
  m_Offset = Vector2f(0, 0);
}

void Collider2D::Deactivate(int32_t mode) {
  Super::Deactivate(mode);
  DestroyShapes(false);
  // Comes after the fixtures are gone, because destroying them can still call EndContact, which
  // looks the pair up. Erasing the pairs leaves no pointer to this collider in the listener's
  // table.
  GetCollisionListener2D().RemovePairsOfCollider(*this);
}

void Collider2D::AddToManager() {
  // OnLoadComplete may have built the fixtures already, and CreateFixtures appends, so a second
  // build would double them.
  if (m_Fixtures.empty()) CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager() { DestroyShapes(false); }

b2Body* Collider2D::GetBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures.front()->GetBody(); }

void Collider2D::WakeContactBodies() {
  b2Body* body = GetBody();
  if (!body) return;
  // The list covers the whole body, so contacts of other colliders on it count too. A body asleep
  // on a fixture that vanishes would otherwise hang where it rested.
  for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    for (b2Body* touched : {edge->contact->GetFixtureA()->GetBody(), edge->contact->GetFixtureB()->GetBody()})
      if (!touched->IsAwake()) touched->SetAwake(true);
}

void Collider2D::RecreateShapes(bool keepContacts, Rigidbody2D* ignored) {
  // Must run before DestroyShapes, which takes away the fixtures and contacts that this walk
  // needs.
  WakeContactBodies();
  if (!IsObjectActive()) {
    DestroyShapes(false);
    return;
  }
  // A disabled collider gets no new fixtures that could touch again, so its pairs are cancelled
  // rather than kept.
  DestroyShapes(keepContacts && GetEnabled());
  if (GetEnabled()) CreateShapes(ignored);
}

void Collider2D::DestroyShapes(bool keepContacts) {
  m_BodyMatrix.SetIdentity();
  if (m_Fixtures.empty()) return;
  if (!Physics2DWorld::GetWorld()) {
    m_Fixtures.clear();  // the world went first and took the fixtures with it
    return;
  }
  // Kept pairs resume when the new fixtures touch again; cancelled ones end without Exit.
  GetCollisionListener2D().SetPairStateForCollider(
      *this, keepContacts ? ContactPair2D::kResumable : ContactPair2D::kCancelled);
  b2Body* body = m_Fixtures.front()->GetBody();
  // Destroying a touching fixture calls EndContact, which would turn the pair into an exit had its
  // state not been set beforehand.
  for (b2Fixture* fixture : m_Fixtures) body->DestroyFixture(fixture);
  ResetBody2DMass(*body);
  m_Fixtures.clear();
  m_Fixtures.shrink_to_fit();
}

b2Body* Collider2D::CalculateBodyAndMatrix(Rigidbody2D* ignored, Matrix4x4f& matrix) const {
  Transform* transform = GetTransform();
  if (!transform) {
    matrix.SetIdentity();
    return Physics2DWorld::GetGroundBody();
  }
  // Without a rigid body the fixtures sit on the ground body at the origin: M is the
  // collider's local-to-world matrix.
  matrix = transform->GetLocalToWorldMatrix();
  for (Transform* t = transform; t; t = t->GetParent()) {
    GameObject* go = t->GetGameObjectPtr();
    auto* rigidbody = go ? static_cast<Rigidbody2D*>(go->QueryComponentExactClass(kRigidbody2DClassID)) : nullptr;
    // A rigid body that is ignored, inactive or still without a Box2D body does not end the climb;
    // the next ancestor gets its chance.
    if (!rigidbody || rigidbody == ignored || !go->IsActive() || !rigidbody->GetBody()) continue;
    // The body carries the rigid body's position and its angle about Z; the rest is baked in.
    const float angle = Rotation2DAngle(t->GetRotation());
    const Quaternionf aboutZ(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    Matrix4x4f toBody;
    toBody.SetInverseTranslationRotation(t->GetPosition(), aboutZ);
    // Applied right to left: collider to world, then world to body. With the rigid body at (3, 2),
    // unrotated, and the collider at (5, 2), the collider's origin lands at (2, 0). The inverse
    // has no scale, so scale stays in the matrix and ends up in the shape.
    matrix = toBody * matrix;
    return rigidbody->GetBody();
  }
  return Physics2DWorld::GetGroundBody();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const {
  // The ground body is static and stands for no rigid body, so static bodies are passed over here.
  if (b2Body* body = GetBody(); body && body->GetType() != b2_staticBody)
    return reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
  if (!search || !m_GameObject) return nullptr;
  // Unlike CalculateBodyAndMatrix, this search takes the nearest rigid body even if it is inactive
  // or has no Box2D body yet.
  for (Transform* t = GetTransform(); t; t = t->GetParent())
    if (GameObject* go = t->GetGameObjectPtr())
      if (Component* rigidbody = go->QueryComponentExactClass(kRigidbody2DClassID))
        return static_cast<Rigidbody2D*>(rigidbody);
  return nullptr;
}

void Collider2D::CreateFixtures(const Matrix4x4f& matrix, b2Body& body, const b2Shape* const* shapes, size_t count) {
  if (!IsObjectActive() || !GetEnabled() || count == 0) return;
  b2FixtureDef def;
  def.friction = 0.4f;  // no 2D material class: references never resolve
  def.restitution = 0.0f;
  def.restitutionThreshold = GetPhysics2DTuning().velocityThreshold;
  def.isSensor = m_IsTrigger;
  // The collision listener reads this pointer back to find the collider of a contact.
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  // Made without density so that no fixture resets the mass; the density follows.
  def.density = 0.0f;
  auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body.GetUserData().pointer);
  // m_Density counts only under automatic mass; otherwise, and on a body without a rigid body, the
  // density is 1.
  const float density = rigidbody && rigidbody->GetUseAutoMass() ? m_Density : 1.0f;
  m_Fixtures.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    def.shape = shapes[i];
    b2Fixture* fixture = body.CreateFixture(&def);
    fixture->SetDensity(density);
    m_Fixtures.push_back(fixture);
  }
  ResetBody2DMass(body);
  // Reached only when fixtures were made. After a refused shape the matrix stays at the identity
  // set by DestroyShapes, so a later transform change compares as different and can try again.
  m_BodyMatrix = matrix;
  m_BodyScale = rigidbody && rigidbody->GetTransform() ? rigidbody->GetTransform()->GetLocalScale() : Vector3f(1, 1, 1);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const {
  if (!IsObjectActive()) return false;
  const b2Vec2 p(point.x, point.y);
  // The point is tested against sensors as well; edge and chain shapes have no inside and never
  // hold a point.
  return std::any_of(m_Fixtures.begin(), m_Fixtures.end(), [&](const b2Fixture* f) { return f->TestPoint(p); });
}

void Collider2D::SetIsTrigger(bool trigger) {
  if (trigger == m_IsTrigger) return;
  m_IsTrigger = trigger;
  RecreateShapes(true);
}

void Collider2D::SetOffset(const Vector2f& offset) {
  const Vector2f change = offset - m_Offset;
  m_Offset = offset;
  if (LengthSquared(change) > 1e-10f) RecreateShapes(true);
}

void Collider2D::OnTransformChanged(uint32_t mask) {
  if (!IsAddedToManager() || !Physics2DManager::ColliderTransformMessagesEnabled()) return;
  if (mask & kTransformParentChanged) {
    b2Body* body = GetBody();
    const Rigidbody2D* holding = body && body->GetType() != b2_staticBody
                                     ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer)
                                     : nullptr;
    // After a change of parent, another rigid body may govern the collider, and the fixtures must
    // move to its body even if the pose is the same.
    if (FindActiveRigidbody2D(m_GameObject, nullptr) != holding) {
      RecreateShapes(true);
      return;
    }
  }
  Matrix4x4f matrix;
  b2Body* body = CalculateBodyAndMatrix(nullptr, matrix);
  auto* rigidbody = body ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer) : nullptr;
  const Vector3f scale =
      rigidbody && rigidbody->GetTransform() ? rigidbody->GetTransform()->GetLocalScale() : Vector3f(1, 1, 1);
  const Vector3f scaleChange = scale - m_BodyScale;
  bool same = scaleChange.x * scaleChange.x + scaleChange.y * scaleChange.y + scaleChange.z * scaleChange.z <= 1e-10f;
  // When the rigid body and the collider move together by (4, 0), the body's inverse cancels the
  // shift, the matrix matches and nothing is rebuilt. On the ground body nothing cancels it, so
  // each real move rebuilds.
  for (int i = 0; i < 16 && same; ++i) same = std::fabs(matrix.m_Data[i] - m_BodyMatrix.m_Data[i]) <= 1e-5f;
  if (same) return;
  if (mask & (kTransformScaleChanged | kTransformPositionChanged | kTransformRotationChanged)) RecreateShapes(true);
}

void Collider2D::OnLayersChanged() {
  // Refilter flags the existing contacts to be judged again in the next step, so the fixtures stay
  // and pairs that may still collide go on unbroken.
  for (b2Fixture* fixture : m_Fixtures) fixture->Refilter();
  if (b2Body* body = GetBody()) body->SetAwake(true);
}
