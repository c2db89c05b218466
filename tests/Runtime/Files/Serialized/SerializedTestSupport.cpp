#include "tests/Runtime/Files/Serialized/SerializedTestSupport.h"

#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/ResourceManager.h"

// The journal is created on first use and lives until the process ends, so entries outlast a test
// unless the fixture clears them.
std::vector<std::pair<int32_t, int32_t>>& AwakeJournal() {
  static std::vector<std::pair<int32_t, int32_t>> journal;
  return journal;
}

namespace {
template <int32_t ID>
void AddManagerStandIn() {
  AddClassImplementation(MakeClassImplementation<TestGlobalManager<ID>>(nullptr, nullptr, nullptr));
}
}  // namespace

void InitializeClassesForSerializedTests() {
  // Every global-manager class of the build that has no implementation yet.
  AddManagerStandIn<129>();
  AddManagerStandIn<13>();
  AddManagerStandIn<11>();
  AddManagerStandIn<94>();
  AddManagerStandIn<116>();
  AddManagerStandIn<30>();
  AddManagerStandIn<5>();
  AddManagerStandIn<55>();
  AddManagerStandIn<141>();
  AddManagerStandIn<47>();
  AddManagerStandIn<149>();
  AddManagerStandIn<155>();
  AddManagerStandIn<19>();
  AddManagerStandIn<292>();
  AddManagerStandIn<300>();
  AddManagerStandIn<301>();
  AddManagerStandIn<303>();
  AddManagerStandIn<310>();
  AddClassImplementation(MakeClassImplementation<TestTexture>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<TestScript>(nullptr, nullptr, nullptr));
  RegisterLoadingClasses();
  AddClassImplementation(MakeClassImplementation<TestListedBehaviour>(nullptr, nullptr, nullptr));
  RegisterResourceClasses();
  RegisterClassCallbacks(
      TestAsset::kClassID, [] { RegisterClassTypeInfo<TestAsset>(); }, nullptr, nullptr, nullptr);
  InitializeClassesForTests();
  InitializeManagerTable();
}

void PersistentManagerTest::SetUp() {
  SerializedFileTest::SetUp();
  CreatePersistentManager();
}

void PersistentManagerTest::TearDown() {
  GetPersistentManager()->IntegrateAllQueued();  // nothing stays queued (and leaked)
  // Objects go while the manager still exists; the base TearDown repeats this call only after the
  // manager is gone.
  DestroyAllObjectsForTests();
  DestroyPersistentManager();
  SerializedFileTest::TearDown();
}
