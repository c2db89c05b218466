// The animation module's life cycle, the manager's two lists and their passes, and the humanoid
// name tables.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/HumanNameTables.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"

namespace {

TEST(AnimationModule, CreatePublishesTheInterfaceAndDestroyClearsIt) {
  // The cache is created before the module and destroyed after it, because RegisterBinding puts
  // its entries there.
  CreateGenericAnimationBindingCache();
  AnimationModule::Create();
  IAnimation* module = GetAnimationInterface();
  ASSERT_NE(module, nullptr);
  AnimationModule::Create();  // a second start keeps the one instance
  EXPECT_EQ(GetAnimationInterface(), module);

  // Bindings registered through the interface land in the cache.
  struct NullBinding : IAnimationBinding {
    float GetFloatValue(const BoundCurve&) const override { return 0; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char*, bool, GenericBinding&) const override { return false; }
    int32_t BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return -1; }
  } binding;
  // The cache hands back this very address under 25, so it keeps the pointer and not a copy. The
  // local binding has to live until the cache is destroyed at the end of the test.
  module->RegisterBinding(108, 25, &binding);
  EXPECT_EQ(GetGenericAnimationBindingCache()->GetCustomBinding(25), &binding);
  EXPECT_STREQ(GetHumanBoneName(0), "Hips");

  AnimationModule::Destroy();
  EXPECT_EQ(GetAnimationInterface(), nullptr);
  // The name tables follow the module's life: Create makes "Hips" available, and after Destroy the
  // lookup gives null instead of a stale name.
  EXPECT_EQ(GetHumanBoneName(0), nullptr);
  AnimationModule::Destroy();  // nothing published: nothing to free
  DestroyGenericAnimationBindingCache();
}

TEST(AnimationModule, RegistrationAddsOneHookToEachList) {
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  // Done before the counts are taken, so that hooks added by this call are not mistaken for those
  // of RegisterAnimationModule.
  EnsureStaticModulesRegistered(lists);
  const uint32_t initialize = lists.initialize.GetCount(), cleanup = lists.cleanup.GetCount(),
                 reserved = lists.reserved.GetCount();
  RegisterAnimationModule();
  EXPECT_EQ(lists.initialize.GetCount(), initialize + 1);
  EXPECT_EQ(lists.cleanup.GetCount(), cleanup + 1);
  EXPECT_EQ(lists.reserved.GetCount(), reserved + 1);
  EXPECT_TRUE(lists.initialize.IsRegistered(&AnimationModule::Create));
  EXPECT_TRUE(lists.cleanup.IsRegistered(&AnimationModule::Destroy));
  lists.initialize.Unregister(&AnimationModule::Create);
  lists.cleanup.Unregister(&AnimationModule::Destroy);
  // The lists are shared by the whole program, so the test takes its hooks out again. This one is
  // found by position: registration appended it, so it is the last entry.
  lists.reserved.Unregister(lists.reserved.Get(lists.reserved.GetCount() - 1));
}

/// A component stand-in that records its updates and may run an action during one.
struct Updated final : AnimationUpdateTarget {
  // The list links nodes, and owner leads from a node back to its target. A copied or moved object
  // would still have the old address there, so targets stay where they are built.
  Updated(std::string n, std::vector<std::string>& j) : name(std::move(n)), journal(j) { node.owner = this; }
  void UpdateAnimation(double time) override {
    // The time is cut to a whole number, so an update of a at 2.0 is recorded as "a@2".
    journal.push_back(name + "@" + std::to_string(int(time)));
    // Runs after the entry is written and while the manager is still in its pass, which lets a
    // test change the lists mid-pass.
    if (action) action();
  }
  std::string name;
  std::vector<std::string>& journal;
  AnimationListNode node;
  std::function<void()> action;
};

class AnimationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateAnimationManager();
    manager = GetAnimationManager();
  }
  void TearDown() override {
    // The nodes leave their lists while the manager still exists; the targets themselves are
    // destroyed only after TearDown.
    for (Updated* u : {&a, &b, &c, &p}) u->node.RemoveFromList();
    DestroyAnimationManager();
  }
  // Declared before the targets, which hold a reference to it.
  std::vector<std::string> journal;
  Updated a{"a", journal}, b{"b", journal}, c{"c", journal}, p{"p", journal};
  AnimationManager* manager = nullptr;
};

TEST_F(AnimationManagerTest, CreateInstallsTheHookAndDestroyRemovesIt) {
  EXPECT_EQ(GetPlayerLoopHooks().animationUpdate, &AnimationUpdateHook);
  manager->Update(1.0, false);  // empty lists: nothing runs
  EXPECT_TRUE(journal.empty());
  DestroyAnimationManager();
  EXPECT_EQ(GetAnimationManager(), nullptr);
  EXPECT_EQ(GetPlayerLoopHooks().animationUpdate, nullptr);
  AnimationUpdateHook();  // no manager: nothing happens
  // Creates a new manager for TearDown to destroy; the fixture's pointer is fetched again because
  // the old one is dangling.
  CreateAnimationManager();
  manager = GetAnimationManager();
}

TEST_F(AnimationManagerTest, EachPassRunsOnlyItsListInOrder) {
  manager->AddAnimation(a.node, false);
  manager->AddAnimation(p.node, true);
  manager->AddAnimation(b.node, false);
  manager->Update(2.0, false);
  // The flag selects the list: the pass at 2 with false runs a and b in the order they were added,
  // the pass at 3 with true runs p alone.
  manager->Update(3.0, true);
  EXPECT_EQ(journal, (std::vector<std::string>{"a@2", "b@2", "p@3"}));
  journal.clear();
  // A second pass gives the same order, so a pass leaves its targets registered.
  manager->Update(4.0, false);
  EXPECT_EQ(journal, (std::vector<std::string>{"a@4", "b@4"}));
}

TEST_F(AnimationManagerTest, ChangesDuringAPassKeepTheListsConsistent) {
  manager->AddAnimation(a.node, false);
  manager->AddAnimation(b.node, false);
  manager->AddAnimation(c.node, false);
  // a removes itself and c (not yet visited), and adds p to the same list.
  a.action = [&] {
    a.node.RemoveFromList();
    c.node.RemoveFromList();
    manager->AddAnimation(p.node, false);
  };
  // The pass runs a, whose action unlinks a and c and adds p. c is gone before its turn and p has
  // to wait for the next pass, so only b follows.
  manager->Update(1.0, false);
  EXPECT_EQ(journal, (std::vector<std::string>{"a@1", "b@1"}));
  journal.clear();
  manager->Update(2.0, false);
  // p joined the list before b went back to it.
  EXPECT_EQ(journal, (std::vector<std::string>{"p@2", "b@2"}));
}

TEST(HumanNameTables, BonesAndMusclesByIndex) {
  BuildHumanNameTables();
  // The rows sit at the edges of the groups. Finger bones start at 24 with 15 a hand, so the right
  // thumb begins at 39; finger muscles start at 52 with 20 a hand, so the right thumb begins at
  // 72.
  const struct {
    int32_t index;
    bool bone;
    const char* name;
  } cases[] = {{0, true, "Hips"},
               {23, true, "Jaw"},
               {24, true, "Left Thumb Proximal"},
               {26, true, "Left Thumb Distal"},
               {39, true, "Right Thumb Proximal"},
               {53, true, "Right Little Distal"},
               {0, false, "Spine Front-Back"},
               {51, false, "Right Hand In-Out"},
               {52, false, "Left Thumb 1 Stretched"},
               {53, false, "Left Thumb Spread"},
               {72, false, "Right Thumb 1 Stretched"},
               {91, false, "Right Little 3 Stretched"}};
  for (const auto& c : cases) EXPECT_STREQ(c.bone ? GetHumanBoneName(c.index) : GetHumanMuscleName(c.index), c.name);
  // The valid ranges are 0 to 53 for bones and 0 to 91 for muscles; an index outside them gives
  // null.
  EXPECT_EQ(GetHumanBoneName(54), nullptr);
  EXPECT_EQ(GetHumanMuscleName(92), nullptr);
  EXPECT_EQ(GetHumanMuscleName(-1), nullptr);
  FreeHumanNameTables();
}

}  // namespace
