// Managed references kept by native code: in a delegate's C++ callable, in the traced
// containers and in the asynchronous-call queue, each held only there while the collector runs.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Platform/ManagedRuntime/Collector.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/TracedContainers.h"
#include "tests/Platform/ManagedRuntime/DelegateClasses.h"
#include "tests/Platform/ManagedRuntime/OffStackWork.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"

using namespace TestGame;
using collector_test::ChurnAndCollect;
using collector_test::OnFinishedThread;

namespace {

// Whether a weak handle's object is alive, read on another thread, so that no copy of it stays
// on this thread's stack for the conservative scan to find later.
bool Alive(uint32_t weak) {
  bool alive = false;
  // The target is compared with null inside the lambda, so just a bool comes back to this stack.
  // The helper has to be done with its thread before it returns, as the flag is read right after.
  OnFinishedThread([&] { alive = RuntimeApi::GCHandleGetTarget(weak) != nullptr; });
  return alive;
}

// Counts its destructions (only the live copy counts: a moved-from one is empty).
struct DestructionProbe {
  // Null marks a probe that was moved from, which then counts nothing.
  int* destroyed;
  explicit DestructionProbe(int* d) : destroyed(d) {}
  DestructionProbe(DestructionProbe&& other) noexcept : destroyed(other.destroyed) { other.destroyed = nullptr; }
  // Without copying, a callable that holds a probe can only be moved, so this also requires
  // delegates to accept and store move-only callables.
  DestructionProbe(const DestructionProbe&) = delete;
  ~DestructionProbe() {
    if (destroyed) ++*destroyed;
  }
};

}  // namespace

TEST(CallableDelegates, CapturedObjectsLiveAsLongAsTheDelegateAndTheCallableGoesWithIt) {
  struct Case {
    const char* name;
    // Makes a delegate over a lambda capturing `text` (plus, for the large one, a probe).
    System::Func<int32_t>* (*make)(ManagedString* text, int* destroyed);
    // How often the probe should have counted by the end: 0 for the small capture, which has none.
    int destructions;
  };
  const Case cases[] = {
      {"small, trivially copyable capture",
       [](ManagedString* text, int*) {
         return System::MakeCallableDelegate<System::Func<int32_t>>([text] { return text->m_Length; });
       },
       0},
      {"large capture with a destructor",
       [](ManagedString* text, int* destroyed) {
         // 32 values of 8 bytes make the capture 256 bytes, far larger than the single pointer of
         // the first case.
         std::array<int64_t, 32> padding{};
         padding[31] = 1;
         return System::MakeCallableDelegate<System::Func<int32_t>>(
             [padding, probe = DestructionProbe(destroyed), text] {
               // Reads the far end of the padding, so a capture stored or moved incompletely would
               // change the result: 13 + 1 - 1 = 13.
               return text->m_Length + int32_t(padding[31]) - 1;
             });
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int destroyed = 0;
    // Weak handles watch the objects without keeping them; the strong one is the sole intended
    // root, and it holds the delegate, not the text.
    uint32_t weakText = 0, weakDelegate = 0, strongDelegate = 0;
    // Raw references are used only on a thread that ends, so the conservative scan of this stack
    // cannot find a leftover pointer and keep the objects alive by chance.
    OnFinishedThread([&] {
      ManagedString* text = MakeManagedString("captured text");
      weakText = RuntimeApi::GCHandleNewWeak(text, false);
      System::Func<int32_t>* delegate = c.make(text, &destroyed);
      strongDelegate = RuntimeApi::GCHandleNew(delegate, false);
      weakDelegate = RuntimeApi::GCHandleNewWeak(delegate, false);
    });
    ChurnAndCollect();
    EXPECT_TRUE(Alive(weakText)) << "the delegate keeps what its callable captured";
    OnFinishedThread([&] {
      auto* delegate = static_cast<System::Func<int32_t>*>(RuntimeApi::GCHandleGetTarget(strongDelegate));
      EXPECT_EQ(delegate->Invoke(), 13);
    });
    EXPECT_EQ(destroyed, 0);

    OnFinishedThread([&] { RuntimeApi::GCHandleFree(strongDelegate); });
    // The release has stages: the delegate is found dead, its callable is destroyed, and only then
    // does the captured text lose its last holder. Repeated rounds leave room for each stage.
    for (int i = 0; i < 3; ++i) ChurnAndCollect();
    EXPECT_FALSE(Alive(weakDelegate));
    EXPECT_EQ(destroyed, c.destructions) << "the callable is destroyed once, after its delegate is collected";
    EXPECT_FALSE(Alive(weakText)) << "and what it captured goes with it";
    RuntimeApi::GCHandleFree(weakText);
    RuntimeApi::GCHandleFree(weakDelegate);
  }
}

TEST(CallableDelegates, AnObjectAndTheDelegateCapturingItLiveAndGoTogether) {
  int destroyed = 0;
  uint32_t strongOwner = 0, weakOwner = 0, weakDelegate = 0;
  OnFinishedThread([&] {
    // Builds a cycle: the owner's field holds the delegate, the delegate its callable, and the
    // callable the owner. If captures counted as permanent roots, the three would never be freed.
    auto* owner = RuntimeApi::New<CallbackOwner>();
    owner->callback = System::MakeCallableDelegate<IntAction>(
        [owner, probe = DestructionProbe(&destroyed)](int32_t value) { owner->calls += value; });
    // The strong handle is on the owner alone, so the delegate survives the first collection only
    // through the owner's field.
    strongOwner = RuntimeApi::GCHandleNew(owner, false);
    weakOwner = RuntimeApi::GCHandleNewWeak(owner, false);
    weakDelegate = RuntimeApi::GCHandleNewWeak(owner->callback, false);
  });
  ChurnAndCollect();
  OnFinishedThread([&] {
    auto* owner = static_cast<CallbackOwner*>(RuntimeApi::GCHandleGetTarget(strongOwner));
    owner->callback->Invoke(5);
    EXPECT_EQ(owner->calls, 5);
    RuntimeApi::GCHandleFree(strongOwner);
  });
  for (int i = 0; i < 3; ++i) ChurnAndCollect();
  EXPECT_FALSE(Alive(weakOwner)) << "the cycle through the callable is collected";
  EXPECT_FALSE(Alive(weakDelegate));
  EXPECT_EQ(destroyed, 1);
  RuntimeApi::GCHandleFree(weakOwner);
  RuntimeApi::GCHandleFree(weakDelegate);
}

TEST(TracedContainers, ObjectsHeldOnlyInATracedContainerSurviveCollections) {
  // The containers live in native memory the collector does not scan (as an engine record's
  // members would); only their storage is traced.
  auto* vector = new TracedVector<Animal*>();
  auto* map = new TracedMap<int32_t, ManagedString*>();
  uint32_t weakAnimal = 0, weakName = 0;
  OnFinishedThread([&] {
    for (int i = 0; i < 64; ++i) {
      Animal* animal = RuntimeApi::New<Animal>();
      animal->legs = i;
      vector->push_back(animal);
      (*map)[i] = MakeManagedString("name " + std::to_string(i));
    }
    // Watches the entries added last, at index 63, which were stored after the containers had
    // grown.
    weakAnimal = RuntimeApi::GCHandleNewWeak(vector->back(), false);
    weakName = RuntimeApi::GCHandleNewWeak(map->at(63), false);
  });
  ChurnAndCollect();
  EXPECT_TRUE(Alive(weakAnimal));
  EXPECT_TRUE(Alive(weakName));
  OnFinishedThread([&] {
    for (int i = 0; i < 64; ++i) {
      // The weak handles cover one entry per container, so each of the 64 is read back as well; an
      // object freed and reused in the meantime would show a wrong class, leg count or name.
      EXPECT_EQ((*vector)[size_t(i)]->m_Class, ClassOf<Animal>());
      EXPECT_EQ((*vector)[size_t(i)]->legs, i);
      EXPECT_EQ(RuntimeApi::StringToUTF8(map->at(i)), "name " + std::to_string(i));
    }
  });
  // Once the containers let them go, nothing keeps them.
  OnFinishedThread([&] {
    delete vector;
    delete map;
  });
  // Both containers were deleted on a finished thread, again to leave no stray copies of their
  // pointers on this stack.
  for (int i = 0; i < 2; ++i) ChurnAndCollect();
  EXPECT_FALSE(Alive(weakAnimal));
  EXPECT_FALSE(Alive(weakName));
  RuntimeApi::GCHandleFree(weakAnimal);
  RuntimeApi::GCHandleFree(weakName);
}

TEST(AsynchronousCalls, WhatAFinishedCallUsedIsCollectedWhileTheWorkerWaits) {
  uint32_t weakTarget = 0, weakCall = 0, weakResult = 0;
  OnFinishedThread([&] {
    auto* listener = RuntimeApi::New<Listener>();
    listener->tag = MakeManagedString("async");
    auto* text = MakeDelegate<StringFunc, &Listener::Text>(listener);
    // The listener goes in twice, as the delegate's target and as the state object in the last
    // argument, so the call refers to it by two routes; the null means no callback.
    ManagedObject* call = text->BeginInvoke(8, nullptr, listener);
    ManagedString* result = text->EndInvoke(call);
    EXPECT_TRUE(ManagedStrings::EqualsUTF8(result, "16"));
    weakTarget = RuntimeApi::GCHandleNewWeak(listener, false);
    weakCall = RuntimeApi::GCHandleNewWeak(call, false);
    weakResult = RuntimeApi::GCHandleNewWeak(result, false);
  });
  // The worker thread lives on, waiting for the next call.
  WaitUntilAsyncCallsRest();
  // The wait has to come before these collections: EndInvoke can hand over the result while the
  // worker is still leaving the call, with references on its own stack.
  for (int i = 0; i < 3; ++i) ChurnAndCollect();
  EXPECT_FALSE(Alive(weakCall)) << "the queue let the call go";
  EXPECT_FALSE(Alive(weakTarget)) << "and the waiting worker keeps nothing the call used";
  EXPECT_FALSE(Alive(weakResult));
  RuntimeApi::GCHandleFree(weakTarget);
  RuntimeApi::GCHandleFree(weakCall);
  RuntimeApi::GCHandleFree(weakResult);
}

TEST(ManagedConveniences, DelegatesOfOneTypeCombineAndRemoveAsThatType) {
  // Being static, the string can be used by the lambdas without a capture; clearing it lets the
  // test run again in the same process.
  static std::string trace;
  trace.clear();
  auto* first = System::MakeCallableDelegate<IntAction>([](int32_t v) { trace += "a" + std::to_string(v); });
  auto* second = System::MakeCallableDelegate<IntAction>([](int32_t v) { trace += "b" + std::to_string(v); });
  // Combining starts from null, which acts as an empty list, so the first handler needs no special
  // case.
  IntAction* handler = nullptr;
  handler = RuntimeApi::CombineDelegates(handler, first);
  handler = RuntimeApi::CombineDelegates(handler, second);
  handler = RuntimeApi::CombineDelegates(handler, first);
  handler->Invoke(1);
  // The list is first, second, first. Removing `first` drops the later one and leaves a, b for the
  // call with 2; removing `second` leaves a alone for the call with 3.
  handler = RuntimeApi::RemoveDelegate(handler, first);
  handler->Invoke(2);
  handler = RuntimeApi::RemoveDelegate(handler, second);
  handler->Invoke(3);
  handler = RuntimeApi::RemoveDelegate(handler, first);
  EXPECT_EQ(handler, nullptr) << "removing the last one leaves no delegate";
  EXPECT_EQ(trace, "a1b1a1a2b2a3") << "removal takes the last occurrence";
}

TEST(ManagedConveniences, FormatValuesBoxesMixedValuesByTheirManagedTypes) {
  struct Row {
    std::string expected;
    // Each row stores a function, not a finished string, so formatting happens in the loop below,
    // next to its comparison.
    ManagedString* (*format)();
  };
  // The C++ type of an argument decides its box: bool prints as True or False, and 9000000000
  // needs more than 32 bits, so it would come out wrong if boxed as an int32. F2 pads 2.5 to 2.50.
  const Row rows[] = {
      {"unit 7 at 2.50: ready",
       [] { return ManagedStrings::FormatValues("unit {0} at {1:F2}: {2}", int32_t(7), 2.5f, "ready"); }},
      {"True/False -3 9000000000",
       [] { return ManagedStrings::FormatValues("{0}/{1} {2} {3}", true, false, int16_t(-3), int64_t(9000000000)); }},
      {"[] [text] [x]",
       [] {
         // A null argument formats as empty text, while a managed string and a std::string both
         // come out as their characters.
         return ManagedStrings::FormatValues("[{0}] [{1}] [{2}]", nullptr, MakeManagedString("text"), std::string("x"));
       }},
      {"no arguments", [] { return ManagedStrings::FormatValues("no arguments"); }},
      {"0.25 and 0.5", [] { return ManagedStrings::FormatValues(MakeManagedString("{0} and {1}"), 0.25, 0.5f); }},
  };
  for (const Row& row : rows) EXPECT_EQ(RuntimeApi::StringToUTF8(row.format()), row.expected);
}
