/*
 * Checks transforms against an independent reference: GLM matrices multiplied from the root down,
 * without caching. Other cases cover change messages, reparenting, sibling order, path lookup,
 * repair of damaged links and the serialized form. ChangeListener and RecorderComponent objects
 * log what they receive under a label, so both the content and the order of messages can be
 * compared. Several cases write to the raw father and child links on purpose, which skips the
 * bookkeeping SetParent does and creates the broken states that CheckConsistency has to mend.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Scale is applied first, then rotation, then translation. glm::quat takes w first while
// Quaternionf takes it last, so the components are reordered here.
glm::mat4 GlmLocal(const Transform& t) {
  const Quaternionf& q = t.GetLocalRotation();
  const Vector3f& p = t.GetLocalPosition();
  const Vector3f& s = t.GetLocalScale();
  return glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)) *
         glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
}

// Recurses up to the root and multiplies on the way back, so an error in the cached matrices
// cannot leak into the expected value.
glm::mat4 GlmWorld(const Transform& t) { return t.GetParent() ? GlmWorld(*t.GetParent()) * GlmLocal(t) : GlmLocal(t); }

void ExpectMatrixNear(const Matrix4x4f& m, const glm::mat4& g, float tolerance) {
  // GLM indexes by column and then row, whereas Get takes the row first; mixing them up would
  // compare against the transpose.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(m.Get(r, c), g[c][r], tolerance) << "row " << r << " column " << c;
}

void ExpectVectorNear(const Vector3f& v, const glm::vec3& g, float tolerance) {
  EXPECT_NEAR(v.x, g.x, tolerance);
  EXPECT_NEAR(v.y, g.y, tolerance);
  EXPECT_NEAR(v.z, g.z, tolerance);
}

void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float tolerance) {
  ExpectVectorNear(a, glm::vec3(b.x, b.y, b.z), tolerance);
}

// Adds random poses and labelled listeners to the hierarchy world. Labels are set right after
// creation because recorded messages start with them, as in "L.OnTransformChanged(1)".
class TransformTest : public HierarchyTest {
 protected:
  /// A random pose: position in [-5, 5], any rotation, scale with magnitude in [0.5, 2] whose
  /// signs flip when mirrored is set.
  void RandomPose(Transform& t, bool nonUniform, bool mirrored) {
    std::uniform_real_distribution<float> position(-5.0f, 5.0f), unit(-1.0f, 1.0f), magnitude(0.5f, 2.0f);
    // The quaternion is not normalised here. Expected matrices are built from GetLocalRotation, so
    // they use whatever rotation SetLocalTRS stored.
    Quaternionf q(unit(m_Random), unit(m_Random), unit(m_Random), unit(m_Random));
    float s = magnitude(m_Random);
    Vector3f scale =
        nonUniform ? Vector3f(magnitude(m_Random), magnitude(m_Random), magnitude(m_Random)) : Vector3f(s, s, s);
    // Negating x alone is enough: one negative axis turns the pose into a mirrored one.
    if (mirrored) scale.x = -scale.x;
    t.SetLocalTRS(Vector3f(position(m_Random), position(m_Random), position(m_Random)), q, scale);
  }
  /// A GameObject with a change listener labelled name.
  GameObject* MakeListened(const char* name) {
    GameObject* gameObject = Make(name, {ChangeListener::kClassID});
    Get<ChangeListener>(gameObject)->m_Label = name;
    return gameObject;
  }
  GameObject* MakeRecorded(const char* name) {
    GameObject* gameObject = Make(name, {RecorderComponent::kClassID});
    Get<RecorderComponent>(gameObject)->m_Label = name;
    return gameObject;
  }
  static size_t CountMessages(const RecorderComponent& r, const std::string& text) {
    size_t n = 0;
    for (const std::string& m : r.m_Messages) n += m == text;
    return n;
  }

  // The fixed seed makes a failing pose come back on the next run, and since each case gets its
  // own fixture, other cases do not shift the sequence.
  std::mt19937 m_Random{1234};
};

TEST_F(TransformTest, WorldValuesMatchTheProductOfLocalMatrices) {
  struct Case {
    bool nonUniform;
    bool mirrored;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    std::vector<Transform*> chain = MakeChain(6);
    // Only the third of the six levels is mirrored, so the levels above stay plain while those
    // below inherit the mirroring.
    for (Transform* t : chain) RandomPose(*t, c.nonUniform, c.mirrored && t == chain[2]);
    for (Transform* t : chain) {
      const glm::mat4 world = GlmWorld(*t);
      ExpectMatrixNear(t->GetLocalToWorldMatrix(), world, 2e-3f);
      ExpectMatrixNear(t->GetWorldToLocalMatrix(), glm::inverse(world), 2e-3f);
      ExpectVectorNear(t->GetPosition(), glm::vec3(world[3]), 2e-3f);
      const glm::vec3 point(0.3f, -1.2f, 2.5f);
      // The fourth component is 1, so the translation acts on the point; with 0 it would be
      // treated as a direction.
      ExpectVectorNear(t->TransformPoint(Vector3f(point.x, point.y, point.z)), glm::vec3(world * glm::vec4(point, 1)),
                       2e-3f);
      ExpectVectorNear(t->InverseTransformPoint(Vector3f(point.x, point.y, point.z)),
                       glm::vec3(glm::inverse(world) * glm::vec4(point, 1)), 2e-3f);
      Matrix4x4f cached;
      t->CalculateLocalToWorld(cached);
      ExpectMatrixNear(cached, world, 2e-3f);
    }
    // Rotations compose without scale.
    glm::quat rotation(1, 0, 0, 0);
    for (Transform* t : chain) {
      const Quaternionf& q = t->GetLocalRotation();
      rotation = rotation * glm::quat(q.w, q.x, q.y, q.z);
    }
    const Quaternionf world = chain.back()->GetRotation();
    // q and -q are the same rotation, so the sign of their dot product is used to bring both onto
    // the same side before comparing components.
    const float sign =
        world.w * rotation.w + world.x * rotation.x + world.y * rotation.y + world.z * rotation.z < 0 ? -1.f : 1.f;
    EXPECT_NEAR(world.x, sign * rotation.x, 1e-4f);
    EXPECT_NEAR(world.w, sign * rotation.w, 1e-4f);
    DestroyObjectChecked(chain.front()->GetGameObjectPtr(), 0);
  }
}

TEST_F(TransformTest, DeepChainCachesTheLowestThirtyOneAndTheThirtySecond) {
  std::vector<Transform*> chain = MakeChain(40);
  for (Transform* t : chain) RandomPose(*t, false, false);
  // Replaces the random scales so that the product stays small: 1.01 to the power of 40 is about
  // 1.49, while factors between 0.5 and 2 could grow or shrink far beyond the tolerance.
  for (Transform* t : chain) t->SetLocalScale(Vector3f(1.01f, 1.01f, 1.01f));
  const glm::mat4 expected = GlmWorld(*chain.back());
  ExpectMatrixNear(chain.back()->GetLocalToWorldMatrix(), expected, 0.05f);
  // Asking for the lowest matrix caches 32 levels counted from the bottom: of 0 to 39, these are 8
  // to 39. Level 8 still includes its ancestors, although they are not cached themselves.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(chain[size_t(i)]->IsLocalToWorldCached(), i >= 8) << "level " << i;
  // A change high up invalidates everything below it.
  chain[20]->SetLocalPosition(Vector3f(9, 9, 9));
  // Level 20 and everything below lose their matrices, while 8 to 19 do not depend on the change
  // and keep theirs. This has to be checked before the next query fills the cache again.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(chain[size_t(i)]->IsLocalToWorldCached(), i >= 8 && i < 20) << "level " << i;
  ExpectMatrixNear(chain.back()->GetLocalToWorldMatrix(), GlmWorld(*chain.back()), 0.05f);
}

TEST_F(TransformTest, ScaleClassificationAndMirrorParity) {
  struct Case {
    Vector3f scale;
    // 0 means no scale, 1 uniform and 2 non-uniform, with 4 added for mirroring. 1.00005 is close
    // enough to 1 to count as no scale, and (-1, -1, -1) gives 2 + 4 = 6 rather than uniform.
    uint32_t expected;
  } cases[] = {{{2, 2, 2}, 1}, {{1, 1, 1.00005f}, 0}, {{-1, -1, -1}, 6}, {{1, 2, 1}, 2}, {{1, -2, 1}, 6}};
  for (const Case& c : cases) EXPECT_EQ(Transform::ClassifyScaleValue(c.scale), c.expected);

  std::vector<Transform*> chain = MakeChain(3);
  chain[0]->SetLocalScale(Vector3f(-1, 1, 1));
  chain[1]->SetLocalScale(Vector3f(1, -1, 1));
  chain[2]->SetLocalScale(Vector3f(1, 1, -1));
  Matrix4x4f m;
  // Each level mirrors one axis. The mirror bit toggles while the non-uniform bit stays, so the
  // results run 6, 2, 6: two mirrorings cancel out, and a third brings the bit back.
  EXPECT_EQ(chain[0]->CalculateLocalToWorld(m), 6u);
  EXPECT_EQ(chain[1]->CalculateLocalToWorld(m), 2u);
  EXPECT_EQ(chain[2]->CalculateLocalToWorld(m), 6u);
}

TEST_F(TransformTest, SettersNotifyOnlyRealChanges) {
  GameObject* gameObject = MakeListened("L");
  Transform* t = gameObject->GetTransform();
  ChangeListener* listener = Get<ChangeListener>(gameObject);
  // Guards the expectations below: without a receiver no message would be sent, whatever the
  // setters did.
  ASSERT_TRUE(t->HasTransformChangedReceivers());
  t->SetLocalPosition(Vector3f(1, 2, 3));
  t->SetLocalPosition(Vector3f(1, 2, 3));
  t->SetLocalScale(Vector3f(2, 2, 2));
  // A rotation this close to zero length ends up as the identity, which is already the current
  // value. Together with the repeated position, two of the four setter calls stay silent.
  t->SetLocalRotation(Quaternionf(0, 0, 0, 1e-6f));
  EXPECT_EQ(listener->m_Messages, (std::vector<std::string>{"L.OnTransformChanged(1)", "L.OnTransformChanged(11)"}));
  EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
  t->SetLocalEulerAngles(Vector3f(0, -90, 0));
  // -90 and 270 degrees are the same angle; the getter reports the positive form here.
  EXPECT_NEAR(t->GetLocalEulerAngles().y, 270.0f, 1e-3f);
}

TEST_F(TransformTest, DeferredChangesShowOnlyAfterTheyAreSent) {
  GameObject* gameObject = MakeListened("L");
  Transform* t = gameObject->GetTransform();
  ChangeListener* listener = Get<ChangeListener>(gameObject);
  // Reads the matrix once before the deferred changes, so that the later reads can show that the
  // old value stays visible until the changes are sent.
  EXPECT_EQ(t->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 0, 0));
  t->SetPositionDeferred(Vector3f(4, 5, 6));
  // Differs from the first by only 0.000001; the two deferred calls still end in a single message.
  t->SetPositionDeferred(Vector3f(4, 5, 6.000001f));
  EXPECT_EQ(t->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 0, 0));
  EXPECT_TRUE(listener->m_Messages.empty());
  t->SendPendingChanges();
  EXPECT_EQ(t->GetLocalToWorldMatrix().GetPosition(), Vector3f(4, 5, 6));
  EXPECT_EQ(listener->m_Messages, (std::vector<std::string>{"L.OnTransformChanged(1)"}));
}

TEST_F(TransformTest, ReparentingSendsItsMessagesInOrder) {
  GameObject* oldFather = MakeRecorded("A");
  GameObject* newFather = MakeRecorded("B");
  GameObject* moved = MakeRecorded("C");
  GameObject* below = MakeRecorded("D");
  // Flags of 0 leave out kWorldPositionStays, so the local values are kept and the world pose may
  // change.
  moved->GetTransform()->SetParent(oldFather->GetTransform(), 0);
  below->GetTransform()->SetParent(moved->GetTransform(), 0);
  // Building the hierarchy has already sent messages, which must not mix with those of the move
  // under test.
  Journal().clear();
  EXPECT_TRUE(moved->GetTransform()->SetParent(newFather->GetTransform(), 0));
  // The moved object and its descendants hear of the change before and after the links move; only
  // then do the old father and the new one learn that their children changed.
  EXPECT_EQ(JournalText(),
            "C.OnBeforeTransformParentChanged D.OnBeforeTransformParentChanged C.OnTransformParentChanged "
            "D.OnTransformParentChanged A.OnTransformChildrenChanged B.OnTransformChildrenChanged");
  EXPECT_EQ(oldFather->GetTransform()->GetChildCount(), 0);
  EXPECT_EQ(newFather->GetTransform()->GetChild(0), moved->GetTransform());
}

TEST_F(TransformTest, ReparentingIsRefusedForCyclesAndDuringActivation) {
  std::vector<Transform*> chain = MakeChain(3);
  // The target is the transform's own grandchild, and on the next line the transform itself; both
  // would close a loop, so the links must stay as they were.
  EXPECT_FALSE(chain[0]->SetParent(chain[2]));
  EXPECT_FALSE(chain[0]->SetParent(chain[0]));
  EXPECT_EQ(chain[0]->GetParent(), nullptr);
  EXPECT_EQ(chain[2]->GetParent(), chain[1]);

  GameObject* child = chain[1]->GetGameObjectPtr();
  AddComponentByClass(*child, RecorderComponent::kClassID, nullptr, nullptr);
  // Starts as true so that a false afterwards proves both that the callback ran and that the move
  // was refused.
  bool result = true;
  // Runs inside the SetActive call below, while the parent is still being deactivated.
  Get<RecorderComponent>(child)->m_OnDeactivate = [&] { result = chain[1]->SetParent(nullptr); };
  LogCapture log;
  chain[0]->GetGameObjectPtr()->SetActive(false);
  EXPECT_FALSE(result);
  EXPECT_EQ(log.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."), 1u);
  EXPECT_EQ(chain[1]->GetParent(), chain[0]);
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseOrTheLocalValues) {
  GameObject* father = Make("F");
  Transform* f = father->GetTransform();
  f->SetLocalTRS(Vector3f(3, -2, 1), NormalizeSafe(Quaternionf(0.2f, 0.5f, -0.1f, 0.8f)), Vector3f(2, 2, 2));
  Transform* t = Make("T")->GetTransform();
  t->SetLocalTRS(Vector3f(1, 2, 3), NormalizeSafe(Quaternionf(-0.3f, 0.1f, 0.4f, 0.6f)), Vector3f(1.5f, 1.5f, 1.5f));
  const Vector3f position = t->GetPosition();
  const Quaternionf rotation = t->GetRotation();
  const Vector3f scale = t->GetWorldScale();

  ASSERT_TRUE(t->SetParent(f, kWorldPositionStays));
  ExpectVectorNear(t->GetPosition(), position, 1e-4f);
  const Quaternionf now = t->GetRotation();
  // The absolute value accepts q and -q, which describe the same rotation.
  EXPECT_NEAR(std::fabs(Dot(now, rotation)), 1.0f, 1e-5f);
  ExpectVectorNear(t->GetWorldScale(), scale, 1e-4f);
  // The father scales by 2, so keeping a world scale of 1.5 needs a local scale of 1.5 / 2 = 0.75.
  ExpectVectorNear(t->GetLocalScale(), Vector3f(0.75f, 0.75f, 0.75f), 1e-5f);

  // Added only now, so that the recorder sees nothing of the first move.
  AddComponentByClass(*t->GetGameObjectPtr(), RecorderComponent::kClassID, nullptr, nullptr);
  const Vector3f local = t->GetLocalPosition();
  // With kDisableTransformMessage set, the local position stays untouched even though
  // kWorldPositionStays is also given, and no messages go out.
  ASSERT_TRUE(t->SetParent(nullptr, kWorldPositionStays | kDisableTransformMessage));
  EXPECT_EQ(t->GetLocalPosition(), local);
  EXPECT_TRUE(Get<RecorderComponent>(t->GetGameObjectPtr())->m_Messages.empty());
}

TEST_F(TransformTest, SiblingIndexMovesWithinTheFathersList) {
  Transform* father = Make("F")->GetTransform();
  Transform* a = Make("a")->GetTransform();
  Transform* b = Make("b")->GetTransform();
  Transform* c = Make("c")->GetTransform();
  for (Transform* t : {a, b, c}) t->SetParent(father, 0);
  // -1 means the last place: [a, b, c] becomes [b, c, a]. Moving c to 0 then gives [c, b, a], and
  // an index beyond the end, such as 100, is limited to the last place.
  a->SetSiblingIndex(-1);
  EXPECT_EQ(father->GetChildren()[0], b);
  EXPECT_EQ(father->GetChildren()[2], a);
  c->SetSiblingIndex(0);
  EXPECT_EQ(father->GetChildren()[0], c);
  EXPECT_EQ(a->GetSiblingIndex(), 2);
  a->SetSiblingIndex(100);
  EXPECT_EQ(a->GetSiblingIndex(), 2);
}

TEST_F(TransformTest, PathsFindChildrenByName) {
  Transform* root = Make("R")->GetTransform();
  Transform* first = Make("A")->GetTransform();
  // Shares its name with the first child on purpose. Only this one has a child B, so a search that
  // stopped at the first match would fail.
  Transform* second = Make("A")->GetTransform();
  Transform* target = Make("B")->GetTransform();
  Transform* sibling = Make("X")->GetTransform();
  first->SetParent(root, 0);
  second->SetParent(root, 0);
  target->SetParent(second, 0);
  sibling->SetParent(second, 0);

  EXPECT_EQ(root->FindChildByPath("A/B"), target);
  EXPECT_EQ(sibling->FindChildByPath("../B"), target);
  EXPECT_EQ(sibling->FindChildByPath(".."), second);
  EXPECT_EQ(root->FindChildByPath(""), root);
  EXPECT_EQ(root->FindChildByPath("A/C"), nullptr);
  EXPECT_EQ(FindGameObjectByPath("/R/A/B"), target);
  // Without a leading slash the path may start at an object that is not a root; with one it must
  // start at a root, so "/A/B" fails while "/R/A/B" works.
  EXPECT_EQ(FindGameObjectByPath("A/B"), target);
  EXPECT_EQ(FindGameObjectByPath("/A/B"), nullptr);
  EXPECT_EQ(FindGameObjectByPath("/"), nullptr);
  // The global search ignores objects below an inactive one, while FindChildByPath still finds
  // them.
  second->GetGameObjectPtr()->SetActive(false);
  EXPECT_EQ(FindGameObjectByPath("/R/A/B"), nullptr);
  EXPECT_EQ(root->FindChildByPath("A/B"), target);

  EXPECT_EQ(target->GetPathFrom(root), "A/B");
  EXPECT_EQ(target->GetPathFrom(target), "");
  // first is not an ancestor of the target, so the path is given in full from the root.
  EXPECT_EQ(target->GetPathFrom(first), "R/A/B");
}

TEST_F(TransformTest, ConsistencyCheckRepairsPoseAndChildLists) {
  Transform* t = Make("T")->GetTransform();
  Transform* child = Make("C")->GetTransform();
  Transform* stranger = Make("S")->GetTransform();
  child->SetParent(t, 0);
  t->SetLocalTRS(Vector3f(1, 1, 1), Quaternionf::identity(), Vector3f(1, 1, 1));
  // Editing the raw list leaves the fathers unchanged. It becomes [child, null, stranger, child,
  // child], of which only the first entry is valid.
  dynamic_array<Transform*>& children = t->GetMutableChildren();
  children.push_back(nullptr);
  children.push_back(stranger);
  children.push_back(child);
  children.push_back(child);
  // Non-finite values become 0, and a zero rotation the identity.
  t->SetPositionWithoutNotification(Vector3f(NAN, 2, INFINITY));
  t->SetRotationWithoutNotification(Quaternionf(0, 0, 0, 0));

  LogCapture log;
  t->CheckConsistency();
  EXPECT_EQ(t->GetLocalPosition(), Vector3f(0, 2, 0));
  EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
  ASSERT_EQ(t->GetChildCount(), 1);
  EXPECT_EQ(t->GetChild(0), child);
  EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1u);
  EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1u);
  // Two surplus links to the same child are reported once, not once per link.
  EXPECT_EQ(log.Count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
                      "from parent"),
            1u);

  // A father that forgot its child takes it back.
  t->GetMutableChildren().clear();
  // The child still names t as its father, so checking from the child's side is enough to restore
  // the entry.
  child->CheckConsistency();
  EXPECT_EQ(t->GetChild(0), child);
}

TEST_F(TransformTest, ConsistencyCheckCutsLoopsThroughTheFather) {
  // Damaged data: T is its own father; a root R whose father is its own child C; and D below a
  // loop (E <-> F) that does not pass through D.
  Transform* t = Make("T")->GetTransform();
  Transform* r = Make("R")->GetTransform();
  Transform* c = Make("C")->GetTransform();
  Transform* d = Make("D")->GetTransform();
  Transform* e = Make("E")->GetTransform();
  Transform* f = Make("F")->GetTransform();
  c->SetParent(r, 0);
  d->SetParent(e, 0);
  f->SetParent(e, 0);
  // The mutable accessors change one side of a link only, so each loop needs the father and the
  // child list set separately.
  t->GetMutableFather() = t;
  t->GetMutableChildren().push_back(t);
  r->GetMutableFather() = c;
  c->GetMutableChildren().push_back(r);
  e->GetMutableFather() = f;
  f->GetMutableChildren().push_back(e);

  LogCapture log;
  d->CheckConsistency();  // not on the loop: its own link stays
  EXPECT_EQ(d->GetParent(), e);
  // One check per loop is enough: the checked transform drops its father and leaves that father's
  // child list, while the other links stay. For r this means that c remains its child but no
  // longer lists r as its own.
  for (Transform* looped : {t, r, e}) looped->CheckConsistency();
  EXPECT_EQ(log.Count("CheckConsistency: Transform is its own ancestor; it is made a root"), 3u);
  EXPECT_EQ(t->GetParent(), nullptr);
  EXPECT_EQ(t->GetChildCount(), 0);
  EXPECT_EQ(r->GetParent(), nullptr);
  EXPECT_EQ(c->GetParent(), r);
  EXPECT_EQ(c->GetChildCount(), 0);
  EXPECT_EQ(e->GetParent(), nullptr);
  EXPECT_EQ(f->GetChildCount(), 0);
  // With e as the root, d and f are its direct children, so a depth of 1 shows that the loop is
  // really gone.
  EXPECT_EQ(d->GetDepth(), 1);
  EXPECT_EQ(f->GetDepth(), 1);
  // The repaired hierarchies can be walked and destroyed.
  for (Transform* root : {t, r, e}) DestroyObjectChecked(root->GetGameObjectPtr(), 0);
}

TEST_F(TransformTest, RootsJoinAndLeaveTheSceneRootList) {
  // Must exist before the objects are made, so that the new roots have a scene to join.
  TestSceneRoots scene;
  Transform* a = Make("A")->GetTransform();
  Transform* b = Make("B")->GetTransform();
  EXPECT_EQ(scene.Roots(), (std::vector<Transform*>{a, b}));
  EXPECT_EQ(a->GetScene(), scene.Scene());
  b->SetParent(a);
  EXPECT_EQ(scene.Roots(), (std::vector<Transform*>{a}));
  b->SetParent(nullptr);
  EXPECT_EQ(scene.Roots(), (std::vector<Transform*>{a, b}));
  DestroyObjectChecked(a->GetGameObjectPtr(), 0);
  EXPECT_EQ(scene.Roots(), (std::vector<Transform*>{b}));
  // Destroyed explicitly while the local scene object still exists; the fixture's own cleanup runs
  // only after it has gone out of scope.
  DestroyObjectChecked(b->GetGameObjectPtr(), 0);
}

TEST_F(TransformTest, SerializedFormCarriesPoseAndHierarchyReferences) {
  Transform* father = Make("F")->GetTransform();
  Transform* source = Make("S")->GetTransform();
  Transform* child = Make("C")->GetTransform();
  source->SetParent(father, 0);
  child->SetParent(source, 0);
  source->SetLocalTRS(Vector3f(1, 2, 3), NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1, 3, 1));

  Transform* copy =
      static_cast<Transform*>(CreateObjectFromClassID(kTransformClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_TRUE(CopySerializedObject(*source, *copy));
  EXPECT_EQ(copy->GetLocalPosition(), source->GetLocalPosition());
  EXPECT_EQ(copy->GetLocalRotation(), source->GetLocalRotation());
  EXPECT_EQ(copy->GetLocalScale(), source->GetLocalScale());
  // The scale (1, 3, 1) classes as non-uniform, which is 2.
  EXPECT_EQ(copy->GetScaleClassification(), 2u);
  // References are copied as references: the copy points to the same father, child and GameObject
  // as the source, and none of them is duplicated.
  EXPECT_EQ(copy->GetParent(), father);
  ASSERT_EQ(copy->GetChildCount(), 1);
  EXPECT_EQ(copy->GetChild(0), child);
  EXPECT_EQ(copy->GetGameObjectPtr(), source->GetGameObjectPtr());
  // The father, child and GameObject still belong to the source, so the copy's one-sided links are
  // cut before it is destroyed with the other objects.
  copy->GetMutableChildren().clear();
  copy->SetFatherInternal(nullptr);
  copy->SetGameObjectInternal(nullptr);

  TypeTree tree;
  BuildTypeTreeForObject(*source, tree, 0);
  EXPECT_STREQ(tree.Root().GetTypeName(), "Transform");
  TypeTreeIterator rotation = tree.Root().FindPath("m_LocalRotation");
  EXPECT_STREQ(rotation.GetTypeName(), "Quaternionf");
  EXPECT_EQ(rotation.Node().m_MetaFlag & (kMetaManagedField | kMetaCompactValue),
            kMetaManagedField | kMetaCompactValue);
  EXPECT_STREQ(tree.Root().FindPath("m_GameObject").GetTypeName(), "PPtr<GameObject>");
  // Comparing with the whole mask requires all of its bits to be set; a test for non-zero would
  // accept any one of them.
  EXPECT_EQ(tree.Root().FindPath("m_Children").Node().m_MetaFlag & 0x10041u, 0x10041u);
  EXPECT_STREQ(tree.Root().FindPath("m_Father").GetTypeName(), "PPtr<Transform>");

  TypeTree withoutHierarchy;
  BuildTypeTreeForObject(*source, withoutHierarchy, kTransferSkipHierarchy);
  // The flag leaves these fields out of the tree altogether, and an iterator for a path that was
  // not found converts to false.
  EXPECT_FALSE(withoutHierarchy.Root().FindPath("m_Children"));
  EXPECT_FALSE(withoutHierarchy.Root().FindPath("m_GameObject"));
}

}  // namespace

TEST_F(TransformTest, ObjectsLeftOutOfALoadAreUnlinkedFromTheirHierarchy) {
  GameObject* parent = MakeRecorded("parent");
  GameObject* child = MakeRecorded("child");
  ASSERT_TRUE(child->GetTransform()->SetParent(parent->GetTransform(), 0));
  Transform* childTransform = child->GetTransform();
  Component* parentRecorder = Get<RecorderComponent>(parent);
  // The full set must hold the components as well as the GameObjects, because links are cut on
  // both kinds.
  dynamic_array<Object*> all(kMemTempAlloc);
  for (GameObject* gameObject : {parent, child}) {
    all.push_back(gameObject);
    for (const ComponentPair& entry : gameObject->GetComponentList()) all.push_back(entry.component);
  }
  dynamic_array<Object*> gone(kMemTempAlloc);
  gone.push_back(childTransform);
  gone.push_back(parentRecorder);
  // The list of gone objects is handed over ordered by address, not in the order it was filled.
  std::sort(gone.begin(), gone.end());

  // Only links are cut; the gone objects stay alive, which is why their fields can still be read
  // below.
  UnlinkFromHierarchy(all.data(), all.size(), gone);
  // The two kinds of list are treated differently: a gone child leaves a null entry, so the size
  // stays 1, while a gone component's entry is removed outright.
  ASSERT_EQ(parent->GetTransform()->GetChildren().size(), 1u);
  EXPECT_EQ(parent->GetTransform()->GetChildren()[0], nullptr) << "the gone child";
  // A gone component's entry goes (a load outside a scene has no repair pass that would).
  ASSERT_EQ(child->GetComponentCount(), 1) << "the gone transform's entry";
  EXPECT_EQ(&child->GetComponentAtIndex(0), Get<RecorderComponent>(child));
  ASSERT_EQ(parent->GetComponentCount(), 1) << "the gone component's entry";
  EXPECT_EQ(&parent->GetComponentAtIndex(0), parent->GetTransform());
  EXPECT_EQ(childTransform->GetParent(), nullptr) << "a gone object's own links";
  EXPECT_EQ(childTransform->GetGameObjectPtr(), nullptr);
  EXPECT_EQ(parentRecorder->GetGameObjectPtr(), nullptr);
  EXPECT_EQ(Get<RecorderComponent>(child)->GetGameObjectPtr(), child) << "links between kept objects stay";

  // What the load's repairs then do: the empty child entry goes.
  parent->GetTransform()->CheckConsistency();
  EXPECT_TRUE(parent->GetTransform()->GetChildren().empty());
  // No GameObject lists these two any longer, so destroying the GameObjects would not reach them
  // and they are destroyed by hand.
  DestroyObjectLocked(childTransform);
  DestroyObjectLocked(parentRecorder);
  parent->CheckConsistency();
  child->CheckConsistency();
  EXPECT_EQ(parent->GetComponentCount(), 1);
}
