// A behaviour's callback for a web request's completion, polled by the delayed-call manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Platform/iOS/WWW.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/HttpPeer.h"

namespace {

std::vector<std::string> g_Events;
void Completed(Object*, void* userData) {
  g_Events.push_back(std::string(static_cast<const char*>(userData)) + " done");
}
void CleanedUp(void* userData) { g_Events.push_back(std::string(static_cast<const char*>(userData)) + " cleaned"); }

class WebRequestCompletion : public HierarchyTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(s_Peer.Start(false)); }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  void SetUp() override {
    HierarchyTest::SetUp();
    g_Events.clear();
  }
  // The passes after the Update and LateUpdate behaviours of one frame.
  void Frame(double time) {
    GetSettableFrameTimeSource().BeginFrame(time);
    GetDelayedCallManager().Update(kDelayedCallFrame);
    GetDelayedCallManager().Update(kDelayedCallFrame);
  }
  static inline HttpPeer s_Peer;
};

TEST_F(WebRequestCompletion, ADoneRequestCallsBackInTheNextFrameOnceAndADestroyedBehaviourNever) {
  GameObject* behaviour = Make("waiter");
  WWW* request = WWW::Create(s_Peer.Url("/ok").c_str(), nullptr, 0, {});
  request->BlockUntilDone();
  Frame(0.0);
  WWW::ScheduleCompletionCallback(request, &Completed, behaviour, const_cast<char*>("a"), &CleanedUp);
  EXPECT_TRUE(g_Events.empty()) << "not at once";
  Frame(0.1);
  EXPECT_EQ(g_Events, (std::vector<std::string>{"a done", "a cleaned"})) << "once, in the next frame";
  Frame(0.2);
  EXPECT_EQ(g_Events.size(), 2u);
  EXPECT_EQ(GetDelayedCallManager().GetCallCount(), 0u);

  g_Events.clear();
  WWW* slow = WWW::Create(s_Peer.Url("/delay?ms=300").c_str(), nullptr, 0, {});
  WWW::ScheduleCompletionCallback(slow, &Completed, behaviour, const_cast<char*>("b"), &CleanedUp);
  Frame(0.3);
  EXPECT_TRUE(g_Events.empty()) << "still running";
  DestroyObjectChecked(behaviour, 0);
  slow->BlockUntilDone();
  Frame(0.4);
  EXPECT_EQ(g_Events, (std::vector<std::string>{"b cleaned"})) << "the clean-up releases the request";
  slow->Release();
  request->Release();
}

}  // namespace
