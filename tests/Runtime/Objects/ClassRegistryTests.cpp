#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

std::vector<int32_t> ToVector(const dynamic_array<int32_t>& ids) { return {ids.begin(), ids.end()}; }

class ClassRegistry : public ::testing::Test {
 protected:
  void SetUp() override { InitializeClassesForTests(); }
  void TearDown() override { DestroyAllObjectsForTests(); }
};

}  // namespace

TEST_F(ClassRegistry, DerivedFromAnswersTheListedHierarchy) {
  // Other suites' test classes join the registry for good, so the count holds in a fresh process.
  RunInFreshProcess([] {
    struct Case {
      int32_t derived, base;
      bool expected;
    } cases[] = {
        {114, 8, true}, {114, 2, true},  {114, 18, true},  {114, 0, true},  {8, 114, false},     {224, 4, true},
        {224, 2, true}, {4, 224, false}, {1, 18, true},    {1, 2, false},   {78, 6, true},       {78, 9, true},
        {78, 3, false}, {104, 3, true},  {89, 27, true},   {89, 130, true}, {48, 49, true},      {95, 320, true},
        {95, 8, true},  {81, 180, true}, {7, 7, false},    {7, 0, false},   {0, 7, false},       {12, 10, true},
        {12, 18, true}, {10, 12, false}, {2047, 0, false}, {-1, 0, false},  {5000, 5000, false},
    };
    for (const Case& c : cases)
      EXPECT_EQ(IsDerivedFrom(c.derived, c.base), c.expected) << c.derived << " from " << c.base;

    dynamic_array<int32_t> all;
    FindDerivedClasses(kObjectClassID, all, false);
    EXPECT_EQ(all.size(), 96u) << "94 listed classes and the two test classes";
    for (int32_t id : all) EXPECT_TRUE(IsDerivedFrom(id, id)) << id;
  });
}

TEST_F(ClassRegistry, FindDerivedClassesListsConcreteComponentsInOrder) {
  // Other suites' test components join the registry for good, so the list holds in a fresh process.
  RunInFreshProcess([] {
    dynamic_array<int32_t> concrete;
    FindDerivedClasses(kComponentClassID, concrete, true);
    EXPECT_EQ(ToVector(concrete), (std::vector<int32_t>{2,   4,   20,  23,  33,  50,  54,  60,  61,  64,  65,  68,
                                                        81,  82,  92,  95,  108, 111, 114, 124, 132, 135, 136, 137,
                                                        143, 148, 183, 198, 199, 212, 222, 223, 224, 225}));

    dynamic_array<int32_t> withAbstract;
    FindDerivedClasses(kComponentClassID, withAbstract, false);
    for (int32_t id : {8, 25, 53, 56, 180, 320, 133})
      EXPECT_NE(std::find(withAbstract.begin(), withAbstract.end(), id), withAbstract.end()) << id;
    EXPECT_EQ(withAbstract.size(), concrete.size() + 7);
  });
}

TEST_F(ClassRegistry, NamesIdsAndBasesOfTheList) {
  EXPECT_STREQ(ClassIDToName(130), "NamedObject");
  EXPECT_STREQ(ClassIDToName(292), "VeltoAdsSettings");
  EXPECT_STREQ(ClassIDToName(7), "");
  EXPECT_EQ(ClassNameToID("RectTransform"), 224);
  EXPECT_EQ(ClassNameToID("DirectorPlayer"), 320);
  EXPECT_EQ(ClassNameToID("NoSuchClass"), -1);
  EXPECT_EQ(ClassNameToIDFromString(CoreString("TagManager")), 78);
  EXPECT_EQ(GetBaseClassID(114), 8);
  EXPECT_EQ(GetBaseClassID(0), 0);
  EXPECT_EQ(GetBaseClassID(7), 0);

  const TypeInfo* object = FindTypeInfo(0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->base, nullptr);
  EXPECT_EQ(object->factory, nullptr);
  EXPECT_TRUE(object->isAbstract);

  // Abstract classes have a factory that makes nothing; classes not built have none.
  for (int32_t id : {3, 6, 8, 9, 130, 25, 27, 56, 53, 180, 133, 93, 320}) {
    const TypeInfo* info = FindTypeInfo(id);
    ASSERT_NE(info, nullptr) << id;
    EXPECT_TRUE(info->isAbstract) << id;
    EXPECT_NE(info->factory, nullptr) << id;
  }
  EXPECT_FALSE(FindTypeInfo(2)->isAbstract);
  EXPECT_EQ(FindTypeInfo(20)->factory, nullptr) << "Camera is listed but not built";
  EXPECT_TRUE(FindTypeInfo(20)->reservedFlag);
  EXPECT_TRUE(FindTypeInfo(225)->reservedFlag);
  EXPECT_FALSE(FindTypeInfo(4)->reservedFlag);
  EXPECT_NE(FindTypeInfo(18)->factory, nullptr);

  MarkClassNotLoadable(148);
  MarkClassNotLoadable(7);
  EXPECT_TRUE(FindTypeInfo(148)->notLoadable);
}

TEST(ClassRegistration, BaseIsRegisteredFirstWhateverTheOrder) {
  // Type records are built once per process, so this runs in a process of its own.
  RunInFreshProcess([] {
    // Only GameManager's callbacks: its registration brings Object in first.
    RegisterClassCallbacks(
        kGameManagerClassID, [] { RegisterListedTypeInfo(kGameManagerClassID); }, nullptr, nullptr, nullptr);
    InitializeAllClasses();
    const TypeInfo* manager = FindTypeInfo(kGameManagerClassID);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->base, nullptr);
    EXPECT_EQ(manager->base->classID, 0);
    EXPECT_TRUE(IsDerivedFrom(9, 0));
    EXPECT_FALSE(IsClassRegistered(18));
  });
}

TEST(ClassRegistration, DuplicatesAreReportedOrIgnored) {
  // The first registration of an id is seen only in a fresh process.
  RunInFreshProcess([] {
    LogCapture log;
    static std::vector<int> calls;
    RegisterClassCallbacks(
        10, [] { RegisterClassTypeInfo<TestObject>(); }, [] { calls.push_back(1); }, nullptr, nullptr);
    RegisterClassCallbacks(
        10, [] { RegisterClassTypeInfo<TestObject>(); }, [] { calls.push_back(2); }, nullptr, nullptr);
    EXPECT_EQ(log.Count("ClassID: 10 is already registered. ClassID's have to be unique"), 1u);
    InitializeAllClasses();
    RunClassInitializers();
    EXPECT_EQ(calls, std::vector<int>{2}) << "the second registration wins";

    // A second type record for an id is ignored; the name stays the first's.
    EXPECT_EQ(RegisterTypeInfo(10, 0, "Other", 8, nullptr, false, false), FindTypeInfo(10));
    EXPECT_STREQ(ClassIDToName(10), "TestObject");
    EXPECT_EQ(ClassNameToID("Other"), -1);
  });
}

TEST(ClassRegistration, PhasesRunInClassOrderAndSeeLateRegistrations) {
  static std::vector<std::string> calls;
  calls.clear();
  RegisterClassCallbacks(
      12, [] { RegisterClassTypeInfo<TestLeaf>(); },
      [] {
        calls.push_back("init 12");
        // Registered while the walk runs: still reached, being further along.
        RegisterClassCallbacks(
            200, nullptr, [] { calls.push_back("init 200"); }, nullptr, nullptr);
      },
      [] { calls.push_back("post 12"); }, [] { calls.push_back("cleanup 12"); });
  RegisterClassCallbacks(
      10, [] { RegisterClassTypeInfo<TestObject>(); }, [] { calls.push_back("init 10"); }, nullptr,
      [] { calls.push_back("cleanup 10"); });
  InitializeAllClasses();
  RunClassInitializers();
  RunClassPostInitializers();
  CleanupAllClasses();
  CleanupAllClasses();
  EXPECT_EQ(calls, (std::vector<std::string>{"init 10", "init 12", "init 200", "post 12", "cleanup 10", "cleanup 12"}));
  EXPECT_NE(FindTypeInfo(12), nullptr) << "records outlive the callbacks";
}

TEST_F(ClassRegistry, CreationByClassIDFollowsTheModes) {
  // Run-time ids are given out once per process; the first ones are seen only in a fresh process.
  RunInFreshProcess([] {
    EXPECT_EQ(CreateObjectFromClassID(kBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectFromClassID(kCameraClassID, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectFromClassID(7, 0, kMemBaseObject, kCreateObjectDefault), nullptr);

    // No id was consumed by the refusals.
    Object* first = CreateObjectFromClassID(kEditorExtensionClassID, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetInstanceID(), -12);
    EXPECT_EQ(first->GetClassIDBits(), 18);
    EXPECT_EQ(first->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(InstanceIDToObjectIfLive(-12), first);

    Object* noLock = CreateObjectFromClassID(10, 0, kMemDefault, kCreateObjectDefaultNoLock);
    EXPECT_EQ(noLock->GetInstanceID(), -14);
    EXPECT_EQ(InstanceIDToObjectIfLive(-14), noLock);

    Object* persistent = CreateObjectFromClassID(12, 40, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(persistent->GetClassIDBits(), 12);
    EXPECT_EQ(InstanceIDToObjectIfLive(40), persistent);

    Object* later = CreateObjectFromClassID(12, 42, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(later->GetInstanceID(), 42);
    EXPECT_EQ(later->GetClassIDBits(), 12);
    EXPECT_EQ(InstanceIDToObjectIfLive(42), nullptr) << "mode 1 leaves registration to the caller";
    EXPECT_TRUE(RegisterObjectLocked(later));
    EXPECT_EQ(InstanceIDToObjectIfLive(42), later);

    Object* threaded = CreateObjectFromClassID(12, 0, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(threaded->GetInstanceID(), -16) << "without an id, mode 1 registers a run-time id";

    for (Object* o : {first, noLock, persistent, later, threaded}) DestroyObject(o);
    EXPECT_EQ(GetInstanceIDMap()->Size(), 0u);
  });
}

TEST_F(ClassRegistry, LiveObjectsOfAClassAreFoundByDerivation) {
  // Run-time ids are given out once per process; the first ones are seen only in a fresh process.
  RunInFreshProcess([] {
    std::vector<Object*> made;
    for (int32_t id : {8, 2, 30}) made.push_back(CreateObjectFromClassID(10, id, kMemBaseObject, kCreateObjectDefault));
    made.push_back(NewTestObject<TestLeaf>());                                             // -12
    made.push_back(NewTestObject<TestObject>());                                           // -14
    made.push_back(CreateObjectFromClassID(18, 0, kMemBaseObject, kCreateObjectDefault));  // -16

    dynamic_array<int32_t> all;
    FindObjectIDsOfClass(0, all, true);
    EXPECT_EQ(ToVector(all), (std::vector<int32_t>{-16, -14, -12, 2, 8, 30}));

    dynamic_array<int32_t> tests;
    FindObjectIDsOfClass(10, tests, true);
    EXPECT_EQ(ToVector(tests), (std::vector<int32_t>{-14, -12, 2, 8, 30}));

    dynamic_array<Object*> leaves;
    FindObjectsOfClass(12, leaves, true);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0], made[3]);

    dynamic_array<Object*> objects;
    FindObjectsOfClass(0, objects, true);
    ASSERT_EQ(objects.size(), 6u);
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_LT(objects[i - 1]->GetInstanceID(), objects[i]->GetInstanceID());
    for (Object* o : made) DestroyObject(o);
  });
}

TEST(NativeClassList, RegistersEveryClassOnceInItsFixedOrder) {
  RegisterAllNativeClasses();
  // A second run reports every id as already registered, which shows the order of the list.
  LogCapture log;
  RegisterAllNativeClasses();
  std::vector<int32_t> order;
  for (const std::string& line : log.Lines()) {
    int32_t id = -1;
    if (std::sscanf(line.c_str(), "ClassID: %d is already registered", &id) == 1) order.push_back(id);
  }
  const std::vector<int32_t> expected = {47, 6, 9, 33, 2, 18, 43, 130, 25, 92, 8, 27, 28, 84, 148, 224, 4, 49, 48, 21,
                                         200, 213, 212, 20, 114, 108, 1, 54, 56, 65, 64, 143, 50, 53, 61, 68, 60, 83,
                                         271, 82, 180, 111, 95, 320, 132, 133, 128, 223, 225, 222, 303, 81, 23, 93, 150,
                                         89, 117, 3, 5, 11, 13, 19, 30, 55, 78, 94, 98, 104, 115, 116, 129, 141, 147,
                                         149, 155, 157, 198, 199, 292, 300, 301, 310, 142,
                                         // Beyond the shipped list, with their own ids.
                                         74, 137, 135, 136, 183, 273, 121, 124, 322, 323};
  EXPECT_EQ(order, expected);
}

TEST(NativeClassList, EachClassIsRegisteredAfterItsBase) {
  // Type records are built once per process, so the order this list builds them in is seen only
  // in a fresh process.
  RunInFreshProcess([] {
    RegisterAllNativeClasses();
    InitializeAllClasses();
    // Records are made in ascending class id, so these classes come before their bases: a record
    // made without its base registered first would have no base.
    struct Case {
      int32_t classID, baseClassID;
    } cases[] = {{43, 130}, {48, 49}, {81, 180}, {82, 180}, {83, 271}, {95, 320}, {132, 133},
                 {3, 9},    {6, 9},   {74, 130}, {135, 56}, {136, 56}, {137, 25}, {183, 8}};
    for (const Case& c : cases) {
      const TypeInfo* info = FindTypeInfo(c.classID);
      ASSERT_NE(info, nullptr) << c.classID;
      ASSERT_NE(info->base, nullptr) << c.classID;
      EXPECT_EQ(info->base->classID, c.baseClassID) << c.classID;
    }
    dynamic_array<int32_t> all;
    FindDerivedClasses(kObjectClassID, all, false);
    EXPECT_EQ(all.size(), 94u);
    for (int32_t id : all) {
      if (id == kObjectClassID) continue;
      EXPECT_NE(FindTypeInfo(id)->base, nullptr) << id;
    }
  });
}
