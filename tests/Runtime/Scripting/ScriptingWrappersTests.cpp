/*
 * Covers the tie between a native object and its managed wrapper. A wrapper is made on first
 * request, of the nearest mapped class, and then bound, so that the object caches it and the
 * wrapper holds the object's id and address. Later requests, by pointer or by id and from other
 * threads, have to end at that same wrapper. The fixture fills the process-wide map from class ids
 * to managed classes before each case and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TypeInfo.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "tests/Runtime/Scripting/Turret.h"

namespace {

constexpr int32_t kThingClassID = 2010;
constexpr int32_t kSpecialThingClassID = 2011;

/// A registered engine object of any class id.
class Thing : public Object {
 public:
  // The object needs an instance id before it can be looked up by id or copied into a wrapper.
  explicit Thing(int32_t classID) : Object(kMemBaseObject), m_ClassID(classID) { AssignNewInstanceID(); }
  ~Thing() override {
    // An id of 0 means there is nothing to unregister. Otherwise the registry lock is held until
    // the cleanup is done.
    if (GetInstanceID() == 0) return;
    ObjectRegistryLock lock;
    UnregisterAndCleanup();
  }
  int32_t GetClassID() const override { return m_ClassID; }

 private:
  int32_t m_ClassID;
};

class ScriptingWrappers : public ::testing::Test {
 protected:
  // The special class derives from the thing class but gets no managed class of its own, so it has
  // to use its base's. The types are registered again before each case with the same values, and
  // nothing removes them.
  void SetUp() override {
    RegisterTypeInfo(kThingClassID, 0, "TestThing", 64, nullptr, false, false);
    RegisterTypeInfo(kSpecialThingClassID, kThingClassID, "TestSpecialThing", 64, nullptr, false, false);
    SetScriptingClassForClassID(0, ClassOf<VeltoEngine::Object>());
    SetScriptingClassForClassID(kThingClassID, ClassOf<TestGame::Turret>());
  }
  // Runs after a failed case too, so the mappings do not leak into other tests in the process.
  void TearDown() override {
    SetScriptingClassForClassID(0, nullptr);
    SetScriptingClassForClassID(kThingClassID, nullptr);
  }
};

}  // namespace

TEST_F(ScriptingWrappers, AnObjectHasOneWrapperOfItsMappedClassPointingBackAtIt) {
  Thing thing(kSpecialThingClassID);
  ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&thing);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(ScriptingObject::GetClass(wrapper), ClassOf<TestGame::Turret>()) << "the nearest mapped base";
  EXPECT_EQ(ScriptingObject::GetInstanceID(wrapper), thing.GetInstanceID());
  EXPECT_EQ(ScriptingObject::GetCachedNativePtr(wrapper), &thing);
  EXPECT_EQ(thing.GetCachedScriptingObject(), wrapper);
  EXPECT_NE(thing.GetScriptingHandle(), 0u) << "the object keeps its wrapper alive";
  EXPECT_EQ(GetOrCreateScriptingWrapper(&thing), wrapper);
  EXPECT_EQ(ScriptingWrapperForInstanceID(thing.GetInstanceID()), wrapper);

  // A wrapper made elsewhere loses against the bound one.
  ScriptingObjectPtr other = CreateScriptingWrapperForClassID(kThingClassID);
  // Binding returns the wrapper that won, so callers must go on with the result and not with the
  // one they passed in. The loser gets no native pointer, which keeps two wrappers from claiming
  // one object.
  EXPECT_EQ(BindScriptingWrapper(other, thing), wrapper);
  EXPECT_EQ(ScriptingObject::GetCachedNativePtr(other), nullptr);
}

TEST_F(ScriptingWrappers, SomeObjectsGetNone) {
  EXPECT_EQ(GetOrCreateScriptingWrapper(nullptr), nullptr);
  EXPECT_EQ(ScriptingWrapperForInstanceID(0), nullptr);
  EXPECT_EQ(ScriptingWrapperForInstanceID(-123456), nullptr) << "no such object";
  Thing behaviour(kGameBehaviourClassID);
  EXPECT_EQ(GetOrCreateScriptingWrapper(&behaviour), nullptr) << "its managed object comes with its script";
  // With both entries cleared, the walk from the thing class up to the root finds no managed
  // class, and nothing may be cached on the object.
  SetScriptingClassForClassID(0, nullptr);
  SetScriptingClassForClassID(kThingClassID, nullptr);
  Thing unmapped(kThingClassID);
  EXPECT_EQ(GetOrCreateScriptingWrapper(&unmapped), nullptr);
  EXPECT_EQ(unmapped.GetCachedScriptingObject(), nullptr);
}

TEST_F(ScriptingWrappers, DestroyingTheObjectLeavesItsWrapperReadingAsDestroyed) {
  auto thing = std::make_unique<Thing>(kThingClassID);
  auto* wrapper = static_cast<VeltoEngine::Object*>(GetOrCreateScriptingWrapper(thing.get()));
  ASSERT_NE(wrapper, nullptr);
  EXPECT_TRUE(VeltoEngine::Object::ImplicitToBool(wrapper));
  // Read now, because the object is gone by the time the wrapper's id is compared.
  const int32_t id = thing->GetInstanceID();
  thing.reset();
  // The managed reference is still not null, but its conversion to bool has to report that the
  // native object is gone.
  EXPECT_FALSE(VeltoEngine::Object::ImplicitToBool(wrapper));
  EXPECT_EQ(wrapper->instanceId, id) << "the wrapper keeps its id, so its hash stays";
}

TEST_F(ScriptingWrappers, ThreadsRacingForOneObjectEndWithTheSameWrapper) {
  Thing thing(kThingClassID);
  // Each thread writes an element of its own, and the array is read after all have joined, so no
  // lock is needed. The lambda's reference is to the array element and stays valid after the loop
  // step ends.
  ScriptingObjectPtr seen[4] = {};
  std::vector<std::thread> threads;
  for (ScriptingObjectPtr& slot : seen)
    threads.emplace_back([&thing, &slot] { slot = GetOrCreateScriptingWrapper(&thing); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (ScriptingObjectPtr wrapper : seen) EXPECT_EQ(wrapper, seen[0]);
  EXPECT_EQ(thing.GetCachedScriptingObject(), seen[0]);
}

TEST_F(ScriptingWrappers, ReferencesReadOnTheLoadingThreadFindTheLiveObjectsWrapper) {
  Thing thing(kThingClassID);
  const int32_t id = thing.GetInstanceID();
  EXPECT_EQ(InstanceIDToScriptingObject(0, kTransferLoadingThread), nullptr);
  EXPECT_EQ(InstanceIDToScriptingObject(-123456, kTransferLoadingThread), nullptr) << "no such object";
  ScriptingObjectPtr fromLoader = nullptr;
  // The id is resolved on a second thread with the loading flag, as a loader would do it. The main
  // thread then has to see the same wrapper, both with the flag and without it.
  std::thread loader([&] { fromLoader = InstanceIDToScriptingObject(id, kTransferLoadingThread); });
  loader.join();
  ASSERT_NE(fromLoader, nullptr);
  EXPECT_EQ(thing.GetCachedScriptingObject(), fromLoader) << "bound to the live object";
  EXPECT_EQ(InstanceIDToScriptingObject(id, kTransferLoadingThread), fromLoader) << "then the cached one";
  EXPECT_EQ(InstanceIDToScriptingObject(id, 0), fromLoader);
  Thing behaviour(kGameBehaviourClassID);
  EXPECT_EQ(InstanceIDToScriptingObject(behaviour.GetInstanceID(), kTransferLoadingThread), nullptr)
      << "a behaviour's managed object comes with its script";
}
