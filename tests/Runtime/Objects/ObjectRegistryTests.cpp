/*
 * Exercises run-time id allocation, registration, lookup, events, teardown and the packed base
 * word of engine objects. The fixture sets up the class registry before each test and destroys the
 * live objects afterwards. Fakes, listeners and scripting hooks turn calls into short strings, so
 * a single vector comparison checks both what happened and in what order. The persistent manager,
 * the scripting hooks and the event journal are process-wide pointers: a test installs them before
 * the action it watches and takes the manager and hooks back at the end. The last test shares the
 * registry between a loading thread and the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// The set-up runs before every test of the fixture, so the class registration steps have to
// tolerate being repeated within one process.
class ObjectRegistry : public ::testing::Test {
 protected:
  void SetUp() override { InitializeClassesForTests(); }
  void TearDown() override { DestroyAllObjectsForTests(); }
};

/// Records what the object model asks of the persistent manager.
class FakePersistentManager : public IPersistentManager {
 public:
  // Construction installs the fake and destruction removes it, so a local variable scopes it to
  // one test body. It is gone before TearDown, whose destructions therefore run without a manager.
  FakePersistentManager() { SetPersistentManagerInterface(this); }
  ~FakePersistentManager() override { SetPersistentManagerInterface(nullptr); }
  // Id 1000 is the one stored object this fake admits to, which gives the tests one id that is
  // available without being live.
  bool IsObjectAvailable(int32_t id) override {
    calls.push_back("available " + std::to_string(id));
    return id == 1000;
  }
  Object* GetQueuedObjectIfCompleted(int32_t id) override {
    calls.push_back("queued " + std::to_string(id));
    return queued;
  }
  Object* FindOrProduceObject(int32_t id) override {
    calls.push_back("produce " + std::to_string(id));
    return queued;
  }
  // Without loadResult every load fails with null, but the request is still recorded.
  Object* LoadObjectGuarded(int32_t id) override {
    calls.push_back("load " + std::to_string(id));
    return loadResult ? loadResult(id) : nullptr;
  }
  void MakeObjectUnpersistent(int32_t id, int32_t mode) override {
    calls.push_back("unpersistent " + std::to_string(id) + " mode " + std::to_string(mode));
  }
  std::vector<std::string> calls;
  Object* queued = nullptr;
  Object* (*loadResult)(int32_t) = nullptr;
};

// Event callbacks are plain functions and their userData already carries the label, so the journal
// is reached through this global. It must point at a vector before an event with these callbacks
// fires.
std::vector<std::string>* g_EventJournal = nullptr;
// userData must be a C string. Label "a", code 0 and id -12 give the entry "a code 0 id -12".
void RecordEvent(void* userData, Object* object, int32_t code) {
  g_EventJournal->push_back(std::string(static_cast<const char*>(userData)) + " code " + std::to_string(code) + " id " +
                            std::to_string(object->GetInstanceID()));
}
// Removes its own entry while the event list is still being walked. The function and userData must
// both be the pair given to AddEvent.
void RemoveSelf(void* userData, Object* object, int32_t code) {
  RecordEvent(userData, object, code);
  object->RemoveEvent(&RemoveSelf, userData);
}

}  // namespace

TEST_F(ObjectRegistry, RunTimeIdsCountDownInEvenSteps) {
  // Run-time ids are given out once per process; the first ones are seen only in a fresh process.
  RunInFreshProcess([] {
    EXPECT_EQ(NewTestObject<TestObject>()->GetInstanceID(), -12);
    EXPECT_EQ(NewTestObject<TestObject>()->GetInstanceID(), -14);
    EXPECT_EQ(GetNextRunTimeInstanceID(), -16);
    // The reservation moves the counter from -16 down to -10002, so the next object takes that id
    // and leaves the counter at -10004.
    ReserveInstanceIDRange();
    EXPECT_EQ(NewTestObject<TestObject>()->GetInstanceID(), -10002);
    ReserveInstanceIDRange();
    EXPECT_EQ(GetNextRunTimeInstanceID(), -10004) << "a second reservation changes nothing";
  });
}

TEST_F(ObjectRegistry, RegisteringAMappedIdIsAnErrorAndKeepsTheFirst) {
  // An explicit id of 20 is used as given, whereas NewTestObject passes 0 to get a fresh run-time
  // id.
  TestObject* first = static_cast<TestObject*>(CreateObjectFromClassID(10, 20, kMemBaseObject, kCreateObjectDefault));
  LogCapture log;
  TestObject* second = static_cast<TestObject*>(CreateObjectFromClassID(10, 20, kMemBaseObject, kCreateObjectDefault));
  // Only the registration is refused. The object itself is still created and returned, so the
  // caller has to destroy it.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(log.Count("Instance id 20 is already registered to another object (TestObject); the new TestObject is not "
                      "registered."),
            1u);
  EXPECT_EQ(InstanceIDToObjectIfLive(20), first);
  EXPECT_TRUE(RegisterObjectLocked(first)) << "the same object again is harmless";

  // Tearing the refused object down leaves the first one's mapping alone.
  DestroyObject(second);
  // Erasing the entry for id 20 without checking which object it names would fail here.
  EXPECT_EQ(InstanceIDToObjectIfLive(20), first);
  DestroyObject(first);
  EXPECT_EQ(InstanceIDToObjectIfLive(20), nullptr);
}

// Listener, object, hooks and destructor all write to one vector, so the final comparison proves
// the order between them and not just that each ran.
TEST_F(ObjectRegistry, TeardownRunsInItsFixedOrder) {
  std::vector<std::string> journal;
  g_EventJournal = &journal;
  static std::vector<std::string>* hookJournal = &journal;
  static int32_t objectID = 0;
  // The table holds plain function pointers, so its lambdas cannot capture and reach the journal
  // and the id through static variables.
  static const ScriptingObjectHooks hooks = {
      [](ScriptingObject*) -> uint32_t { return 77; },
      [](uint32_t handle) { hookJournal->push_back("free handle " + std::to_string(handle)); },
      [](ScriptingObject*, Object* native) {
        // Looking the id up inside the hook shows whether the object was still registered at the
        // moment its wrapper was detached.
        hookJournal->push_back(std::string(native ? "native set" : "native cleared") + ", mapped " +
                               (InstanceIDToObjectIfLive(objectID) ? "yes" : "no"));
      },
  };
  SetScriptingObjectHooks(&hooks);

  TestObject* object = NewTestObject<TestObject>();
  objectID = object->GetInstanceID();
  const std::string id = std::to_string(objectID);
  // Without a journal, TestObject's OnBeforeDestroy and destructor record nothing.
  object->m_Journal = &journal;
  int wrapper = 0;
  // The address of a local int serves as an opaque wrapper, since the hooks above do not read
  // through it. Attaching does not call the third hook: no "native set" entry appears in the
  // expected journal.
  object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&wrapper));
  EXPECT_EQ(object->GetScriptingHandle(), 77u);
  object->AddEvent(&RecordEvent, const_cast<char*>("listener"));
  DestroyObject(object);
  // Listeners run first, and OnBeforeDestroy can still read the id. The object then leaves the map
  // before the wrapper is detached and its handle freed, so the hook sees "mapped no". The
  // destructor comes last.
  EXPECT_EQ(journal, (std::vector<std::string>{"listener code 2 id " + id, "OnBeforeDestroy id " + id,
                                               "native cleared, mapped no", "free handle 77", "destructor"}))
      << "the wrapper is told nothing of the id: it keeps the one it holds";
  SetScriptingObjectHooks(nullptr);
}

TEST_F(ObjectRegistry, EventsRunNewestFirstAndMayRemoveThemselves) {
  std::vector<std::string> journal;
  g_EventJournal = &journal;
  TestObject* object = NewTestObject<TestObject>();
  const std::string id = " id " + std::to_string(object->GetInstanceID());
  // Each label is its own array, so each has a distinct address to pass as userData.
  char a[] = "a", b[] = "b", c[] = "c";
  object->AddEvent(&RecordEvent, a);
  object->AddEvent(&RemoveSelf, b);
  object->AddEvent(&RecordEvent, c);
  object->AddEvent(&RecordEvent, a);  // the same pair twice is allowed
  EXPECT_TRUE(object->HasEvent(&RemoveSelf, b));
  // Function and userData have to match together: b was added with RemoveSelf, not with
  // RecordEvent.
  EXPECT_FALSE(object->HasEvent(&RecordEvent, b));

  object->InvokeEvent(kObjectEventBecameVisible);
  // Added as a, b, c, a and run from the newest: a, c, b, a. The oldest a still runs after b has
  // removed itself during the walk.
  EXPECT_EQ(journal, (std::vector<std::string>{"a code 0" + id, "c code 0" + id, "b code 0" + id, "a code 0" + id}));
  EXPECT_FALSE(object->HasEvent(&RemoveSelf, b));

  journal.clear();
  // The list, newest first, is now a, c, a. Dropping the newest a leaves c, a, the order expected
  // below; dropping the oldest would give a, c.
  object->RemoveEvent(&RecordEvent, a);  // the first match only
  object->RemoveEvent(&RecordEvent, b);  // absent: nothing
  object->InvokeEvent(kObjectEventAnimatorChanged);
  EXPECT_EQ(journal, (std::vector<std::string>{"c code 3" + id, "a code 3" + id}));
  DestroyObject(object);
}

TEST_F(ObjectRegistry, LookupsAskThePersistentManagerOnlyWhereTheyMay) {
  FakePersistentManager manager;
  TestObject* live = static_cast<TestObject*>(CreateObjectFromClassID(10, 1002, kMemBaseObject, kCreateObjectDefault));

  // Id 0 is refused outright and the live 1002 is answered from the map. Only 1000 and 1004 need
  // the manager.
  EXPECT_FALSE(IsInstanceIDAvailable(0));
  EXPECT_TRUE(IsInstanceIDAvailable(1002));
  EXPECT_TRUE(IsInstanceIDAvailable(1000));
  EXPECT_FALSE(IsInstanceIDAvailable(1004));
  EXPECT_EQ(LoadObjectByInstanceID(-12), nullptr);
  EXPECT_EQ(LoadObjectByInstanceID(0), nullptr);
  EXPECT_EQ(PPtrDereference(1002), live);
  EXPECT_EQ(PPtrDereference(-40), nullptr);
  // Eight lookups cause two calls: negative ids, zero and live objects do not reach the manager.
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"available 1000", "available 1004"}));

  manager.calls.clear();
  // Each lookup that misses has its own way to the manager: a dereference loads, the locked lookup
  // only takes an object already completed, and the loading thread may produce one. The hit on
  // 1002 adds no call.
  EXPECT_EQ(PPtrDereference(1006), nullptr);
  EXPECT_EQ(InstanceIDToObjectMaybeLocked(1008, kInstanceIDLookupLocked), nullptr);
  EXPECT_EQ(InstanceIDToObjectMaybeLocked(1002, kInstanceIDLookupLocked), live);
  EXPECT_EQ(LookupObjectFromLoadingThread(1010, true), nullptr);
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"load 1006", "queued 1008", "produce 1010"}));

  int32_t ids[] = {1002, 1000, -12, 1002};
  // Ids of live objects become 0, so the first 1002 is cleared. 1000 is available but not live and
  // stays, and the second 1002 stays because it lies beyond the count of 3.
  ClearLoadedInstanceIDs(ids, 3);
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 4), (std::vector<int32_t>{0, 1000, -12, 1002}));
  DestroyObject(live);
}

TEST_F(ObjectRegistry, DestroyAndUnloadTellThePersistentManager) {
  FakePersistentManager manager;
  TestObject* destroyed =
      static_cast<TestObject*>(CreateObjectFromClassID(10, 2000, kMemBaseObject, kCreateObjectDefault));
  destroyed->SetPersistent(true);
  TestObject* unloaded =
      static_cast<TestObject*>(CreateObjectFromClassID(10, 2002, kMemBaseObject, kCreateObjectDefault));
  unloaded->SetPersistent(true);
  TestObject* runtime = NewTestObject<TestObject>();

  DestroyObject(destroyed);
  UnloadObjectByInstanceID(2002);
  // No object with id 2004 is live, yet the manager is still told of the unload.
  UnloadObjectByInstanceID(2004);
  DestroyObject(runtime);
  // Destroying reports mode 1 and unloading mode 0. The run-time object was not made persistent,
  // so it causes no call.
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"unpersistent 2000 mode 1", "unpersistent 2002 mode 0",
                                                     "unpersistent 2004 mode 0"}));
  EXPECT_EQ(GetInstanceIDMap()->Size(), 0u);

  // An unloaded object comes back on the next dereference of its id.
  manager.loadResult = [](int32_t id) { return CreateObjectFromClassID(10, id, kMemBaseObject, kCreateObjectDefault); };
  Object* reloaded = PPtrDereference(2002);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->GetInstanceID(), 2002);
  // The reloaded object is registered under its old id, so the second dereference returns the same
  // pointer.
  EXPECT_EQ(PPtrDereference(2002), reloaded);
  DestroyObjectLocked(reloaded);
  DestroyObject(nullptr);
  DestroyObjectLocked(nullptr);
}

TEST_F(ObjectRegistry, TheDestroyImmediateFlagIsSavedAndRestoredByCallers) {
  EXPECT_FALSE(IsDestroyImmediateForbidden());
  SetDestroyImmediateForbidden(true);
  EXPECT_TRUE(IsDestroyImmediateForbidden());
  SetDestroyImmediateForbidden(false);
  // Ending with the flag false, as it was found, keeps this process-wide state from reaching later
  // tests.
  EXPECT_FALSE(IsDestroyImmediateForbidden());
}

// The object lives on the stack and is not registered, which is why its id and class bits start at
// 0.
TEST(ObjectBase, PackedWordAndBaseOperations) {
  TestObject object(kMemBaseObject, kCreateObjectDefault);
  EXPECT_STREQ(object.GetName(), "");
  // The base class stores no name, so the call has no visible effect.
  object.SetName("named");
  EXPECT_STREQ(object.GetName(), "");
  EXPECT_EQ(object.GetInstanceID(), 0);
  EXPECT_EQ(object.GetClassIDBits(), 0) << "class bits are written at registration";
  EXPECT_EQ(object.EstimateMemoryUsage(), 0u);
  EXPECT_FALSE(object.SkipInUnusedAssetScan());

  object.StoreClassIDBits();
  object.SetPersistent(true);
  // Hide flags are six bits wide, so 0xFFFF is cut to 63. Unmasked, it would spill over the
  // persistent bit and the class id.
  object.SetHideFlags(0xFFFF);
  EXPECT_EQ(object.GetHideFlags(), 63u);
  // The label sits in the low bits, hide flags start at bit 14, the persistent flag is bit 20 and
  // the class id starts at bit 21.
  EXPECT_EQ(object.GetPackedWord(), uint32_t(kMemBaseObject) | (63u << 14) | (1u << 20) | (10u << 21));
  // The setter replaces the field: 63 becomes 5, with no old bits left over.
  object.SetHideFlags(5);
  object.SetPersistent(false);
  EXPECT_EQ(object.GetPackedWord(), uint32_t(kMemBaseObject) | (5u << 14) | (10u << 21));
  EXPECT_EQ(object.GetMemoryLabel(), kMemBaseObject);

  // Detaching without a wrapper does nothing; a wrapper gets detached once.
  object.SetCachedScriptingObject(nullptr);
  EXPECT_EQ(object.GetCachedScriptingObject(), nullptr);
  static int cleared = 0;
  static const ScriptingObjectHooks hooks = {nullptr, nullptr,
                                             [](ScriptingObject*, Object* native) { cleared += !native; }};
  SetScriptingObjectHooks(&hooks);
  int wrapper = 0;
  object.SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&wrapper));
  EXPECT_EQ(object.GetCachedScriptingObject(), reinterpret_cast<ScriptingObject*>(&wrapper));
  EXPECT_EQ(object.GetScriptingHandle(), 0u) << "no handle without a handle hook";
  object.SetCachedScriptingObject(nullptr);
  // The first call already dropped the wrapper, so this one finds nothing to detach and the hook
  // count stays at 1.
  object.SetCachedScriptingObject(nullptr);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(object.GetCachedScriptingObject(), nullptr);
  SetScriptingObjectHooks(nullptr);
}

// The loader publishes 30 batches of 100 objects with ids 2 to 6000. The main thread looks up only
// ids below the published count, so each of them must be found. Its own new objects take negative
// ids and cannot collide with the loader's.
TEST_F(ObjectRegistry, LoadingThreadPublishesWhileTheMainThreadLooksUp) {
  constexpr int32_t kCount = 3000;
  std::atomic<int32_t> published{0};
  std::thread loader([&] {
    // The loading thread's way: create unregistered, then publish batches under the lock.
    for (int32_t batch = 0; batch < kCount; batch += 100) {
      std::vector<Object*> objects;
      for (int32_t i = batch; i < batch + 100; ++i)
        objects.push_back(CreateObjectFromClassID(10, 2 * (i + 1), kMemBaseObject, kCreateObjectFromNonMainThread));
      // Objects are built before the lock is taken, which keeps the locked section down to
      // registration. The lock lasts until the end of this loop pass.
      ObjectRegistryLock lock;
      for (Object* object : objects) RegisterObjectWithClassID(object);
      // Stored after the whole batch is registered. The release pairs with the acquire in the main
      // thread, so a reader that sees 100 can find ids 2 to 200.
      published.store(batch + 100, std::memory_order_release);
    }
    // Off the main thread the plain lookup takes the lock.
    EXPECT_NE(InstanceIDToObjectIfLive(2), nullptr);
  });
  int32_t seen = 0;
  while (seen < kCount) {
    int32_t limit = published.load(std::memory_order_acquire);
    for (int32_t i = seen; i < limit; ++i) {
      Object* object = PPtrDereference(2 * (i + 1));
      ASSERT_NE(object, nullptr) << i;
      ASSERT_EQ(object->GetInstanceID(), 2 * (i + 1));
    }
    seen = limit;
    NewTestObject<TestObject>();  // main-thread insertions meanwhile
  }
  loader.join();
  dynamic_array<int32_t> ids;
  FindObjectIDsOfClass(10, ids, true);
  // A lower bound, because the number of objects the main thread added depends on how often its
  // loop ran.
  EXPECT_GE(ids.size(), size_t(kCount));
}
