/*
 * Checks typed references, which hold an instance id and turn it into an object on each
 * dereference. A dereference skips null ids, asks the lookup function for the others and then
 * checks that the found object's class fits the reference. The tests cover matching and mismatched
 * classes, null and destroyed targets, and loading through a persistent manager. Lookup function
 * and manager are process-wide, so each test that sets one also resets it.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Objects/TagManager.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class PPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeClassesForTests(); }
  void TearDown() override { DestroyAllObjectsForTests(); }
};

int g_Lookups = 0;
// Counts and then forwards to the real lookup, so the results stay the same while a test watches
// how often it is asked.
Object* CountingLookup(int32_t id) {
  ++g_Lookups;
  return PPtrDereference(id);
}

}  // namespace

TEST_F(PPtrTest, TypedDereferenceChecksTheClass) {
  TestLeaf* leaf = NewTestObject<TestLeaf>();
  Object* manager = CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault);

  EXPECT_EQ(dynamic_object_cast<TestObject>(static_cast<Object*>(leaf)), leaf);
  EXPECT_EQ(dynamic_object_cast<TestObject>(manager), nullptr);
  PPtr<TestObject> asBase(leaf);
  EXPECT_EQ(asBase.Dereference(), leaf) << "a derived object passes";
  PPtr<EditorExtension> asExtension;
  asExtension = leaf;
  EXPECT_EQ(static_cast<EditorExtension*>(asExtension), leaf);
  PPtr<Object> anything(manager->GetInstanceID());
  EXPECT_EQ(anything.Dereference(), manager);

  LogCapture log;
  // The id belongs to a live object of an unrelated class. The dereference must give null and log
  // it, rather than hand out a wrongly typed pointer.
  PPtr<TestObject> wrong(manager->GetInstanceID());
  EXPECT_EQ(wrong.Dereference(), nullptr);
  PPtr<TagManager> alsoWrong(leaf->GetInstanceID());
  EXPECT_EQ(alsoWrong.Dereference(), nullptr);
  EXPECT_EQ(log.Count("A reference to TestObject found an object of class TagManager; it reads as null."), 1u);
  EXPECT_EQ(log.Count("A reference to TagManager found an object of class TestLeaf; it reads as null."), 1u);
  PPtr<TagManager> right(manager->GetInstanceID());
  EXPECT_EQ(right->GetName(), std::string("TagManager"));
  EXPECT_STREQ(PPtr<TagManager>::GetTypeString(), "PPtr<TagManager>");
  EXPECT_STREQ(PPtr<NamedObject>::GetTypeString(), "PPtr<NamedObject>");
}

TEST_F(PPtrTest, NullAndUnknownIdsDereferenceToNull) {
  SetObjectLookupFunction(&CountingLookup);
  PPtr<TestObject> none;
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.Dereference(), nullptr);
  EXPECT_EQ(g_Lookups, 0) << "id 0 never reaches the map";
  PPtr<TestObject> missing(-40);
  EXPECT_EQ(missing.Dereference(), nullptr);
  // Unlike id 0, an unknown id can only be ruled out by asking, so the count goes up by one.
  EXPECT_EQ(g_Lookups, 1);
  SetObjectLookupFunction(nullptr);

  // A destroyed object's reference stays and answers null.
  TestObject* object = NewTestObject<TestObject>();
  PPtr<TestObject> reference(object);
  int32_t id = object->GetInstanceID();
  DestroyObject(object);
  // The reference keeps the id and no pointer, so destroying the target cannot leave it dangling.
  EXPECT_EQ(reference.GetInstanceID(), id);
  EXPECT_EQ(reference.Dereference(), nullptr);
  // References compare by id alone, even when no object is behind them.
  EXPECT_EQ(PPtr<TestObject>(id), reference);
  EXPECT_NE(PPtr<TestObject>(id + 2), reference);
}

TEST_F(PPtrTest, PersistentIdsLoadOnDemand) {
  struct Loader : IPersistentManager {
    bool IsObjectAvailable(int32_t) override { return true; }
    Object* GetQueuedObjectIfCompleted(int32_t) override { return nullptr; }
    Object* FindOrProduceObject(int32_t) override { return nullptr; }
    Object* LoadObjectGuarded(int32_t id) override {
      ++loads;
      // Class 12 is TestLeaf, so the result passes the reference's type check. Creating it under
      // the requested id registers it, and the next dereference finds it without a load.
      return CreateObjectFromClassID(12, id, kMemBaseObject, kCreateObjectDefault);
    }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    int loads = 0;
  } loader;
  SetPersistentManagerInterface(&loader);
  PPtr<TestLeaf> reference(10002);
  TestLeaf* loaded = reference.Dereference();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetInstanceID(), 10002);
  EXPECT_EQ(reference.Dereference(), loaded);
  EXPECT_EQ(loader.loads, 1) << "a live object is not loaded again";
  EXPECT_EQ(PPtr<TestLeaf>(-10002).Dereference(), nullptr);
  EXPECT_EQ(loader.loads, 1) << "run-time ids are never loaded";
  // The loader is local to this test, so the global pointer to it is withdrawn here.
  SetPersistentManagerInterface(nullptr);
}
