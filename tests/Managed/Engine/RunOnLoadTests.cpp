// The run-on-load method manager: the managed static methods its tables name run at the
// first scene's load, the engine's list before the game's, skipping what names nothing.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"

namespace {
std::vector<std::string> g_Journal;
}  // namespace

void NoteRunOnLoad(const char* name) { g_Journal.push_back(name); }

namespace {

class RunOnLoad : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    g_Journal.clear();
    m_Manager = InstallManager<RuntimeInitializeOnLoadManager>(kRuntimeInitializeOnLoadManagerSlot);
    m_Manager->m_AssemblyNames = {AlignedString("Assembly-CSharp.dll")};
    m_Manager->m_NamespaceNames = {AlignedString("BindingScripts"), AlignedString("Nowhere")};
    RuntimeInitializeOnLoadManager::ClassInfo probe, missing;
    probe.m_ClassName = AlignedString("RunOnLoadProbe");
    missing.m_NamespaceIndex = 1;
    missing.m_ClassName = AlignedString("Missing");
    m_Manager->m_ClassInfos = {probe, missing};
    // 0 First, 1 Second, 2 Third, 3 a method of the missing class, 4 a method the probe lacks.
    const std::pair<int32_t, const char*> methods[] = {
        {0, "First"}, {0, "Second"}, {0, "Third"}, {1, "First"}, {0, "Absent"}};
    for (const auto& [classIndex, name] : methods) {
      RuntimeInitializeOnLoadManager::ClassMethodInfo method;
      method.m_ClassIndex = classIndex;
      method.m_MethodName = AlignedString(name);
      m_Manager->m_ClassMethodInfos.push_back(method);
    }
  }
  void LoadScene(int32_t mode) {
    AwakeFromLoadQueue queue(kMemTempAlloc);
    GetEngineEventCallbacks().sceneLoadedBeforeAwake.Invoke(0, queue, mode);
    g_Journal.push_back("awake");
    GetEngineEventCallbacks().sceneLoadedAfterAwake.Invoke(0, queue, mode);
  }
  RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};

TEST_F(RunOnLoad, TheFirstSceneLoadRunsEachGroupEngineListFirst) {
  m_Manager->m_BeforeVeltoMethodExecutionOrders = {2, 0};
  m_Manager->m_BeforeMethodExecutionOrders = {1, 1};
  m_Manager->m_AfterVeltoMethodExecutionOrders = {};
  m_Manager->m_AfterMethodExecutionOrders = {0};
  for (int32_t otherMode : {0, 1, 5}) LoadScene(otherMode);
  EXPECT_EQ(g_Journal, std::vector<std::string>(3, "awake")) << "only the first scene's load runs the groups";
  g_Journal.clear();
  LoadScene(2);
  EXPECT_EQ(g_Journal, (std::vector<std::string>{"Third", "First", "Second", "Second", "awake", "First"}));
}

TEST_F(RunOnLoad, EntriesThatNameNothingAreSkippedAndTheRestRun) {
  // A missing class, a missing method, indices outside the method table, a method whose class
  // index is outside the class table.
  RuntimeInitializeOnLoadManager::ClassMethodInfo stray;
  stray.m_ClassIndex = 7;
  stray.m_MethodName = AlignedString("First");
  m_Manager->m_ClassMethodInfos.push_back(stray);
  m_Manager->m_BeforeMethodExecutionOrders = {3, 4, 99, -1, 5, 1};
  LoadScene(2);
  EXPECT_EQ(g_Journal, (std::vector<std::string>{"Second", "awake"}));
}

TEST_F(RunOnLoad, EmptyListsRunNothing) {
  LoadScene(2);
  EXPECT_EQ(g_Journal, std::vector<std::string>{"awake"});
}

}  // namespace
