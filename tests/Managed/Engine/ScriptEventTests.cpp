/*
 * Drives script events against a Listener that logs each call as text, so one string shows which
 * calls ran, in what order and with what arguments. Calls reach an event in two ways: AddListener
 * takes a delegate, while a StoredEventCall in storedGroup names a method that is looked up when
 * the event builds its calls. Invoke hands the arguments over as an object array, and the typed
 * calls check their number and types before unboxing them. Logs grow within a test, so later
 * expectations repeat the earlier output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/Events/ScriptEvent.h"
#include "Managed/Engine/Math/Color.h"
#include "Managed/Engine/Math/Vector.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Managed/Engine/EventTestClasses.h"
#include "tests/TestSupport/ManagedExpect.h"

// Declarations, not a using-directive: the sources of a jumbo unit share their scope.
using VeltoEngine::Color;
using VeltoEngine::EventAction;
using VeltoEngine::EventActionOf;
using VeltoEngine::EventCallOf;
using VeltoEngine::ObjectArray;
using VeltoEngine::ScriptEvent;
using VeltoEngine::ScriptEventBase;
using VeltoEngine::ScriptEventOf;
using VeltoEngine::StoredEventCall;
using VeltoEngine::Vector2;

using EventTests::Listener;
using IntEvent = ScriptEventOf<int32_t>;
using IntAction = EventActionOf<int32_t>;

namespace {
// Events treat a listener whose cachedPtr is null as a destroyed engine object and skip it.
// Pointing the field at the listener itself makes it count as alive; tests set it to null to
// destroy it.
Listener* NewListener() {
  auto* l = RuntimeApi::New<Listener>();
  l->cachedPtr = l;  // alive
  return l;
}
template <class T>
T* NewEvent() {
  return RuntimeApi::New<T>();
}
// The -1 leaves the parameter count open, so the name alone picks the method. Use it only for
// names that Listener does not overload.
ManagedMethodInfo* MethodNamed(const char* name) {
  return GetMethodInfo(RuntimeApi::ClassGetMethodFromName(ClassOf<Listener>(), name, -1));
}
}  // namespace

TEST(ScriptEvent, ListenersRunInOrderAndRemoveTogether) {
  IntEvent* e = NewEvent<IntEvent>();
  e->Invoke(1);  // no listeners: nothing happens
  Listener* a = NewListener();
  Listener* b = NewListener();
  IntAction* count = MakeDelegate<IntAction, &Listener::OnCount>(a);
  e->AddListener(count);
  e->AddListener(count);
  e->AddListener(MakeDelegate<IntAction, &Listener::OnCount>(b));
  e->Invoke(5);
  EXPECT_EQ(a->Log(), "count 5;count 5;") << "the same action added twice runs twice";
  EXPECT_EQ(b->Log(), "count 5;");
  // This is a new delegate, not the one that was added. Removal still works because entries are
  // matched by target and method; b's entry has the same method but another target, so it stays.
  e->RemoveListener(MakeDelegate<IntAction, &Listener::OnCount>(a));
  e->Invoke(6);
  EXPECT_EQ(a->Log(), "count 5;count 5;") << "one removal takes both entries";
  EXPECT_EQ(b->Log(), "count 5;count 6;");
  // The event keeps one argument slot for each of its type parameters. The type name checked next
  // carries the generic arity in the same way, as `1.
  EXPECT_EQ(e->invokeArgs->Length(), 1);
  EXPECT_NE(RuntimeApi::StringToUTF8(e->typeName).find("ScriptEvent`1"), std::string::npos);
}

TEST(ScriptEvent, DestroyedTargetsAreSkippedAndExceptionsStopTheRest) {
  IntEvent* e = NewEvent<IntEvent>();
  Listener* gone = NewListener();
  Listener* alive = NewListener();
  e->AddListener(MakeDelegate<IntAction, &Listener::OnCount>(gone));
  e->AddListener(MakeDelegate<IntAction, &Listener::OnCount>(alive));
  // The target dies after it was added, so the check has to happen when the event is invoked.
  // Skipping it must not stop the listener that follows.
  gone->cachedPtr = nullptr;  // its engine object was destroyed
  e->Invoke(2);
  EXPECT_EQ(gone->Log(), "");
  EXPECT_EQ(alive->Log(), "count 2;");

  IntEvent* failing = NewEvent<IntEvent>();
  // The failing listener is added first. Its exception leaves Invoke at once, so OnCount never
  // sees the 3 and the log still ends with "count 2;".
  failing->AddListener(MakeDelegate<IntAction, &Listener::Fail>(alive));
  failing->AddListener(MakeDelegate<IntAction, &Listener::OnCount>(alive));
  EXPECT_TRUE(RaisesManaged<System::InvalidOperationException>([&] { failing->Invoke(3); }));
  EXPECT_EQ(alive->Log(), "count 2;") << "the later listener did not run";
}

TEST(ScriptEvent, ArgumentChecksOfTypedCalls) {
  Listener* l = NewListener();
  auto* flag = RuntimeApi::New<EventCallOf<bool>>(l, MethodNamed("OnFlag"));
  // A new array holds null elements, so this passes one argument that is null. It has no wrong
  // type to refuse, and fails only when a bool is to be read from it.
  auto* one = ObjectArray::New(1);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { flag->Invoke(one); }))
      << "null passes the check, not the unbox";
  int32_t number = 1;
  one->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &number);
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { flag->Invoke(one); })) << "wrong type";
  auto* scale = RuntimeApi::New<EventCallOf<float>>(l, MethodNamed("OnScale"));
  // An empty array and a null array fail differently: the first has the wrong number of arguments,
  // the second has no number to check.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { scale->Invoke(ObjectArray::New(0)); })) << "wrong count";
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { scale->Invoke(nullptr); }));
  // A call needs a target when it is made from a method, so the null is refused in the constructor
  // and not at the first Invoke.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>(
      [&] { RuntimeApi::New<EventCallOf<float>>(nullptr, MethodNamed("OnScale")); }));
  // None of the refused calls got as far as the listener.
  EXPECT_EQ(l->Log(), "");
  // Find needs both the target and the method to match; the same target with another method is not
  // enough.
  EXPECT_TRUE(flag->Find(l, MethodNamed("OnFlag")));
  EXPECT_FALSE(flag->Find(l, MethodNamed("OnCount")));

  // Reflection passes arguments unchecked: an action of another type is refused as a cast.
  // Made without a constructor: the one taking an action runs through reflection below.
  auto* count = static_cast<EventCallOf<int32_t>*>(RuntimeApi::NewObject(ClassOf<EventCallOf<int32_t>>()));
  const ManagedMethod* actionCtor = RuntimeApi::ClassGetMethodFromName(count->m_Class, ".ctor", 1);
  ASSERT_NE(actionCtor, nullptr);
  void* wrongAction[] = {MakeDelegate<EventActionOf<float>, &Listener::OnScale>(l)};
  ManagedObject* exception = nullptr;
  // RuntimeInvoke does not raise. It hands the exception back through its last parameter, so the
  // test inspects that, and also that the refused constructor left action unset.
  RuntimeInvoke(actionCtor, count, wrongAction, &exception);
  EXPECT_NE(RuntimeApi::IsInstance(exception, ClassOf<System::InvalidCastException>()), nullptr);
  EXPECT_EQ(count->action, nullptr);
  void* rightAction[] = {MakeDelegate<EventActionOf<int32_t>, &Listener::OnCount>(l)};
  // The variable still holds the exception of the first call, so the null expected below also
  // shows that a successful invoke resets it.
  RuntimeInvoke(actionCtor, count, rightAction, &exception);
  EXPECT_EQ(exception, nullptr);
  EXPECT_NE(count->action, nullptr);
}

TEST(ScriptEvent, StoredCallsBuildTheirEntriesByMode) {
  Listener* l = NewListener();
  IntEvent* e = NewEvent<IntEvent>();
  // The call joins the group before the caller fills in its argument or state. That works because
  // the entries are built only when the event is invoked at the end.
  auto stored = [&](const char* method, VeltoEngine::StoredCallMode mode) {
    auto* call = RuntimeApi::New<StoredEventCall>();
    call->target = l;
    call->calledMethod = MakeManagedString(method);
    call->callMode = mode;
    e->storedGroup->AddStoredCall(call);
    return call;
  };
  stored("OnCount", VeltoEngine::StoredCallMode::UseEventArguments);
  stored("OnPing", VeltoEngine::StoredCallMode::NoArgument);
  // The cached 5 is passed whatever the event was invoked with, so this logs "count 5;" although
  // the event carries 9.
  stored("OnCount", VeltoEngine::StoredCallMode::IntArgument)->argumentCache->intArg = 5;
  // The listener logs the scale times ten, so 1.5 appears as "scale 15".
  stored("OnScale", VeltoEngine::StoredCallMode::FloatArgument)->argumentCache->floatArg = 1.5f;
  stored("OnText", VeltoEngine::StoredCallMode::StringArgument)->argumentCache->stringArg = MakeManagedString("hi");
  stored("OnFlag", VeltoEngine::StoredCallMode::BoolArgument)->argumentCache->boolArg = true;
  // OnCount takes an integer, but this mode looks for a method with one string parameter.
  stored("OnCount", VeltoEngine::StoredCallMode::StringArgument);  // no such signature: no entry
  stored("OnPing", VeltoEngine::StoredCallMode::NoArgument)->callState = StoredEventCall::kCallStateOff;
  e->AddListener(MakeDelegate<IntAction, &Listener::OnCount>(l));
  // Eight stored calls give six log entries: the one without a matching method and the one
  // switched off add nothing. The seventh entry comes from the run-time listener.
  e->Invoke(9);
  EXPECT_EQ(l->Log(), "count 9;ping;count 5;scale 15;text hi;on;count 9;")
      << "stored calls first, a cached call keeps its own argument, the run-time call last";
}

TEST(ScriptEvent, UntypedAndMultiArgumentEvents) {
  Listener* l = NewListener();
  auto* ping = NewEvent<ScriptEvent>();
  ping->AddListener(MakeDelegate<EventAction, &Listener::OnPing>(l));
  ping->Invoke();
  EXPECT_EQ(l->Log(), "ping;");

  using PairEvent = ScriptEventOf<ManagedString*, ManagedString*>;
  auto* pair = NewEvent<PairEvent>();
  EXPECT_EQ(pair->invokeArgs->Length(), 2);
  // The lookup uses the event's own parameter types, here two strings. OnPair fits; OnText takes a
  // single string, so the same event does not find it.
  ManagedMethodInfo* method = pair->FindMethodImpl(MakeManagedString("OnPair"), l);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(pair->FindMethodImpl(MakeManagedString("OnText"), l), nullptr);
  pair->AddCall(pair->GetDelegateForMethod(l, method));
  auto* arguments = ObjectArray::New(2);
  arguments->Data()[0] = MakeManagedString("a");
  arguments->Data()[1] = MakeManagedString("b");
  // The base class is named because this version takes a ready-made argument array, while the
  // event's own Invoke takes typed arguments.
  pair->ScriptEventBase::Invoke(arguments);
  EXPECT_EQ(l->Log(), "ping;a+b;");
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] {
    // Only the second argument is wrong. It is refused before the method runs, as the next log
    // check shows: "a+b;" appears once.
    arguments->Data()[1] = RuntimeApi::New<Listener>();
    pair->ScriptEventBase::Invoke(arguments);
  }));

  // Delegates: begin and end invoke, and a second end raises.
  auto* action = MakeDelegate<IntAction, &Listener::OnCount>(l);
  // The log is read only after EndInvoke, since the call need not have run before that. An async
  // result can be ended once, so the second attempt raises.
  ManagedObject* async = action->BeginInvoke(4, nullptr, nullptr);
  action->EndInvoke(async);
  EXPECT_EQ(l->Log(), "ping;a+b;count 4;");
  EXPECT_TRUE(RaisesManaged<System::InvalidOperationException>([&] { action->EndInvoke(async); }));
}

TEST(ScriptEvent, ValueTypeEventsBoxAndUnboxTheirArguments) {
  // The value types as the engine sees them: fields in declaration order after the header.
  const char* colorFields[] = {"r", "g", "b", "a"};
  ManagedClass* colorClass = ClassOf<Color>();
  EXPECT_TRUE(colorClass->m_IsValueType);
  EXPECT_STREQ(colorClass->m_Image->GetName(), "VeltoEngine.dll");
  EXPECT_EQ(RuntimeApi::GetClassFullName(colorClass), "VeltoEngine.Color");
  ASSERT_EQ(colorClass->m_Fields.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(colorClass->m_Fields[i].m_Name, colorFields[i]);
    // Offsets include the 16-byte object header, and each component is a 4-byte float: r is at 16,
    // g at 20, b at 24 and a at 28.
    EXPECT_EQ(colorClass->m_Fields[i].m_Offset, 16 + 4 * i);
    EXPECT_EQ(colorClass->m_Fields[i].m_Type->m_Kind, kManagedTypeR4);
  }
  ASSERT_EQ(ClassOf<Vector2>()->m_Fields.size(), 2u);
  EXPECT_STREQ(ClassOf<Vector2>()->m_Fields[1].m_Name, "y");
  // The element size leaves the header out: two floats of 4 bytes make 8.
  EXPECT_EQ(ClassOf<Vector2>()->m_ElementSize, 8u);

  // A colour event: a stored call that takes the event's argument, then a run-time listener
  // (stored constants exist only for bool, int, float, text and objects).
  Listener* l = NewListener();
  auto* tint = NewEvent<ScriptEventOf<Color>>();
  auto* stored = RuntimeApi::New<StoredEventCall>();
  stored->target = l;
  stored->calledMethod = MakeManagedString("OnTint");
  stored->callMode = VeltoEngine::StoredCallMode::UseEventArguments;
  tint->storedGroup->AddStoredCall(stored);
  tint->AddListener(MakeDelegate<EventActionOf<Color>, &Listener::OnTint>(l));
  Color c;
  c.Ctor(0.25f, 0.5f, 0.75f, 1.0f);
  tint->Invoke(c);
  // Each component is logged times 100, so 0.25 shows as 25. The entry appears twice because the
  // stored call and the run-time listener both receive the colour.
  EXPECT_EQ(l->Log(), "tint 25,50,75,100;tint 25,50,75,100;");
  EXPECT_EQ(tint->invokeArgs->Data()[0]->m_Class, colorClass) << "the argument travels boxed";
  // Alpha is left out here and comes out as 1, logged as 100. The second Invoke must pass the new
  // colour and not the one boxed before.
  c.Ctor(1.0f, 0.0f, 0.0f);
  tint->Invoke(c);
  EXPECT_EQ(l->Log(), "tint 25,50,75,100;tint 25,50,75,100;tint 100,0,0,100;tint 100,0,0,100;");

  // A scroll-position event with a run-time listener; lookups tell the value types apart.
  auto* scroll = NewEvent<ScriptEventOf<Vector2>>();
  // The method name alone does not decide: OnTint exists on the listener, but it takes a colour,
  // so an event of Vector2 does not find it.
  EXPECT_NE(scroll->FindMethodImpl(MakeManagedString("OnScroll"), l), nullptr);
  EXPECT_EQ(scroll->FindMethodImpl(MakeManagedString("OnTint"), l), nullptr);
  scroll->AddListener(MakeDelegate<EventActionOf<Vector2>, &Listener::OnScroll>(l));
  Vector2 v;
  v.Ctor(-1.5f, 2.0f);
  scroll->Invoke(v);
  // The leading semicolon matches the end of the colour entries logged before, so the scroll entry
  // must follow them and stand alone.
  EXPECT_NE(l->Log().find(";scroll -150,200;"), std::string::npos) << l->Log();

  // Unboxing checks: another value type is refused, a null element fails at the unbox.
  auto* call = RuntimeApi::New<EventCallOf<Vector2>>(l, scroll->FindMethodImpl(MakeManagedString("OnScroll"), l));
  auto* one = ObjectArray::New(1);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { call->Invoke(one); }));
  // Colour is a value type too, but not the one this call takes, so the type check refuses it
  // before anything is unboxed.
  one->Data()[0] = RuntimeApi::Box(colorClass, &c);
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { call->Invoke(one); }));
  // The first and last positions of "scroll" agree, so the log holds exactly one such entry, the
  // one from the event itself.
  EXPECT_EQ(l->Log().find("scroll"), l->Log().rfind("scroll")) << "no further scroll call";
}

namespace {
// Adds a call to the event's stored group and returns it, so the caller can still fill in its
// argument cache before the event builds its calls.
StoredEventCall* AddStored(ScriptEventBase* e, VeltoEngine::Object* target, const char* method,
                           VeltoEngine::StoredCallMode mode) {
  auto* call = RuntimeApi::New<StoredEventCall>();
  call->target = target;
  call->calledMethod = MakeManagedString(method);
  call->callMode = mode;
  e->storedGroup->AddStoredCall(call);
  return call;
}
}  // namespace

TEST(ScriptEvent, StoredCallsSurviveListenerClearsAndRebuildAfterDeserialization) {
  Listener* l = NewListener();
  auto* e = NewEvent<ScriptEvent>();
  AddStored(e, l, "OnPing", VeltoEngine::StoredCallMode::NoArgument);
  AddStored(e, l, "OnPing", VeltoEngine::StoredCallMode(7));  // an unknown mode builds nothing
  e->AddListener(MakeDelegate<EventAction, &Listener::OnPing>(l));
  e->Invoke();
  EXPECT_EQ(l->Log(), "ping;ping;");
  // Clears the run-time listeners only. Of the two pings per Invoke one remains, which takes the
  // log from two to three.
  e->RemoveAllListeners();
  e->Invoke();
  EXPECT_EQ(l->Log(), "ping;ping;ping;") << "the stored call stays";
  AddStored(e, l, "Secret", VeltoEngine::StoredCallMode::NoArgument);
  e->Invoke();
  EXPECT_EQ(l->Log(), "ping;ping;ping;ping;") << "built once: the new stored call waits for a reload";
  // Deserialization makes the event build its stored calls again. Only now does "Secret" take
  // part, after the stored ping, so this Invoke adds "ping;secret;".
  e->OnAfterDeserialize();
  e->Invoke();
  EXPECT_EQ(l->Log(), "ping;ping;ping;ping;ping;secret;") << "rebuilt after the load";
}

TEST(ScriptEvent, ObjectArgumentsAreLookedUpByTheirDeclaredTypeAndBaseMethodsAreFound) {
  auto* derived = RuntimeApi::New<EventTests::DerivedListener>();
  derived->cachedPtr = derived;
  // The empty type list asks for a method without parameters. The search starts at the derived
  // class and has to climb to its base to find it.
  EXPECT_NE(
      ScriptEventBase::FindMethodByParameterTypes(derived, MakeManagedString("Secret"), VeltoEngine::TypeArrayOf({})),
      nullptr)
      << "a non-public method of a base class";
  // Parameter types must match: OnCount takes an integer, and asking for a float does not find it.
  EXPECT_EQ(ScriptEventBase::FindMethodByParameterTypes(derived, MakeManagedString("OnCount"),
                                                        VeltoEngine::TypeArrayOf({ClassOf<float>()})),
            nullptr);

  auto* e = NewEvent<ScriptEvent>();
  Listener* friendly = NewListener();
  StoredEventCall* call = AddStored(e, derived, "OnListener", VeltoEngine::StoredCallMode::ObjectArgument);
  call->argumentCache->objectArg = friendly;
  call->argumentCache->objectArgTypeName =
      MakeManagedString("EventTests.Listener, EventTests, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
  // Deserialization cuts the version, culture and key token from the type name but keeps the
  // assembly name, so the lookup does not depend on one assembly version.
  call->argumentCache->OnAfterDeserialize();
  EXPECT_EQ(RuntimeApi::StringToUTF8(call->argumentCache->objectArgTypeName), "EventTests.Listener, EventTests");
  EXPECT_NE(e->FindMethod(call), nullptr) << "looked up with the declared argument type";
  // With the declared type unknown, the lookup asks for a parameter of the general engine object
  // type. OnListener takes a Listener, so nothing matches.
  call->argumentCache->objectArgTypeName = MakeManagedString("Nowhere.Missing");
  EXPECT_EQ(e->FindMethod(call), nullptr) << "an unknown type falls back to the engine object type";

  auto* plain = RuntimeApi::New<VeltoEngine::EventArgumentCache>();
  plain->objectArgTypeName = MakeManagedString("Game.Unit");
  // A name without an assembly part has nothing to cut and must come through unchanged.
  plain->TrimAssemblyTypeName();
  EXPECT_EQ(RuntimeApi::StringToUTF8(plain->objectArgTypeName), "Game.Unit");

  // A stored call on a destroyed target is not built; a listener on one is skipped.
  auto* gone = NewListener();
  AddStored(e, gone, "OnPing", VeltoEngine::StoredCallMode::NoArgument);
  e->AddListener(MakeDelegate<EventAction, &Listener::OnPing>(gone));
  // The target dies before the rebuild, so the stored call meets a dead target when it is built,
  // and the listener meets one when it is invoked. Either one getting through would leave a
  // "ping;" in the log.
  gone->cachedPtr = nullptr;
  e->OnAfterDeserialize();
  e->Invoke();
  EXPECT_EQ(gone->Log(), "");
}
