// The job system's workers join the managed runtime before their first job: a managed object a
// job takes out of native job data lives on the worker's stack only, which the collector must
// scan from the job's start.
#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <string>
#include <thread>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace {

struct HandOver {
  ManagedString* text = nullptr;  // the job's only reference once it has taken it
  std::atomic<int> stage{0};
  bool attached = false;
  std::string seen;
};

void WaitForStage(const std::atomic<int>& stage, int wanted) {
  while (stage.load(std::memory_order_acquire) != wanted) sched_yield();
}

void TakeAndHold(void* data) {
  auto* handOver = static_cast<HandOver*>(data);
  ManagedString* volatile held = handOver->text;
  handOver->text = nullptr;
  handOver->attached = RuntimeApi::CurrentThread() != nullptr;
  handOver->stage.store(1, std::memory_order_release);
  WaitForStage(handOver->stage, 2);
  handOver->seen = RuntimeApi::StringToUTF8(held);
}

}  // namespace

TEST(ScriptingRuntime, JobWorkersAttachBeforeTheirFirstJobSoThatWhatTheyHoldSurvivesCollections) {
  JobQueue queue(1);
  auto* handOver = new HandOver();  // native memory the collector does not scan
  uint32_t weak = 0;
  std::thread maker([&] {
    RuntimeApi::AttachThread(RuntimeApi::GetDomain());
    handOver->text = MakeManagedString("held by the worker only");
    weak = RuntimeApi::GCHandleNewWeak(handOver->text, false);
    RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
  });
  maker.join();
  JobCompletionToken token;
  queue.SubmitJob(token, &TakeAndHold, handOver);
  WaitForStage(handOver->stage, 1);
  EXPECT_TRUE(handOver->attached) << "the worker is attached before its job runs";
  for (int i = 0; i < 3; ++i) {
    std::thread churn([] {
      RuntimeApi::AttachThread(RuntimeApi::GetDomain());
      for (int n = 0; n < 20000; ++n) MakeManagedString("churn churn churn churn");
      RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
    });
    churn.join();
    RuntimeApi::GcCollect();
  }
  EXPECT_NE(RuntimeApi::GCHandleGetTarget(weak), nullptr) << "the worker's stack is scanned";
  handOver->stage.store(2, std::memory_order_release);
  queue.WaitForJobCompletion(token);
  EXPECT_EQ(handOver->seen, "held by the worker only");
  queue.Shutdown(JobQueue::kShutdownWhenIdle);
  RuntimeApi::GCHandleFree(weak);
  delete handOver;
}
