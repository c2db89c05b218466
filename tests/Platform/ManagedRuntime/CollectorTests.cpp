#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Platform/ManagedRuntime/OffStackWork.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"

using namespace TestGame;

// Objects made on a thread that has ended are referenced from no stack the collector scans,
// so only handles can keep them.
using collector_test::OnFinishedThread;

TEST(Collector, UnreachableObjectsAreCollectedAndHandledOnesSurvive) {
  uint32_t weak = 0, strong = 0, weakOfStrong = 0;
  OnFinishedThread([&] {
    Animal* lost = RuntimeApi::New<Animal>();
    weak = RuntimeApi::GCHandleNewWeak(lost, false);
    Animal* kept = RuntimeApi::New<Animal>();
    kept->name = MakeManagedString("kept");
    kept->scores = ManagedArrayOf<int32_t>::New(100);
    kept->scores->Data()[99] = 7;
    strong = RuntimeApi::GCHandleNew(kept, true);
    weakOfStrong = RuntimeApi::GCHandleNewWeak(kept, false);
  });
  // Churn the heap so that freed memory would be reused.
  for (int i = 0; i < 2000; ++i) ManagedArrayOf<int32_t>::New(64);
  RuntimeApi::GcCollect();
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(weak), nullptr);
  // Inspect the kept object on another thread so that no stale pointer to it stays on this
  // thread's stack.
  OnFinishedThread([&] {
    auto* kept = static_cast<Animal*>(RuntimeApi::GCHandleGetTarget(strong));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(RuntimeApi::GCHandleGetTarget(weakOfStrong), kept);
    EXPECT_EQ(kept->m_Class, ClassOf<Animal>());
    EXPECT_TRUE(ManagedStrings::EqualsUTF8(kept->name, "kept")) << "objects reachable from a kept object survive";
    EXPECT_EQ(kept->scores->Data()[99], 7);
    EXPECT_EQ(kept->legs, 4);
  });
  // Freed on another thread as well: freeing reads the target, and a copy left in this
  // thread's registers or stack would keep the object alive for the conservative scan.
  OnFinishedThread([&] {
    RuntimeApi::GCHandleFree(strong);
    EXPECT_EQ(RuntimeApi::GCHandleGetTarget(strong), nullptr) << "a freed handle has no target";
  });
  for (int i = 0; i < 2000; ++i) ManagedArrayOf<int32_t>::New(64);
  RuntimeApi::GcCollect();
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(weakOfStrong), nullptr);
  RuntimeApi::GCHandleFree(weak);
  RuntimeApi::GCHandleFree(weakOfStrong);
}

TEST(Collector, HandleKindsAndSlotsAreReused) {
  Animal* a = RuntimeApi::New<Animal>();
  const uint32_t normal = RuntimeApi::GCHandleNew(a, false);
  const uint32_t pinned = RuntimeApi::GCHandleNew(a, true);
  const uint32_t weak = RuntimeApi::GCHandleNewWeak(a, true);
  EXPECT_EQ(RuntimeApi::GCHandleGetKind(normal), RuntimeApi::kGCHandleNormal);
  EXPECT_EQ(RuntimeApi::GCHandleGetKind(pinned), RuntimeApi::kGCHandlePinned);
  EXPECT_EQ(RuntimeApi::GCHandleGetKind(weak), RuntimeApi::kGCHandleWeakTrackResurrection);
  EXPECT_NE(normal, 0u);
  Dog* d = RuntimeApi::New<Dog>();
  RuntimeApi::GCHandleSetTarget(weak, d);
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(weak), d);
  RuntimeApi::GCHandleFree(normal);
  const uint32_t again = RuntimeApi::GCHandleNew(d, false);
  EXPECT_EQ(again, normal) << "the freed slot is taken again";
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(0), nullptr);
  RuntimeApi::GCHandleFree(again);
  RuntimeApi::GCHandleFree(pinned);
  RuntimeApi::GCHandleFree(weak);
  RuntimeApi::GCHandleFree(weak);  // a second free is ignored
}

TEST(Collector, FinalizersRunOnTheMainThreadOnlyWhenAsked) {
  Finalizable::s_Finalized = 0;
  OnFinishedThread([] {
    for (int i = 0; i < 50; ++i) RuntimeApi::New<Finalizable>();
  });
  RuntimeApi::GcCollect();
  // Conservative scanning may keep an odd object alive; nearly all must have run.
  EXPECT_GE(Finalizable::s_Finalized, 45);
  uint32_t kept = 0;
  OnFinishedThread([&] {
    Finalizable* f = RuntimeApi::New<Finalizable>();
    f->payload = Finalizable::kSuppressed;
    RuntimeApi::SuppressFinalize(f);
    kept = RuntimeApi::GCHandleNewWeak(f, false);
  });
  RuntimeApi::GcCollect();
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(kept), nullptr);
  // An object of the first batch that conservative scanning kept may be finalized now;
  // the suppressed one never is.
  EXPECT_EQ(Finalizable::s_SuppressedFinalized, 0) << "a suppressed finalizer does not run";
  RuntimeApi::GCHandleFree(kept);
}

TEST(Collector, ThreadsAttachAllocateAndDetach) {
  EXPECT_NE(RuntimeApi::CurrentThread(), nullptr) << "the main thread is attached at start";
  EXPECT_TRUE(RuntimeApi::CurrentThread()->m_IsMainThread);
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&ok, t] {
      EXPECT_EQ(RuntimeApi::CurrentThread(), nullptr);
      ManagedThread* self = RuntimeApi::AttachThread(RuntimeApi::GetDomain());
      EXPECT_EQ(RuntimeApi::AttachThread(RuntimeApi::GetDomain()), self) << "attaching twice keeps the object";
      Animal* head = nullptr;
      for (int i = 0; i < 2000; ++i) {
        Animal* a = RuntimeApi::New<Animal>();
        a->legs = i;
        a->friendAnimal = (i % 50) ? head : nullptr;
        head = a;
      }
      const uint32_t h = RuntimeApi::GCHandleNew(head, false);
      if (RuntimeApi::GCHandleGetTarget(h) == head && head->legs == 1999) ok.fetch_add(1);
      RuntimeApi::GCHandleFree(h);
      (void)t;
      RuntimeApi::DetachThread(self);
      EXPECT_EQ(RuntimeApi::CurrentThread(), nullptr);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 6);
  RuntimeApi::GcCollect();
  // The main thread cannot detach.
  RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
  EXPECT_NE(RuntimeApi::CurrentThread(), nullptr);
}

TEST(Collector, LivenessWalkReportsReachableObjectsOfTheFilterClass) {
  Animal* root = RuntimeApi::New<Animal>();
  Dog* dog = RuntimeApi::New<Dog>();
  Puppy* puppy = RuntimeApi::New<Puppy>();
  root->friendAnimal = dog;
  dog->friendAnimal = puppy;
  puppy->friendAnimal = root;  // a cycle ends the walk
  struct Seen {
    std::vector<ManagedObject*> objects;
  } seen;
  auto* state = RuntimeApi::LivenessBegin(
      ClassOf<Dog>(), 1,
      [](ManagedObject** objects, int count, void* user) {
        for (int i = 0; i < count; ++i) static_cast<Seen*>(user)->objects.push_back(objects[i]);
      },
      &seen);
  RuntimeApi::LivenessFromRoot(root, state);
  RuntimeApi::LivenessFinish(state);
  ASSERT_EQ(seen.objects.size(), 2u);
  EXPECT_TRUE((seen.objects[0] == dog && seen.objects[1] == puppy) ||
              (seen.objects[0] == puppy && seen.objects[1] == dog));
}
