/*
 * Runs the fixed step of the 2D world and carries body poses into Transforms. Step saves previous
 * poses, advances the world, writes awake bodies back through the depth lists and then dispatches
 * contacts; Interpolate later blends or extrapolates from the poses that step left. Both share
 * file-level state: s_DepthLists holds the filed bodies, and s_Interpolated is a selection of them
 * that the next Step refills once s_ListsChanged is set. A module object forwards picking and
 * circle-cast batches to the queries, and InstallPhysics2DHooks connects or disconnects the player
 * loop.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <box2d/b2_body.h>
#include <box2d/b2_common.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace {

constexpr int32_t kDepthLists = 64;
std::array<std::vector<Rigidbody2D*>, kDepthLists> s_DepthLists;
// Refilled in Step from the depth lists, so it keeps their shallow-first order; a newly filed body
// joins at the next step.
std::vector<Rigidbody2D*> s_Interpolated;
bool s_ListsChanged = true;
bool s_TransformMessagesEnabled = true;

// The index stored in the body names its list, so only that list is searched; -1 means not filed
// and makes a second call do nothing. The erase keeps the order of the others.
void Unfile(Rigidbody2D& body) {
  const int32_t depth = body.GetDepthList();
  if (depth < 0) return;
  auto& list = s_DepthLists[size_t(depth)];
  list.erase(std::find(list.begin(), list.end(), &body));
  body.SetDepthList(-1);
}

bool Finite(const b2Vec2& p, float angle) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(angle); }

Quaternionf Multiply(const Quaternionf& a, const Quaternionf& b) {
  return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                     a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Quaternionf AboutZ(float angle) { return Quaternionf(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

/// The body's pose written to its Transform: x and y from the body, z kept; the twist about Z
/// follows the body angle while tilts about X and Y stay.
void WriteBack(Rigidbody2D& rigidbody, b2Body& body) {
  Transform* transform = rigidbody.GetTransform();
  if (!transform) return;
  // Done before the position is read, so what is written below comes from the pose after the
  // reset.
  if (!Finite(body.GetPosition(), body.GetAngle())) rigidbody.ResetNonFinitePose();
  const b2Vec2 p = body.GetPosition();
  const Vector3f position(p.x, p.y, transform->GetPosition().z);
  Quaternionf q = transform->GetRotation();
  // q and -q are the same rotation; with w at or above zero the twist below lies within half a
  // turn either way.
  if (q.w < 0) q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
  const float twist = 2.0f * std::atan2(q.z, q.w);
  // The missing turn is applied on the left, about the world's Z axis, so the tilts in q survive.
  // A body at 90 degrees with a twist of 30 gets a further 60.
  const Quaternionf rotation = Multiply(AboutZ(body.GetAngle() - twist), q);
  rigidbody.WritePose(position, rotation, true);
}

ManagedCollision2DFactory s_CollisionFactory = nullptr;

class Physics2DModule final : public IPhysics2D {
 public:
  void* CreateManagedCollision2D(void* record) override {
    return record && s_CollisionFactory ? s_CollisionFactory(*static_cast<const ContactPair2D*>(record)) : nullptr;
  }
  int32_t CircleCastBatch(const CircleCastSegment2D* segments, int32_t count, SegmentIntersectionHit* hits,
                          uint32_t layerMask, int32_t limit) override {
    return Physics2DManager::CircleCastBatch(segments, count, hits, layerMask, limit);
  }
  Object* RaycastClosestGameObject2D(const Ray& ray, float distance, uint32_t layerMask) override {
    RaycastHit2D hit;
    // Hits come sorted by depth along the ray, so a capacity of one yields the first collider met.
    if (Physics2DQuery::GetRayIntersectionNonAlloc(ray.origin, ray.direction, layerMask, &hit, 1, distance) != 1)
      return nullptr;
    // The hit belongs to the rigid body's object when the collider has one.
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false)) return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
  }
};

Physics2DModule s_Module;

/// The library caps a step's motion at 2 units and a quarter turn, the settings at their own
/// (larger) limits: a fixed step in which an awake body would pass the library's caps while
/// within the settings' is split into as many equal steps as it needs (at most 64).
int32_t SubStepsFor(b2World& world, float dt) {
  const Physics2DTuning& tuning = GetPhysics2DTuning();
  float needed = 1.0f;
  for (b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
    if (body->GetType() == b2_staticBody || !body->IsAwake()) continue;
    // Motion is cut to the settings' limit first, so speed beyond it adds no steps. At 300 units a
    // second and dt 0.02 the body would move 6 units; if the limit allows that, 6 / 2 gives three
    // steps.
    const float translation = std::min(body->GetLinearVelocity().Length() * dt, tuning.maxTranslation);
    const float rotation = std::min(std::fabs(body->GetAngularVelocity()) * dt, tuning.maxRotation);
    needed = std::max({needed, translation / b2_maxTranslation, rotation / b2_maxRotation});
  }
  return std::isfinite(needed) ? std::min(int32_t(std::ceil(needed)), 64) : 1;
}

}  // namespace

void Physics2DManager::AddBodyToDepthList(Rigidbody2D& body) {
  // Unfiling first keeps a body in one list at most; filing it again moves it to the end of the
  // list for its current depth.
  Unfile(body);
  Transform* transform = body.GetTransform();
  const int32_t depth = std::min(transform ? transform->GetDepth() : 0, kDepthLists - 1);
  s_DepthLists[size_t(depth)].push_back(&body);
  body.SetDepthList(depth);
  s_ListsChanged = true;
}

void Physics2DManager::RemoveBody(Rigidbody2D& body) {
  Unfile(body);
  // Both kinds of list hold raw pointers, so a body must leave them before it is destroyed, or
  // Step and Interpolate would follow a dangling one.
  s_Interpolated.erase(std::remove(s_Interpolated.begin(), s_Interpolated.end(), &body), s_Interpolated.end());
  s_ListsChanged = true;
}

bool Physics2DManager::ColliderTransformMessagesEnabled() { return s_TransformMessagesEnabled; }

int32_t Physics2DManager::CircleCastBatch(const CircleCastSegment2D* segments, int32_t count,
                                          SegmentIntersectionHit* hits, uint32_t layerMask, int32_t limit) {
  if (!segments || !hits || limit <= 0) return 0;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const float skin = GetPhysics2DTuning().linearSlop;
  int32_t written = 0;
  // The result buffer holds `limit` hits: the batch stops when it is full.
  for (int32_t i = 0; i < count && written < limit; ++i) {
    const CircleCastSegment2D& segment = segments[i];
    const Vector2f direction(segment.to[0] - segment.from[0], segment.to[1] - segment.from[1]);
    const float distance = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    RaycastHit2D hit;
    // A miss uses no slot, so hits[k] need not belong to segment k; segmentIndex ties them
    // together.
    if (Physics2DQuery::CircleCast(Vector2f(segment.from[0], segment.from[1]), direction, layerMask, &hit, 1,
                                   segment.radius, distance, -kInfinity, kInfinity) != 1)
      continue;
    SegmentIntersectionHit& out = hits[written++];
    out.segmentIndex = segment.index;
    out.point[0] = hit.centroid.x + hit.normal.x * skin;
    out.point[1] = hit.centroid.y + hit.normal.y * skin;
    out.point[2] = segment.to[2];
    out.normal[0] = hit.normal.x;
    out.normal[1] = hit.normal.y;
    out.normal[2] = 0.0f;
    out.colliderInstanceID = hit.collider->GetInstanceID();
    Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
    out.bodyInstanceID = body ? body->GetInstanceID() : out.colliderInstanceID;
  }
  return written;
}

void Physics2DManager::Step() {
  b2World* world = Physics2DWorld::GetWorld();
  TimeManager* time = GetTimeManager();
  if (!world || !time) return;
  const float dt = time->GetFixedDeltaTime();
  // Must run before the world steps: the pose saved here is the start of the blend in Interpolate.
  // A body whose mode has become 0 has its interpolation reset instead and stays listed until the
  // next refill.
  for (Rigidbody2D* body : s_Interpolated) {
    if (!body->GetBody() || !body->GetBody()->IsEnabled()) continue;
    if (body->GetInterpolation() != 0)
      body->SavePreviousPose();
    else
      body->ResetInterpolation(false);
  }
  const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
  const int32_t velocityIterations = settings ? settings->m_VelocityIterations : 8;
  const int32_t positionIterations = settings ? settings->m_PositionIterations : 3;
  const int32_t steps = SubStepsFor(*world, dt);
  // The parts add up to dt, and contacts are dispatched once after all of them, so a split step
  // yields one round of messages.
  for (int32_t i = 0; i < steps; ++i) world->Step(dt / float(steps), velocityIterations, positionIterations);

  s_TransformMessagesEnabled = false;
  if (s_ListsChanged) s_Interpolated.clear();
  for (auto& list : s_DepthLists) {
    // A write-back may file bodies anew (a Transform's depth cannot change here, but be safe
    // against growth): walk by index.
    for (size_t i = 0; i < list.size(); ++i) {
      Rigidbody2D* rigidbody = list[i];
      b2Body* body = rigidbody->GetBody();
      if (!body || !body->IsEnabled()) continue;
      // A turn or a root motion drove the body for this step only.
      rigidbody->ApplyPendingLinearVelocity();
      rigidbody->ApplyPendingAngularVelocity();
      if (s_ListsChanged && rigidbody->GetInterpolation() != 0) s_Interpolated.push_back(rigidbody);
      // A sleeping body needs no write-back. The check comes after the list is filled because the
      // body may wake before the next refill.
      if (!body->IsAwake()) continue;
      WriteBack(*rigidbody, *body);
    }
  }
  s_ListsChanged = false;
  // Back on before the dispatch, so that the handlers follow a Transform moved by a script's
  // collision message.
  s_TransformMessagesEnabled = true;
  // Scripts' immediate destruction waits while the messages go out, so every object a queued
  // message names stays valid.
  const bool forbidden = IsDestroyImmediateForbidden();
  SetDestroyImmediateForbidden(true);
  GetCollisionListener2D().DispatchContacts();
  // The earlier value goes back, not plain false, in case a caller had already forbidden it.
  SetDestroyImmediateForbidden(forbidden);
}

void Physics2DManager::Interpolate() {
  TimeManager* time = GetTimeManager();
  if (s_Interpolated.empty() || !time) return;
  s_TransformMessagesEnabled = false;
  // The difference is taken in double: two large times as floats lose the fraction of a step.
  const float elapsed = float(time->GetFrameTime() - time->GetFixedTime());
  // The share of a fixed step passed since the last one: frame time 1.03, fixed time 1.02 and a
  // step of 0.02 give 0.5.
  const float ratio = elapsed / time->GetFixedDeltaTime();
  for (Rigidbody2D* rigidbody : s_Interpolated) {
    b2Body* body = rigidbody->GetBody();
    Transform* transform = rigidbody->GetTransform();
    if (!body || !transform || !body->IsEnabled() || !rigidbody->IsPoseValid() || !body->IsAwake()) continue;
    Vector3f position;
    Quaternionf rotation;
    if (rigidbody->GetInterpolation() == 1) {
      // Clamped to 0..1, so the shown pose stays between the last two steps and trails the
      // simulation by up to one step; t = 0.5 is halfway.
      const float t = ratio < 0 ? 0.0f : std::min(ratio, 1.0f);
      position = rigidbody->GetCurrentPosition() * t + rigidbody->GetPreviousPosition() * (1.0f - t);
      rotation = QuaternionSlerp(rigidbody->GetPreviousRotation(), rigidbody->GetCurrentRotation(), t);
    } else if (rigidbody->GetInterpolation() == 2) {
      // The saved velocities while a turn drives the body: the motion it returns to.
      const Vector2f v = rigidbody->GetLinearVelocity();
      // Not clamped: the pose runs ahead of the last step by velocity times elapsed, so 5 units a
      // second for 0.01 s adds 0.05.
      position = rigidbody->GetCurrentPosition() + Vector3f(v.x * elapsed, v.y * elapsed, 0);
      const float omega = rigidbody->GetAngularVelocity();
      rotation = rigidbody->GetCurrentRotation();
      if (std::fabs(omega) > 1e-5f) rotation = Multiply(AboutZ(omega * elapsed), rotation);
    } else {
      continue;
    }
    position.z = transform->GetPosition().z;
    rigidbody->WritePose(position, rotation, false);
  }
  s_TransformMessagesEnabled = true;
}

void PublishPhysics2DInterface() { SetPhysics2DInterface(&s_Module); }

void SetManagedCollision2DFactory(ManagedCollision2DFactory factory) { s_CollisionFactory = factory; }

void InstallPhysics2DHooks(bool install) {
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.physics2DFixedStep = install ? &Physics2DManager::Step : nullptr;
  hooks.physics2DInterpolate = install ? &Physics2DManager::Interpolate : nullptr;
  // Removal also empties the lists, so a later install starts without old body pointers, and the
  // flag makes its first Step refill s_Interpolated.
  if (install) return;
  for (auto& list : s_DepthLists) list.clear();
  s_Interpolated.clear();
  s_ListsChanged = true;
}
