// Coroutines written as C++ coroutine bodies: the managed iterator contract over the frame, the
// frame's life in collector memory, and iterators of one name nested in their classes.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Platform/ManagedRuntime/OffStackWork.h"
#include "tests/Platform/ManagedRuntime/CoroutineClasses.h"

using namespace TestGame;

namespace {

using Routine = System::Collections::IEnumerator;

// Counts the frames whose locals were destroyed (at the body's end, or by Dispose or the
// iterator's finalizer while suspended).
int g_FramesEnded = 0;
// A body declares one of these as its first local, so its destructor runs however the frame goes:
// at the body's end or when a suspended frame is destroyed. The count carries over from test to
// test, so each check compares it with a value saved just before.
struct FrameEndCounter {
  ~FrameEndCounter() { ++g_FramesEnded; }
};

// Cleared by the test before it calls Show and set on the first step, which tells creating an
// iterator apart from running its body.
bool g_ShowStarted = false;
// What the Keep body read after its last step, and a weak handle to the string only its
// frame holds.
std::string g_KeptText;
// Read through the banner's own text field, so a right value shows that the frame still reaches
// its owner.
std::string g_KeptOwnerText;
uint32_t g_KeptWeak = 0;
// A body has no name for its own iterator, so the test stores it here between creating the
// iterator and the first MoveNext.
Routine* g_StepInsideSelf = nullptr;
bool g_StepInsideRefused = false;

// The cast is unchecked: pass a managed string or null. Null gives a marker text, which keeps it
// apart from an empty string.
std::string CoroutineText(const ManagedObject* s) {
  return s ? RuntimeApi::StringToUTF8(reinterpret_cast<const ManagedString*>(s)) : std::string("<null>");
}

// A null box fails the expectation and gives -1, so the test goes on instead of reading through
// null.
int32_t UnboxedInt(ManagedObject* boxed) {
  EXPECT_NE(boxed, nullptr);
  if (!boxed) return -1;
  EXPECT_EQ(boxed->m_Class, ClassOf<int32_t>());
  return *UnboxedValue<int32_t>(boxed);
}

}  // namespace

namespace TestGame {

// Covers the kinds of value a step can yield. Show(3) gives null, the banner's text, a boxed 3 and
// a Blink enumerator; the fifth MoveNext runs off the end, destroys the counter and returns false.
// The parameter is first read on the third step, so it has to live in the frame.
CoroutineBody Banner::ShowBody(int32_t times) {
  FrameEndCounter counter;
  g_ShowStarted = true;
  co_yield nullptr;
  co_yield text;
  co_yield times;
  // The enumerator is handed out as the current object and not run by this body; the test steps it
  // itself.
  co_yield Blink(2);
}

// The loop has no exit, so this frame can end only from outside, while it is suspended.
CoroutineBody Banner::KeepBody() {
  FrameEndCounter counter;
  ManagedString* held = MakeManagedString("held by the frame");
  g_KeptWeak = RuntimeApi::GCHandleNewWeak(held, false);
  for (;;) {
    co_yield nullptr;
    // Runs on resuming, after whatever collections took place during the suspension. The first
    // MoveNext stops at the yield above and records nothing.
    g_KeptText = CoroutineText(held);
    g_KeptOwnerText = CoroutineText(text);
  }
}

// The first step succeeds so that the exception leaves a resumed body and not one just started.
CoroutineBody Banner::FailBody() {
  co_yield nullptr;
  RuntimeApi::RaiseInvalidOperationException("the banner fell");
}

CoroutineBody Banner::StepInsideBody() {
  // The refusal is caught inside the body, so the outer step still reaches the yield and returns
  // true.
  CatchManaged<System::InvalidOperationException>(
      [] { g_StepInsideSelf->MoveNext(); }, [](System::InvalidOperationException*) { g_StepInsideRefused = true; });
  co_yield nullptr;
}

// A hand-written iterator beside the coroutine bodies. State 0 means not started: the first call
// copies the owner's count, so later changes to count have no effect. A count of 2 yields 2, then
// 1, then false; zero or less ends at once.
bool Toast::ShowIterator::MoveNext() {
  if (m_State == 0) {
    m_Left = m_This->count;
    m_State = 1;
  }
  if (m_Left <= 0) return false;
  // Boxed before the decrement, so Current reads 2 while m_Left is already 1.
  m_Current = RuntimeApi::Box(ClassOf<int32_t>(), &m_Left);
  --m_Left;
  return true;
}

}  // namespace TestGame

TEST(CoroutineBodies, StepsYieldNullObjectsBoxedValuesAndNestedEnumeratorsThenEnd) {
  auto* banner = RuntimeApi::New<Banner>();
  banner->text = MakeManagedString("welcome");
  g_ShowStarted = false;
  Routine* show = banner->Show(3);
  EXPECT_FALSE(g_ShowStarted) << "nothing of the body runs before the first MoveNext";
  ASSERT_TRUE(show->MoveNext());
  EXPECT_TRUE(g_ShowStarted);
  EXPECT_EQ(show->get_Current(), nullptr);
  ASSERT_TRUE(show->MoveNext());
  EXPECT_EQ(show->get_Current(), reinterpret_cast<ManagedObject*>(banner->text));
  ASSERT_TRUE(show->MoveNext());
  EXPECT_EQ(UnboxedInt(show->get_Current()), 3);
  ASSERT_TRUE(show->MoveNext());
  auto* blink = reinterpret_cast<Routine*>(show->get_Current());
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->m_Class, ClassOf<Banner::BlinkIterator>());
  for (int32_t expected : {1, 2}) {
    ASSERT_TRUE(blink->MoveNext());
    EXPECT_EQ(UnboxedInt(blink->get_Current()), expected);
  }
  EXPECT_FALSE(blink->MoveNext());
  // Saved right before the final step, so the difference of one belongs to this frame alone.
  const int ended = g_FramesEnded;
  EXPECT_FALSE(show->MoveNext());
  EXPECT_EQ(g_FramesEnded, ended + 1) << "the body's locals end with it";
  EXPECT_FALSE(show->MoveNext()) << "an ended coroutine stays ended";
  EXPECT_THROW(show->Reset(), ManagedException);
  // Disposing after a natural end must not destroy the locals a second time.
  reinterpret_cast<Banner::ShowIterator*>(show)->Dispose();
  EXPECT_EQ(g_FramesEnded, ended + 1);
}

TEST(CoroutineBodies, IteratorsAreNestedInTheirClassesSoTwoClassesMayNameACoroutineAlike) {
  ManagedClass* banners = ClassOf<Banner::ShowIterator>();
  ManagedClass* toasts = ClassOf<Toast::ShowIterator>();
  EXPECT_NE(banners, toasts);
  EXPECT_STREQ(banners->m_Name, "ShowIterator");
  EXPECT_EQ(banners->m_DeclaringType, ClassOf<Banner>());
  EXPECT_EQ(toasts->m_DeclaringType, ClassOf<Toast>());
  const ManagedImage* image = RuntimeApi::OpenAssembly("TestGame.dll");
  // A nested class is looked up by its declaring class, a slash and its own name, which keeps the
  // two ShowIterator classes apart.
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", "Banner/ShowIterator"), banners);
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", "Toast/ShowIterator"), toasts);
  auto* toast = RuntimeApi::New<Toast>();
  toast->count = 2;
  Routine* show = toast->Show();
  for (int32_t expected : {2, 1}) {
    ASSERT_TRUE(show->MoveNext());
    EXPECT_EQ(UnboxedInt(show->get_Current()), expected);
  }
  EXPECT_FALSE(show->MoveNext());
}

TEST(CoroutineBodies, DisposeEndsASuspendedBodyAndItsLocals) {
  auto* banner = RuntimeApi::New<Banner>();
  Routine* show = banner->Show(1);
  // One step is needed first: it constructs the counter and leaves the body suspended at its first
  // yield.
  ASSERT_TRUE(show->MoveNext());
  const int ended = g_FramesEnded;
  auto* iterator = reinterpret_cast<Banner::ShowIterator*>(show);
  iterator->Dispose();
  EXPECT_EQ(g_FramesEnded, ended + 1);
  EXPECT_EQ(iterator->m_Frame, nullptr);
  EXPECT_FALSE(show->MoveNext());
  iterator->Dispose();
  EXPECT_EQ(g_FramesEnded, ended + 1) << "a frame ends once";
}

TEST(CoroutineBodies, ARaisingBodyLeavesMoveNextWithTheExceptionAndEnds) {
  Routine* fail = RuntimeApi::New<Banner>()->Fail();
  ASSERT_TRUE(fail->MoveNext());
  bool caught = false;
  CatchManaged<System::InvalidOperationException>([&] { fail->MoveNext(); },
                                                  [&](System::InvalidOperationException* e) {
                                                    caught = true;
                                                    EXPECT_EQ(CoroutineText(e->_message), "the banner fell");
                                                  });
  EXPECT_TRUE(caught);
  EXPECT_FALSE(fail->MoveNext());
}

TEST(CoroutineBodies, AStepFromInsideTheRunningBodyIsRefused) {
  Routine* inside = RuntimeApi::New<Banner>()->StepInside();
  // Must be set before the first MoveNext, since the body reads it as soon as it starts.
  g_StepInsideSelf = inside;
  g_StepInsideRefused = false;
  EXPECT_TRUE(inside->MoveNext());
  EXPECT_TRUE(g_StepInsideRefused);
  EXPECT_FALSE(inside->MoveNext());
  g_StepInsideSelf = nullptr;
}

TEST(CoroutineBodies, TheFrameKeepsItsLocalsAndOwnerThroughCollectionsAndEndsWithItsIterator) {
  uint32_t iterator = 0;
  // The banner, the iterator and the string are touched on a thread that ends, leaving the strong
  // handle as the root that keeps all three.
  collector_test::OnFinishedThread([&] {
    auto* banner = RuntimeApi::New<Banner>();
    banner->text = MakeManagedString("kept banner");
    Routine* keep = banner->Keep();
    iterator = RuntimeApi::GCHandleNew(keep, false);
    ASSERT_TRUE(keep->MoveNext());
  });
  const std::string expected = "held by the frame";
  for (int step = 0; step < 3; ++step) {
    collector_test::ChurnAndCollect();
    // Cleared on each round, so text left from the previous round cannot pass the check.
    g_KeptText.clear();
    collector_test::OnFinishedThread([&] {
      EXPECT_NE(RuntimeApi::GCHandleGetTarget(g_KeptWeak), nullptr) << "step " << step;
      ASSERT_TRUE(reinterpret_cast<Routine*>(RuntimeApi::GCHandleGetTarget(iterator))->MoveNext());
    });
    EXPECT_EQ(g_KeptText, expected) << "the frame's string after collection " << step;
    EXPECT_EQ(g_KeptOwnerText, "kept banner") << "the frame's owner after collection " << step;
  }
  // Once the iterator is unreachable its finalizer ends the frame. The collector scans stacks and
  // registers conservatively: a stale copy of the pointer in one it scans (another thread's, on a
  // loaded machine) may keep the iterator for a cycle, so the frame ends within a few collections.
  const int ended = g_FramesEnded;
  collector_test::OnFinishedThread([&] { RuntimeApi::GCHandleFree(iterator); });
  // Stops as soon as the count moves. The second collection of a cycle comes after the finalizer
  // has had a chance to end the frame, so the string it held can then be found unreachable.
  for (int cycle = 0; cycle < 4 && g_FramesEnded == ended; ++cycle) {
    collector_test::ChurnAndCollect();
    RuntimeApi::GcCollect();
  }
  EXPECT_EQ(g_FramesEnded, ended + 1);
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(g_KeptWeak), nullptr);
  RuntimeApi::GCHandleFree(g_KeptWeak);
}
