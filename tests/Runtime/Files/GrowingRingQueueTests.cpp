/*
 * Checks a byte ring that grows by adding chunks, then the integration queues that finish loaded
 * objects and texture uploads within a time budget. The ring tests push fixed-size entries, peek,
 * copy the bytes out and pop, first on one thread and then with a producer thread against a
 * consumer. The queue tests replace the lock, the clock and the upload sequence with fakes, so
 * that budgets and waits come out exact instead of depending on machine speed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/Files/GrowingRingQueue.h"
#include "Runtime/Files/IntegrationQueues.h"
#include "Runtime/Files/LoadingServices.h"
#include "tests/Runtime/Files/PreloadTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

struct Entry24 {
  uint64_t a, b;
  int32_t id, pad;
};

TEST(GrowingRingQueue, GrowsByDoublingAndNeverSplitsAnEntry) {
  GrowingRingQueue queue(64, kMemSerialization);
  EXPECT_EQ(queue.GetCapacity(), 64);
  for (int32_t i = 0; i < 40; ++i) {
    Entry24 entry{uint64_t(i), uint64_t(i) * 3, i, 0};
    ASSERT_TRUE(queue.Push(&entry, sizeof entry));
  }
  // Chunks of 64, 64, 128, 256 and 512 bytes hold 2, 2, 5, 10 and 21 entries, each padded at
  // its end; the last is not full, so no sixth chunk.
  EXPECT_EQ(queue.GetCapacity(), 1024);
  for (int32_t i = 0; i < 40; ++i) {
    const void* raw = queue.Peek(sizeof(Entry24));
    ASSERT_NE(raw, nullptr) << i;
    Entry24 entry;
    // Copy the bytes before Pop, which may free the chunk they lie in.
    memcpy(&entry, raw, sizeof entry);
    EXPECT_EQ(entry.id, i);
    EXPECT_EQ(entry.b, uint64_t(i) * 3);
    queue.Pop(sizeof(Entry24));
  }
  EXPECT_EQ(queue.Peek(sizeof(Entry24)), nullptr);
  EXPECT_EQ(queue.GetUsedBytes(), 0);
  EXPECT_EQ(queue.GetCapacity(), 512) << "read chunks are freed";
}

TEST(GrowingRingQueue, ABoundedQueueRefusesOnceFull) {
  // The third argument caps the queue at 16 bytes: four 4-byte values fill it, and one Pop makes
  // room for one more.
  GrowingRingQueue queue(16, kMemSerialization, 16);
  int32_t value = 1;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Push(&value, 4));
  EXPECT_FALSE(queue.Push(&value, 4));
  queue.Pop(4);
  EXPECT_TRUE(queue.Push(&value, 4)) << "the ring wraps inside its one chunk";
}

TEST(GrowingRingQueue, OneProducerAndOneConsumerSeeEveryEntryInOrder) {
  GrowingRingQueue queue(4096, kMemSerialization);
  constexpr int32_t kCount = 100000;
  std::thread producer([&] {
    for (int32_t i = 0; i < kCount; ++i) queue.Push(&i, sizeof i);
  });
  int32_t expected = 0;
  while (expected < kCount) {
    const void* raw = queue.Peek(sizeof(int32_t));
    // Null means the producer is behind, not that the stream ended; the loop ends by count.
    if (!raw) {
      std::this_thread::yield();
      continue;
    }
    int32_t value;
    memcpy(&value, raw, sizeof value);
    ASSERT_EQ(value, expected);
    queue.Pop(sizeof(int32_t));
    ++expected;
  }
  producer.join();
  EXPECT_EQ(queue.GetUsedBytes(), 0);
}

/// Hands out live objects of the test and counts lock attempts.
class FakeIntegration : public ILoadedObjectIntegration {
 public:
  bool TryLockIntegration() override { return !m_Busy; }
  void CompleteObject(int32_t instanceID) override {
    ++m_Taken;
    // Completing an object costs m_StepMs of fake time, which lets a test use up the budget
    // exactly.
    FakeTime::AdvanceMilliseconds(m_StepMs);
    if (Object* object = InstanceIDToObjectIfLive(instanceID)) object->OnLoadComplete(kLoadCompleteAfterFileLoad);
  }
  bool m_Busy = false;
  // Counts completed ids, including those whose object is no longer live.
  int m_Taken = 0;
  uint64_t m_StepMs = 0;
};

class FakeUploads : public IAsyncTextureUploads {
 public:
  void Update() override {}
  AsyncTextureUpload QueryUpload(Object&) override { return {}; }
  uint32_t GetCurrentSequence(const void*) override { return m_Sequence; }
  uint32_t m_Sequence = 5;
};

using IntegrationQueuesTest = HierarchyTest;

TEST_F(IntegrationQueuesTest, CompletesWithinTheBudgetAndWaitsForABusyLock) {
  IntegrationQueues queues;
  queues.SetClock(&FakeTime::Clock);
  FakeTime::Now() = 0;
  FakeIntegration integration;
  std::vector<GameObject*> objects;
  for (int i = 0; i < 5; ++i) {
    objects.push_back(Make(("o" + std::to_string(i)).c_str()));
    queues.PushObject(Get<Transform>(objects.back())->GetInstanceID());
  }
  integration.m_Busy = true;
  EXPECT_FALSE(queues.Integrate(100, integration));
  EXPECT_EQ(integration.m_Taken, 0) << "a busy lock consumes nothing";

  integration.m_Busy = false;
  integration.m_StepMs = 1;
  // At 1 ms an object, a budget of 3 completes three of the five and returns false because two
  // remain; the next call drains them and returns true.
  EXPECT_FALSE(queues.Integrate(3, integration));
  EXPECT_EQ(integration.m_Taken, 3);
  EXPECT_TRUE(queues.Integrate(3, integration));
  EXPECT_EQ(integration.m_Taken, 5);
  EXPECT_TRUE(queues.IsEmpty());
}

TEST_F(IntegrationQueuesTest, UploadsCompleteOnlyOnceTheirSequenceMoved) {
  FakeUploads uploads;
  SetAsyncTextureUploads(&uploads);
  IntegrationQueues queues;
  FakeIntegration integration;
  GameObject* texture = Make("texture");
  int record = 0;
  // The 64-bit sequence has 5 in its low half, equal to m_Sequence, so the upload stays pending
  // until the fake moves to 6.
  queues.PushUpload({&record, 0x100000005ull, texture->GetInstanceID(), 0});
  EXPECT_FALSE(queues.Integrate(100, integration)) << "low 32 bits still match";
  uploads.m_Sequence = 6;
  EXPECT_TRUE(queues.Integrate(100, integration));
  EXPECT_EQ(integration.m_Taken, 1);
  // The fake lives in this stack frame, so its registration must be cleared before the test
  // returns.
  SetAsyncTextureUploads(nullptr);
}

}  // namespace
