// Stored callbacks: resolution by name through the bases, direct callbacks, argument sources
// and out parameters, list execution while callbacks change the list, equality and copies.
#include <gc.h>

#include <string>

#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "tests/Game/Toolkits/Widgets/Fuzz/WidgetFuzzEntries.h"
#include "tests/Game/Toolkits/Widgets/InputTestClasses.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::EventDelegate;
using WidgetToolkitTests::CallbackReceiver;
using DelegateList = Tarq::TarqList<EventDelegate*>;

// Exercises stored callbacks from creation to removal. The fixture makes a receiver on a fresh
// object and then an entry for it, either from a target and a method name or from a ready
// delegate. The tests run entries singly or through a list and judge the outcome by call counters,
// stored arguments and captured log text. Counters carry over between the passes of one test, so
// the expected numbers grow and depend on the order of the steps.
class EventDelegateTest : public WidgetToolkitTest {
 protected:
  CallbackReceiver* NewReceiver(const char* label) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(label));
    auto* receiver = object->AddComponentGeneric<CallbackReceiver>();
    receiver->label = S(label);
    return receiver;
  }
  static DelegateList* NewList() { return RuntimeApi::New<DelegateList>(); }
  static EventDelegate* Named(CallbackReceiver* target, const char* method) {
    return RuntimeApi::New<EventDelegate>(target, S(method));
  }
  // The lookup asks for a method with zero parameters on the target's runtime class, so it suits
  // names such as Hit but not the two-argument Two. Every call creates a new delegate object, so
  // tests that pass it twice for the same target and method check equality by content, not by
  // pointer.
  static EventDelegate::Callback* CallbackTo(CallbackReceiver* target, const char* method) {
    return static_cast<EventDelegate::Callback*>(RuntimeApi::CreateDelegate(
        ClassOf<EventDelegate::Callback>(), target, RuntimeApi::ClassGetMethodFromName(target->m_Class, method, 0)));
  }
};

TEST_F(EventDelegateTest, NamedMethodResolvesOnceToADirectCallback) {
  CallbackReceiver* receiver = NewReceiver("A");
  EventDelegate* entry = Named(receiver, "Hit");
  EXPECT_TRUE(entry->get_isValid());
  // No Execute has run yet, so the resolution must already be in place here; the two runs below
  // then go through the stored callback.
  EXPECT_TRUE(entry->cached);
  ASSERT_NE(entry->cachedCallback, nullptr);
  EXPECT_TRUE(entry->Execute());
  EXPECT_TRUE(entry->Execute());
  EXPECT_EQ(receiver->calls, 2);
  EXPECT_EQ(Text(entry->ToString()), "CallbackReceiver/Hit");
  // A method only a base class declares (and privately) is found.
  EventDelegate* base = Named(receiver, "OnBaseOnly");
  EXPECT_TRUE(base->Execute());
  EXPECT_EQ(receiver->baseCalls, 1);
  // Changing the method name drops the resolution.
  entry->set_methodName(S("Append"));
  EXPECT_FALSE(entry->cached);
  EXPECT_EQ(entry->cachedCallback, nullptr);
}

TEST_F(EventDelegateTest, UnresolvableEntriesLogOnceAndStayInert) {
  CallbackReceiver* receiver = NewReceiver("A");
  // The capture starts before the entry is created, so a message logged during construction or at
  // either Execute would be counted. One message after two runs means the failed resolution is
  // remembered rather than tried and reported again.
  LogCapture log;
  EventDelegate* missing = Named(receiver, "NoSuchMethod");
  EXPECT_FALSE(missing->Execute());
  EXPECT_FALSE(missing->Execute());
  EXPECT_EQ(log.Count("NoSuchMethod"), 1u);
  // Unlike the missing name, this entry passes get_isValid although both runs answer false.
  // Validity therefore does not promise that Execute will call the method.
  EventDelegate* result = Named(receiver, "WithResult");
  EXPECT_FALSE(result->Execute());
  EXPECT_FALSE(result->Execute());
  EXPECT_EQ(log.Count("WithResult"), 1u);
  EXPECT_EQ(receiver->calls, 0);
  // Valid by its stored state, yet disabled with its behaviour.
  EXPECT_TRUE(result->get_isValid());
  EXPECT_TRUE(result->get_isEnabled());
  receiver->set_enabled(false);
  EXPECT_FALSE(result->get_isEnabled());
  EXPECT_TRUE(result->get_isValid());
}

TEST_F(EventDelegateTest, ParametersFeedStoredValuesMembersAndOutputs) {
  CallbackReceiver* receiver = NewReceiver("A");
  CallbackReceiver* source = NewReceiver("source-one");
  EventDelegate* entry = Named(receiver, "Two");
  // The array is available before any run and is shaped by the method's signature: two slots, the
  // first expecting a string. The test swaps the slot objects in this same array, and Execute
  // picks the replacements up.
  ManagedArrayOf<EventDelegate::Parameter*>* parameters = entry->get_parameters();
  ASSERT_NE(parameters, nullptr);
  ASSERT_EQ(parameters->GetLength(), 2u);
  EXPECT_EQ(RuntimeApi::TypeObjectGetClass(parameters->Data()[0]->expectedType), ClassOf<ManagedString>());
  // Slot 0 names a source object and its property, while slot 1 below holds a boxed constant. One
  // call thus mixes a value fetched at call time with a stored one.
  parameters->Data()[0] = RuntimeApi::New<EventDelegate::Parameter>(source, S("Caption"));
  int32_t seven = 7;
  parameters->Data()[1] = RuntimeApi::New<EventDelegate::Parameter>(RuntimeApi::Box(ClassOf<int32_t>(), &seven));
  EXPECT_TRUE(entry->Execute());
  EXPECT_EQ(Text(receiver->lastText), "source-one");
  EXPECT_EQ(receiver->lastNumber, 7);
  // The property is read at every call.
  source->label = S("source-two");
  EXPECT_TRUE(entry->Execute());
  EXPECT_EQ(Text(receiver->lastText), "source-two");
  // The argument buffer keeps no references after a call.
  EXPECT_EQ(entry->arguments->Data()[0], nullptr);

  EventDelegate* produce = Named(receiver, "Produce");
  ManagedArrayOf<EventDelegate::Parameter*>* outs = produce->get_parameters();
  int32_t seed = 1;
  // Only slot 0 is given a value. Slot 1 is an output: after the call its storedValue holds a
  // boxed integer, which is why it is checked for null before being unboxed.
  outs->Data()[0]->set_value(RuntimeApi::Box(ClassOf<int32_t>(), &seed));
  EXPECT_TRUE(produce->Execute());
  ManagedObject* produced = outs->Data()[1]->storedValue;
  ASSERT_NE(produced, nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(RuntimeApi::Unbox(produced)), 42);
}

TEST_F(EventDelegateTest, MismatchedArgumentsLogOneErrorAndCountAsCalled) {
  CallbackReceiver* receiver = NewReceiver("A");
  EventDelegate* entry = Named(receiver, "Two");
  ManagedArrayOf<EventDelegate::Parameter*>* parameters = entry->get_parameters();
  parameters->Data()[0]->set_value(S("text"));
  parameters->Data()[1]->set_value(S("not a number"));
  LogCapture log;
  // True means here that the entry attempted its call, not that the method ran: the receiver's
  // counter stays at 0. The log line lists the types of the arguments supplied, and the second
  // String is the one that does not fit the integer parameter.
  EXPECT_TRUE(entry->Execute());
  EXPECT_EQ(receiver->calls, 0);
  EXPECT_EQ(log.Count("Failed to call"), 1u);
  EXPECT_TRUE(log.Contains("System.String, System.String"));
}

TEST_F(EventDelegateTest, ListExecutionFollowsChangesOfTheList) {
  CallbackReceiver* a = NewReceiver("A");
  CallbackReceiver* b = NewReceiver("B");
  DelegateList* list = NewList();
  a->list = list;
  // A removes itself; B, now at A's index, still runs in the same pass.
  a->removeMe = EventDelegate::Add(list, CallbackTo(a, "RemoveSelf"));
  EventDelegate::Add(list, CallbackTo(b, "Hit"));
  CallbackReceiver::orderLog = S("");
  // With the list [A, B], A runs at index 0 and removes itself, leaving [B]. Stepping on to index
  // 1 would then skip B, so the pass must look at index 0 again.
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(list->size, 1);
  // An entry appended during the pass runs in that pass.
  list->Clear();
  a->appendMe = Named(b, "Hit");
  EventDelegate::Add(list, CallbackTo(a, "Append"));
  // The list starts with one entry and grows while that entry runs. A size read once before the
  // loop would miss the new one, and B would stay at 1 call instead of reaching 2.
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(a->calls, 2);
  EXPECT_EQ(b->calls, 2);
  // A one-shot entry runs once; a failing one is logged and the rest still run.
  list->Clear();
  EventDelegate::AddWithOneShot(list, CallbackTo(a, "Throw"), true);
  EventDelegate::Add(list, CallbackTo(b, "Hit"));
  LogCapture log;
  // The one-shot entry leaves the list even though its callback throws. This pass takes A to 3
  // calls and B to 3 and leaves one entry; the next pass moves only B, to 4.
  EventDelegate::ExecuteList(list);
  EXPECT_TRUE(log.Contains("thrown on purpose"));
  EXPECT_EQ(b->calls, 3);
  EXPECT_EQ(list->size, 1);
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(a->calls, 3);
  EXPECT_EQ(b->calls, 4);
  // A null list is accepted quietly; returning at all is the whole check.
  EventDelegate::ExecuteList(nullptr);
}

TEST_F(EventDelegateTest, AddRemoveEqualityAndCopies) {
  CallbackReceiver* a = NewReceiver("A");
  DelegateList* list = NewList();
  EventDelegate* first = EventDelegate::Add(list, CallbackTo(a, "Hit"));
  // The second delegate is a different object with the same target and method, so Add hands back
  // the entry already stored and the list does not grow.
  EXPECT_EQ(EventDelegate::Add(list, CallbackTo(a, "Hit")), first);
  EXPECT_EQ(list->size, 1);
  EXPECT_EQ(Text(first->get_methodName()), "Hit");
  // A delegate bound to a receiver's method is kept as target and name, not as a raw callback.
  // That is what lets it equal an entry built by name.
  EXPECT_FALSE(first->rawDelegate);
  EXPECT_TRUE(first->Equals(Named(a, "Hit")));
  EXPECT_FALSE(first->Equals(Named(a, "Two")));
  // An entry holding nothing counts as equal to null, while a filled one does not.
  EXPECT_TRUE(RuntimeApi::New<EventDelegate>()->Equals(nullptr));
  EXPECT_FALSE(first->Equals(nullptr));
  EXPECT_EQ(first->GetHashCode(), RuntimeApi::New<EventDelegate>()->GetHashCode());
  EXPECT_TRUE(EventDelegate::AnyValid(list));
  EXPECT_FALSE(EventDelegate::AnyValid(nullptr));

  // A copy shares its parameter objects.
  EventDelegate* two = Named(a, "Two");
  ManagedArrayOf<EventDelegate::Parameter*>* parameters = two->get_parameters();
  EventDelegate::AddCopy(list, two);
  ASSERT_EQ(list->size, 2);
  EventDelegate* copy = (*list->buffer)[1];
  EXPECT_NE(copy, two);
  EXPECT_EQ(copy->parametersValue->Data()[0], parameters->Data()[0]);
  // The copy already in the list equals this entry, so a second AddCopy changes nothing.
  EventDelegate::AddCopy(list, two);
  EXPECT_EQ(list->size, 2);

  EXPECT_TRUE(EventDelegate::Remove(list, CallbackTo(a, "Hit")));
  EXPECT_FALSE(EventDelegate::Remove(list, CallbackTo(a, "Hit")));
  // The list holds the copy, not this object, so the removal has to match by equality.
  EXPECT_TRUE(EventDelegate::RemoveEntry(list, two));
  EXPECT_EQ(list->size, 0);

  LogCapture log;
  EXPECT_EQ(EventDelegate::Add(nullptr, CallbackTo(a, "Hit")), nullptr);
  // Counted before the SetSingle and Remove calls below, so the single message belongs to Add
  // alone.
  EXPECT_EQ(log.Count("null"), 1u);
  EXPECT_EQ(EventDelegate::SetSingle(nullptr, CallbackTo(a, "Hit")), nullptr);
  EXPECT_FALSE(EventDelegate::Remove(nullptr, CallbackTo(a, "Hit")));
}

TEST_F(EventDelegateTest, RawCallbacksStayDirect) {
  int32_t runs = 0;
  auto* callback = System::MakeCallableDelegate<EventDelegate::Callback>([&runs] { ++runs; });
  DelegateList* list = NewList();
  EventDelegate* entry = EventDelegate::SetSingle(list, callback);
  EXPECT_TRUE(entry->rawDelegate);
  EXPECT_EQ(entry->get_methodName(), nullptr);
  EXPECT_TRUE(entry->get_isValid());
  EXPECT_TRUE(entry->get_isEnabled());
  EXPECT_EQ(Text(entry->ToString()), "[delegate]");
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(entry->Equals(callback));
  // The cast gives the null a type, which selects the constructor that takes a callback. Such an
  // entry has no text at all, unlike a raw one, which prints a placeholder.
  EventDelegate* empty = RuntimeApi::New<EventDelegate>(static_cast<EventDelegate::Callback*>(nullptr));
  EXPECT_FALSE(empty->get_isValid());
  EXPECT_EQ(empty->ToString(), nullptr);
}

TEST_F(EventDelegateTest, WarmListsOfDirectCallbacksRunWithoutAllocating) {
  CallbackReceiver* receiver = NewReceiver("R");
  DelegateList* list = NewList();
  int32_t runs = 0;
  EventDelegate::Add(list, System::MakeCallableDelegate<EventDelegate::Callback>([&runs] { ++runs; }));
  // A named entry resolved to its direct callback, next to a raw one.
  list->Add(Named(receiver, "OnBaseOnly"));
  // A warm-up pass, so that work done only on a first run falls before the measurement. It also
  // explains the totals of 1001: one run here and 1000 in the loop.
  EventDelegate::ExecuteList(list);
  // This counter is a running total of bytes allocated and does not drop when memory is collected,
  // so a collection during the loop cannot hide an allocation.
  const size_t before = GC_get_total_bytes();
  for (int32_t i = 0; i < 1000; ++i) EventDelegate::ExecuteList(list);
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated over 1000 list runs";
  EXPECT_EQ(runs, 1001);
  EXPECT_EQ(receiver->baseCalls, 1001);
}

TEST_F(EventDelegateTest, DirectCallbacksRunInTheirManagedFrameAndCombinedOnesRunWhole) {
  std::string order;
  const ManagedFrame* outer = CurrentManagedFrame();
  const ManagedMethod* seenMethod = nullptr;
  const ManagedFrame* seenPrevious = nullptr;
  auto* first = System::MakeCallableDelegate<EventDelegate::Callback>([&] {
    order += "1";
    seenMethod = CurrentManagedFrame() ? CurrentManagedFrame()->m_Method : nullptr;
    seenPrevious = CurrentManagedFrame() ? CurrentManagedFrame()->m_Previous : nullptr;
  });
  auto* second = System::MakeCallableDelegate<EventDelegate::Callback>([&] { order += "2"; });
  auto* both = static_cast<EventDelegate::Callback*>(ManagedDelegate::Combine(first, second));
  DelegateList* list = NewList();
  EventDelegate::Add(list, first);
  EventDelegate::Add(list, both);
  EventDelegate::ExecuteList(list);
  // The first entry adds "1" and the combined one adds "12". The first lambda therefore runs
  // twice, and the frame values checked next are those of its second run, inside the combined
  // callback.
  EXPECT_EQ(order, "112") << "a combined callback runs its whole invocation list";
  EXPECT_EQ(seenMethod, first->m_Method) << "the callback runs in a managed frame of its method";
  EXPECT_EQ(seenPrevious, outer);
  EXPECT_EQ(CurrentManagedFrame(), outer) << "the frame slot is put back";
  // A callback that raises: logged, the rest still run, the frame slot put back.
  CallbackReceiver* thrower = NewReceiver("T");
  list->Clear();
  EventDelegate::Add(list, CallbackTo(thrower, "Throw"));
  EventDelegate::Add(list, second);
  order.clear();
  LogCapture log;
  EventDelegate::ExecuteList(list);
  EXPECT_TRUE(log.Contains("thrown on purpose"));
  EXPECT_EQ(order, "2");
  EXPECT_EQ(CurrentManagedFrame(), outer);
}

// What a list runs follows the entry's current callback: replaced, cleared or turned into a
// named method after the entry has already run (the cached call is made again each time).
TEST_F(EventDelegateTest, ListsRunWhatTheEntryHoldsNowAfterItChanges) {
  std::string order;
  auto* first = System::MakeCallableDelegate<EventDelegate::Callback>([&] { order += "1"; });
  auto* second = System::MakeCallableDelegate<EventDelegate::Callback>([&] { order += "2"; });
  DelegateList* list = NewList();
  EventDelegate* entry = EventDelegate::Add(list, first);
  EventDelegate::ExecuteList(list);
  // The list keeps the same entry object throughout; only its content changes. The three passes
  // give "1", then "2", then nothing after Clear, hence "12".
  entry->SetCallback(second);
  EventDelegate::ExecuteList(list);
  entry->Clear();
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(order, "12");
  CallbackReceiver* receiver = NewReceiver("A");
  entry->Set(receiver, S("Hit"));
  EventDelegate::ExecuteList(list);
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(receiver->calls, 2);
  // The new name resolves to nothing, so a callback left over from Hit would show up as a third
  // call.
  entry->set_methodName(S("NoSuchMethod"));
  LogCapture log;
  EventDelegate::ExecuteList(list);
  EXPECT_EQ(receiver->calls, 2) << "a renamed entry no longer runs the old method";
  EXPECT_EQ(order, "12");
  // Every entry hashes alike, whatever it holds.
  EXPECT_EQ(entry->GetHashCode(), Named(receiver, "Append")->GetHashCode());
  EXPECT_EQ(entry->GetHashCode(), RuntimeApi::New<EventDelegate>(first)->GetHashCode());
}

// The kept corpus of stored delegates from scene data (Fuzz/delegate_record_corpus): named
// methods with and without argument sources of every kind, run without harm.
TEST_F(EventDelegateTest, StoredDelegateRecordsRunWithoutHarm) {
  // Calls the fuzz entry directly, so the kept records are replayed as an ordinary test without a
  // fuzzer running; the entry's answer is passed back to the replay helper.
  ReplayFuzzCorpus(std::string(VELTO_WIDGETS_FUZZ_DIR) + "/delegate_record_corpus",
                   [](const uint8_t* data, size_t size) { return widgets_fuzz::FuzzDelegateRecord(data, size); });
}

}  // namespace
}  // namespace widget_toolkit_tests
