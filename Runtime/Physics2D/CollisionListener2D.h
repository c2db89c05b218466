#pragma once
// The 2D world's contact listener: one record per touching pair of colliders (counting the pair's
// fixture contacts) in an open-addressing table keyed by the two colliders, from which each
// dispatch after a fixed step queues Enter, Stay and Exit and sends them as the 2D collision or
// trigger messages to the objects of both sides. Colliders being rebuilt or removed, and rigid
// bodies going away, cancel, resume or drop their records. Main thread only (the library calls it
// from inside the world step). The dispatch forbids immediate destruction; Stay is queued while a
// rigid body of the pair is awake; a collider rebuilt keeping its contacts resumes its pairs, one
// disabled or removed cancels them without Exit.

#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2f.h"

class Collider2D;
class Rigidbody2D;

/// A pair record; the same layout serves as a queued message.
struct ContactPair2D {
  enum State : int32_t {
    kCancelled = 0,
    kEntered = 1,
    kExited = 2,
    kEnteredAndExited = 3,
    kStaying = 4,
    kResumable = 5
  };

  Rigidbody2D* rigidbodyA = nullptr;
  Rigidbody2D* rigidbodyB = nullptr;
  Collider2D* colliderA = nullptr;
  Collider2D* colliderB = nullptr;
  int32_t pointCount = 0;
  int32_t touchCount = 0;
  Vector2f normal = Vector2f(0, 0);
  Vector2f points[2] = {Vector2f(0, 0), Vector2f(0, 0)};
  float separations[2] = {0, 0};
  Vector2f relativeVelocity = Vector2f(0, 0);
  int32_t state = kCancelled;
  uint8_t swap = 0;
  uint8_t trigger = 0;
  uint8_t reported = 0;
  uint8_t enabled = 1;
};

/// The table's hash of two instance ids (the first four steps of a 32-bit integer hash, b mixed
/// in after the second).
uint32_t HashColliderPair2D(uint32_t a, uint32_t b);

class CollisionListener2D final : public b2ContactListener {
 public:
  CollisionListener2D();

  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

  /// After a step: the records become queued messages, which are then delivered.
  void DispatchContacts();
  /// The first half of the dispatch: the records queued by state (kept for delivery).
  const std::vector<ContactPair2D>& QueueContacts();
  /// The second half: each queued message sent to the objects of both sides.
  void DeliverQueued();

  void SetPairStateForCollider(const Collider2D& collider, int32_t state);
  void RemovePairsOfCollider(const Collider2D& collider);
  void RemovePairsOfRigidbody(const Rigidbody2D& rigidbody);

  /// The record of a pair, or null.
  const ContactPair2D* FindPair(const Collider2D& a, const Collider2D& b) const;
  size_t GetPairCount() const { return m_Live; }
  size_t GetBucketCount() const { return m_Buckets.size(); }
  /// Every record and queued message dropped (a new world).
  void Clear();

 private:
  struct Bucket {
    const Collider2D* first;
    const Collider2D* second;
    ContactPair2D pair;
  };
  static bool IsEmpty(const Bucket& b) { return !b.first && !b.second; }
  static bool IsErased(const Bucket& b);
  size_t Probe(const Collider2D* first, const Collider2D* second, bool forInsert) const;
  ContactPair2D* Find(const Collider2D* a, const Collider2D* b);
  ContactPair2D& Insert(const Collider2D* a, const Collider2D* b);
  void Erase(Bucket& bucket);
  void Resize(size_t count);

  std::vector<Bucket> m_Buckets;
  size_t m_Live = 0;
  size_t m_Used = 0;  // live and erased buckets
  bool m_ErasedSinceCheck = false;
  std::vector<ContactPair2D> m_Queue;
  // The state each message was queued with: a copy cancelled before its delivery keeps its kind.
  std::vector<int32_t> m_QueuedStates;
};

/// The listener of the one 2D world.
CollisionListener2D& GetCollisionListener2D();
