/*
 * Covers when a behaviour is registered with its manager, which takes both its own enabled flag
 * and an active GameObject, and how a component depends on its GameObject for its name and its
 * place in the component list. The add and remove counters on the test behaviour show that each
 * change registers or unregisters it exactly once. The consistency tests first build a one-sided
 * link between component and GameObject, then check how it is mended or cut.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using BehaviourTest = HierarchyTest;
using ComponentTest = HierarchyTest;

TEST_F(BehaviourTest, EnablingUnderAnInactiveGameObjectRegistersOnlyWhenItActivates) {
  GameObject* gameObject = Make("G", {TestBehaviour::kClassID});
  TestBehaviour* behaviour = Get<TestBehaviour>(gameObject);
  // Disabled first, so the behaviour is already unregistered when its GameObject goes inactive and
  // the later enabling is tested alone.
  behaviour->SetEnabled(false);
  gameObject->SetActive(false);
  behaviour->SetEnabled(true);
  EXPECT_TRUE(behaviour->GetEnabled());
  EXPECT_FALSE(behaviour->IsAddedToManager());
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 0u);

  gameObject->SetActive(true);
  EXPECT_TRUE(behaviour->IsAddedToManager());
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 1u);
  // One add when it was made and one on activation; enabling it under the inactive GameObject
  // added none.
  EXPECT_EQ(behaviour->m_AddCount, 2);
}

TEST_F(BehaviourTest, RepeatedDisablingUnregistersOnce) {
  TestBehaviour* behaviour = Get<TestBehaviour>(Make("G", {TestBehaviour::kClassID}));
  ASSERT_TRUE(behaviour->IsAddedToManager());
  behaviour->SetEnabled(false);
  // The second call finds nothing to change, so the remove count stays at 1.
  behaviour->SetEnabled(false);
  EXPECT_EQ(behaviour->m_RemoveCount, 1);
  EXPECT_FALSE(behaviour->IsAddedToManager());
  behaviour->SetEnabled(true);
  EXPECT_EQ(behaviour->m_AddCount, 2);
}

TEST_F(BehaviourTest, DeactivationUnregistersAtOnceAndReactivationRegistersAgain) {
  GameObject* gameObject = Make("G", {TestBehaviour::kClassID});
  TestBehaviour* behaviour = Get<TestBehaviour>(gameObject);
  gameObject->SetActive(false);
  EXPECT_FALSE(behaviour->IsAddedToManager());
  EXPECT_EQ(behaviour->m_RemoveCount, 1);
  GetBehaviourManager().Update();
  // The journal is not cleared in this test, so the search covers everything logged so far, not
  // just the last pass.
  EXPECT_EQ(JournalText().find("B.Update"), std::string::npos);
  gameObject->SetActive(true);
  GetBehaviourManager().Update();
  EXPECT_NE(JournalText().find("B.Update"), std::string::npos);
}

TEST_F(BehaviourTest, AStoredEnabledByteOtherThanOneRegistersOnce) {
  GameObject* gameObject = Make("G", {TestBehaviour::kClassID});
  TestBehaviour* behaviour = Get<TestBehaviour>(gameObject);
  ASSERT_TRUE(behaviour->IsAddedToManager());
  // The enabled byte is where the stored forms of an enabled and a disabled behaviour differ.
  SerializedByteBuffer enabled, disabled;
  ASSERT_TRUE(WriteObjectToBuffer(*behaviour, enabled, 0));
  behaviour->SetEnabled(false);
  ASSERT_TRUE(WriteObjectToBuffer(*behaviour, disabled, 0));
  behaviour->SetEnabled(true);
  // The search below indexes both buffers by the size of the first, so the sizes must match.
  ASSERT_EQ(enabled.size(), disabled.size());
  size_t at = 0;
  while (at < enabled.size() && enabled[at] == disabled[at]) ++at;
  // If the two forms were identical, `at` would be one past the end and the write below would be
  // out of bounds.
  ASSERT_LT(at, enabled.size());
  // 2 is neither of the stored forms but still has to count as enabled. The behaviour is
  // registered already, so the load must not see a change and add it again.
  enabled[at] = 2;
  ASSERT_TRUE(ReadObjectFromBuffer(*behaviour, enabled, 0));
  behaviour->OnLoadComplete(0);
  EXPECT_TRUE(behaviour->GetEnabled());
  EXPECT_EQ(behaviour->m_AddCount, 2) << "once when made, once after being enabled again; not on the load";
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 1u);
}

TEST_F(ComponentTest, DetachedComponentIsNamedAfterItsClassAndKeepsNoName) {
  Component* component = static_cast<Component*>(
      CreateObjectFromClassID(RecorderComponent::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  EXPECT_STREQ(component->GetName(), "RecorderComponent");
  component->SetName("Renamed");
  // With no GameObject to hold the name, SetName has no effect; once attached, both reading and
  // setting go to the GameObject.
  EXPECT_STREQ(component->GetName(), "RecorderComponent");
  GameObject* gameObject = Make("G");
  gameObject->AttachComponent(*component);
  EXPECT_STREQ(component->GetName(), "G");
  component->SetName("H");
  EXPECT_STREQ(gameObject->GetName(), "H");
}

TEST_F(ComponentTest, ConsistencyCheckReattachesAComponentItsGameObjectForgot) {
  GameObject* gameObject = Make("G");
  Component* component = static_cast<Component*>(
      CreateObjectFromClassID(RecorderComponent::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Sets only the component's side of the link; the GameObject does not list it yet.
  component->SetGameObjectInternal(gameObject);
  LogCapture log;
  component->CheckConsistency();
  EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component RecorderComponent. Fixing."), 1u);
  // Index 1, behind the Transform that the GameObject was made with.
  EXPECT_EQ(gameObject->GetComponentIndex(component), 1);
  log.Clear();
  // A second check logs nothing, which shows that the first one left both sides in agreement.
  component->CheckConsistency();
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ComponentTest, ASecondTransformItsGameObjectForgotIsLeftWithoutTheGameObject) {
  // As damaged data leaves it: the game object lost its transform and was given a new one, and
  // the lost one, a child of another transform, still names the game object.
  GameObject* parent = Make("Parent");
  GameObject* gameObject = Make("G");
  auto* lost =
      static_cast<Transform*>(CreateObjectFromClassID(kTransformClassID, 0, kMemBaseObject, kCreateObjectDefault));
  lost->SetParent(parent->GetTransform(), 0);
  lost->SetGameObjectInternal(gameObject);
  LogCapture log;
  lost->CheckConsistency();
  // Unlike an ordinary component, it is not reattached, as that would give the GameObject two
  // Transforms; its own link is cut instead.
  EXPECT_EQ(log.Count("CheckConsistency: GameObject already has a Transform; this Transform is left without a "
                      "GameObject."),
            1u);
  EXPECT_EQ(lost->GetGameObjectPtr(), nullptr);
  EXPECT_EQ(gameObject->GetComponentIndex(lost), -1);
  EXPECT_EQ(gameObject->GetComponentCount(), 1);
  // Each hierarchy goes once: the parent's takes the lost transform with it.
  const int32_t lostID = lost->GetInstanceID();
  // The lost transform dies here along with its parent, so from now on it is looked up by the id
  // saved above and not through its pointer. The GameObject survives because the lost transform no
  // longer names it.
  DestroyObjectChecked(parent, false);
  EXPECT_EQ(InstanceIDToObjectIfLive(lostID), nullptr);
  EXPECT_NE(InstanceIDToObjectIfLive(gameObject->GetInstanceID()), nullptr);
}

}  // namespace
