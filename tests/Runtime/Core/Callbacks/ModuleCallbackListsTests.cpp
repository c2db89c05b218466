/*
 * Checks when module hooks get registered relative to the runs of the initialise and clean-up
 * lists. Each hook appends one letter to g_ModuleTrace, so the expected strings read as a
 * timeline. The first run of either kind calls the after-registration callbacks, which fill the
 * other lists; later runs skip that step.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

namespace {
std::string g_ModuleTrace;
void ModuleReserved() { g_ModuleTrace += 'r'; }
void ModuleInitialize() { g_ModuleTrace += 'i'; }
void ModuleCleanup() { g_ModuleTrace += 'c'; }
void StartupStep(void*) { g_ModuleTrace += 's'; }

// Registers hooks the way a module's registration function does (lists 1, 0, 2), so the
// tests see when registration happens relative to the runs.
void AfterRegistration(ModuleCallbackLists& lists) {
  g_ModuleTrace += 'a';
  lists.reserved.Register(&ModuleReserved);
  lists.initialize.Register(&ModuleInitialize);
  lists.cleanup.Register(&ModuleCleanup);
}

// An after-registration callback that runs a list itself must not register twice.
void RunsTheListAgain(ModuleCallbackLists& lists) {
  g_ModuleTrace += 'n';
  // This call is made while the outer run is still registering, so without a guard it would call
  // the after-registration callbacks again and recurse.
  RunModuleInitializeCallbacks(lists);
}

class ModuleCallbackListsTest : public ::testing::Test {
 protected:
  // The fixture gives each test its own lists with only the registration callback in them; the
  // hooks arrive with the first run.
  void SetUp() override {
    g_ModuleTrace.clear();
    m_Lists.afterRegistration.Register(&AfterRegistration);
  }
  ModuleCallbackLists m_Lists;
};
}  // namespace

TEST_F(ModuleCallbackListsTest, CleanupWithoutInitialisationRegistersAndRunsStartupCallbacksOnce) {
  AddStartupCallbacks(&StartupStep, nullptr, 0, nullptr);
  RunModuleCleanupCallbacks(m_Lists);
  EXPECT_EQ(g_ModuleTrace, "sac") << "start-up callbacks, then the registrations, then the clean-up list";
  EXPECT_TRUE(m_Lists.staticModulesRegistered);
  RunModuleCleanupCallbacks(m_Lists);
  // The second clean-up adds just the last 'c': neither the start-up step nor the registration is
  // repeated.
  EXPECT_EQ(g_ModuleTrace, "sacc");
}

TEST_F(ModuleCallbackListsTest, InitialisingTwiceRunsTheHooksTwiceButRegistersOnceAndNeverRunsList1) {
  // Added after AfterRegistration, so the hooks are already in the lists when the nested run
  // starts.
  m_Lists.afterRegistration.Register(&RunsTheListAgain);
  RunModuleInitializeCallbacks(m_Lists);
  RunModuleInitializeCallbacks(m_Lists);
  RunModuleCleanupCallbacks(m_Lists);
  // Read as a and n from registration, i from the nested run, i from the outer run, i from the
  // second run, then c.
  EXPECT_EQ(g_ModuleTrace, "aniiic") << "registered once; the nested run only runs list 0";
  EXPECT_EQ(m_Lists.initialize.GetCount(), 1u);
  EXPECT_EQ(m_Lists.cleanup.GetCount(), 1u);
  EXPECT_EQ(m_Lists.reserved.GetCount(), 1u) << "list 1 is filled but never run";
}

TEST(ModuleCallbackLists, TheProcessListsAreMadeEmptyOnFirstUse) {
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  EXPECT_EQ(&GetModuleCallbackLists(), &lists);
  EXPECT_EQ(lists.initialize.GetCount() + lists.reserved.GetCount() + lists.cleanup.GetCount() +
                lists.afterRegistration.GetCount(),
            0u);
  EXPECT_FALSE(lists.staticModulesRegistered);
}
