// VeltoEngine.Physics2D and the 2D physics classes through their managed wrappers: the six 2D
// collision and trigger messages reaching scripts with their managed collisions, the queries'
// managed results, and the colliders' and rigid body's properties.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "Managed/Engine/Physics2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Managed/Engine/Physics2DTestScripts.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

// Drives the 2D physics engine with small scenes of boxes and checks what comes back through the
// managed wrappers. In the message tests, scripts attached to the colliders report into
// NoteContact2D while the engine steps, and it writes one line per message here and one line per
// collision into g_Named. A test then takes the lines, sorts them and compares them with the
// expected text. Both lists are globals that outlive a test, so SetUp empties them. The other
// tests call queries and property setters directly and compare the answers with the native objects
// behind the wrappers.
std::vector<std::string> g_Notes;
// What each collision named: the receiver, the transform's and the object's names, the flag.
std::vector<std::string> g_Named;

// Yields "-" for a null wrapper, for a wrapper whose native object is gone and for a component
// without a game object, so a note can be written in every case. Callers copy the returned pointer
// into a string at once.
const char* NameOf(ScriptingObjectPtr wrapper) {
  Object* native = wrapper ? NativeObjectFromScripting(wrapper) : nullptr;
  if (auto* object = dynamic_cast<GameObject*>(native)) return object->GetName();
  auto* component = dynamic_cast<Component*>(native);
  return component && component->GetGameObjectPtr() ? component->GetGameObjectPtr()->GetName() : "-";
}

}  // namespace

// Stands outside the unnamed namespaces, so it has external linkage and scripts compiled elsewhere
// can call it. Either pointer may be null: a trigger message brings the other collider, a
// collision message brings the collision, and each part is added only when present. A full
// collision note reads "Box OnCollisionEnter2D Ground static up own Box".
void NoteContact2D(VE::GameBehaviour* receiver, const char* message, VE::Collision2D* collision,
                   VE::Collider2D* other) {
  std::string note = std::string(NameOf(receiver)) + " " + message;
  if (other) note += " " + std::string(NameOf(other));
  if (collision) {
    // A trigger message adds nothing here, which is why the first step of the message test leaves
    // four notes but only two names.
    g_Named.push_back(std::string(NameOf(receiver)) + " " + NameOf(collision->get_transform()) + " " +
                      NameOf(collision->get_gameObject()) + " " + std::to_string(collision->m_Enabled));
    note += " " + std::string(NameOf(collision->get_collider()));
    // The body is the other side's: the box meets a ground without one and notes "static", while
    // the ground meets the box and notes "body".
    note += collision->get_rigidbody() ? " body" : " static";
    ManagedArrayOf<VE::ContactPoint2D>* contacts = collision->get_contacts();
    // Guards the read of element 0 against both a missing and an empty contact array.
    if (contacts && contacts->Length() > 0) {
      VE::ContactPoint2D& first = contacts->Data()[0];
      // Only the sign of y counts, so a purely sideways normal would read as "down". The box
      // resting on the ground gets "up" and the ground gets "down" for the same contact.
      note += first.get_normal().y > 0 ? " up" : " down";
      // The contact's otherCollider is expected to be the receiver's own: the box's note ends in
      // "own Box", not "own Ground".
      note += std::string(" own ") + NameOf(first.get_otherCollider());
    }
  }
  g_Notes.push_back(note);
}

namespace {

// Used as an unbounded cast length and, with both signs, as open depth limits.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class Physics2DBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    g_Notes.clear();
    g_Named.clear();
    InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
    InstallManager<TimeManager>(kTimeManagerSlot)->SetFixedDeltaTime(0.02f);
  }
  // Makes a new object for each call. Position and scale are set before the collider is added, so
  // the collider starts out with its final transform. The z of the position acts as depth and does
  // not move the shape in the 2D plane.
  template <class T>
  T* Add(const char* name, const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1)) {
    GameObject* go = MakeGameObjectWithComponents(name, "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    go->GetTransform()->SetLocalScale(scale);
    return static_cast<T*>(AddComponentByClass(*go, T::kClassID, nullptr, nullptr));
  }
  // Adds the script through the managed AddComponent rather than the native call the other helpers
  // use, so the object's wrapper is created first if it has none.
  template <class Script>
  static Script* AddScript(::GameObject& gameObject) {
    auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(&gameObject));
    return static_cast<Script*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<Script>())));
  }
  // Puts a further component on an existing object. The cast is unchecked, so T and its kClassID
  // must belong together.
  template <class T>
  static T* AddTo(GameObject& go) {
    return static_cast<T*>(AddComponentByClass(go, T::kClassID, nullptr, nullptr));
  }
  // The cast is unchecked here too: W has to be the managed class that matches the native object,
  // or a base of it.
  template <class W>
  static W* Wrap(Object* native) {
    return static_cast<W*>(GetOrCreateScriptingWrapper(native));
  }
  // Passes null through, so a query's empty answer can be compared like any other.
  static Object* Native(ScriptingObjectPtr wrapper) { return wrapper ? NativeObjectFromScripting(wrapper) : nullptr; }
  static void Steps(int count) {
    for (int i = 0; i < count; ++i) Physics2DManager::Step();
  }
  // Empties g_Notes as it returns it, so the next step's notes arrive alone. g_Named is not
  // emptied and keeps growing over the steps of a test.
  static std::vector<std::string> TakeNotes() { return std::exchange(g_Notes, {}); }
};

TEST_F(Physics2DBindings, TheSixMessagesReachScriptsWithWhatTheyCarry) {
  auto* ground = Add<BoxCollider2D>("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 1));
  // The ground's top is at 0.5 and the box's bottom at 0.95 - 0.5 = 0.45, so the two overlap by
  // 0.05 and touch from the first step without a fall.
  auto* box = Add<BoxCollider2D>("Box", Vector3f(0, 0.95f, 0));
  AddTo<Rigidbody2D>(*box->GetGameObjectPtr());
  // The body was added after the collider, so the shapes are built again with the body present.
  box->RecreateShapes(false);
  // Half the box's size and at the same place, it spans y 0.7 to 1.2: inside the box but clear of
  // the ground, so the only trigger pair is with the box.
  auto* trigger = Add<BoxCollider2D>("Trigger", Vector3f(0, 0.95f, 0), Vector3f(0.5f, 0.5f, 1));
  trigger->SetIsTrigger(true);
  for (Collider2D* collider :
       {static_cast<Collider2D*>(ground), static_cast<Collider2D*>(box), static_cast<Collider2D*>(trigger)})
    ASSERT_NE(AddScript<Physics2DScripts::ContactNotes2D>(*collider->GetGameObjectPtr()), nullptr);

  Steps(1);
  std::vector<std::string> notes = TakeNotes();
  // Sorting makes the comparison independent of the order in which the pairs are reported. The
  // expected lists below must therefore be written in sorted order.
  std::sort(notes.begin(), notes.end());
  const std::vector<std::string> entered = {
      "Box OnCollisionEnter2D Ground static up own Box", "Box OnTriggerEnter2D Trigger",
      "Ground OnCollisionEnter2D Box body down own Ground", "Trigger OnTriggerEnter2D Box"};
  EXPECT_EQ(notes, entered);
  // The box's collision names the static ground by its collider, the ground's names the box by
  // its rigid body; both contacts are enabled (flag 1).
  std::sort(g_Named.begin(), g_Named.end());
  EXPECT_EQ(g_Named, (std::vector<std::string>{"Box Ground Ground 1", "Ground Box Box 1"}));

  // Nothing was moved, so the same two pairs still touch and each side now gets the stay message.
  Steps(1);
  notes = TakeNotes();
  std::sort(notes.begin(), notes.end());
  const std::vector<std::string> staying = {
      "Box OnCollisionStay2D Ground static up own Box", "Box OnTriggerStay2D Trigger",
      "Ground OnCollisionStay2D Box body down own Ground", "Trigger OnTriggerStay2D Box"};
  EXPECT_EQ(notes, staying);

  // At y 20 the box is far from both the ground and the trigger, so one step ends both pairs.
  box->GetTransform()->SetPosition(Vector3f(0, 20, 0));
  Steps(1);
  notes = TakeNotes();
  std::sort(notes.begin(), notes.end());
  const std::vector<std::string> exited = {
      "Box OnCollisionExit2D Ground static up own Box", "Box OnTriggerExit2D Trigger",
      "Ground OnCollisionExit2D Box body down own Ground", "Trigger OnTriggerExit2D Box"};
  EXPECT_EQ(notes, exited) << "an exit carries the pair's last contact";
}

// Uses the same 0.05 overlap as the message test, so a single step gives exactly one enter.
TEST_F(Physics2DBindings, AMethodWithoutParameterIsCalledWithoutACollision) {
  Add<BoxCollider2D>("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 1));
  auto* box = Add<BoxCollider2D>("Box", Vector3f(0, 0.95f, 0));
  AddTo<Rigidbody2D>(*box->GetGameObjectPtr());
  box->RecreateShapes(false);
  auto* bare = AddScript<Physics2DScripts::BareNotes2D>(*box->GetGameObjectPtr());
  Steps(1);
  EXPECT_EQ(bare->enters, 1);
}

TEST_F(Physics2DBindings, QueriesAnswerWithManagedHitsAndColliders) {
  // Near lies at x 3 with depth 1 and Far at x 6 with depth 3. Rays along x meet them at 2.5 and
  // 5.5, half a unit before each centre.
  auto* near = Add<BoxCollider2D>("Near", Vector3f(3, 0, 1));
  auto* far = Add<BoxCollider2D>("Far", Vector3f(6, 0, 3));
  const VE::Vector2 origin{0, 0}, right{1, 0};
  // The mask -1 has every bit set and so admits all layers; the infinite limits admit all depths.
  VE::RaycastHit2D hit = VE::Physics2D::RaycastWithDepths(origin, right, 10, -1, -kInfinity, kInfinity);
  EXPECT_EQ(Native(hit.get_collider()), near);
  EXPECT_NEAR(hit.get_distance(), 2.5f, 1e-4f);
  // A ray has no width, so the centroid at the moment of the hit is the hit point itself.
  EXPECT_EQ(hit.get_centroid().x, hit.get_point().x);
  hit = VE::Physics2D::RaycastWithDepths(origin, VE::Vector2{0, 1}, 10, -1, -kInfinity, kInfinity);
  EXPECT_EQ(hit.get_collider(), nullptr) << "no hit leaves the record empty";

  ManagedArrayOf<VE::RaycastHit2D>* all = VE::Physics2D::RaycastAll(origin, right, 10, -1, -kInfinity, kInfinity);
  ASSERT_EQ(all->Length(), 2);
  // Hits come sorted by distance, so index 1 is the farther box.
  EXPECT_EQ(Native(all->Data()[1].get_collider()), far);
  ManagedArrayOf<VE::RaycastHit2D>* none =
      VE::Physics2D::RaycastAll(origin, VE::Vector2{0, 1}, 10, -1, -kInfinity, kInfinity);
  // No hits give an empty array, not null, so a script can loop over the result without a check.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Length(), 0);

  // Five colliders on a 3D ray, two slots: the two nearest in depth order.
  for (int i = 0; i < 5; ++i) Add<BoxCollider2D>("Stack", Vector3f(20, 0, float(5 - i)));
  // The stack is created from depth 5 down to depth 1, so results in creation order would fail the
  // checks below. The ray starts at z -10, in front of all five.
  VE::Ray ray{VE::Vector3{20, 0, -10}, VE::Vector3{0, 0, 1}};
  // The array's length caps the result: two of the five hits are written and counted.
  ManagedArrayOf<VE::RaycastHit2D>* two = ManagedArrayOf<VE::RaycastHit2D>::New(2);
  ASSERT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(ray, two, kInfinity, -1), 2);
  // Reads the depth from the collider's transform; the record must name a live collider, since
  // nothing here checks for null.
  const auto depthOf = [](VE::RaycastHit2D& found) {
    return static_cast<Component*>(Native(found.get_collider()))->GetTransform()->GetPosition().z;
  };
  EXPECT_EQ(depthOf(two->Data()[0]), 1.0f) << "the nearest first";
  EXPECT_EQ(depthOf(two->Data()[1]), 2.0f);
  EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(ray, ManagedArrayOf<VE::RaycastHit2D>::New(0), kInfinity, -1), 0);
  EXPECT_EQ(VE::Physics2D::GetRayIntersectionAll(ray, kInfinity, -1)->Length(), 5);

  // The deeper box is created first, so finding the shallow one first shows an order by depth.
  // OverlapPoint follows the same order and gives the smallest depth.
  auto* deep = Add<BoxCollider2D>("Deep", Vector3f(40, 0, 3));
  auto* shallow = Add<BoxCollider2D>("Shallow", Vector3f(40, 0, 1));
  ManagedArrayOf<VE::Collider2D*>* under = VE::Physics2D::OverlapPointAll(VE::Vector2{40, 0}, -1);
  ASSERT_EQ(under->Length(), 2);
  EXPECT_EQ(Native(under->Data()[0]), shallow);
  EXPECT_EQ(Native(under->Data()[1]), deep);
  EXPECT_EQ(Native(VE::Physics2D::OverlapPoint(VE::Vector2{40, 0}, -1)), shallow);
  EXPECT_EQ(VE::Physics2D::OverlapPoint(VE::Vector2{50, 50}, -1), nullptr);
}

TEST_F(Physics2DBindings, ColliderAndBodyPropertiesReachTheEngine) {
  auto* box = Add<BoxCollider2D>("Box", Vector3f(0, 0, 0));
  auto* managedBox = Wrap<VE::BoxCollider2D>(box);
  // Without a body the property is null. The body added next is seen through the same wrapper.
  EXPECT_EQ(managedBox->get_attachedRigidbody(), nullptr);
  auto* body = AddTo<Rigidbody2D>(*box->GetGameObjectPtr());
  EXPECT_EQ(Native(managedBox->get_attachedRigidbody()), body);
  managedBox->set_size(VE::Vector2{2, 3});
  EXPECT_EQ(box->GetSize(), Vector2f(2, 3));
  managedBox->set_offset(VE::Vector2{0.5f, 0});
  EXPECT_EQ(box->GetOffset(), Vector2f(0.5f, 0));
  managedBox->set_isTrigger(true);
  EXPECT_TRUE(box->GetIsTrigger());
  Wrap<VE::Rigidbody2D>(body)->set_isKinematic(true);
  EXPECT_EQ(body->GetBody()->GetType(), b2_kinematicBody);

  auto* edge = Add<EdgeCollider2D>("Edge", Vector3f(0, 0, 0));
  auto* points = ManagedArrayOf<VE::Vector2>::New(3);
  points->Data()[0] = VE::Vector2{0, 0};
  points->Data()[1] = VE::Vector2{1, 0};
  points->Data()[2] = VE::Vector2{1, 1};
  Wrap<VE::EdgeCollider2D>(edge)->set_points(points);
  EXPECT_EQ(edge->GetPoints().size(), 3u);
  {
    LogCapture log;
    // One point is refused with a single logged message, and the three points set before stay in
    // place.
    Wrap<VE::EdgeCollider2D>(edge)->set_points(ManagedArrayOf<VE::Vector2>::New(1));
    EXPECT_EQ(log.Count("Invalid points assigned to 2D edge collider."), 1u);
    EXPECT_EQ(edge->GetPoints().size(), 3u);
  }

  auto* polygon = Add<PolygonCollider2D>("Polygon", Vector3f(0, 0, 0));
  // The array becomes one path of three corners, and a triangle needs only one fixture.
  Wrap<VE::PolygonCollider2D>(polygon)->set_points(points);
  ASSERT_EQ(polygon->GetPoly().GetPathCount(), 1u);
  EXPECT_EQ(polygon->GetPoly().GetPath(0).size(), 3u);
  EXPECT_EQ(polygon->GetFixtures().size(), 1u);

  // A destroyed collider's wrapper raises the null-reference exception.
  DestroyGameObjectHierarchy(box->GetGameObject());
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { managedBox->set_isTrigger(false); }), "");
}

// The hit record's layout: the engine's fields in order, the collider reference last.
static_assert(sizeof(VE::RaycastHit2D) == 40 && offsetof(VE::RaycastHit2D, m_Collider) == 32);

TEST_F(Physics2DBindings, AMissIsAZeroRecordAndAnInfiniteCastReportsDistancesAsFractions) {
  Add<BoxCollider2D>("Near", Vector3f(3, 0, 0));
  const VE::Vector2 origin{0, 0};
  VE::RaycastHit2D miss = VE::Physics2D::RaycastWithMask(origin, VE::Vector2{0, 1}, 10, -1);
  const VE::RaycastHit2D zero{};
  // Comparing bytes covers the whole record at once, including parts that have no getter called
  // here.
  EXPECT_EQ(std::memcmp(&miss, &zero, sizeof miss), 0) << "every field zero, the collider null";

  // The direction has length 2, yet the distance stays 2.5, so it is normalised before the cast.
  VE::RaycastHit2D far = VE::Physics2D::RaycastWithMask(origin, VE::Vector2{2, 0}, kInfinity, -1);
  ASSERT_NE(far.get_collider(), nullptr);
  EXPECT_NEAR(far.get_distance(), 2.5f, 1e-4f);
  // An infinite length has no meaningful share, so the fraction repeats the distance, here 2.5.
  EXPECT_FLOAT_EQ(far.get_fraction(), far.get_distance());
  VE::RaycastHit2D bounded = VE::Physics2D::RaycastWithMask(origin, VE::Vector2{1, 0}, 10, -1);
  // 2.5 of a length of 10 gives 0.25.
  EXPECT_NEAR(bounded.get_fraction(), 0.25f, 1e-5f) << "a bounded cast reports the fraction of its length";
  // The mask filters: the box sits on layer 0.
  EXPECT_EQ(VE::Physics2D::RaycastWithMask(origin, VE::Vector2{1, 0}, 10, ~1).get_collider(), nullptr);
}

// The overloads without depths take every depth, however far; the all-hits cast without a mask
// leaves out layer 2 only.
TEST_F(Physics2DBindings, TheDefaultsTakeEveryDepthAndEveryLayerButTwo) {
  // The depths are huge but finite, so a default limit at some ordinary value would lose these two
  // boxes.
  auto* deep = Add<BoxCollider2D>("Deep", Vector3f(3, 0, 3e37f));
  auto* shallow = Add<BoxCollider2D>("Shallow", Vector3f(6, 0, -3e37f));
  auto* hidden = Add<BoxCollider2D>("Hidden", Vector3f(9, 0, 0));
  auto* other = Add<BoxCollider2D>("Other", Vector3f(12, 0, 0));
  hidden->GetGameObjectPtr()->SetLayer(2);
  // Layer 31 is the sign bit of the mask, the one most easily lost in a signed value.
  other->GetGameObjectPtr()->SetLayer(31);
  const VE::Vector2 origin{0, 0}, right{1, 0};
  EXPECT_EQ(Native(VE::Physics2D::RaycastWithMask(origin, right, kInfinity, -1).get_collider()), deep);
  ManagedArrayOf<VE::RaycastHit2D>* all = VE::Physics2D::RaycastAll(origin, right);
  std::vector<Object*> found;
  for (int32_t i = 0; i < all->Length(); ++i) found.push_back(Native(all->Data()[i].get_collider()));
  // In order of distance: 2.5, 5.5 and 11.5. The box on layer 2 would have come third, at 8.5.
  EXPECT_EQ(found, (std::vector<Object*>{deep, shallow, other}));
  for (int32_t i = 0; i < all->Length(); ++i)
    EXPECT_FLOAT_EQ(all->Data()[i].get_fraction(), all->Data()[i].get_distance()) << i;
  EXPECT_EQ(Native(VE::Physics2D::OverlapPoint(VE::Vector2{6, 0}, -1)), shallow);
  EXPECT_EQ(VE::Physics2D::OverlapPointAll(VE::Vector2{3, 0}, -1)->Length(), 1);
  // Only the hidden box lies at x 9, so clearing its layer's bit leaves nothing to find.
  EXPECT_EQ(VE::Physics2D::OverlapPoint(VE::Vector2{9, 0}, ~(1 << 2)), nullptr);
  // The records hold collider references: their arrays are scanned by the collector.
  EXPECT_TRUE(ClassOf<ManagedArrayOf<VE::RaycastHit2D>>()->m_HasReferences);
}

// A hit names the collider's rigid body and, for its transform, the body's while the body
// lives, else the collider's; a destroyed collider gives null for both.
TEST_F(Physics2DBindings, AHitsTransformIsTheBodysElseTheCollidersElseNull) {
  auto* bare = Add<BoxCollider2D>("Bare", Vector3f(3, 0, 0));
  GameObject* parent = MakeGameObjectWithComponents("Carrier", "Transform", nullptr);
  auto* body = AddTo<Rigidbody2D>(*parent);
  body->SetIsKinematic(true);
  auto* carried = Add<BoxCollider2D>("Carried", Vector3f(0, 3, 0));
  // The carrier sits at the origin, so the child's local and world positions are the same and it
  // stays at y 3.
  carried->GetTransform()->SetParent(parent->GetTransform());
  // Builds the shapes again now that a body exists on the parent, so that the hit can name that
  // body.
  carried->RecreateShapes(false);

  VE::RaycastHit2D hit = VE::Physics2D::RaycastWithMask(VE::Vector2{0, 0}, VE::Vector2{1, 0}, 10, -1);
  ASSERT_EQ(Native(hit.get_collider()), bare);
  EXPECT_EQ(hit.get_rigidbody(), nullptr);
  EXPECT_EQ(Native(hit.get_transform()), bare->GetTransform());

  VE::RaycastHit2D up = VE::Physics2D::RaycastWithMask(VE::Vector2{0, 0}, VE::Vector2{0, 1}, 10, -1);
  ASSERT_EQ(Native(up.get_collider()), carried);
  EXPECT_EQ(Native(up.get_rigidbody()), body);
  EXPECT_EQ(Native(up.get_transform()), parent->GetTransform());

  // The record is a copy that still refers to the destroyed collider's wrapper. Its getters answer
  // null instead of raising an exception.
  DestroyGameObjectHierarchy(bare->GetGameObject());
  EXPECT_EQ(hit.get_transform(), nullptr);
  EXPECT_EQ(hit.get_rigidbody(), nullptr);
}

// A 2D box raises each component of a size to 0.0001, and a size equal to the stored one within
// the threshold neither changes it nor rebuilds the shapes.
TEST_F(Physics2DBindings, ABoxSizeIsRaisedToItsFloorAndAnEqualSizeChangesNothing) {
  auto* box = Add<BoxCollider2D>("Box", Vector3f(0, 0, 0));
  auto* managed = Wrap<VE::BoxCollider2D>(box);
  // Each component is raised on its own: 0 becomes 0.0001 while 5 is kept. The next call shows
  // that a negative size is raised too, not mirrored.
  managed->set_size(VE::Vector2{0, 5});
  EXPECT_EQ(box->GetSize(), Vector2f(0.0001f, 5));
  managed->set_size(VE::Vector2{-3, 0});
  EXPECT_EQ(box->GetSize(), Vector2f(0.0001f, 0.0001f));

  managed->set_size(VE::Vector2{2, 3});
  ASSERT_EQ(box->GetFixtures().size(), 1u);
  // A mark on the shape that a rebuilt one would not carry.
  box->GetFixtures()[0]->SetFriction(0.123f);
  // 2.000005 differs from 2 by 0.000005 and counts as equal, so the stored size stays exactly 2.
  // The 2.001 further down differs by 0.001 and counts as a change.
  for (const VE::Vector2 same : {VE::Vector2{2, 3}, VE::Vector2{2.000005f, 3}}) {
    managed->set_size(same);
    EXPECT_EQ(box->GetSize(), Vector2f(2, 3));
    ASSERT_EQ(box->GetFixtures().size(), 1u);
    EXPECT_EQ(box->GetFixtures()[0]->GetFriction(), 0.123f) << "no new shape";
  }
  managed->set_size(VE::Vector2{2.001f, 3});
  EXPECT_EQ(box->GetSize(), Vector2f(2.001f, 3));
  ASSERT_EQ(box->GetFixtures().size(), 1u);
  EXPECT_NE(box->GetFixtures()[0]->GetFriction(), 0.123f) << "a changed size rebuilds the shape";
}

TEST_F(Physics2DBindings, TheClassInitialiserMakesAnEmptyListOfBodies) {
  // Read before any body has been added: the list already exists and is empty, so code using it
  // needs no null check.
  System::Collections::Generic::List<VE::Rigidbody2D*>* list = VE::Physics2D::m_Rigidbodies;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->get_Count(), 0);
}

}  // namespace
