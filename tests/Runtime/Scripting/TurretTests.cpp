/*
 * Implements the bodies of the worked managed class and then checks them through reflection,
 * invocation by name, virtual dispatch, garbage collection, internal calls and exceptions. The
 * bodies turn what they receive into text, boxed numbers or a raised exception, so a test can tell
 * from the outcome alone what crossed the call boundary. Values flow from an invocation's argument
 * list into a body and back as a managed object that the test unboxes or converts to UTF-8. Names
 * registered as internal calls form a table shared by the tests, so each test that registers one
 * uses a name of its own.
 */
#include "tests/Runtime/Scripting/Turret.h"

#include <string>

#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace TestGame {

// Each argument adds one part to a text split by '|', in parameter order, so a swapped, shifted or
// truncated argument shows up as a wrong part. Floats are turned into integers first, which keeps
// the text free of float formatting.
ManagedString* Turret::Configure(bool armed, int32_t count, float reach, ManagedString* name, ManagedObject* owner,
                                 Aim aim, ManagedArrayOf<int32_t>* slots, Team team, int64_t serial, void* native) {
  std::string text = armed ? "armed" : "safe";
  // Scaling by ten keeps one decimal of reach: 2.5 gives 25.
  text += "|" + std::to_string(count) + "|" + std::to_string(static_cast<int>(reach * 10));
  text += "|" + ScriptingStringToUTF8(name) + "|" + (owner ? owner->m_Class->m_Name : "null");
  text += "|" + std::to_string(static_cast<int>(aim.x)) + "," + std::to_string(static_cast<int>(aim.y));
  // A null array prints -1, which keeps it apart from an empty one, printed as 0.
  text += "|" + std::to_string(slots ? slots->Length() : -1) + "|" + std::to_string(static_cast<int>(team));
  text += "|" + std::to_string(serial) + "|" + std::to_string(reinterpret_cast<uintptr_t>(native));
  return CreateScriptingString(text);
}

// The counter drops before it is boxed, so the values count the shots still left after each step:
// two shots yield 1, then 0, and the third call returns false. Zero or negative shots end the
// routine on the first call.
bool Turret::FireVolleyIterator::MoveNext() {
  // State 0 marks the first step. Moving to state 1 keeps later steps from loading the shot count
  // again, which would make the routine endless.
  if (m_State == 0) {
    m_Left = shots;
    m_State = 1;
  }
  if (m_Left <= 0) return false;
  --m_Left;
  m_Current = RuntimeApi::Box(ClassOf<int32_t>(), &m_Left);
  return true;
}

void Turret::Jam() {
  // The temporary UTF-8 string lives until the end of this full expression, so its character
  // pointer stays valid while the message is formatted.
  RaiseArgumentException("turret %s jammed with %d shots left", ScriptingStringToUTF8(label).c_str(), ammo);
}

// The result stays false if Jam returns normally; only the handler sets it. The handler also keeps
// the message in lastError, where the caller can read it after the exception object is gone from
// scope.
bool Turret::SafeFire() {
  bool caught = false;
  CatchManaged<System::ArgumentException>([&] { Jam(); },
                                          [&](System::ArgumentException* e) {
                                            lastError = e->_message;
                                            caught = true;
                                          });
  return caught;
}

void Turret::FireVolleyIterator::Dispose() { m_Disposed = true; }

namespace {
int32_t Turret_CUSTOM_INTERNAL_GetCapacity() { return 12; }
}  // namespace
// The name is registered without parentheses, yet a lookup for the same name followed by "()"
// finds it too.
VELTO_INTERNAL_CALL("TestGame.Turret::INTERNAL_GetCapacity", Turret_CUSTOM_INTERNAL_GetCapacity);

}  // namespace TestGame

// --- the worked class, end to end ----------------------------------------------------------------
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

VELTO_SCRIPTING_TEST_RUNTIME("TestGame.dll");

using namespace TestGame;

TEST(WorkedClass, ReflectionRecordDescribesTheClass) {
  ScriptingClassPtr k = FindScriptingClassOrError("TestGame.dll", "TestGame", "Turret");
  ASSERT_EQ(k, ClassOf<Turret>());
  EXPECT_STREQ(ScriptingClass::GetImageName(k), "TestGame.dll");
  EXPECT_EQ(ScriptingClass::GetParent(k), FindEngineScriptingClass("Object"));
  ScriptingFieldList fields;
  ScriptingClass::GetFields(k, fields);
  struct Expected {
    const char* name;
    int kind;
    int offset;
  };
  // Engine wrappers start with the instance id (16) and the native pointer (24).
  const Expected expected[] = {
      {"ammo", 0x08, 32}, {"range", 0x0c, 36}, {"label", 0x0e, 40}, {"target", 0x12, 48}, {"lastError", 0x0e, 56}};
  // A count mismatch must end the test here, because the loop indexes expected by the size of the
  // field list. The offsets run on from 32: two four-byte fields at 32 and 36, then eight-byte
  // references at 40, 48 and 56.
  ASSERT_EQ(fields.fields.size(), std::size(expected));
  for (size_t i = 0; i < fields.fields.size(); ++i) {
    EXPECT_STREQ(ScriptingField::GetName(fields.fields[i]), expected[i].name);
    EXPECT_EQ(ScriptingType::GetKind(ScriptingField::GetType(fields.fields[i])), expected[i].kind) << expected[i].name;
    EXPECT_EQ(ScriptingField::GetOffset(fields.fields[i]), expected[i].offset) << expected[i].name;
  }
  // Indexes follow the expected table: 0 is ammo, 4 is lastError and 3 is target.
  EXPECT_TRUE(IsPublicFieldAccess(ScriptingField::GetAttributeFlags(fields.fields[0])));
  EXPECT_FALSE(IsPublicFieldAccess(ScriptingField::GetAttributeFlags(fields.fields[4])));
  EXPECT_TRUE(ScriptingField::GetAttributeFlags(fields.fields[3]) & kFieldAttrNotSerialized);
  fields.Destroy();

  ScriptingClassPtr priority = ClassOf<PriorityAttribute>();
  EXPECT_TRUE(ScriptingClass::HasAttribute(k, priority));
  EXPECT_TRUE(ScriptingField::HasAttribute(ScriptingClass::FindField(k, "range"), priority));
  EXPECT_FALSE(ScriptingField::HasAttribute(ScriptingClass::FindField(k, "ammo"), priority));
  auto* attribute = static_cast<PriorityAttribute*>(RuntimeApi::GetAttribute(k->m_Attributes, priority));
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->level, 2) << "attribute fields are filled";

  // The count of -1 leaves the number of parameters open; the assertion below then pins it to ten.
  ScriptingMethodPtr configure = ScriptingClass::FindMethod(k, "Configure", -1);
  ASSERT_TRUE(configure);
  ASSERT_EQ(ScriptingMethod::GetParameterCount(configure), 10);
  // One kind per parameter of Configure, in order. Aim and Team share 0x11, as an enum is a value
  // type as well.
  const int kinds[] = {0x02, 0x08, 0x0c, 0x0e, 0x1c, 0x11, 0x1d, 0x11, 0x0a, 0x18};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ScriptingType::GetKind(ScriptingMethod::GetParameterType(configure, i)), kinds[i]) << i;
  EXPECT_EQ(ScriptingType::GetKind(ScriptingMethod::GetReturnType(configure)), 0x0e);
  EXPECT_TRUE(ScriptingClass::IsEnum(ClassOf<Team>()));
  EXPECT_EQ(ScriptingClass::GetElementType(ClassOf<Team>()), ClassOf<int32_t>());
  EXPECT_EQ(
      RuntimeApi::ClassFromName(RuntimeApi::OpenAssembly("TestGame.dll"), "TestGame", "Turret/FireVolleyIterator"),
      ClassOf<Turret::FireVolleyIterator>());
}

TEST(WorkedClass, InvokedByNameWithEveryArgumentKind) {
  ScriptingObjectPtr turret = ScriptingObject::New(ClassOf<Turret>());
  // Allocation and construction are separate steps here; ammo becomes 3 only once the constructor
  // has run.
  ScriptingObject::RunDefaultConstructor(turret);
  EXPECT_EQ(static_cast<Turret*>(turret)->ammo, 3);
  ScriptingInvocation invocation;
  invocation.InitByObject(turret, "Configure");
  Aim aim{4, 5};
  auto* slots = ManagedArrayOf<int32_t>::New(6);
  invocation.arguments.AddBoolean(true);
  invocation.arguments.AddInt(-7);
  invocation.arguments.AddFloat(2.5f);
  invocation.arguments.AddString("north");
  invocation.arguments.AddObject(turret);
  // The argument list is given the address of aim, so the local has to stay alive until Invoke
  // returns.
  invocation.arguments.AddValuePointer(&aim);
  invocation.arguments.AddArray(slots);
  invocation.arguments.AddEnum(static_cast<int32_t>(Team::Green));
  // 2^40 does not fit in 32 bits, so a narrowed argument could not print 1099511627776.
  invocation.arguments.AddInt64(int64_t(1) << 40);
  invocation.arguments.AddPointer(reinterpret_cast<void*>(uintptr_t(0xbeef)));
  // The ten Add calls above are made in the order of the argument type codes, so position i must
  // hold code i.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(invocation.arguments.argumentTypes[i], i);
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr result = invocation.Invoke(&exception);
  ASSERT_EQ(exception, nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(result)),
            "armed|-7|25|north|Turret|4,5|6|2|1099511627776|48879");
}

TEST(WorkedClass, VirtualOverrideAndCoroutineSteps) {
  auto* heavy = RuntimeApi::New<HeavyTurret>();
  ScriptingMethodPtr aim = ScriptingClass::FindMethod(ClassOf<Turret>(), "AimRange", 0);
  // The lookup starts from the base method and the object's class picks the override, so the
  // invocation below returns 10 * 2 = 20.
  ScriptingMethodPtr resolved = ScriptingObject::GetVirtualMethod(heavy, aim);
  EXPECT_EQ(ScriptingMethod::GetClass(resolved), ClassOf<HeavyTurret>());
  ScriptingInvocation invocation(resolved);
  invocation.targetObject = heavy;
  ScriptingExceptionPtr exception = nullptr;
  EXPECT_FLOAT_EQ(*static_cast<float*>(ScriptingObject::Unbox(invocation.Invoke(&exception))), 20.0f);
  // A C++ call through the base type dispatches on the object's class; the body runs as written.
  Turret* asBase = heavy;
  EXPECT_FLOAT_EQ(asBase->AimRange(), 20.0f);
  // The Body form skips dispatch and runs the base code even on a heavy turret, giving the plain
  // range of 10.
  EXPECT_FLOAT_EQ(asBase->Turret::AimRangeBody(), 10.0f);

  // A coroutine runs as its enumerator: MoveNext and Current through the common methods.
  ScriptingInvocation start;
  start.InitByObject(heavy, "FireVolley");
  start.arguments.AddInt(2);
  ScriptingObjectPtr routine = start.Invoke(&exception);
  ASSERT_NE(routine, nullptr);
  CommonScriptingClasses common;
  // The method pointers in common are filled here and must be set before the virtual lookups below
  // use them.
  InitializeCommonScriptingClasses(common);
  // The interface methods are resolved to the routine's own implementations once, then reused for
  // every step.
  ScriptingMethodPtr moveNext = ScriptingObject::GetVirtualMethod(routine, common.iEnumeratorMoveNext);
  ScriptingMethodPtr current = ScriptingObject::GetVirtualMethod(routine, common.iEnumeratorGetCurrent);
  std::vector<int32_t> yielded;
  // MoveNext has to run before Current is read, since it is what stores the next boxed value. A
  // false result ends the loop without reading Current.
  while (true) {
    ScriptingInvocation step(moveNext);
    step.targetObject = routine;
    if (!step.InvokeBool(&exception)) break;
    ScriptingInvocation value(current);
    value.targetObject = routine;
    yielded.push_back(*static_cast<int32_t*>(ScriptingObject::Unbox(value.Invoke(&exception))));
  }
  EXPECT_EQ(yielded, (std::vector<int32_t>{1, 0}));
  ScriptingInvocation dispose(ScriptingObject::GetVirtualMethod(routine, common.iDisposableDispose));
  dispose.targetObject = routine;
  dispose.Invoke(&exception);
  EXPECT_TRUE(static_cast<Turret::FireVolleyIterator*>(routine)->m_Disposed);
}

TEST(WorkedClass, CollectedWhenUnreachableAndKeptByAHandle) {
  uint32_t weak = 0, pinned = 0, weakOfPinned = 0;
  // Made on a thread that then ends, so no stack the collector scans still points at them.
  std::thread maker([&] {
    // The new thread attaches to the scripting domain before it allocates and detaches before it
    // ends.
    AttachCurrentThreadToScripting(GetScriptingDomain());
    ScriptingObjectPtr lost = ScriptingObject::New(ClassOf<Turret>());
    weak = CreateScriptingWeakGCHandle(lost);
    auto* kept = static_cast<Turret*>(ScriptingObject::New(ClassOf<Turret>()));
    kept->label = CreateScriptingString("kept");
    pinned = CreateScriptingGCHandle(kept);
    weakOfPinned = CreateScriptingWeakGCHandle(kept);
    DetachCurrentThreadFromScripting();
  });
  maker.join();
  for (int i = 0; i < 1000; ++i) ScriptingArray::New(ClassOf<int32_t>(), 4, 64);
  CollectScriptingGarbage();
  // The weak handle does not keep its object alive and reads null after the collection. The other
  // object survives through its strong handle, which also keeps the label string reachable, and
  // its weak handle still leads to the same object.
  EXPECT_EQ(GetScriptingGCHandleTarget(weak), nullptr);
  auto* kept = static_cast<Turret*>(GetScriptingGCHandleTarget(pinned));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(GetScriptingGCHandleTarget(weakOfPinned), kept);
  EXPECT_EQ(ScriptingStringToUTF8(kept->label), "kept");
  FreeScriptingGCHandle(pinned);
  FreeScriptingGCHandle(weak);
  FreeScriptingGCHandle(weakOfPinned);
}

TEST(WorkedClass, InternalCallsResolveByExactTextAndByTextBeforeTheParenthesis) {
  EXPECT_EQ(Turret::GetCapacity(), 12) << "registered without an argument list, asked with one";
  const void* f = ResolveInternalCall("TestGame.Turret::INTERNAL_GetCapacity()");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(ResolveInternalCall("TestGame.Turret::INTERNAL_GetCapacity"), f);
  // Static storage gives an address that stays valid after the test, as the table keeps the
  // pointer. It is only compared, never called.
  static int marker = 0;
  RegisterInternalCall("TestGame.Turret::Exact(System.Int32)", &marker);
  EXPECT_EQ(ResolveInternalCall("TestGame.Turret::Exact(System.Int32)"), &marker);
  // A different argument list is no match: neither the full text nor the bare name
  // "TestGame.Turret::Exact" was registered.
  EXPECT_EQ(ResolveInternalCall("TestGame.Turret::Exact(System.Single)"), nullptr);
  EXPECT_EQ(ResolveInternalCall("TestGame.Turret::Missing()"), nullptr);
  static int second = 0;
  RegisterInternalCall("TestGame.Turret::Exact(System.Int32)", &second);
  EXPECT_EQ(ResolveInternalCall("TestGame.Turret::Exact(System.Int32)"), &second) << "a repeated name replaces";
}

// The name must still be unregistered when this test starts, because the first Get has to fail.
TEST(WorkedClass, MissingInternalCallRaisesAndIsRetriedOnNextUse) {
  static InternalCallSlot<int32_t (*)()> slot;
  bool raised = false;
  try {
    slot.Get("TestGame.Turret::Later()");
  } catch (const ManagedException& e) {
    raised = e.Is<System::MissingMethodException>();
    EXPECT_NE(std::string(e.what()).find("TestGame.Turret::Later()"), std::string::npos);
  }
  EXPECT_TRUE(raised);
  // The unary plus turns the captureless lambda into a plain function pointer, which the cast
  // needs. The same slot then finds it, so a failed lookup is not remembered.
  RegisterInternalCall("TestGame.Turret::Later", reinterpret_cast<const void*>(+[]() -> int32_t { return 5; }));
  EXPECT_EQ(slot.Get("TestGame.Turret::Later()")(), 5);
}

TEST(WorkedClass, NativeExceptionIsCaughtByManagedCatchOrLoggedWithItsMessage) {
  // Creation through RuntimeApi::New includes the constructor: the expected messages rely on ammo
  // being 3.
  auto* turret = RuntimeApi::New<Turret>();
  turret->label = CreateScriptingString("east");
  ScriptingInvocation safe;
  safe.InitByObject(turret, "SafeFire");
  ScriptingExceptionPtr exception = nullptr;
  EXPECT_TRUE(safe.InvokeBool(&exception));
  // An exception caught inside SafeFire does not reach the invocation that called it.
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(turret->lastError), "turret east jammed with 3 shots left");

  FatalScriptingExceptionsScope notFatal(false);
  LogCapture log;
  ScriptingInvocation jam;
  jam.InitByObject(turret, "Jam");
  jam.instanceIDForException = 77;
  // With nothing to catch it, the exception ends the call with a null result and is reported
  // through both the out parameter and lastException.
  EXPECT_EQ(jam.Invoke(&exception), nullptr);
  ASSERT_NE(exception, nullptr);
  EXPECT_EQ(jam.lastException, exception);
  EXPECT_TRUE(log.Contains("ArgumentException: turret east jammed with 3 shots left")) << log.Text();
  EXPECT_TRUE(log.Contains("TestGame.Turret:Jam()")) << "the stack trace is logged too\n" << log.Text();
}
