// VeltoEngine.Experimental.Director.Playable: identity and hash, the argument checks of
// connecting, disconnecting and weighting, inputs and outputs as their managed owners, lists
// filled in place, and release by Dispose or the finalizer through the director's queue.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Engine/Playable.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "tests/Managed/Engine/PlayableTestScripts.h"
#include "tests/Platform/ManagedRuntime/OffStackWork.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace PlayableScripts {
// Counts in a static, so the number can still be read after the object itself has been collected.
// It carries over between tests, and a test that reads it has to set it to 0 first.
void CountedPlayable::Finalize() { ++s_Finalized; }
}  // namespace PlayableScripts

namespace {

namespace VD = VeltoEngine::Experimental::Director;
using MP = VD::Playable;
using PlayableList = System::Collections::Generic::List<MP*>;

// These texts are compared whole with the raised messages, so a change of wording in the bindings
// has to be made here too.
constexpr const char* kInvalidSource = "The playable passed as 'source' is null or has been released";
constexpr const char* kInvalidTarget = "The playable passed as 'target' is null or has been released";
constexpr const char* kNegative = "Index must be -1 (any) or at least 0";

// Gives each test its own director. The tests that count live playables rely on this: a node left
// over from an earlier test would change their numbers.
class PlayableBindings : public ::testing::Test {
 protected:
  void SetUp() override { CreateDirectorManager(); }
  void TearDown() override { DestroyDirectorManager(); }
  static DirectorManager& Director() { return *GetDirectorManager(); }
  // New without an argument gives a playable with an engine node behind it. New<MP>(false), used
  // further down, gives a bare wrapper whose nativePlayable is null.
  static MP* Make() { return RuntimeApi::New<MP>(); }
  /// A playable with `count` inputs, each a new playable connected to it.
  static MP* Mixer(int count) {
    // Connect takes no port and appends, so the inputs are numbered in the order they were made.
    // The check is EXPECT_TRUE because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    MP* mixer = Make();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(MP::Connect(Make(), mixer));
    return mixer;
  }
};

TEST_F(PlayableBindings, IdentityIsTheEngineNodeAndReleasedPlayablesAreNull) {
  MP* a = Make();
  // A second wrapper given the same node by hand. It shows that equality compares the engine
  // handle, not the address of the managed object.
  MP* sameNode = RuntimeApi::New<MP>(false);
  sameNode->nativePlayable = a->nativePlayable;
  MP* other = Make();
  EXPECT_TRUE(MP::OperatorEqual(a, sameNode));
  EXPECT_TRUE(a->Equals(sameNode));
  EXPECT_TRUE(MP::OperatorEqual(a, a));
  EXPECT_TRUE(a->Equals(a));
  EXPECT_FALSE(MP::OperatorEqual(a, other));
  EXPECT_TRUE(MP::OperatorNotEqual(a, other));
  EXPECT_FALSE(MP::OperatorEqual(a, nullptr));
  EXPECT_FALSE(a->Equals(nullptr));
  EXPECT_FALSE(a->Equals(MakeManagedString("a string"))) << "another class counts as null";
  EXPECT_TRUE(MP::ToBool(a));
  EXPECT_EQ(a->GetUniqueIDInternal(), sameNode->GetUniqueIDInternal());
  // Gives the borrowed handle back before a is disposed, which leaves a as the one wrapper that
  // can release the node.
  sameNode->nativePlayable = nullptr;

  // Dispose clears the handle, and from here on other compares equal to null although the managed
  // object still exists.
  other->Dispose();
  MP* neverMade = RuntimeApi::New<MP>(false);
  EXPECT_TRUE(MP::OperatorEqual(other, nullptr));
  EXPECT_TRUE(MP::OperatorEqual(nullptr, other));
  EXPECT_TRUE(MP::OperatorEqual(other, neverMade)) << "two null-like playables are equal";
  EXPECT_TRUE(other->Equals(nullptr));
  EXPECT_FALSE(MP::ToBool(other));
  EXPECT_FALSE(MP::ToBool(nullptr));
  EXPECT_FALSE(MP::IsValid(neverMade));
  EXPECT_TRUE(MP::OperatorEqual(nullptr, nullptr));
  // IsValid reads through its argument and raises for null, while ToBool answers false for it.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { MP::IsValid(nullptr); }));
  a->Dispose();
}

TEST_F(PlayableBindings, TheHashIsTheConstructionNumberEvenAfterRelease) {
  MP* first = Make();
  MP* second = Make();
  // This holds only while nothing else constructs a playable between the two Make calls.
  EXPECT_EQ(second->uniqueId, first->uniqueId + 1) << "one number per construction";
  // Asking for a number uses it up: if first has 10, second has 11 and this call returns 12.
  EXPECT_EQ(MP::GenerateUniqueId(), second->uniqueId + 1);
  EXPECT_EQ(first->GetHashCode(), first->uniqueId);
  first->Dispose();
  // The hash is read from the managed field and not from the node, so it does not change on
  // release and a hashed container can still find the playable.
  EXPECT_EQ(first->GetHashCode(), first->uniqueId);
  EXPECT_NE(first->GetHashCode(), second->GetHashCode());
  second->Dispose();
}

TEST_F(PlayableBindings, ConnectingChecksTheArgumentsBeforeTheEngineIsCalled) {
  MP* target = Mixer(2);
  MP* released = Make();
  released->Dispose();
  MP* live = Make();
  // One refused call with the exception and exact text it must raise. The calls capture by
  // reference and run later in the loop, so the playables they name must outlive the table.
  struct Case {
    const char* what;
    std::function<bool()> call;
    bool nullReference;  // else index out of range
    std::string message;
  };
  // The port not under test is -1, which passes its check, so only the other port can fail. The
  // released source paired with a null target fixes the order: the source is reported first. A
  // null target raises the runtime's plain null reference text, not kInvalidTarget.
  const std::vector<Case> cases = {
      {"target port 3 of two inputs", [&] { return MP::ConnectPorts(Make(), target, -1, 3); }, false,
       "Index 3 is out of range: the playable has 2 inputs"},
      {"target port -2", [&] { return MP::ConnectPorts(Make(), target, -1, -2); }, false, kNegative},
      {"source port 1 of one output", [&] { return MP::ConnectPorts(Make(), target, 1, -1); }, false,
       "Index 1 is out of range: the playable has 1 outputs"},
      {"source port -3", [&] { return MP::ConnectPorts(Make(), target, -3, -1); }, false, kNegative},
      {"released source", [&] { return MP::Connect(released, target); }, true, kInvalidSource},
      {"null source", [&] { return MP::Connect(nullptr, target); }, true, kInvalidSource},
      {"released source before a null target", [&] { return MP::Connect(released, nullptr); }, true, kInvalidSource},
      {"null target after the source checks", [&] { return MP::Connect(live, nullptr); }, true,
       "Object reference not set to an instance of an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The exception type is a template argument, so the flag has to choose between two
    // instantiations instead of being passed on.
    const std::string message = c.nullReference ? RaisedManagedMessage<System::NullReferenceException>(c.call)
                                                : RaisedManagedMessage<System::IndexOutOfRangeException>(c.call);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(target->get_inputCount(), 2) << "the engine was not called";
  }
  // live was the source of the last refused call. Its empty output shows that the call did not
  // connect one side before raising.
  EXPECT_EQ(live->GetOutput(0), nullptr);

  // Port -1 on both sides passes both checks; the source's output 0 is its one output port,
  // whatever its input count.
  EXPECT_TRUE(MP::ConnectPorts(live, target, -1, -1));
  // Two inputs from Mixer plus live make three, at indices 0 to 2, so leaf lands at index 3 below.
  EXPECT_EQ(target->get_inputCount(), 3);
  MP* leaf = Make();
  EXPECT_TRUE(MP::ConnectPorts(leaf, target, 0, -1));
  EXPECT_EQ(target->GetInput(3), leaf);
  EXPECT_EQ(leaf->GetOutput(0), target);
}

TEST_F(PlayableBindings, DisconnectingChecksTheTargetAndTheInput) {
  MP* target = Mixer(2);
  MP* released = Make();
  released->Dispose();
  // Released and null targets give the same text here, unlike in Connect, where a null target
  // raises the plain runtime message.
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { MP::Disconnect(released, 0); }), kInvalidTarget);
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { MP::Disconnect(nullptr, 0); }), kInvalidTarget);
  EXPECT_EQ(RaisedManagedMessage<System::IndexOutOfRangeException>([&] { MP::Disconnect(target, -1); }), kNegative)
      << "-1 is no input here";
  EXPECT_EQ(RaisedManagedMessage<System::IndexOutOfRangeException>([&] { MP::Disconnect(target, 2); }),
            "Index 2 is out of range: the playable has 2 inputs");
  // Fetched before the disconnect, because GetInput(0) answers null afterwards and the source
  // could no longer be reached through the target.
  MP* first = target->GetInput(0);
  MP::Disconnect(target, 0);
  EXPECT_EQ(target->GetInput(0), nullptr);
  EXPECT_EQ(first->GetOutput(0), nullptr);
  EXPECT_EQ(target->get_inputCount(), 2) << "the input stays, empty";
}

TEST_F(PlayableBindings, WeightsAreCheckedManagedSideAndTheInternalCallsNeverRaiseForAnIndex) {
  MP* lone = Make();
  // lone has no inputs, so 0 is already one past the end: -1 fails the sign check and 0 fails the
  // count check.
  EXPECT_EQ(RaisedManagedMessage<System::IndexOutOfRangeException>([&] { lone->SetInputWeight(-1, 0.5f); }), kNegative);
  EXPECT_EQ(RaisedManagedMessage<System::IndexOutOfRangeException>([&] { lone->SetInputWeight(0, 0.5f); }),
            "Index 0 is out of range: the playable has 0 inputs");
  EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { lone->GetInputWeight(0); }));

  MP* mixer = Mixer(2);
  mixer->SetInputWeight(1, 0.25f);
  EXPECT_EQ(mixer->GetInputWeight(1), 0.25f);
  // The return value does not tell whether the weight was stored. The read that follows does: it
  // still gives the 0.25 set above.
  EXPECT_TRUE(mixer->SetInputWeightInternal(1, -0.5f)) << "a refused weight still answers true";
  EXPECT_EQ(mixer->GetInputWeightInternal(1), 0.25f);
  EXPECT_TRUE(mixer->SetInputWeightInternal(2, 0.5f)) << "an index past the count still answers true";
  // For two inputs, both 2 and -1 lie outside the range, and the internal getter answers -1 where
  // GetInputWeight would raise.
  EXPECT_EQ(mixer->GetInputWeightInternal(2), -1.0f);
  EXPECT_EQ(mixer->GetInputWeightInternal(-1), -1.0f);
}

TEST_F(PlayableBindings, InputsAndOutputsAreTheirManagedOwners) {
  MP* mixer = Make();
  MP* first = Make();
  MP* second = Make();
  ASSERT_TRUE(MP::Connect(first, mixer));
  ASSERT_TRUE(MP::Connect(second, mixer));
  EXPECT_EQ(mixer->get_inputCount(), 2);
  EXPECT_EQ(mixer->get_outputCount(), 1);
  EXPECT_EQ(mixer->GetInput(0), first);
  EXPECT_EQ(mixer->GetInput(1), second);
  // Reading an input or output outside the range answers null and does not raise, unlike the
  // weight methods.
  EXPECT_EQ(mixer->GetInput(-1), nullptr);
  EXPECT_EQ(mixer->GetInput(2), nullptr);
  EXPECT_EQ(first->GetOutput(0), mixer);
  EXPECT_EQ(first->GetOutput(1), nullptr);
  ManagedArrayOf<MP*>* inputs = mixer->GetInputs();
  ASSERT_EQ(inputs->Length(), 2);
  EXPECT_EQ(inputs->Data()[0], first) << "the owner itself, never a new wrapper";
  EXPECT_EQ(inputs->Data()[1], second);
  ManagedArrayOf<MP*>* outputs = second->GetOutputs();
  ASSERT_EQ(outputs->Length(), 1);
  EXPECT_EQ(outputs->Data()[0], mixer);
  // The mixer has one output port from the start, so the array has length 1 with a null element
  // until something is connected there.
  EXPECT_EQ(mixer->GetOutputs()->Data()[0], nullptr) << "an empty output";

  EXPECT_EQ(mixer->get_state(), VD::PlayState::Playing);
  mixer->set_state(VD::PlayState::Paused);
  EXPECT_EQ(mixer->get_state(), VD::PlayState::Paused);
  EXPECT_EQ(first->get_state(), VD::PlayState::Paused) << "the state goes on to the inputs";
  mixer->set_time(2.5);
  EXPECT_EQ(mixer->get_time(), 0.0) << "a plain playable keeps no time of its own";

  // Clearing removes the inputs, and the count drops to 0; Disconnect leaves an empty input and
  // keeps the count. Both also clear the output on the source's side.
  mixer->ClearInputs();
  EXPECT_EQ(mixer->get_inputCount(), 0);
  EXPECT_EQ(first->GetOutput(0), nullptr);
}

TEST_F(PlayableBindings, AListIsFilledInPlace) {
  MP* mixer = Mixer(2);
  MP* marker = Make();
  auto* list = RuntimeApi::New<PlayableList>();
  // Capacity 8, size 5 and version 7 all differ from the two inputs, so each field the fill
  // touches can be told apart. The marker in every slot shows any write past the count.
  ManagedArrayOf<MP*>* items = ManagedArrayOf<MP*>::New(8);
  for (int i = 0; i < 8; ++i) items->Data()[i] = marker;
  list->_items = items;
  list->_size = 5;
  list->_version = 7;
  mixer->GetInputsInternal(list);
  EXPECT_EQ(list->_items, items) << "room for 8: the array is kept";
  EXPECT_EQ(list->_size, 2);
  // One fill raises the version once, from 7 to 8. List enumerators compare this number to notice
  // that the list changed under them.
  EXPECT_EQ(list->_version, 8);
  EXPECT_EQ(items->Data()[0], mixer->GetInput(0));
  EXPECT_EQ(items->Data()[1], mixer->GetInput(1));
  // Slots 2 to 4 were inside the old size of 5. They keep their references after the size drops to
  // 2, so a reader must stop at _size.
  for (int i = 2; i < 8; ++i) EXPECT_EQ(items->Data()[i], marker) << "element " << i << " is left as it was";

  auto* shortList = RuntimeApi::New<PlayableList>();
  shortList->_items = ManagedArrayOf<MP*>::New(1);
  // Input 0 has one output, the mixer, which just fits the array of length 1.
  mixer->GetInputs()->Data()[0]->GetOutputsInternal(shortList);
  EXPECT_EQ(shortList->_size, 1);
  // Starts again with room for one element. The mixer's two inputs do not fit, so this time the
  // array has to be replaced.
  shortList->_items = ManagedArrayOf<MP*>::New(1);
  mixer->GetInputsInternal(shortList);
  ASSERT_EQ(shortList->_items->Length(), 2) << "a new array of exactly the count";
  EXPECT_EQ(shortList->_items->Data()[1], mixer->GetInput(1));

  // The list forms clear first, then fill.
  mixer->GetInputsIntoList(list);
  EXPECT_EQ(list->_size, 2);
  EXPECT_EQ(list->_items->Data()[1], mixer->GetInput(1));
  MP* input = mixer->GetInput(0);
  input->GetOutputsIntoList(list);
  // The list held two entries before this call. A size of 1 shows that the old ones were cleared
  // and not added to.
  ASSERT_EQ(list->_size, 1);
  EXPECT_EQ(list->_items->Data()[0], mixer);

  mixer->Dispose();
  // The handle and the list are both null here, so the exception type shows which test comes
  // first.
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([&] { mixer->GetInputsInternal(nullptr); }),
            "The results list cannot be null")
      << "the list is tested before the handle";
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([&] { mixer->GetOutputsInternal(nullptr); }),
            "The results list cannot be null");
  // input is still live, so the exception comes from the null list and not from a released handle.
  // This form raises a null reference where the internal one raises ArgumentException.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { input->GetInputsIntoList(nullptr); }));
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { mixer->GetInputsInternal(list); }), "GetRef");
}

TEST_F(PlayableBindings, EveryInternalCallAfterDisposeRaisesGetRef) {
  MP* p = Make();
  MP* other = Make();
  p->Dispose();
  EXPECT_EQ(p->nativePlayable, nullptr);
  // A real list, so that the two list calls get past their null test and reach the released
  // handle.
  auto* list = RuntimeApi::New<PlayableList>();
  // GetInputWeight is included because its bounds check needs the input count first. Reading the
  // count fails on the handle, which gives GetRef instead of an index error.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"GetUniqueIDInternal", [&] { p->GetUniqueIDInternal(); }},
      {"SetInputWeightInternal", [&] { p->SetInputWeightInternal(0, 1.0f); }},
      {"GetInputWeightInternal", [&] { p->GetInputWeightInternal(0); }},
      {"get_time", [&] { p->get_time(); }},
      {"set_time", [&] { p->set_time(1.0); }},
      {"get_state", [&] { p->get_state(); }},
      {"set_state", [&] { p->set_state(VD::PlayState::Paused); }},
      {"GetInput", [&] { p->GetInput(0); }},
      {"GetInputs", [&] { p->GetInputs(); }},
      {"get_inputCount", [&] { p->get_inputCount(); }},
      {"ClearInputs", [&] { p->ClearInputs(); }},
      {"GetOutput", [&] { p->GetOutput(0); }},
      {"GetOutputs", [&] { p->GetOutputs(); }},
      {"get_outputCount", [&] { p->get_outputCount(); }},
      {"GetInputsInternal", [&] { p->GetInputsInternal(list); }},
      {"GetOutputsInternal", [&] { p->GetOutputsInternal(list); }},
      {"GetInputWeight through the bounds check", [&] { p->GetInputWeight(0); }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>(call), "GetRef") << name;
  // The static calls take a released playable as none, and raise nothing.
  MP::ConnectInternal(p, other, -1, -1);
  // The count went from 0 to 1 although there was no source: the internal call skips the managed
  // checks and still adds the input.
  EXPECT_EQ(other->get_inputCount(), 1) << "an empty input from none";
  MP::DisconnectInternal(p, 0);
  p->ReleaseEnginePlayable();
  p->Dispose();
  EXPECT_EQ(p->nativePlayable, nullptr) << "releasing again is harmless";
  other->Dispose();
}

TEST_F(PlayableBindings, ReleasesAreCarriedOutByTheDirectorOnce) {
  MP* disposed = Make();
  MP* finalized = Make();
  Director().ExecutePhase(2);
  ASSERT_EQ(Director().GetLiveScriptPlayables().size(), 2u);
  ::Playable* node = disposed->nativePlayable;
  // Must be read before Dispose, which clears the wrapper's handle; node keeps the pointer for
  // this check.
  EXPECT_EQ(node->GetManagedObject(), disposed);
  disposed->Dispose();
  EXPECT_EQ(Director().GetLiveScriptPlayables().size(), 2u) << "the node outlives its handle until the director runs";
  // Calls the finalizer directly, so the test does not depend on when the collector runs. Like
  // Dispose, it clears the handle at once and leaves the node to the director.
  finalized->Finalize();
  EXPECT_EQ(finalized->nativePlayable, nullptr);
  // The handle is already null, so repeating either release has nothing left to hand over.
  // Otherwise the same node would be released twice in the next phase.
  finalized->Finalize();
  disposed->Dispose();
  Director().ExecutePhase(2);
  EXPECT_TRUE(Director().GetLiveScriptPlayables().empty());
}

TEST_F(PlayableBindings, DisposalCancelsFinalization) {
  using PlayableScripts::CountedPlayable;
  CountedPlayable::s_Finalized = 0;
  uint32_t disposed = 0;
  // The raw pointer stays on another thread's stack. A copy left on this one could keep the object
  // from being collected and make the check below fail.
  collector_test::OnFinishedThread([&] {
    auto* playable = RuntimeApi::New<CountedPlayable>();
    playable->Dispose();
    // A weak handle does not keep its target alive, and it can be asked afterwards whether the
    // object is gone.
    disposed = RuntimeApi::GCHandleNewWeak(playable, true);
  });
  // The director frees its strong handle of the node's owner when it carries out the release.
  Director().ExecutePhase(2);
  collector_test::ChurnAndCollect();
  RuntimeApi::GcCollect();
  EXPECT_EQ(RuntimeApi::GCHandleGetTarget(disposed), nullptr) << "collected";
  // The zero means something only together with the check above: an object that was not collected
  // would also show no finalizer run.
  EXPECT_EQ(CountedPlayable::s_Finalized, 0) << "without its finalizer";
  RuntimeApi::GCHandleFree(disposed);
}

}  // namespace
