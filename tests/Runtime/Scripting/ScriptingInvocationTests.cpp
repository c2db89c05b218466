/*
 * Covers calls from native code into managed methods: filling an argument pack, matching it to the
 * method, making the call and handing back the result or the exception. An exception goes to the
 * caller's slot, if there is one, and is also kept in lastException and logged unless logging is
 * off. A process-wide switch makes an escaping exception end the program, so the cases that expect
 * one clear it for their own scope. The last case attaches and detaches a plain thread through the
 * thread hooks. The two defines must precede gc.h, which reads them when it is included.
 */
#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/Runtime/Scripting/Turret.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TestGame;

namespace {
// A count of -1 accepts any number of parameters, so the name alone selects the method.
ScriptingMethodPtr TurretMethod(const char* name) { return ScriptingClass::FindMethod(ClassOf<Turret>(), name, -1); }
/// CountShots(4, 5) on the turret.
ScriptingInvocation CountShots(Turret* turret) {
  ScriptingInvocation count(TurretMethod("CountShots"));
  count.targetObject = turret;
  count.arguments.AddInt(4);
  count.arguments.AddInt(5);
  // The pack holds pointers into its own slots, so returning it by value works only because a copy
  // points them at the new slots.
  return count;
}
}  // namespace

TEST(ScriptingArguments, SlotsTypeCodesAndTheEleventhArgument) {
  ScriptingArguments a;
  a.AddInt(3);
  a.AddEnum(3);
  // The whole 8-byte slot is compared, so the bytes that a 4-byte int does not fill have to agree
  // too. Just the type code tells the two arguments apart.
  EXPECT_EQ(std::memcmp(a.argumentValues[0], a.argumentValues[1], 8), 0) << "same bytes, different codes";
  EXPECT_EQ(a.argumentTypes[0], ScriptingArguments::kInt);
  EXPECT_EQ(a.argumentTypes[1], ScriptingArguments::kEnum);
  EXPECT_EQ(a.argumentPointers[0], a.argumentValues[0]);
  int32_t value = 9;
  a.AddValuePointer(&value);
  EXPECT_EQ(a.argumentPointers[2], &value) << "a value pointer is passed as it is, nothing copied";
  // Three arguments are in already, and indices 3 to 9 add seven more, which fills the pack.
  for (int i = 3; i < 10; ++i) EXPECT_TRUE(a.AddBoolean(true));
  EXPECT_EQ(a.GetCount(), 10);

  LogCapture log;
  // A refused argument returns false, logs one message and leaves the count alone, so the two
  // attempts give two messages.
  EXPECT_FALSE(a.AddInt64(11));
  EXPECT_FALSE(a.AddString("eleventh"));
  EXPECT_EQ(a.GetCount(), 10) << "the pack holds 10 arguments";
  EXPECT_EQ(log.Count("Too many arguments for a scripting invocation"), 2u);
}

// A copied pack is whole on its own: its by-value arguments point at its own slots, so the copy
// stays good after the original is gone; references are passed as they are.
TEST(ScriptingArguments, ACopyOwnsItsByValueArguments) {
  int32_t referenced = 4;
  // Allocated on the heap so that it can be deleted before the copies are read. A copy that kept
  // the original's addresses would then point into freed memory.
  auto* original = new ScriptingArguments;
  original->AddInt(7);
  original->AddValuePointer(&referenced);
  original->AddFloat(2.5f);
  ScriptingArguments copy(*original);
  ScriptingArguments assigned;
  // The target starts with an argument of its own, which the assignment has to replace and not
  // append to: the count must be 3, not 4.
  assigned.AddBoolean(true);
  assigned = *original;
  delete original;
  for (const ScriptingArguments* pack : {&copy, &assigned}) {
    ASSERT_EQ(pack->GetCount(), 3);
    EXPECT_EQ(pack->argumentPointers[0], pack->argumentValues[0]);
    EXPECT_EQ(*static_cast<const int32_t*>(pack->argumentPointers[0]), 7);
    // Both copies share this pointer with the caller, so the variable has to outlive them.
    EXPECT_EQ(pack->argumentPointers[1], &referenced);
    EXPECT_EQ(pack->argumentPointers[2], pack->argumentValues[2]);
    EXPECT_EQ(*static_cast<const float*>(pack->argumentPointers[2]), 2.5f);
    EXPECT_EQ(pack->argumentTypes[2], ScriptingArguments::kFloat);
  }
}

TEST(ScriptingInvocation, ArgumentMatchingAndTrimming) {
  auto* turret = RuntimeApi::New<Turret>();
  ScriptingInvocation two(TurretMethod("CountShots"));
  two.targetObject = turret;
  EXPECT_FALSE(two.ArgumentsMatch());
  EXPECT_EQ(two.InvokeIfArgumentsMatch(), nullptr) << "not called with an empty pack";

  ScriptingInvocation none(TurretMethod("IsArmed"));
  none.targetObject = turret;
  none.arguments.AddInt(1);
  EXPECT_FALSE(none.ArgumentsMatch());
  // IsArmed takes no parameters, so trimming cuts the pack from 1 argument to 0 and the call can
  // go ahead.
  none.TrimArguments();
  EXPECT_EQ(none.arguments.GetCount(), 0);
  ScriptingObjectPtr result = none.InvokeIfArgumentsMatch();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(*static_cast<bool*>(ScriptingObject::Unbox(result)));

  two.arguments.AddInt(4);
  two.arguments.AddInt(5);
  ScriptingExceptionPtr exception = nullptr;
  EXPECT_EQ(two.InvokeInt(&exception), 9);
  // The refusal below arrives as an exception, which would end the program while the switch is
  // set.
  FatalScriptingExceptionsScope notFatal(false);
  // Trimming to a method without parameters empties the pack, while the invocation still calls
  // CountShots, which needs two.
  two.arguments.TrimToMethod(TurretMethod("IsArmed"));
  EXPECT_EQ(two.InvokeInt(&exception), 0) << "too few arguments are refused, not read";
  EXPECT_NE(exception, nullptr);
}

TEST(ScriptingInvocation, ExceptionWithTheSwitchClear) {
  FatalScriptingExceptionsScope notFatal(false);
  auto* turret = RuntimeApi::New<Turret>();
  ScriptingInvocation jam(TurretMethod("Jam"));
  jam.targetObject = turret;
  jam.logException = false;
  LogCapture log;
  ScriptingExceptionPtr exception = nullptr;
  // When the call throws, the typed result falls back to false, so a caller has to look at the
  // exception to tell this from a real false.
  EXPECT_FALSE(jam.InvokeBool(&exception));
  ASSERT_NE(exception, nullptr);
  EXPECT_EQ(jam.lastException, exception);
  EXPECT_FALSE(log.Contains("jammed")) << "logException false logs nothing";

  // A later successful call keeps the last exception.
  ScriptingInvocation armed(TurretMethod("IsArmed"));
  armed.targetObject = turret;
  armed.lastException = exception;
  EXPECT_TRUE(armed.InvokeBool(&exception));
  // The slot still held the exception from Jam. A successful call resets it to null, while
  // lastException is left as it was.
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(armed.lastException, jam.lastException);

  ScriptingInvocationNoArgs discard(TurretMethod("Jam"));
  discard.targetObject = turret;
  // The exception does not reach the caller, but it is still kept and logged.
  EXPECT_EQ(discard.InvokeDiscardException(), nullptr);
  EXPECT_NE(discard.lastException, nullptr);
  EXPECT_TRUE(log.Contains("jammed")) << "logged by default";
}

// Callers that do not want the exception pass no slot: the call still runs, the exception is
// kept as the last one and logged, and nothing writes through the null slot.
TEST(ScriptingInvocation, ANullExceptionSlotIsAllowed) {
  FatalScriptingExceptionsScope notFatal(false);
  auto* turret = RuntimeApi::New<Turret>();
  turret->ammo = 3;
  ScriptingInvocation count = CountShots(turret);
  EXPECT_EQ(count.InvokeInt(nullptr), 9);
  ScriptingInvocation jam(TurretMethod("Jam"));
  jam.targetObject = turret;
  LogCapture log;
  EXPECT_EQ(jam.Invoke(nullptr), nullptr);
  EXPECT_NE(jam.lastException, nullptr);
  EXPECT_FALSE(jam.InvokeBool(nullptr));
  ScriptingInvocationNoArgs noArgs(TurretMethod("Jam"));
  noArgs.targetObject = turret;
  EXPECT_EQ(noArgs.VirtualInvoke(nullptr), nullptr);
  // Invoke, InvokeBool and VirtualInvoke each ran Jam once and logged it once.
  EXPECT_EQ(log.Count("jammed"), 3u) << log.Text();
}

TEST(ScriptingInvocation, NoMethodIsALoggedErrorThatGivesNull) {
  ScriptingInvocation invocation;
  invocation.InitByName("TestGame.dll", "TestGame", "Turret", "NoSuchMethod");
  EXPECT_TRUE(invocation.scriptingMethod.IsNull());
  invocation.targetObject = RuntimeApi::New<Turret>();
  ScriptingInvocationNoArgs noArgs;
  const char* kAbsent = "A scripting invocation has no method to call";
  // Capturing starts after the failed lookup, so the count below covers just the four calls.
  LogCapture log;
  // Any object will do here: it plays a stale value that the call has to overwrite with null.
  ScriptingExceptionPtr exception = RuntimeApi::New<Turret>();
  EXPECT_EQ(invocation.Invoke(&exception), nullptr);
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(invocation.InvokeInt(&exception), 0);
  EXPECT_FALSE(invocation.InvokeBool(&exception));
  EXPECT_EQ(noArgs.VirtualInvoke(&exception), nullptr);
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(log.Count(kAbsent), 4u) << log.Text();
}

TEST(ScriptingInvocationDeathTest, EscapingExceptionEndsTheProgramWhileTheSwitchIsSet) {
  // In this style the child process runs the test binary afresh instead of going on from a fork,
  // which matters in a program with several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(GetFatalScriptingExceptions()) << "set in this system";
  // The empty pattern accepts whatever the child prints, so only its death is checked.
  EXPECT_DEATH(
      {
        ScriptingInvocation jam(TurretMethod("Jam"));
        jam.targetObject = RuntimeApi::New<Turret>();
        jam.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        jam.Invoke(&exception);
      },
      "");
}

TEST(ScriptingInvocation, IntAndBoolResultsAreReadWithoutBoxing) {
  auto* turret = RuntimeApi::New<Turret>();
  turret->ammo = 3;
  ScriptingInvocation count = CountShots(turret);
  ScriptingInvocation armed(TurretMethod("IsArmed"));
  armed.targetObject = turret;
  // A finished coroutine's MoveNext: the step the engine takes every frame.
  auto* routine = RuntimeApi::New<Turret::FireVolleyIterator>();
  // Finds the MoveNext that the object's own class provides, as a virtual call would.
  ScriptingInvocation step(ScriptingObject::GetVirtualMethod(
      routine, MakeScriptingMethod(MethodOf<&Turret::FireVolleyIterator::MoveNext>())));
  step.targetObject = routine;
  ScriptingExceptionPtr exception = nullptr;
  // This total counts all bytes allocated so far and does not drop after a collection, so an equal
  // value means that nothing was allocated. The lookups and objects are made beforehand to keep
  // them out of the measurement.
  const size_t before = GC_get_total_bytes();
  EXPECT_EQ(count.InvokeInt(&exception), 9);
  EXPECT_TRUE(armed.InvokeBool(&exception));
  EXPECT_FALSE(step.InvokeBool(&exception));
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(GC_get_total_bytes(), before) << "no result was boxed";
}

TEST(ScriptingRuntime, EngineThreadsJoinTheDomainThroughTheThreadHooks) {
  void* domain = GetCurrentManagedDomain();
  EXPECT_EQ(domain, RuntimeApi::GetDomain());
  // Plain bools are enough, as they are read after the join, which orders the thread's writes
  // before the reads.
  bool attached = false, detached = false;
  std::thread loader([&] {
    AttachCurrentThreadToManagedDomain(domain);
    attached = RuntimeApi::CurrentThread() != nullptr;
    DetachCurrentThreadFromManagedRuntime();
    detached = RuntimeApi::CurrentThread() == nullptr;
  });
  loader.join();
  EXPECT_TRUE(attached);
  EXPECT_TRUE(detached);
}
