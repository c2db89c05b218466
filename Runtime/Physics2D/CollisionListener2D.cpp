/*
 * Gathers Box2D's contact callbacks into one record per pair of colliders and turns the records
 * into enter, stay and exit messages. BeginContact, PreSolve and EndContact update the records;
 * QueueContacts then copies them into a queue and moves their states on, and DeliverQueued sends
 * that queue. The records sit in an open-addressing hash table keyed by the two colliders. Message
 * handlers may destroy or change colliders during delivery, so the functions that cancel or remove
 * pairs mark the queue as well as the table.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <algorithm>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace {

constexpr size_t kMinimumBuckets = 32;
// An all-ones address marks an erased bucket, while null marks an empty one. It is compared and
// never dereferenced.
const Collider2D* const kErasedKey = reinterpret_cast<const Collider2D*>(~uintptr_t(0));

Collider2D* ColliderOf(b2Fixture* fixture) { return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer); }

/// The key's order: the smaller instance id first.
void Order(const Collider2D*& a, const Collider2D*& b) {
  // Ids 12 and 7 are stored as 7, 12 whichever way the contact lists them, so a pair has a single
  // bucket.
  if (b->GetInstanceID() < a->GetInstanceID()) std::swap(a, b);
}

bool SideIsLive(const Collider2D* collider) {
  return collider && collider->GetGameObjectPtr() && collider->GetGameObjectPtr()->IsActive() && collider->GetEnabled();
}

}  // namespace

// The two ids enter at different stages, so swapping them changes the result; callers must order
// the pair first. Unsigned overflow simply wraps.
uint32_t HashColliderPair2D(uint32_t a, uint32_t b) {
  const uint32_t h = (a + 0x7ED55D16u) + (a << 12);
  const uint32_t t = h ^ 0xC761C23Cu ^ (h >> 19) ^ b;
  const uint32_t u = (t + 0x165667B1u) + (t << 5);
  return (u + 0xD3A2646Cu) ^ (u << 9);
}

CollisionListener2D& GetCollisionListener2D() {
  static CollisionListener2D listener;
  return listener;
}

CollisionListener2D::CollisionListener2D() { m_Buckets.assign(kMinimumBuckets, Bucket{nullptr, nullptr, {}}); }

bool CollisionListener2D::IsErased(const Bucket& b) { return b.first == kErasedKey && b.second == kErasedKey; }

// Returns the bucket of the pair, or for an insert the bucket to fill; SIZE_MAX means there is
// none. The bucket count must be a power of two, both for the mask and for the growing steps to
// reach each bucket once: with 32 buckets, a start at 30 goes on to 31, 1 and 4.
size_t CollisionListener2D::Probe(const Collider2D* first, const Collider2D* second, bool forInsert) const {
  const size_t mask = m_Buckets.size() - 1;
  size_t index = HashColliderPair2D(uint32_t(first->GetInstanceID()), uint32_t(second->GetInstanceID())) & mask;
  size_t erased = SIZE_MAX;
  for (size_t step = 1; step <= m_Buckets.size(); ++step) {
    const Bucket& bucket = m_Buckets[index];
    if (bucket.first == first && bucket.second == second) return index;
    // An empty bucket ends the search, but an erased one must not, since the pair may have been
    // placed beyond it. An insert takes the first erased bucket it passed.
    if (IsEmpty(bucket)) return forInsert ? (erased != SIZE_MAX ? erased : index) : SIZE_MAX;
    if (IsErased(bucket) && erased == SIZE_MAX) erased = index;
    index = (index + step) & mask;
  }
  return forInsert ? erased : SIZE_MAX;
}

// The pointer leads into the table and goes stale when Insert resizes it.
ContactPair2D* CollisionListener2D::Find(const Collider2D* a, const Collider2D* b) {
  Order(a, b);
  const size_t index = Probe(a, b, false);
  return index == SIZE_MAX ? nullptr : &m_Buckets[index].pair;
}

const ContactPair2D* CollisionListener2D::FindPair(const Collider2D& a, const Collider2D& b) const {
  const Collider2D* first = &a;
  const Collider2D* second = &b;
  Order(first, second);
  const size_t index = Probe(first, second, false);
  return index == SIZE_MAX ? nullptr : &m_Buckets[index].pair;
}

// Re-inserts the live pairs by hash and leaves the erased marks behind, so afterwards m_Used
// equals m_Live.
void CollisionListener2D::Resize(size_t count) {
  std::vector<Bucket> old;
  old.swap(m_Buckets);
  m_Buckets.assign(count, Bucket{nullptr, nullptr, {}});
  m_Live = m_Used = 0;
  for (const Bucket& bucket : old) {
    if (IsEmpty(bucket) || IsErased(bucket)) continue;
    const size_t index = Probe(bucket.first, bucket.second, true);
    m_Buckets[index] = bucket;
    ++m_Live;
    ++m_Used;
  }
}

// Expects a pair that is not yet in the table. Both size checks come before the probe, because a
// resize moves the buckets.
ContactPair2D& CollisionListener2D::Insert(const Collider2D* a, const Collider2D* b) {
  Order(a, b);
  if (m_ErasedSinceCheck) {
    m_ErasedSinceCheck = false;
    // Halves the table while less than a fifth is live: 10 pairs in 128 buckets shrink it to 64
    // and then to 32.
    size_t count = m_Buckets.size();
    while (count > kMinimumBuckets && double(m_Live) < 0.2 * double(count)) count /= 2;
    if (count != m_Buckets.size()) Resize(count);
  }
  // m_Used counts erased buckets too, as they lengthen searches. With 16 of 32 used and all live,
  // the table grows to 64; with 5 of those 16 live, it is rebuilt at 32, which just sheds the
  // marks.
  if (double(m_Used + 1) > 0.5 * double(m_Buckets.size())) {
    size_t count = kMinimumBuckets;
    while (double(count) * 0.5 <= double(m_Live + 1)) count *= 2;
    Resize(count);
  }
  const size_t index = Probe(a, b, true);
  Bucket& bucket = m_Buckets[index];
  // A reused erased bucket is already part of m_Used.
  if (IsEmpty(bucket)) ++m_Used;
  bucket = Bucket{a, b, {}};
  ++m_Live;
  return bucket.pair;
}

// Does not resize, so loops over m_Buckets may erase as they go; shrinking waits for the next
// Insert.
void CollisionListener2D::Erase(Bucket& bucket) {
  bucket.first = bucket.second = kErasedKey;
  bucket.pair = ContactPair2D();
  --m_Live;
  m_ErasedSinceCheck = true;
}

void CollisionListener2D::Clear() {
  m_Buckets.assign(kMinimumBuckets, Bucket{nullptr, nullptr, {}});
  m_Live = m_Used = 0;
  m_ErasedSinceCheck = false;
  m_Queue.clear();
  m_QueuedStates.clear();
}

void CollisionListener2D::BeginContact(b2Contact* contact) {
  b2Fixture* fixtureA = contact->GetFixtureA();
  b2Fixture* fixtureB = contact->GetFixtureB();
  Collider2D* a = ColliderOf(fixtureA);
  Collider2D* b = ColliderOf(fixtureB);
  if (!a || !b) return;
  ContactPair2D* pair = Find(a, b);
  bool resume = false;
  if (pair) {
    pair->enabled = contact->IsEnabled();
    if (pair->state == ContactPair2D::kEntered || pair->state == ContactPair2D::kStaying) {
      // Colliders with several fixtures can touch through several contacts at once; later ones
      // just raise the count that EndContact lowers.
      ++pair->touchCount;
      return;
    }
    resume = pair->state == ContactPair2D::kResumable;
  } else {
    pair = &Insert(a, b);
  }
  // Read before the record is wiped on the next line. A resumed pair keeps it and goes on as
  // staying, so its scripts get no second enter message.
  const uint8_t reported = pair->reported;
  *pair = ContactPair2D();
  pair->rigidbodyA = a->GetAttachedRigidbody(false);
  pair->rigidbodyB = b->GetAttachedRigidbody(false);
  pair->colliderA = a;
  pair->colliderB = b;
  pair->touchCount = 1;
  pair->trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
  pair->enabled = contact->IsEnabled();
  pair->state = resume ? ContactPair2D::kStaying : ContactPair2D::kEntered;
  pair->reported = resume ? reported : 0;
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*) {
  Collider2D* a = ColliderOf(contact->GetFixtureA());
  Collider2D* b = ColliderOf(contact->GetFixtureB());
  if (!a || !b) return;
  ContactPair2D* pair = Find(a, b);
  if (!pair) return;
  pair->enabled = contact->IsEnabled();
  if (pair->state != ContactPair2D::kEntered && pair->state != ContactPair2D::kStaying &&
      pair->state != ContactPair2D::kResumable)
    return;
  // Box2D does not call this for sensors, so trigger pairs carry no points. With several contacts
  // in one pair, the last one solved overwrites the others.
  pair->pointCount = contact->GetManifold()->pointCount;
  b2WorldManifold world;
  contact->GetWorldManifold(&world);
  pair->normal = Vector2f(world.normal.x, world.normal.y);
  for (int i = 0; i < 2; ++i) {
    pair->points[i] = Vector2f(world.points[i].x, world.points[i].y);
    pair->separations[i] = world.separations[i];
  }
  const b2Body* bodyA = contact->GetFixtureA()->GetBody();
  const b2Body* bodyB = contact->GetFixtureB()->GetBody();
  const b2Vec2 p = world.points[0];
  const auto velocityAt = [&](const b2Body* body) {
    const b2Vec2 r = p - body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    // The velocity of a body at the contact is its linear part plus the turn about its centre: w =
    // 2 and r = (0, 1) add (-2, 0).
    return body->GetLinearVelocity() + b2Vec2(-w * r.y, w * r.x);
  };
  const b2Vec2 relative = velocityAt(bodyB) - velocityAt(bodyA);
  pair->relativeVelocity = Vector2f(relative.x, relative.y);
}

void CollisionListener2D::EndContact(b2Contact* contact) {
  Collider2D* a = ColliderOf(contact->GetFixtureA());
  Collider2D* b = ColliderOf(contact->GetFixtureB());
  if (!a || !b) return;
  ContactPair2D* pair = Find(a, b);
  if (!pair) return;
  // The pair ends when its last contact does.
  if (--pair->touchCount > 0) return;
  if (!SideIsLive(pair->colliderA) || !SideIsLive(pair->colliderB)) {
    pair->state = ContactPair2D::kCancelled;
    return;
  }
  // States set by DestroyShapes stand, so a rebuild can still resume the pair and a cancelled one
  // ends without an exit.
  if (pair->state == ContactPair2D::kCancelled || pair->state == ContactPair2D::kResumable) return;
  // A pair that ended before it was ever queued still owes its enter message, so it gets a state
  // of its own that yields both.
  pair->state = pair->reported ? ContactPair2D::kExited : ContactPair2D::kEnteredAndExited;
}

// Takes a snapshot in bucket order, not in the order of contact. Ended pairs leave the table here;
// the others become staying for the next round.
const std::vector<ContactPair2D>& CollisionListener2D::QueueContacts() {
  m_Queue.clear();
  m_QueuedStates.clear();
  for (Bucket& bucket : m_Buckets) {
    if (IsEmpty(bucket) || IsErased(bucket)) continue;
    ContactPair2D& pair = bucket.pair;
    switch (pair.state) {
      case ContactPair2D::kEnteredAndExited:
        m_Queue.push_back(pair);
        m_Queue.back().state = ContactPair2D::kEntered;
        pair.state = ContactPair2D::kExited;
        // Queued before Erase, which resets the record.
        m_Queue.push_back(pair);
        Erase(bucket);
        break;
      case ContactPair2D::kResumable:
        // Nothing touched again since the fixtures were rebuilt, so the pair ends with an exit
        // after all.
        pair.state = ContactPair2D::kExited;
        m_Queue.push_back(pair);
        Erase(bucket);
        break;
      case ContactPair2D::kExited:
        m_Queue.push_back(pair);
        Erase(bucket);
        break;
      case ContactPair2D::kCancelled: Erase(bucket); break;
      default: {
        pair.reported = 1;
        const bool awake =
            (pair.rigidbodyA && !pair.rigidbodyA->IsSleeping()) || (pair.rigidbodyB && !pair.rigidbodyB->IsSleeping());
        // An enter is always queued; a stay is queued only while one of the rigid bodies is awake.
        if (pair.state == ContactPair2D::kEntered || awake) m_Queue.push_back(pair);
        pair.state = ContactPair2D::kStaying;
        break;
      }
    }
  }
  // Keeps the states apart, because cancelling during delivery overwrites those in m_Queue.
  // DeliverQueued picks the message from this copy and reads m_Queue to notice a cancellation.
  for (const ContactPair2D& queued : m_Queue) m_QueuedStates.push_back(queued.state);
  return m_Queue;
}

void CollisionListener2D::DeliverQueued() {
  const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
  const bool changeStops = settings && settings->m_ChangeStopsCallbacks;
  for (size_t i = 0; i < m_Queue.size(); ++i) {
    ContactPair2D copy = m_Queue[i];
    copy.state = m_QueuedStates[i];
    const MessageIdentifier& message =
        copy.state == ContactPair2D::kEntered  ? (copy.trigger ? kOnTriggerEnter2D : kOnCollisionEnter2D)
        : copy.state == ContactPair2D::kExited ? (copy.trigger ? kOnTriggerExit2D : kOnCollisionExit2D)
                                               : (copy.trigger ? kOnTriggerStay2D : kOnCollisionStay2D);
    // Each side has up to two receivers: the rigid body's object and, if it is a different one,
    // the collider's. A collider on a child of its rigid body therefore reports to both objects.
    GameObject* targets[4] = {};
    bool sideA[4] = {true, true, false, false};
    const auto objectOf = [](Component* c) { return c ? c->GetGameObjectPtr() : nullptr; };
    targets[0] = objectOf(copy.rigidbodyA);
    if (!copy.rigidbodyA || objectOf(copy.rigidbodyA) != objectOf(copy.colliderA))
      targets[1] = objectOf(copy.colliderA);
    targets[2] = objectOf(copy.rigidbodyB);
    if (!copy.rigidbodyB || objectOf(copy.rigidbodyB) != objectOf(copy.colliderB))
      targets[3] = objectOf(copy.colliderB);
    for (int t = 0; t < 4; ++t) {
      if (!targets[t]) continue;
      MessageData data;
      if (copy.trigger) {
        data = MessageData::FromObject(sideA[t] ? copy.colliderB : copy.colliderA, kCollider2DClassID);
      } else {
        // Tells the receiver which side it is on. The message points at this local copy, so
        // handlers must not keep the pointer.
        copy.swap = sideA[t];
        data.type = kMessageParameterCollision2D;
        data.data.pointerValue = &copy;
      }
      targets[t]->SendMessageToComponents(message, data);
      const int32_t now = m_Queue[i].state;
      // With the setting on, a handler that destroys or rebuilds a collider of this pair ends
      // delivery to its remaining receivers; the loop then goes on with the next entry.
      if (changeStops && (now == ContactPair2D::kCancelled || now == ContactPair2D::kResumable)) break;
    }
  }
  m_Queue.clear();
  m_Queue.shrink_to_fit();
  m_QueuedStates.clear();
  m_QueuedStates.shrink_to_fit();
}

void CollisionListener2D::DispatchContacts() {
  QueueContacts();
  DeliverQueued();
}

// Cancelled pairs stay cancelled, so a later rebuild cannot revive them. Queued entries are
// cancelled whatever state is asked for.
void CollisionListener2D::SetPairStateForCollider(const Collider2D& collider, int32_t state) {
  for (Bucket& bucket : m_Buckets)
    if (!IsEmpty(bucket) && !IsErased(bucket) && (bucket.first == &collider || bucket.second == &collider) &&
        bucket.pair.state != ContactPair2D::kCancelled)
      bucket.pair.state = state;
  for (ContactPair2D& queued : m_Queue)
    if (queued.colliderA == &collider || queued.colliderB == &collider) queued.state = ContactPair2D::kCancelled;
}

void CollisionListener2D::RemovePairsOfCollider(const Collider2D& collider) {
  for (Bucket& bucket : m_Buckets)
    if (!IsEmpty(bucket) && !IsErased(bucket) && (bucket.first == &collider || bucket.second == &collider))
      Erase(bucket);
  // Entries are marked and not removed, because DeliverQueued may be walking the queue by index.
  for (ContactPair2D& queued : m_Queue)
    if (queued.colliderA == &collider || queued.colliderB == &collider) queued.state = ContactPair2D::kCancelled;
}

// Matches the rigid bodies recorded when the contact began, not those that govern the colliders
// now.
void CollisionListener2D::RemovePairsOfRigidbody(const Rigidbody2D& rigidbody) {
  for (Bucket& bucket : m_Buckets)
    if (!IsEmpty(bucket) && !IsErased(bucket) &&
        (bucket.pair.rigidbodyA == &rigidbody || bucket.pair.rigidbodyB == &rigidbody))
      Erase(bucket);
  for (ContactPair2D& queued : m_Queue)
    if (queued.rigidbodyA == &rigidbody || queued.rigidbodyB == &rigidbody) queued.state = ContactPair2D::kCancelled;
}
