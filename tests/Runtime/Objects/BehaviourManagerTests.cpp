/*
 * Pins the order in which a behaviour manager calls its behaviours and what happens when some join
 * or leave, during a pass or between passes. Each test makes behaviours with an execution order,
 * runs one pass at a time through the fixture, and compares the journal the callbacks wrote. Hooks
 * set on a behaviour run inside its update, which is how a test changes the lists in the middle of
 * a pass.
 */
#include <gtest/gtest.h>

#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

class BehaviourManagerTest : public HierarchyTest {
 protected:
  // Clears the journal first, so the returned text covers this one pass and nothing logged during
  // setup or by an earlier pass.
  std::string Pass(BaseBehaviourManager& manager) {
    Journal().clear();
    manager.Update();
    return JournalText();
  }
};

TEST_F(BehaviourManagerTest, ExecutionOrdersRunAscendingWhateverTheRegistrationOrder) {
  MakeBehaviour("zero", 0);
  MakeBehaviour("late", 50);
  MakeBehaviour("early", -100);
  MakeBehaviour("zero2", 0);
  // Equal orders keep their registration order, so zero comes before zero2.
  EXPECT_EQ(Pass(GetBehaviourManager()), "early.Update zero.Update zero2.Update late.Update");
  EXPECT_EQ(Pass(GetFixedBehaviourManager()), "early.FixedUpdate zero.FixedUpdate zero2.FixedUpdate late.FixedUpdate");
  EXPECT_EQ(Pass(GetLateBehaviourManager()), "early.LateUpdate zero.LateUpdate zero2.LateUpdate late.LateUpdate");
  // The live lists end each pass in the order they began.
  EXPECT_EQ(Pass(GetBehaviourManager()), "early.Update zero.Update zero2.Update late.Update");
}

TEST_F(BehaviourManagerTest, BehaviourEnabledDuringAPassWaitsForTheNextPass) {
  TestBehaviour* first = MakeBehaviour("first", 0);
  TestBehaviour* second = MakeBehaviour("second", -5);
  second->SetEnabled(false);
  first->m_OnUpdate = [second] { second->SetEnabled(true); };
  EXPECT_EQ(Pass(GetBehaviourManager()), "first.Update");
  // Without the hook the next pass changes no list, and second, with order -5, now runs ahead of
  // first.
  first->m_OnUpdate = nullptr;
  EXPECT_EQ(Pass(GetBehaviourManager()), "second.Update first.Update");
}

TEST_F(BehaviourManagerTest, BehaviourDisabledByAnEarlierOneIsSkippedInThatPass) {
  TestBehaviour* first = MakeBehaviour("first", 0);
  TestBehaviour* second = MakeBehaviour("second", 0);
  TestBehaviour* third = MakeBehaviour("third", 10);
  // second shares the order of the running behaviour while third sits in a later one, so both
  // cases of leaving ahead of the walk are covered.
  first->m_OnUpdate = [second, third] {
    second->SetEnabled(false);
    third->SetEnabled(false);
  };
  EXPECT_EQ(Pass(GetBehaviourManager()), "first.Update");
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 1u);
}

TEST_F(BehaviourManagerTest, BehaviourReaddingItselfIsNotCalledAgainInThePass) {
  TestBehaviour* first = MakeBehaviour("first", 0);
  MakeBehaviour("second", 0);
  // Leaving and joining again puts it behind second in the same order; if the pass reached it
  // there, first.Update would appear a second time.
  first->m_OnUpdate = [first] {
    first->SetEnabled(false);
    first->SetEnabled(true);
  };
  EXPECT_EQ(Pass(GetBehaviourManager()), "first.Update second.Update");
  first->m_OnUpdate = nullptr;
  // Integrated again at the tail of its order.
  EXPECT_EQ(Pass(GetBehaviourManager()), "second.Update first.Update");
}

TEST_F(BehaviourManagerTest, BehavioursLeavingBetweenPassesKeepTheOrderOfTheRest) {
  TestBehaviour* a = MakeBehaviour("a", 0);
  TestBehaviour* b = MakeBehaviour("b", 0);
  MakeBehaviour("c", 0);
  TestBehaviour* d = MakeBehaviour("d", 0);
  EXPECT_EQ(Pass(GetBehaviourManager()), "a.Update b.Update c.Update d.Update");
  b->SetEnabled(false);
  d->SetEnabled(false);
  EXPECT_EQ(Pass(GetBehaviourManager()), "a.Update c.Update");
  // Behaviours that return queue up in the order they were enabled, not in their old places: d,
  // then b, both behind c.
  d->SetEnabled(true);
  b->SetEnabled(true);
  a->SetEnabled(false);
  EXPECT_EQ(Pass(GetBehaviourManager()), "c.Update d.Update b.Update");
  EXPECT_EQ(Pass(GetBehaviourManager()), "c.Update d.Update b.Update");
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 3u);
}

TEST_F(BehaviourManagerTest, EmptyManagerPassDoesNothing) {
  EXPECT_EQ(Pass(GetUpdateManager()), "");
  EXPECT_EQ(GetUpdateManager().GetBehaviourCount(), 0u);
}

}  // namespace
