// What the collector must keep: references inside structs held by arrays, lists, clones and
// boxes, and what the unused-asset liveness walk must follow to find them.
#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Platform/ManagedRuntime/OffStackWork.h"
#include "tests/Platform/ManagedRuntime/SoundnessClasses.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"

using namespace TestGame;
using TaggedList = System::Collections::Generic::List<Tagged>;
using collector_test::ChurnAndCollect;
using collector_test::OnFinishedThread;

namespace {

// Null becomes visible text, so a lost reference shows up as a failed comparison instead of a
// crash.
std::string Text(const ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("<null>"); }

ManagedString* FreshString(const char* prefix, int i) { return MakeManagedString(prefix + std::to_string(i)); }

}  // namespace

// Each entry adds seven characters, such as "relay0;", so the trace is 14 long only once the
// second entry has run. That entry then clears the holder's reference to the combined delegate,
// allocates heavily so that freed memory is likely to be reused, and forces a collection before
// the third entry starts.
void Relay::Run() {
  s_Trace += Text(name) + ";";
  if (s_Trace.size() == std::string("relay0;relay1;").size()) {
    static_cast<Holder*>(RuntimeApi::GCHandleGetTarget(keeper))->extra = nullptr;
    OnFinishedThread([] {
      for (int i = 0; i < 20000; ++i) RuntimeApi::New<Animal>();
    });
    GC_gcollect();
  }
}

// Every owner is built on a thread that then ends, because the collector scans stacks
// conservatively and a stale pointer on this stack could keep a string alive and hide a failure.
// After the collection the strings are reached again through their owners alone.
TEST(CollectorSoundness, StructsHoldingReferencesAreScannedWhereverTheyLive) {
  EXPECT_TRUE(ClassOf<Tagged>()->m_HasReferences);
  EXPECT_TRUE(ClassOf<Wrapped>()->m_HasReferences) << "a reference in a nested struct counts";
  EXPECT_FALSE(ClassOf<Vec2>()->m_HasReferences);
  EXPECT_TRUE(ClassOf<ManagedArrayOf<Tagged>>()->m_HasReferences);
  EXPECT_FALSE(ClassOf<ManagedArrayOf<Vec2>>()->m_HasReferences);
  // Each case keeps one object through a handle; the string its struct holds must survive.
  struct Case {
    const char* what;
    std::function<ManagedObject*()> make;
    // Reads the string back out of the owner, so the test needs no strong reference of its own to
    // it.
    std::function<ManagedString*(ManagedObject*)> held;
  };
  const std::vector<Case> cases = {
      {"an array of structs",
       [] {
         auto* a = ManagedArrayOf<Tagged>::New(8);
         // The check reads element 7, the last one, so scanning just the start of the array would
         // not be enough.
         for (int i = 0; i < 8; ++i) (*a)[i] = Tagged{i, FreshString("array", i)};
         return a;
       },
       [](ManagedObject* o) { return (*static_cast<ManagedArrayOf<Tagged>*>(o))[7].tag; }},
      {"an array of structs nesting the reference",
       [] {
         auto* a = ManagedArrayOf<Wrapped>::New(4);
         for (int i = 0; i < 4; ++i) (*a)[i].inner.tag = FreshString("nested", i);
         return a;
       },
       [](ManagedObject* o) { return (*static_cast<ManagedArrayOf<Wrapped>*>(o))[3].inner.tag; }},
      {"the item array of a list of structs",
       [] {
         auto* list = RuntimeApi::New<TaggedList>();
         // The string is two steps from the handle: the list refers to its items array, and the
         // struct inside that array refers to the string.
         for (int i = 0; i < 20; ++i) list->Add(Tagged{i, FreshString("list", i)});
         return list;
       },
       [](ManagedObject* o) { return static_cast<TaggedList*>(o)->get_Item(19).tag; }},
      {"a clone of an array of structs",
       [] {
         auto* a = ManagedArrayOf<Tagged>::New(3);
         (*a)[2].tag = FreshString("clone", 2);
         // The original's reference is cleared after the copy, so the string can survive only
         // through the clone.
         ManagedObject* copy = RuntimeApi::CloneObject(a);
         (*a)[2].tag = nullptr;
         return copy;
       },
       [](ManagedObject* o) { return (*static_cast<ManagedArrayOf<Tagged>*>(o))[2].tag; }},
      {"a clone of an object holding a struct",
       [] {
         auto* h = RuntimeApi::New<Holder>();
         h->single.inner.tag = FreshString("held", 0);
         ManagedObject* copy = RuntimeApi::CloneObject(h);
         h->single.inner.tag = nullptr;
         return copy;
       },
       [](ManagedObject* o) { return static_cast<Holder*>(o)->single.inner.tag; }},
      {"a boxed struct",
       [] {
         // The local struct goes away with its thread, which leaves the box as the holder of the
         // string.
         Tagged t{1, FreshString("boxed", 1)};
         return RuntimeApi::Box(ClassOf<Tagged>(), &t);
       },
       [](ManagedObject* o) { return UnboxedValue<Tagged>(o)->tag; }},
  };
  std::vector<uint32_t> owners(cases.size()), strings(cases.size());
  std::vector<std::string> texts(cases.size());
  OnFinishedThread([&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      ManagedObject* owner = cases[i].make();
      owners[i] = RuntimeApi::GCHandleNew(owner, false);
      // A weak handle doesn't keep the string alive and reads as null once it is collected, so it
      // shows whether the object survived. The text is copied to a std::string as well, to show
      // that its contents are intact.
      strings[i] = RuntimeApi::GCHandleNewWeak(cases[i].held(owner), false);
      texts[i] = Text(cases[i].held(owner));
    }
  });
  ChurnAndCollect();
  OnFinishedThread([&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      ManagedString* held = cases[i].held(RuntimeApi::GCHandleGetTarget(owners[i]));
      EXPECT_EQ(RuntimeApi::GCHandleGetTarget(strings[i]), held) << cases[i].what << ": the string was collected";
      EXPECT_EQ(Text(held), texts[i]) << cases[i].what;
    }
  });
  for (size_t i = 0; i < cases.size(); ++i) {
    RuntimeApi::GCHandleFree(owners[i]);
    RuntimeApi::GCHandleFree(strings[i]);
  }
}

TEST(CollectorSoundness, LivenessWalkFollowsReferencesInsideStructsListsAndGenericStatics) {
  struct Seen {
    std::vector<std::string> texts;
  };
  // Runs one walk that reports strings only. The callback can be called several times, so it
  // appends each batch to seen, which must live until LivenessFinish. The result is sorted because
  // the order of discovery isn't part of the check.
  auto walk = [](const std::function<void(RuntimeApi::LivenessState*)>& from) {
    Seen seen;
    auto* state = RuntimeApi::LivenessBegin(
        ClassOf<ManagedString>(), 2,
        [](ManagedObject** objects, int count, void* user) {
          for (int i = 0; i < count; ++i)
            static_cast<Seen*>(user)->texts.push_back(Text(static_cast<ManagedString*>(objects[i])));
        },
        &seen);
    from(state);
    RuntimeApi::LivenessFinish(state);
    std::sort(seen.texts.begin(), seen.texts.end());
    return seen.texts;
  };
  // The three strings hang off one root by different routes: a struct nested in the object, the
  // second element of an array whose first is empty, and a list's items. The comparison is exact,
  // so a missed or repeated string fails.
  Holder* root = RuntimeApi::New<Holder>();
  root->single.inner.tag = MakeManagedString("nested");
  root->tags = ManagedArrayOf<Tagged>::New(2);
  (*root->tags)[1].tag = MakeManagedString("element");
  root->list = RuntimeApi::New<TaggedList>();
  root->list->Add(Tagged{5, MakeManagedString("listed")});
  EXPECT_EQ(walk([&](RuntimeApi::LivenessState* s) { RuntimeApi::LivenessFromRoot(root, s); }),
            (std::vector<std::string>{"element", "listed", "nested"}));

  Keeper<Animal*>::s_Kept = RuntimeApi::New<Animal>();
  Keeper<Animal*>::s_Kept->name = MakeManagedString("kept by a generic static");
  const std::vector<std::string> fromStatics =
      walk([](RuntimeApi::LivenessState* s) { RuntimeApi::LivenessFromStatics(s); });
  // Other statics in the process may hold strings too, so the result is searched for this one
  // instead of being compared whole.
  EXPECT_NE(std::find(fromStatics.begin(), fromStatics.end(), "kept by a generic static"), fromStatics.end());
  Keeper<Animal*>::s_Kept = nullptr;

  // No instance line and no member names these instances: only their C++ storage holds the
  // objects (a string directly, and one inside a struct).
  Keeper<ManagedString*>::s_Kept = MakeManagedString("kept by an unregistered instance's static");
  Keeper<Holder*>::s_Kept = RuntimeApi::New<Holder>();
  Keeper<Holder*>::s_Kept->single.inner.tag = MakeManagedString("inside the static's object");
  const std::vector<std::string> fromUnregistered =
      walk([](RuntimeApi::LivenessState* s) { RuntimeApi::LivenessFromStatics(s); });
  for (const char* text : {"kept by an unregistered instance's static", "inside the static's object"})
    EXPECT_NE(std::find(fromUnregistered.begin(), fromUnregistered.end(), text), fromUnregistered.end()) << text;
  // Statics outlive the test, so they are cleared to let their objects go before later cases.
  Keeper<ManagedString*>::s_Kept = nullptr;
  Keeper<Holder*>::s_Kept = nullptr;
}

TEST(CollectorSoundness, FinalizersRunInBoundedSharesOnTheMainThreadOnly) {
  // What earlier cases left unreachable (objects of other classes with finalizers among it)
  // comes due and runs first, so that only this case's objects are due below.
  do GC_gcollect();
  while (RuntimeApi::RunPendingFinalizers() > 0);
  // Reset after the loop above, whose finalizers may have raised the count.
  Finalizable::s_Finalized = 0;
  OnFinishedThread([] {
    for (int i = 0; i < 40; ++i) RuntimeApi::New<Finalizable>();
  });
  GC_gcollect();  // a collection that leaves the finalizers due
  EXPECT_EQ(Finalizable::s_Finalized, 0) << "finalizers wait for the main thread to ask";
  int onOtherThread = -1;
  // The 40 objects are waiting by now, so a result of 0 comes from the calling thread and not from
  // an empty queue.
  OnFinishedThread([&] { onOtherThread = RuntimeApi::RunPendingFinalizers(); });
  EXPECT_EQ(onOtherThread, 0) << "only the main thread runs finalizers";
  // Conservative scanning may keep an odd object alive; nearly all are due.
  EXPECT_EQ(RuntimeApi::RunPendingFinalizers(10), 10);
  EXPECT_EQ(Finalizable::s_Finalized, 10) << "a share runs no more than it is allowed";
  // Zero is a real limit that runs nothing; it doesn't mean "no limit", as objects are still due
  // here.
  EXPECT_EQ(RuntimeApi::RunPendingFinalizers(0), 0);
  const int rest = RuntimeApi::RunPendingFinalizers();
  // Of 40 objects 10 are done, leaving at most 30. Asking for 25 lets conservative scanning hold
  // back up to five.
  EXPECT_GE(rest, 25);
  EXPECT_EQ(Finalizable::s_Finalized, 10 + rest);
  EXPECT_EQ(RuntimeApi::RunPendingFinalizers(), 0) << "each finalizer runs once";
}

// Registration belongs to a thread, so each case gets a new one; on a reused thread, only the
// first access would be tested. An unregistered thread's stack isn't scanned, so a reference it
// had just received could be collected.
TEST(CollectorSoundness, ThreadsAreRegisteredBeforeTheirFirstManagedAccess) {
  Animal* animal = RuntimeApi::New<Animal>();
  const uint32_t handle = RuntimeApi::GCHandleNew(animal, false);
  // Each entry hands the thread a managed reference without allocating first.
  struct Case {
    const char* what;
    std::function<void()> access;
  };
  const std::vector<Case> cases = {
      {"a handle read", [&] { EXPECT_EQ(RuntimeApi::GCHandleGetTarget(handle), animal); }},
      {"an invocation",
       [&] {
         int32_t count = 2;
         // An invocation takes an array of pointers to its arguments, here one pointer to the
         // count, and writes the plain result into legs.
         void* arguments[] = {&count};
         ManagedObject* exception = nullptr;
         int32_t legs = 0;
         EXPECT_TRUE(RuntimeInvokeUnboxed(MethodOf<&Animal::AddLegs>(), animal, arguments, &legs, &exception));
       }},
      {"a liveness walk",
       [&] {
         RuntimeApi::LivenessFinish(RuntimeApi::LivenessBegin(
             ClassOf<Animal>(), 1, [](ManagedObject**, int, void*) {}, nullptr));
       }},
  };
  for (const Case& c : cases) {
    // Both start at the failing value, so a thread that didn't record its state can't pass.
    bool before = true, after = false;
    // GC_NO_THREAD_REDIRECTS keeps gc.h from replacing the thread functions, so a plain
    // std::thread starts out unknown to the collector.
    std::thread t([&] {
      before = GC_thread_is_registered() != 0;
      c.access();
      after = GC_thread_is_registered() != 0;
    });
    t.join();
    EXPECT_FALSE(before) << c.what;
    EXPECT_TRUE(after) << c.what;
  }
  RuntimeApi::GCHandleFree(handle);
}

TEST(CollectorSoundness, AnObjectReadFromAHandleSurvivesOnTheReadersStackAlone) {
  uint32_t handle = 0;
  OnFinishedThread([&] {
    Animal* a = RuntimeApi::New<Animal>();
    a->name = MakeManagedString("on the reader's stack");
    handle = RuntimeApi::GCHandleNew(a, false);
  });
  std::promise<void> read, collected;
  std::string seen;
  std::thread reader([&] {
    // The pointer itself is volatile, so it is kept in stack memory across the wait, where the
    // collector can find it.
    Animal* volatile a = static_cast<Animal*>(RuntimeApi::GCHandleGetTarget(handle));
    read.set_value();
    collected.get_future().wait();
    seen = Text(a->name);
  });
  // The two promises fix the order: the reader takes the object, this thread frees the handle and
  // collects, and only then does the reader use the name. Freeing the handle earlier could let the
  // object go before it was read.
  read.get_future().wait();
  RuntimeApi::GCHandleFree(handle);  // now only the reader's stack holds it
  ChurnAndCollect();
  collected.set_value();
  reader.join();
  EXPECT_EQ(seen, "on the reader's stack");
}

TEST(CollectorSoundness, AnInvocationListOutlivesItsDelegateWhileItRuns) {
  // The second entry drops the only reference to the combined delegate and collects; the
  // entries after it must still be there to run.
  Relay::s_Trace.clear();
  // The holder stays alive through its own strong handle, so Run can reach it and clear extra
  // without the holder going away.
  auto* keeper = RuntimeApi::New<Holder>();
  const uint32_t keep = RuntimeApi::GCHandleNew(keeper, false);
  OnFinishedThread([&] {
    ManagedDelegate* all = nullptr;
    // Each relay is built on a thread that ends, so afterwards it hangs only off its entry in the
    // combined delegate.
    for (int i = 0; i < 4; ++i) {
      Relay* r = RuntimeApi::New<Relay>();
      r->name = FreshString("relay", i);
      r->keeper = keep;
      all = RuntimeApi::DelegateCombine(all, MakeDelegate<RelayAction, &Relay::Run>(r));
    }
    static_cast<Holder*>(RuntimeApi::GCHandleGetTarget(keep))->extra = all;
  });
  OnFinishedThread([&] {
    auto* held = static_cast<Holder*>(RuntimeApi::GCHandleGetTarget(keep));
    ManagedDelegate* all = static_cast<ManagedDelegate*>(held->extra);
    // Run takes no arguments, so the call is given an empty array.
    auto* none = ManagedArrayOf<ManagedObject*>::New(0);
    RuntimeApi::DelegateDynamicInvoke(all, none);
  });
  // All four names in order show that the entries after the collection still ran, each with its
  // own target intact.
  EXPECT_EQ(Relay::s_Trace, "relay0;relay1;relay2;relay3;");
  RuntimeApi::GCHandleFree(keep);
}
