// The prefab pool and the locked pool: spawns clone or reuse last-in-first-out, releases list
// an object once, Clear only forgets, the child helpers, and the locked pool's cleared reuse.
#include <atomic>
#include <thread>
#include <vector>

#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/LockedPool.h"
#include "Game/Flow/PrefabPool.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"

namespace game_flow_tests {
namespace {
namespace VE = VeltoEngine;

// The pool is static, so whatever one test spawns or releases would still be listed in the next.
// The tests reuse the runtime and plain names, and therefore each ends with the pool forgotten.
class PrefabPools : public GameFlowTest {
 protected:
  void TearDown() override {
    Game::PrefabPool::Clear();
    GameFlowTest::TearDown();
  }
  static VE::GameObject* NewObject(const char* name) { return RuntimeApi::New<VE::GameObject>(S(name)); }
};

// Both spawns find nothing listed and clone the prefab. After that only `a` is released, so the
// list holds one object and the next spawn has to hand back that same pointer and switch it on
// again.
TEST_F(PrefabPools, ASpawnedTwicePrefabMakesTwoObjectsAndReleasedTwiceIsListedOnce) {
  VE::GameObject* prefab = NewObject("Coin");
  VE::GameObject* parent = NewObject("Parent");
  VE::GameObject* a = Game::PrefabPool::Spawn(prefab, parent->get_transform(), VE::Vector3{1, 2, 3});
  VE::GameObject* b = Game::PrefabPool::Spawn(prefab, parent->get_transform(), VE::Vector3{});
  EXPECT_NE(a, b);
  EXPECT_EQ(Text(a->get_name()), "Coin");
  EXPECT_EQ(Text(b->get_name()), "Coin") << "no clone suffix";
  EXPECT_EQ(parent->get_transform()->get_childCount(), 2);
  Game::PrefabPool::Release(a);
  // `b` is still out, so a count of 1 can only mean that this second call added nothing. Listing
  // `a` twice would give 2, and two later spawns would then share one object.
  Game::PrefabPool::Release(a);
  EXPECT_EQ(Game::PrefabPool::FindEntry(S("Coin"))->inactive->get_Count(), 1);
  EXPECT_FALSE(a->get_activeSelf());
  EXPECT_EQ(Game::PrefabPool::Spawn(prefab, parent->get_transform(), VE::Vector3{}), a) << "reused, last in first out";
  EXPECT_TRUE(a->get_activeSelf());
}

// An object the pool never spawned gets an entry under its own name when it is released. Spawning
// with that object as the prefab then returns the object itself instead of a clone.
TEST_F(PrefabPools, AReleasedStrangerBecomesItsOwnPrefabAndClearOnlyForgets) {
  VE::GameObject* stray = NewObject("Stray");
  Game::PrefabPool::Release(stray);
  VE::GameObject* parent = NewObject("Parent");
  EXPECT_EQ(Game::PrefabPool::Spawn(stray, parent->get_transform(), VE::Vector3{}), stray);
  // The entry's list is empty again because `stray` was just taken, so this spawn must clone, with
  // the object in use serving as the prefab.
  VE::GameObject* copy = Game::PrefabPool::Spawn(stray, parent->get_transform(), VE::Vector3{});
  EXPECT_NE(copy, stray) << "once taken again, a further spawn clones it";
  Game::PrefabPool::Release(copy);
  Game::PrefabPool::Clear();
  EXPECT_EQ(Game::PrefabPool::FindEntry(S("Stray")), nullptr);
  // The local pointer would stay non-null even if Clear had destroyed the object, so the engine's
  // own comparison is asked instead of a raw pointer test.
  EXPECT_TRUE(VE::Object::OperatorNotEqual(copy, nullptr)) << "left in the scene, inactive";
  EXPECT_FALSE(copy->get_activeSelf());
}

TEST_F(PrefabPools, ChildHelpers) {
  VE::GameObject* parent = NewObject("Parent");
  // The children are attached in the order a, b, c, and the index lookups below rely on that
  // order: index 1 is "b".
  for (const char* name : {"a", "b", "c"}) NewObject(name)->get_transform()->SetParent(parent->get_transform(), false);
  EXPECT_EQ(Text(Game::PrefabPool::GetChildObject(parent, 1)->get_name()), "b");
  EXPECT_EQ(Text(Game::PrefabPool::FindChildByName(parent, S("c"))->get_name()), "c");
  EXPECT_EQ(Game::PrefabPool::FindChildByName(parent, S("z")), nullptr);
  auto* keep = RuntimeApi::New<System::Collections::Generic::HashSet<VE::GameObject*>>();
  keep->Add(Game::PrefabPool::GetChildObject(parent, 0));
  // Only "a" is in the keep set, so "b" and "c" go. The count is read straight afterwards, which
  // means the removed children must leave the parent within the call and not at some later frame.
  Game::PrefabPool::DestroyChildren(parent, keep);
  ASSERT_EQ(parent->get_transform()->get_childCount(), 1);
  EXPECT_EQ(Text(Game::PrefabPool::GetChildObject(parent, 0)->get_name()), "a");
  // The number is how many children may stay, so 0 empties the parent.
  Game::PrefabPool::TrimChildren(parent, 0);
  EXPECT_EQ(parent->get_transform()->get_childCount(), 0);
}

TEST_F(PrefabPools, InstantiatePrefabUnderGivesTheSpawnedObjectsComponent) {
  using GameFlowTests::ScreenMarker;
  VE::GameObject* prefab = NewObject("Marked");
  // The tag is set before any spawn; reading 4 from the spawned component shows that a clone
  // carries the prefab's field values.
  prefab->AddComponentGeneric<ScreenMarker>()->tag = 4;
  prefab->SetActive(false);
  VE::GameObject* parent = NewObject("Parent");
  ScreenMarker* a =
      Game::GameHelpers::InstantiatePrefabUnder<ScreenMarker*>(prefab, parent->get_transform(), VE::Vector3{1, 2, 3});
  ASSERT_TRUE(VE::Present(a));
  EXPECT_EQ(a->tag, 4);
  EXPECT_NE(a->get_gameObject(), prefab);
  EXPECT_TRUE(a->get_gameObject()->get_activeSelf()) << "active although its prefab is not";
  EXPECT_EQ(a->get_transform()->get_parent(), parent->get_transform());
  // The position is applied relative to the parent: y of {1, 2, 3} is 2.
  EXPECT_FLOAT_EQ(a->get_transform()->get_localPosition().y, 2.0f);
  // Release takes the object while the helper returns its component. Getting the same component
  // pointer from the next call proves that the object was reused and not cloned again.
  Game::PrefabPool::Release(a->get_gameObject());
  EXPECT_EQ(Game::GameHelpers::InstantiatePrefabUnder<ScreenMarker*>(prefab, parent->get_transform(), VE::Vector3{}), a)
      << "pooled under the prefab's name";
  EXPECT_EQ(Game::GameHelpers::InstantiatePrefabUnder<GameFlowTests::ValueHolder*>(prefab, parent->get_transform(),
                                                                                   VE::Vector3{}),
            nullptr)
      << "a spawned object without the component gives none";
  // The overload taking a name reports an unknown prefab by raising, unlike a missing component,
  // which just gives null. Callers have to treat the two cases differently.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] {
    Game::GameHelpers::InstantiatePrefabUnder<ScreenMarker*>(S("No/Such/Prefab"), parent->get_transform(),
                                                             VE::Vector3{});
  })) << "a name no prefab has is the caller's failure";
}

TEST_F(PrefabPools, RootScreensAndChildComponentsAreFoundInOrder) {
  using GameFlowTests::ScreenMarker;
  // Place 0 stays empty, place 1 has an object without the marker, and places 2 and 3 have one
  // whose tag equals its index. The search must get past the first two and stop at tag 2.
  auto* screens = ManagedArrayOf<VE::GameObject*>::New(4);
  screens->Data()[1] = NewObject("Plain");
  for (int32_t i : {2, 3}) {
    screens->Data()[i] = NewObject("Screen");
    screens->Data()[i]->AddComponentGeneric<ScreenMarker>()->tag = i;
  }
  ScreenMarker* found = Game::GameHelpers::GetRootScreen<ScreenMarker*>(screens);
  ASSERT_TRUE(VE::Present(found)) << "an empty place is passed over";
  EXPECT_EQ(found->tag, 2) << "the first in array order";
  EXPECT_EQ(Game::GameHelpers::GetRootScreen<ScreenMarker*>(nullptr), nullptr);
  EXPECT_EQ(Game::GameHelpers::GetRootScreen<GameFlowTests::ValueHolder*>(screens), nullptr);

  VE::GameObject* parent = NewObject("Parent");
  // Attached in the order 2, 3, so child index 1 is the screen tagged 3.
  for (int32_t i : {2, 3}) screens->Data()[i]->get_transform()->SetParent(parent->get_transform(), false);
  EXPECT_EQ(Game::GameHelpers::GetChildComponent<ScreenMarker*>(parent, 1)->tag, 3);
  // A null parent raises here, whereas a null array given to GetRootScreen above simply finds
  // nothing.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>(
      [] { Game::GameHelpers::GetChildComponent<ScreenMarker*>(nullptr, 0); }));
}

TEST_F(GameFlowTest, LockedPoolReusesAReleasedRecordWithItsFieldsCleared) {
  Game::PooledRecord* record = Game::LockedPool::Get();
  record->number = 7;
  record->value = S("x");
  Game::LockedPool::Release(record);
  // Getting the same pointer back is what makes the two reads below meaningful. The test does not
  // fix whether the fields are cleared on release or on the next Get.
  EXPECT_EQ(Game::LockedPool::Get(), record);
  EXPECT_EQ(record->number, 0);
  EXPECT_EQ(record->value, nullptr);
}

TEST_F(GameFlowTest, LockedPoolHandsARecordToOneThreadAtATime) {
  // Each thread marks what it took with its own number and checks the mark before giving the
  // record back: a record handed out twice at once would carry another thread's mark.
  constexpr int kThreads = 4, kRounds = 2000;
  // The workers only count; the expectations run on the main thread after the join. Both counters
  // are atomic because all four threads may raise them.
  std::atomic<int> dirty{0}, shared{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // A thread has to be attached to the runtime before it touches managed records, and it
      // detaches itself once its rounds are done.
      RuntimeApi::AttachThread(RuntimeApi::GetDomain());
      for (int i = 0; i < kRounds; ++i) {
        Game::PooledRecord* record = Game::LockedPool::Get();
        if (record->number != 0 || record->value) ++dirty;
        // Marks run from 1 to 4, so none equals the 0 of a cleared record and the dirty check
        // above cannot mistake one for the other.
        record->number = t + 1;
        // Yielding between the write and the check gives another thread the chance to overwrite
        // the mark if it holds the same record.
        std::this_thread::yield();
        if (record->number != t + 1) ++shared;
        Game::LockedPool::Release(record);
      }
      RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(dirty.load(), 0) << "every record comes cleared";
  EXPECT_EQ(shared.load(), 0) << "no record is out twice at once";
}

}  // namespace
}  // namespace game_flow_tests

#include "tests/Game/Flow/GameFlowTestClasses.h"

namespace game_flow_tests {
namespace {
TEST_F(GameFlowTest, ComponentSingletonsAreFoundOrMadeOnceAndReset) {
  using Screen = GameFlowTests::ScreenService;
  // The instance is static, so one cached earlier is dropped first; the call below then has to
  // make its own.
  Game::ComponentSingleton<Screen*>::ResetInstance();
  Screen* made = Game::ComponentSingleton<Screen*>::GetInstance();
  ASSERT_TRUE(VeltoEngine::Object::OperatorNotEqual(made, nullptr));
  // The object made for the component is named with an underscore followed by the type's name.
  EXPECT_EQ(Text(made->get_gameObject()->get_name()), "_ScreenService");
  EXPECT_EQ(Game::ComponentSingleton<Screen*>::GetInstance(), made);
  Game::ComponentSingleton<Screen*>::ResetInstance();
  // Resetting drops only the cached reference. The object is still in the scene, so the lookup
  // finds it and no second one is made.
  EXPECT_EQ(Game::ComponentSingleton<Screen*>::GetInstance(), made) << "the active one in the scene is found";
  Game::ComponentSingleton<Screen*>::ResetInstance();
}
}  // namespace
}  // namespace game_flow_tests
