// Rigid bodies: their settings and stored form, the fixed step's integration and write-back,
// frozen axes, kinematic following, interpolation and the collision reports of moving bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "tests/Runtime/Physics/Fuzz/BodyFuzzEntries.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

using namespace physx;

// Puts bodies into a physics scene, advances it by whole fixed steps and compares the transforms,
// the bodies' getters and the kit's actors with values worked out by hand. Most tests build a body
// with a box through the fixture, change its settings, step and then read the result back. Where
// the raw contact and trigger reports matter, a recorder stands between the scene and the manager
// and passes those reports on. The expected numbers assume a step of 0.02 s and a gravity of 9.81,
// so changing either one in the shared setup breaks them.
class RigidbodyTest : public PhysicsTest {
 protected:
  /// A game object with a rigid body and then a box collider.
  Rigidbody* Body(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1)) {
    // The body is added before the box, so the collider finds a rigid body already on its object.
    // The size is set last and so changes a collider that already exists.
    GameObject* go = MakeGameObjectWithComponents(name, "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    auto* body = static_cast<Rigidbody*>(AddComponentByClass(*go, kRigidbodyClassID, nullptr, nullptr));
    auto* box = static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
    box->SetSize(size);
    return body;
  }
  // Simulated time moves by 0.02 s a pass, so Steps(50) is one second. No wall clock is involved.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) manager->FixedStep();
  }
};

/// Sees the kit's reports before the manager does.
class ReportRecorder final : public PxSimulationEventCallback {
 public:
  // The scene keeps the bare pointer, so the recorder has to stay alive for as long as steps are
  // run with it installed.
  explicit ReportRecorder(PhysicsManager& manager) : m_Manager(manager) {
    PhysicsManager::GetScene()->setSimulationEventCallback(this);
  }
  // Hands the scene back to the manager rather than to whichever callback was set before, so
  // recorders must not be nested.
  ~ReportRecorder() override { PhysicsManager::GetScene()->setSimulationEventCallback(&m_Manager); }
  // A copy would reset the scene's callback from its own destructor while the first recorder is
  // still in use.
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;
  void onConstraintBreak(PxConstraintInfo* c, uint32_t n) override { m_Manager.onConstraintBreak(c, n); }
  // Wake and sleep reports end here. They are neither recorded nor passed on, so the manager gets
  // none while a recorder is installed.
  void onWake(PxRigidActor**, uint32_t) override {}
  void onSleep(PxRigidActor**, uint32_t) override {}
  // Adds one entry for each shape pair, not one for each header. The event bits are copied because
  // the pair array belongs to the kit and is valid only during the call.
  void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) contactEvents.push_back(pairs[i].events);
    m_Manager.onContact(header, pairs, count);
  }
  void onTrigger(PxTriggerPair* pairs, uint32_t count) override {
    // The manager appends its own records while it handles the pairs. Taking the size first limits
    // the copy to what this call added, and a pair for which the manager makes no record is not
    // seen here either.
    const size_t before = m_Manager.GetTriggerRecords().size();
    m_Manager.onTrigger(pairs, count);
    for (size_t i = before; i < m_Manager.GetTriggerRecords().size(); ++i)
      triggerStatuses.push_back(m_Manager.GetTriggerRecords()[i].status);
  }
  // Both lists grow over the whole life of the recorder and are not cleared between steps, so
  // front() is the first report and back() the latest.
  std::vector<uint16_t> contactEvents;
  std::vector<int32_t> triggerStatuses;

 private:
  // Not owned. The destructor still uses it, so the manager must outlive the recorder.
  PhysicsManager& m_Manager;
};

TEST_F(RigidbodyTest, AFallingBodyFollowsTheFixedStepIntegration) {
  Rigidbody* body = Body("Falling", Vector3f(0, 10, 0));
  // For n = 50 the drop is 9.81 * 0.0004 * 1275 = 5.0031. Exact free fall over the same second
  // would be 4.905, so the check also shows that velocity is updated before position.
  Steps(50);
  // Semi-implicit Euler: y = 10 - g dt^2 n (n + 1) / 2 after n steps.
  EXPECT_NEAR(body->GetTransform()->GetPosition().y, 4.99690f, 1e-4f);
  // Fifty steps of 0.02 s add up to one second, so the speed equals g.
  EXPECT_NEAR(body->GetVelocity().y, -9.81f, 1e-3f);
}

TEST_F(RigidbodyTest, DragSlowsByTheKitsDampingRule) {
  Rigidbody* body = Body("Dragged", Vector3f(0, 0, 0));
  body->SetUseGravity(false);
  body->SetDrag(5);
  body->SetVelocity(Vector3f(10, 0, 0));
  Steps(1);
  // The speed is divided by 1 + drag * dt, giving 10 / 1.1 = 9.0909. Multiplying by 1 - drag * dt
  // would give 9.0, well outside the tolerance.
  EXPECT_NEAR(body->GetVelocity().x, 10.0f / (1.0f + 5 * 0.02f), 1e-4f);
}

TEST_F(RigidbodyTest, SettingsAreHeldToTheirRanges) {
  Rigidbody* body = Body("Mass", Vector3f(0, 0, 0));
  struct Case {
    float set, want;
  };
  // The order of the cases matters. Finite values out of range are clamped, but NaN and infinity
  // are refused and leave the last mass in place, which is why 2.5 comes just before them.
  for (const Case c :
       {Case{0, 1e-7f}, Case{1e12f, 1e9f}, Case{-3, 1e-7f}, Case{2.5f, 2.5f}, Case{NAN, 2.5f}, Case{INFINITY, 2.5f}}) {
    body->SetMass(c.set);
    EXPECT_FLOAT_EQ(body->GetMass(), c.want) << c.set;
    // The kit's actor is checked too, so a clamped or refused value cannot differ between the
    // component and the simulation.
    EXPECT_FLOAT_EQ(body->GetKitMass(), c.want) << c.set;
  }
  // Unlike a mass that is too small, these values are not clamped: NaN leaves the drag at 0, and
  // -1 leaves the angular drag at 0.05 instead of pulling it to 0.
  body->SetDrag(NAN);
  body->SetAngularDrag(-1);
  EXPECT_FLOAT_EQ(body->GetDrag(), 0);
  EXPECT_FLOAT_EQ(body->GetAngularDrag(), 0.05f);
}

TEST_F(RigidbodyTest, MassIsSpreadOverTheBoxExactly) {
  Rigidbody* body = Body("Box", Vector3f(0, 0, 0), Vector3f(1, 2, 3));
  body->SetMass(6);
  const Vector3f inertia = body->GetInertiaTensor();
  // A solid box has the inertia m (a^2 + b^2) / 12, where a and b are the sizes across the axis.
  // For mass 6 and size (1, 2, 3) this gives 6.5, 5 and 2.5, so three different sizes also reveal
  // swapped axes.
  EXPECT_NEAR(inertia.x, 6.0f * (4 + 9) / 12, 1e-4f);
  EXPECT_NEAR(inertia.y, 6.0f * (1 + 9) / 12, 1e-4f);
  EXPECT_NEAR(inertia.z, 6.0f * (1 + 4) / 12, 1e-4f);
  LogCapture log;
  // One zero coordinate is enough for a refusal. The call still turns automatic inertia off, so
  // the body keeps the tensor it had, with 6.5 on x.
  body->SetInertiaTensor(Vector3f(1, 0, 1));
  EXPECT_EQ(log.Count("Inertia tensor must be larger then zero in all coordinates."), 1u);
  EXPECT_FALSE(body->GetAutomaticInertia());
  EXPECT_NEAR(body->GetInertiaTensor().x, 6.5f, 1e-4f) << "the refused tensor is not applied";
}

TEST_F(RigidbodyTest, RotationsMustBeUnitLength) {
  Rigidbody* body = Body("Turned", Vector3f(0, 0, 0));
  const Quaternionf before = body->GetRotation();
  LogCapture log;
  // With only w set, the length of the quaternion is w itself. 1.02 is 0.02 away from unit length
  // and is refused by both calls, each logging once.
  const float s = 1.02f;
  body->SetRotation(Quaternionf(0, 0, 0, s));
  body->MoveRotation(Quaternionf(0, 0, 0, s));
  EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2u);
  EXPECT_EQ(body->GetRotation(), before);
  body->SetRotation(Quaternionf(0, 0, 0, 1.005f));
  // The capture has run since before the first call, so a count that is still 2 means that 1.005
  // raised no new message.
  EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2u) << "within 0.01 of unit length";
}

/// Where a four-byte value lies in a stream (the fields carry marker values).
template <class T>
size_t StreamOffsetOf(const std::vector<uint8_t>& bytes, T marker) {
  // Compares raw bytes at each offset and returns the first match, so a marker must not also occur
  // earlier in the stream. Testing i + sizeof(T) keeps the comparison inside the buffer and skips
  // the loop for a stream shorter than T.
  for (size_t i = 0; i + sizeof(T) <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], &marker, sizeof(T)) == 0) return i;
  // A miss returns 0, the same as a match at the very start, so the recorded failure is what tells
  // the two apart.
  ADD_FAILURE() << "marker not in the stream";
  return 0;
}

TEST_F(RigidbodyTest, StoredFormReadsOlderFreezeRotationAndRefusesBadNumbers) {
  Rigidbody* body = Body("Stored", Vector3f(0, 0, 0));
  // The fields are written directly, past the setters. 3.25 and 0.125 are exact in binary, so
  // their bytes can be found again in the stream.
  body->m_Mass = 3.25f;
  body->m_Drag = 0.125f;
  body->m_Constraints = 0x12345670;  // a marker; the stored value is not held to the bits here
  // Writes the body, describes its layout in a type tree, lets the caller alter either one and
  // reads the result into a new object. An edit that changes a field's size in the tree has to
  // keep the bytes in step, or the fields after it are read from the wrong place.
  const auto roundTrip = [&](auto edit) {
    std::vector<uint8_t> bytes = WriteFields(*body);
    TypeTree tree = TransferTest::BuildTree(*body);
    edit(tree, bytes);
    // The copy is a bare component without a game object, and the caller has to destroy it.
    auto* copy =
        static_cast<Rigidbody*>(CreateObjectFromClassID(kRigidbodyClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TransferTest::SafeRead(*copy, tree, bytes);
    return copy;
  };
  for (const bool freeze : {true, false}) {
    Rigidbody* copy = roundTrip([freeze](TypeTree& tree, std::vector<uint8_t>& bytes) {
      tree.NodeAt(tree.Root()).m_Version = 1;
      // The field and its offset are looked up before the edits, because the searches go by the
      // name and the marker value that the edits replace.
      TypeTreeIterator field = tree.Root().FindPath("m_Constraints");
      const size_t offset = StreamOffsetOf(bytes, int32_t(0x12345670));
      tree.SetName(field, "m_FreezeRotation");
      tree.SetTypeName(field, "bool");
      // The bool takes one byte where the integer took four. The align flag makes the reader skip
      // the other three, so the fields that follow keep their offsets.
      tree.NodeAt(field).m_ByteSize = 1;
      tree.NodeAt(field).m_MetaFlag |= kMetaAlignBytes;
      bytes[offset] = freeze ? 1 : 0;
      bytes[offset + 1] = bytes[offset + 2] = bytes[offset + 3] = 0;
    });
    // A stored true turns into 112, which is the bits 16, 32 and 64 together, and a stored false
    // into 0. The mass check after it shows that the neighbouring fields were still read from
    // their right places.
    EXPECT_EQ(copy->GetConstraints(), freeze ? 112 : 0);
    EXPECT_FLOAT_EQ(copy->GetMass(), 3.25f);
    DestroyObject(copy);
  }
  Rigidbody* copy = roundTrip([](TypeTree&, std::vector<uint8_t>& bytes) {
    // The type tree stays as it was. Only the four bytes of each number are overwritten, so what
    // is tested is the repair of values and not the matching of fields.
    const float nan = NAN, inf = INFINITY;
    std::memcpy(&bytes[StreamOffsetOf(bytes, 3.25f)], &nan, 4);
    std::memcpy(&bytes[StreamOffsetOf(bytes, 0.125f)], &inf, 4);
  });
  EXPECT_FLOAT_EQ(copy->GetMass(), 1) << "a stored NaN mass is refused";
  EXPECT_FLOAT_EQ(copy->GetDrag(), 0) << "so is an infinite drag";
  // The low byte of the marker is 0x70 and 126 is 0x7E, so 0x70, or 112, is left and the higher
  // bits are dropped.
  EXPECT_EQ(copy->GetConstraints(), 0x12345670 & 126) << "only freeze bits are kept";
  DestroyObject(copy);
}

TEST_F(RigidbodyTest, FreezingAnAxisStopsItsSpinByTheNextStep) {
  Rigidbody* body = Body("Spinning", Vector3f(0, 0, 0));
  body->SetUseGravity(false);
  // Without angular drag the spin stays close to 3, so the later zero can be put down to the
  // frozen axis and not to damping.
  body->SetAngularDrag(0);
  body->SetAngularVelocity(Vector3f(0, 3, 0));
  Steps(1);
  ASSERT_GT(body->GetAngularVelocity().y, 2.9f);
  body->SetConstraints(Rigidbody::kFreezeRotationY);
  Steps(1);
  EXPECT_NEAR(body->GetAngularVelocity().y, 0, 1e-5f);
  EXPECT_FLOAT_EQ(body->GetInertiaTensor().y, 0) << "the frozen axis has no inertia";
  // Clearing the constraints has to recompute the tensor, since freezing had set its y to 0 and
  // the old value must come from the shape again.
  body->SetConstraints(0);
  EXPECT_GT(body->GetInertiaTensor().y, 0) << "automatic inertia comes back";
  EXPECT_FALSE(body->IsSleeping());
  body->SetConstraints(Rigidbody::kFreezePositionY);
  Vector3f start = body->GetTransform()->GetPosition();
  body->SetVelocity(Vector3f(1, 5, 0));
  // The frozen part of the velocity is removed as it is set, before a step has run.
  EXPECT_FLOAT_EQ(body->GetVelocity().y, 0);
  body->SetUseGravity(true);
  // Three steps of gravity would lower a free body by 9.81 * 0.0004 * 6 = 0.0235, far more than
  // the tolerance. The x velocity of 1 still moves it, so the body is not simply asleep.
  Steps(3);
  EXPECT_NEAR(body->GetTransform()->GetPosition().y, start.y, 1e-5f);
  EXPECT_GT(body->GetTransform()->GetPosition().x, start.x);
}

TEST_F(RigidbodyTest, AKinematicBodyFollowsItsTransform) {
  Rigidbody* body = Body("Kinematic", Vector3f(0, 0, 0));
  body->SetIsKinematic(true);
  // Writing the transform makes it the source of the pose, and the steps then carry the body to
  // it.
  body->GetTransform()->SetPosition(Vector3f(2, 0, 0));
  EXPECT_TRUE(body->IsTransformDriven());
  Steps(2);
  EXPECT_EQ(body->GetTransform()->GetPosition(), Vector3f(2, 0, 0)) << "gravity does not move a kinematic body";
  EXPECT_NEAR(body->GetPosition().x, 2, 1e-5f);
  // Setting the position on the body turns the direction round: the flag drops at once, and the
  // next step writes the pose back to the transform.
  body->SetPosition(Vector3f(3, 0, 0));
  EXPECT_FALSE(body->IsTransformDriven());
  Steps(1);
  EXPECT_NEAR(body->GetTransform()->GetPosition().x, 3, 1e-5f);
}

TEST_F(RigidbodyTest, ForcesFollowTheirModes) {
  struct Case {
    int32_t mode;
    float mass;
    float wantVelocity;  // after one step of 0.02 s with a force of 10 on x
  };
  // Modes 0 and 1 divide by the mass while 2 and 5 ignore it, and modes 0 and 5 are scaled by the
  // step. With mass 2 the expected speeds are 0.1, 5, 10 and 0.2, all different, so a mix-up of
  // modes shows.
  const Case cases[] = {{0, 2, 10.0f / 2 * 0.02f}, {1, 2, 10.0f / 2}, {2, 2, 10.0f}, {5, 2, 10 * 0.02f}};
  for (const Case& c : cases) {
    Rigidbody* body = Body("Pushed", Vector3f(0, 0, 0));
    body->SetUseGravity(false);
    body->SetMass(c.mass);
    body->AddForce(Vector3f(10, 0, 0), c.mode);
    Steps(1);
    EXPECT_NEAR(body->GetVelocity().x, c.wantVelocity, 1e-4f) << "mode " << c.mode;
    // The next body starts at the same place. If this one stayed, the two boxes would overlap and
    // push each other apart.
    DestroyObjectChecked(body->GetGameObjectPtr(), false);
  }
}

TEST_F(RigidbodyTest, InterpolationBlendsAndATeleportSkipsIt) {
  Rigidbody* body = Body("Smooth", Vector3f(0, 10, 0));
  body->SetInterpolation(1);
  ASSERT_NE(body->GetInterpolationInfo(), nullptr);
  // No earlier pose exists yet to blend from, so interpolation starts out skipped until a step has
  // recorded one.
  EXPECT_EQ(body->GetInterpolationInfo()->skip, 1);
  Steps(1);
  EXPECT_EQ(body->GetInterpolationInfo()->skip, 0);
  // The step stores the pose from before it moved the body, so this is still 10 while the body
  // itself is already at 10 - 0.003924.
  const Vector3f previous = body->GetInterpolationInfo()->previousPosition;
  EXPECT_FLOAT_EQ(previous.y, 10);
  manager->InterpolateBodies();  // no time manager: t is 0, the previous pose
  EXPECT_NEAR(body->GetTransform()->GetPosition().y, 10, 1e-5f);
  // The blended pose is for display only. Restoring puts the simulated pose back on the transform,
  // so the two agree again.
  manager->RestoreBodyTransforms();
  EXPECT_NEAR(body->GetTransform()->GetPosition().y, body->GetPosition().y, 1e-6f);
  body->GetTransform()->SetPosition(Vector3f(5, 0, 0));
  EXPECT_EQ(body->GetInterpolationInfo()->skip, 1) << "a teleport is not interpolated until the next step";
  manager->InterpolateBodies();
  EXPECT_EQ(body->GetTransform()->GetPosition(), Vector3f(5, 0, 0));
  // Switching interpolation off drops the record, so a pointer to it must not be kept across this
  // call.
  body->SetInterpolation(0);
  EXPECT_EQ(body->GetInterpolationInfo(), nullptr);
}

TEST(RigidbodyInterpolationTime, TenHoursInTheElapsedTimeStillGrowsEvenly) {
  // Frames every 4 ms after a fixed step at 10 hours: as floats the two clocks are 3.9 ms apart
  // at best, so the blend would jump by a fifth of a 0.02 s step and stand still in between.
  const double fixedTime = 10.0 * 3600.0;
  for (int frame = 0; frame <= 5; ++frame) {
    const double frameTime = fixedTime + 0.004 * frame;
    // The subtraction has to happen in double. At 36000 s neighbouring floats are 1/256 s apart,
    // so rounding the times first would turn 0.004 into 0.00390625, an error of about 9.4e-5
    // against a tolerance of 1e-6.
    EXPECT_NEAR(PhysicsManager::InterpolationElapsed(frameTime, fixedTime), 0.004 * frame, 1e-6) << frame;
  }
}

TEST_F(RigidbodyTest, CollidersAttachToTheNearestBodyAndMoveOnWhenItGoes) {
  Rigidbody* parent = Body("Parent", Vector3f(0, 0, 0));
  GameObject* child = MakeGameObjectWithComponents("Child", "Transform", nullptr);
  child->GetTransform()->SetParent(parent->GetTransform());
  child->GetTransform()->SetLocalPosition(Vector3f(0, 2, 0));
  // Added after the parenting, so the search for a body goes up from the child and finds the
  // parent's.
  auto* box = static_cast<BoxCollider*>(AddComponentByClass(*child, kBoxColliderClassID, nullptr, nullptr));
  ASSERT_NE(box->GetShape(), nullptr);
  EXPECT_EQ(box->GetRigidbody(), parent);
  // The shape's pose is relative to the body's actor, so the child's offset appears in it. The
  // common centre of mass is then (0 + 2) / 2 = 1.
  EXPECT_NEAR(box->GetShape()->getLocalPose().p.y, 2, 1e-5f);
  EXPECT_NEAR(parent->GetCenterOfMass().y, 1, 1e-5f) << "two equal boxes";
  // Only the actor goes. The component still exists, but the collider must no longer name it as
  // its body and needs a shape elsewhere.
  parent->DestroyActor(true);
  ASSERT_NE(box->GetShape(), nullptr);
  EXPECT_EQ(box->GetRigidbody(), nullptr) << "moved to a static actor of its own";
}

// A 1x1x1 body with a 4x4x4 child collider, dropped on a floor whose top is at y 0.5: each shape
// of the body is filtered and responds by its own words and trigger flag.
TEST_F(RigidbodyTest, EachShapeOfACompoundBodyIsFilteredAndRespondsByItself) {
  constexpr uint32_t kIgnoredLayer = 8;
  manager->IgnoreLayerCollision(0, int32_t(kIgnoredLayer), true);
  Box("Floor", Vector3f(0, 0, 0), Vector3f(100, 1, 100));
  struct Case {
    const char* what;
    bool childIsTrigger;
    uint32_t childLayer, bodyLayer;
    float rest;
  };
  // The rest height is the floor's top at 0.5 plus half the size of the box that holds the body
  // up: 0.5 + 0.5 = 1 for the body's own box, 0.5 + 2 = 2.5 for the child.
  const Case cases[] = {
      {"a trigger child holds nothing up", true, 0, 0, 1.0f},
      {"a child on a layer the floor ignores", false, kIgnoredLayer, 0, 1.0f},
      {"the body's own box ignored, a solid child on layer 0", false, 0, kIgnoredLayer, 2.5f},
  };
  std::vector<Rigidbody*> bodies;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The bodies stand 20 apart, so the 4 wide children of different cases do not touch.
    Rigidbody* body = Body(c.what, Vector3f(float(i) * 20.0f, 4, 0));
    // The body's own box exists already, so its filter words have to follow a later change of
    // layer. The third case depends on this.
    body->GetGameObject().SetLayer(c.bodyLayer);
    GameObject* child = MakeGameObjectWithComponents("Child", "Transform", nullptr);
    child->SetLayer(c.childLayer);
    child->GetTransform()->SetParent(body->GetTransform());
    child->GetTransform()->SetLocalPosition(Vector3f(0, 0, 0));
    auto* box = static_cast<BoxCollider*>(AddComponentByClass(*child, kBoxColliderClassID, nullptr, nullptr));
    box->SetSize(Vector3f(4, 4, 4));
    box->SetIsTrigger(c.childIsTrigger);
    ASSERT_EQ(box->GetRigidbody(), body) << c.what;
    bodies.push_back(body);
  }
  // Six simulated seconds, while the longest fall of 3 units takes under one, which leaves time to
  // settle.
  Steps(300);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NEAR(bodies[i]->GetPosition().y, cases[i].rest, 0.02f) << cases[i].what;
}

TEST_F(RigidbodyTest, ABodyTouchingForOneStepReportsEnterThenExit) {
  ReportRecorder recorder(*manager);
  Box("Floor", Vector3f(0, 0, 0), Vector3f(10, 1, 10));
  // The bottom of the box is at 0.45 and the floor's top at 0.5, so the first step already finds a
  // touch.
  Rigidbody* body = Body("Dropped", Vector3f(0, 0.95f, 0));
  body->OnMessageInterestChanged(2);  // as a script with "OnCollisionEnter" would make it
  Steps(1);
  ASSERT_FALSE(recorder.contactEvents.empty());
  EXPECT_TRUE(recorder.contactEvents.front() & PxPairFlag::eNOTIFY_TOUCH_FOUND);
  // Moved away between steps, so the loss of the touch is first noticed by a later step.
  body->SetPosition(Vector3f(0, 50, 0));
  Steps(2);
  EXPECT_TRUE(recorder.contactEvents.back() & PxPairFlag::eNOTIFY_TOUCH_LOST);
}

TEST_F(RigidbodyTest, DisablingATriggerSendsNoExit) {
  ReportRecorder recorder(*manager);
  BoxCollider* trigger = Box("Trigger", Vector3f(0, 0, 0), Vector3f(4, 4, 4));
  trigger->SetIsTrigger(true);
  Rigidbody* body = Body("Inside", Vector3f(0, 0, 0));
  body->SetUseGravity(false);
  Steps(1);
  ASSERT_EQ(recorder.triggerStatuses.size(), 1u);
  EXPECT_EQ(recorder.triggerStatuses[0], PxPairFlag::eNOTIFY_TOUCH_FOUND);
  trigger->SetEnabled(false);
  // Removing the shape must not leave a lost-touch record behind. The size stays at 1 through both
  // steps.
  Steps(2);
  EXPECT_EQ(recorder.triggerStatuses.size(), 1u) << "the disabled trigger's pair was forgotten";
}

TEST_F(RigidbodyTest, RootMotionSetsVelocityAndItsGravityShareIsAnAcceleration) {
  // Two masses are needed. If the share were applied as a force, mass 1 would still pass, but mass
  // 50 would get only a fiftieth of it and keep falling at about -0.19.
  for (const float mass : {1.0f, 50.0f}) {
    Rigidbody* body = Body("Animated", Vector3f(0, 0, 0));
    body->SetMass(mass);
    AnimatorMoveRecord record;
    record.gravityWeight = 0;
    body->OnAnimatorMoveBuiltin(record);
    EXPECT_EQ(record.applied, 1);
    Steps(1);
    // With weight 0 the gravity share -g cancels gravity, whatever the mass.
    EXPECT_NEAR(body->GetVelocity().y, 0, 1e-4f) << "mass " << mass;
    DestroyObjectChecked(body->GetGameObjectPtr(), false);
  }
}

TEST_F(RigidbodyTest, DeepHierarchiesShareTheLastDepthList) {
  GameObject* top = MakeGameObjectWithComponents("Top", "Transform", nullptr);
  Transform* parent = top->GetTransform();
  // The last object ends up 70 levels below Top, deeper than list 63, where such bodies are
  // gathered.
  for (int i = 0; i < 70; ++i) {
    GameObject* go = MakeGameObjectWithComponents("Level", "Transform", nullptr);
    go->GetTransform()->SetParent(parent);
    parent = go->GetTransform();
  }
  LogCapture log;
  auto* body =
      static_cast<Rigidbody*>(AddComponentByClass(parent->GetGameObject(), kRigidbodyClassID, nullptr, nullptr));
  EXPECT_EQ(log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1u);
  EXPECT_EQ(manager->GetDepthList(63).First(), &body->GetDepthNode());
}

TEST_F(RigidbodyTest, AConcaveMeshColliderLeavesABodyThatStopsBeingKinematic) {
  GameObject* go = MakeGameObjectWithComponents("Concave", "Transform", nullptr);
  auto* body = static_cast<Rigidbody*>(AddComponentByClass(*go, kRigidbodyClassID, nullptr, nullptr));
  // Set before the mesh is assigned, since a concave mesh gets a shape only while its body is
  // kinematic.
  body->SetIsKinematic(true);
  Mesh* mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)}, {0, 1, 2});
  auto* collider = static_cast<MeshCollider*>(AddComponentByClass(*go, kMeshColliderClassID, nullptr, nullptr));
  collider->SetSharedMesh(mesh->GetInstanceID());
  ASSERT_NE(collider->GetShape(), nullptr) << "a kinematic body may carry a concave mesh";
  EXPECT_EQ(collider->GetRigidbody(), body);
  body->SetIsKinematic(false);
  EXPECT_EQ(collider->GetShape(), nullptr);
  // The capture starts after the switch, so the single message counted comes from the step and not
  // from SetIsKinematic.
  LogCapture log;
  manager->FixedStep();
  EXPECT_EQ(log.Count("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported"), 1u);
}

TEST_F(RigidbodyTest, TheModuleSetsAKinematicBodysStateByTargets) {
  Rigidbody* body = Body("Networked", Vector3f(0, 0, 0));
  body->SetIsKinematic(true);
  IPhysics* physics = GetPhysicsModule();
  ASSERT_NE(physics, nullptr);
  RigidbodyStateRecord state;
  state.position = Vector3f(2, 0, 0);
  physics->SetRigidbodyState(*body, state);
  PxTransform target;
  // A kinematic target holds for one step, so it has to be read before the simulation runs.
  ASSERT_TRUE(body->GetActor()->getKinematicTarget(target)) << "moved by a kinematic target, not a teleport alone";
  EXPECT_FLOAT_EQ(target.p.x, 2);
  Steps(1);
  RigidbodyStateRecord read;
  physics->GetRigidbodyState(*body, read);
  EXPECT_NEAR(read.position.x, 2, 1e-5f);
  EXPECT_NEAR(physics->GetRigidbodyVelocity(*body).x, body->GetVelocity().x, 1e-6f);
  EXPECT_EQ(physics->GetGravity(), Vector3f(0, -9.81f, 0));
}

TEST_F(RigidbodyTest, KeptStoredBodyAndControllerInputsLoadAndMoveWithoutHarm) {
  // The replay compares no values here. The corpus location is a macro that the build has to
  // define.
  ReplayFuzzCorpus(VELTO_BODY_FUZZ_CORPUS, &FuzzBodyRead);
}

}  // namespace
