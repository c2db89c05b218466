#include "Runtime/Core/Memory/RuntimeStatic.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Memory/EngineRuntimeStatics.h"
#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {

struct Probe {
  Probe() { ++s_Constructed; }
  ~Probe() { ++s_Destroyed; }
  int m_Value = 42;
  static inline int s_Constructed = 0;
  static inline int s_Destroyed = 0;
};

// Records register in the start-up table while static initialisers run, as in the engine.
RuntimeStatic<Probe> g_Now(kMemBaseObject, 16, "Area", nullptr, kRuntimeStaticCreateNow);
RuntimeStatic<Probe> g_AtStartup(kMemBaseObject, 64, "An area name that is far too long to keep", "Object",
                                 kRuntimeStaticCreateAtStartup);
RuntimeStatic<Probe> g_OnDemand(kMemBaseObject, 16, "", "", kRuntimeStaticCreateOnDemand);

TEST(RuntimeStatic, ModeDecidesWhenTheObjectIsCreated) {
  // What exists before any case ran is seen only in a fresh process.
  RunInFreshProcess([] {
    ASSERT_TRUE(g_Now.IsCreated());
    EXPECT_STREQ(OwnerName(g_Now.Get()), "ALLOC_FALLBACK") << "made before the allocators were set up";
    ASSERT_TRUE(g_AtStartup.IsCreated());
    EXPECT_STREQ(OwnerName(g_AtStartup.Get()), "ALLOC_GAMEOBJECT");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_AtStartup.Get()) % 64, 0u);
    EXPECT_EQ(g_AtStartup->m_Value, 42);
    EXPECT_FALSE(g_OnDemand.IsCreated());
    g_OnDemand.CreateIfAbsent();
    Probe* made = g_OnDemand.Get();
    g_OnDemand.CreateIfAbsent();
    EXPECT_EQ(g_OnDemand.Get(), made);
    EXPECT_EQ(Probe::s_Constructed, 3);
  });
}

TEST(RuntimeStatic, NamesAreCutTo31CharactersAndNullBecomesEmpty) {
  EXPECT_STREQ(g_Now.GetAreaName(), "Area");
  EXPECT_STREQ(g_Now.GetObjectName(), "");
  EXPECT_EQ(std::string(g_AtStartup.GetAreaName()), std::string("An area name that is far too long to keep", 31));
  EXPECT_STREQ(g_AtStartup.GetObjectName(), "Object");
}

TEST(RuntimeStatic, DestroyRunsTheDestructorAndFreesUnderTheLabel) {
  BaseAllocator* gameObjects = AllocatorNamed("ALLOC_GAMEOBJECT");
  const int live = gameObjects->GetNumberOfAllocations();
  const int destroyed = Probe::s_Destroyed;
  g_AtStartup.Destroy();
  EXPECT_FALSE(g_AtStartup.IsCreated());
  EXPECT_EQ(Probe::s_Destroyed, destroyed + 1);
  EXPECT_EQ(gameObjects->GetNumberOfAllocations(), live - 1);
  g_AtStartup.Destroy();
  EXPECT_EQ(Probe::s_Destroyed, destroyed + 1);
}

TEST(RuntimeStatic, ShutdownCallbacksDestroyEveryRecord) {
  // Shutdown tears down every service of the program, so it runs in a process of its own.
  RunInFreshProcess([] {
    const int destroyed = Probe::s_Destroyed;
    g_OnDemand.CreateIfAbsent();
    RunShutdownCallbacks();
    EXPECT_FALSE(g_Now.IsCreated());
    EXPECT_FALSE(g_AtStartup.IsCreated());
    EXPECT_FALSE(g_OnDemand.IsCreated());
    EXPECT_EQ(Probe::s_Destroyed, destroyed + 3);
  });
}

TEST(EngineRuntimeStatics, WindZoneListAndApplicationInfoExistEmptyAfterStartup) {
  WindZoneList& zones = GetWindZoneList();
  EXPECT_TRUE(zones.empty());
  EXPECT_STREQ(OwnerName(&zones), "ALLOC_DEFAULT");
  ApplicationInfoRecord& info = GetApplicationInfoRecord();
  EXPECT_TRUE(info.m_BundleIdentifier.empty());
  EXPECT_TRUE(info.m_BundleVersion.empty());
  EXPECT_EQ(info.m_InstallMode, 0);
  EXPECT_STREQ(OwnerName(&info), "ALLOC_DEFAULT");
}

TEST(EngineRuntimeStatics, DestroyingAListUnlinksEveryNode) {
  ListNode a, b;
  {
    IntrusiveList list;
    list.push_back(a);
    list.push_back(b);
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.m_Head.m_Next, &a);
    EXPECT_EQ(a.m_Next, &b);
    EXPECT_EQ(b.m_Next, &list.m_Head);
  }
  EXPECT_EQ(a.m_Next, nullptr);
  EXPECT_EQ(a.m_Prev, nullptr);
  EXPECT_EQ(b.m_Next, nullptr);
}

}  // namespace
