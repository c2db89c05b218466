// The director's parallel work on the global job queue: time advance of many bindings and the
// preparation of native-only graphs on the workers while the main thread prepares script graphs
// and helps; players restarted from a phase callback and graphs that gain a script node while
// the others run. The sanitizer build of this program checks the threads.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

namespace {

namespace S = DirectorTestScripts;

class DirectorJobs : public DirectorTest {
 protected:
  void SetUp() override {
    CreateJobQueue();
    DirectorTest::SetUp();
  }
  void TearDown() override {
    for (TestPlayer* p : m_Players) {
      p->OnBeforeDestroy();
      delete p;
    }
    GetDirectorManager()->ExecutePhase(2);
    DirectorTest::TearDown();
    DestroyJobQueue();
  }
  std::vector<TestPlayer*> m_Players;
};

// Restarts every seventh player's graph from inside the phase: the new bindings join later.
std::vector<TestPlayer*>* g_Restart = nullptr;
void RestartSome(dynamic_array<DirectorPlayerEntry>& entries) {
  if (entries.empty() || !g_Restart) return;
  for (size_t i = 0; i < g_Restart->size(); i += 7) {
    TestPlayer* p = (*g_Restart)[i];
    Playable* root = p->GetBinding() && !p->GetBinding()->roots.empty() ? p->GetBinding()->roots[0] : nullptr;
    if (root) p->Play(root, nullptr);
  }
}

TEST_F(DirectorJobs, ManyGraphsAdvanceAndPrepareOnTheWorkers) {
  ASSERT_NE(GetJobQueue(), nullptr);
  DirectorManager& director = *GetDirectorManager();
  std::vector<Playable*> roots;
  for (int g = 0; g < 300; ++g) {
    Playable* root = Engine();
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(Playable::Connect(Engine(), root, -1, -1));
    roots.push_back(root);
    m_Players.push_back(new TestPlayer());
    m_Players.back()->Play(root, nullptr);
  }
  m_Players[0]->extraRequests = {{&RestartSome, 4}};
  m_Players[0]->Play(roots[0], nullptr);
  // A few script graphs on the main thread beside the jobs.
  for (int g = 0; g < 5; ++g) {
    m_Players.push_back(new TestPlayer());
    m_Players.back()->Play(Script<S::Plain>(), nullptr);
  }
  g_Restart = &m_Players;
  for (int frame = 0; frame < 30; ++frame) {
    director.BeginFrame();
    if (frame == 10) {
      ASSERT_TRUE(Playable::Connect(Script<S::Recorder>("late "), roots[150], -1, -1));
    }
    for (int phase = 2; phase < kDirectorPhaseCount; ++phase) director.ExecutePhase(phase);
  }
  g_Restart = nullptr;
  EXPECT_EQ(director.GetFrameBindings().size(), m_Players.size());
  EXPECT_EQ(director.GetJobPlayers(2).size() + director.GetMainThreadPlayers(2).size(), m_Players.size());
  EXPECT_EQ(m_Players[150]->GetBinding()->frameState.nativeOnly, 0) << "moved once it needed the main thread";
  EXPECT_EQ(m_Players[150]->topologyChanges, 1);
  EXPECT_EQ(m_Players[1]->GetBinding()->frameState.updateId, 30u);
}

}  // namespace
