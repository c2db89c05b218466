// A null dereference in managed code raises the managed null-reference exception from the
// faulting instruction, with the managed stack trace; a fault in native code a managed body
// called is raised where the unwinder can pass the faulting function and ends the run with one
// line naming it where it cannot; outside managed code a fault still ends the process.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/ManagedRuntime/NullReferenceTrap.h"
#include "tests/Platform/ManagedRuntime/NativeFaults/NativeRecords.h"
#include "tests/Platform/ManagedRuntime/NullReferenceClasses.h"

using namespace TestGame;

namespace {
struct CleanUp {
  ~CleanUp() { ++NullProbe::s_CleanedUp; }
};
}  // namespace

VELTO_FAULTS_FOR_REAL int32_t NullProbe::NextCount() { return next->count; }
VELTO_FAULTS_FOR_REAL void NullProbe::SetNextCount(int32_t value) { next->count = value; }
VELTO_FAULTS_FOR_REAL int32_t NullProbe::NextCountKept() {
  CleanUp kept;
  return next->NextCount() + 1;
}
// The array's length field and first element read in place (the accessors' own calls would be
// reported first).
VELTO_FAULTS_FOR_REAL int32_t NullProbe::FirstCount() { return int32_t(counts->m_MaxLength); }
VELTO_FAULTS_FOR_REAL int32_t NullProbe::FirstElement() {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(counts) + kManagedArrayHeaderSize);
}
VELTO_FAULTS_FOR_REAL int32_t NullProbe::NextWeigh() { return next->Weigh(); }
VELTO_FAULTS_FOR_REAL CoroutineBody NullProbe::CountAfterYieldBody() {
  co_yield nullptr;
  co_yield next->count;
}
int32_t NullProbe::NativeRead() { return native_records::ReadValue(nullptr); }
int32_t NullProbe::NativeReadGuarded() { return native_records::ReadValueGuarded(nullptr); }

namespace {

const std::string kRaised = "System.NullReferenceException: Object reference not set to an instance of an object";

// What an invocation of a method hands back: the result, or the exception's text then its
// stack trace after a " | ".
std::string Invoke(const ManagedMethod* method, void* target, void** arguments = nullptr) {
  ManagedObject* exception = nullptr;
  ManagedObject* result = RuntimeInvoke(method, target, arguments, &exception);
  if (exception) {
    auto* e = static_cast<System::Exception*>(exception);
    return RuntimeApi::StringToUTF8(ObjectToString(exception)) + " | " +
           (e->_stackTraceString ? RuntimeApi::StringToUTF8(e->_stackTraceString) : "<no trace>");
  }
  if (!result) return "<none>";
  if (result->m_Class == ClassOf<bool>()) return *UnboxedValue<bool>(result) ? "true" : "false";
  return std::to_string(*UnboxedValue<int32_t>(result));
}

// Whether the invocation raised the null-reference exception with `frame` on top of its trace.
::testing::AssertionResult RaisesNullReferenceIn(const std::string& outcome, const std::string& frame) {
  if (outcome.rfind(kRaised, 0) != 0) return ::testing::AssertionFailure() << "got " << outcome;
  if (outcome.find(" | " + frame + "\n") == std::string::npos)
    return ::testing::AssertionFailure() << "the trace does not start at " << frame << ": " << outcome;
  return ::testing::AssertionSuccess();
}

struct Case {
  const char* what;
  const ManagedMethod* method;
  void** arguments;
  const char* frame;
};

}  // namespace

TEST(NullReferenceTrap, ANullDereferenceInAManagedBodyRaisesTheNullReferenceExceptionWithItsTrace) {
  ASSERT_TRUE(IsNullReferenceTrapInstalled()) << "the collector's start installs it";
  NullProbe* probe = RuntimeApi::New<NullProbe>();
  NullProbe::s_CleanedUp = 0;
  int32_t value = 5;
  void* setArguments[] = {&value};
  const Case cases[] = {
      {"a field read", MethodOf<&NullProbe::NextCount>(), nullptr, "TestGame.NullProbe:NextCount()"},
      {"a field write", MethodOf<&NullProbe::SetNextCount>(), setArguments, "TestGame.NullProbe:SetNextCount(Int32)"},
      {"a call with a local to clean up", MethodOf<&NullProbe::NextCountKept>(), nullptr,
       "TestGame.NullProbe:NextCountKept()"},
      {"the length of a null array", MethodOf<&NullProbe::FirstCount>(), nullptr, "TestGame.NullProbe:FirstCount()"},
      {"an element of a null array", MethodOf<&NullProbe::FirstElement>(), nullptr,
       "TestGame.NullProbe:FirstElement()"},
      {"a virtual call on null", MethodOf<&NullProbe::NextWeigh>(), nullptr, "TestGame.NullProbe:NextWeigh()"},
      {"a native call with nothing to clean up", MethodOf<&NullProbe::NativeRead>(), nullptr,
       "TestGame.NullProbe:NativeRead()"},
  };
  // Each case twice: the handler returns, so the signal is unblocked again for the next fault.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases)
      EXPECT_TRUE(RaisesNullReferenceIn(Invoke(c.method, probe, c.arguments), c.frame)) << c.what;
  EXPECT_EQ(NullProbe::s_CleanedUp, 2) << "the faulting frame's local was destroyed on the way out";

  // The same bodies over a real next probe.
  probe->next = RuntimeApi::New<NullProbe>();
  probe->next->count = 41;
  EXPECT_EQ(Invoke(MethodOf<&NullProbe::NextCount>(), probe), "41");
  EXPECT_EQ(Invoke(MethodOf<&NullProbe::NextWeigh>(), probe), "41");
  EXPECT_EQ(Invoke(MethodOf<&NullProbe::SetNextCount>(), probe, setArguments), "<none>");
  EXPECT_EQ(probe->next->count, 5);
  probe->counts = ManagedArrayOf<int32_t>::New(1);
  probe->counts->Data()[0] = 9;
  EXPECT_EQ(Invoke(MethodOf<&NullProbe::FirstElement>(), probe), "9");
}

TEST(NullReferenceTrap, ANullDereferenceInACoroutineLeavesMoveNextWithTheException) {
  auto* probe = RuntimeApi::New<NullProbe>();
  auto* routine = reinterpret_cast<NullProbe::CountAfterYieldIterator*>(probe->CountAfterYield());
  const ManagedMethod* moveNext = MethodOf<&NullProbe::CountAfterYieldIterator::MoveNext>();
  EXPECT_EQ(Invoke(moveNext, routine), "true");
  EXPECT_TRUE(
      RaisesNullReferenceIn(Invoke(moveNext, routine), "TestGame.NullProbe+CountAfterYieldIterator:MoveNext()"));
  EXPECT_EQ(Invoke(moveNext, routine), "false") << "the coroutine is over";
}

TEST(NullReferenceTrap, ManagedCodeCatchesTheRaisedException) {
  NullProbe* probe = RuntimeApi::New<NullProbe>();
  bool caught = false;
  CatchManaged<System::NullReferenceException>(
      [&] {
        ManagedFrameScope frame(MethodOf<&NullProbe::NextCountKept>());  // as in a managed body's callee
        probe->NextCount();
      },
      [&](System::NullReferenceException*) { caught = true; });
  EXPECT_TRUE(caught);
}

TEST(NullReferenceTrap, EachThreadRaisesItsOwnFaults) {
  // The fault record is the thread's own: two threads fault at once, each many times.
  auto work = [] {
    RuntimeApi::AttachThread(RuntimeApi::GetDomain());
    NullProbe* probe = RuntimeApi::New<NullProbe>();
    int raised = 0;
    for (int i = 0; i < 200; ++i)
      raised +=
          RaisesNullReferenceIn(Invoke(MethodOf<&NullProbe::NextCount>(), probe), "TestGame.NullProbe:NextCount()");
    RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
    return raised;
  };
  int first = 0;
  int second = 0;
  std::thread other([&] { second = work(); });
  first = work();
  other.join();
  EXPECT_EQ(first, 200);
  EXPECT_EQ(second, 200);
}

TEST(NullReferenceTrapDeathTest, ANativeFaultTheUnwinderCannotPassEndsTheRunNamingTheFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NullProbe* probe = RuntimeApi::New<NullProbe>();
  EXPECT_DEATH(Invoke(MethodOf<&NullProbe::NativeReadGuarded>(), probe),
               "Null reference \\(address 0x4\\) in native function "
               "native_records::ReadValueGuarded\\(native_records::Record const\\*\\)\\+0x[0-9a-f]+, called from "
               "managed TestGame.NullProbe:NativeReadGuarded\\(\\), where it cannot be raised as a managed "
               "exception: ending the run");
}

TEST(NullReferenceTrapDeathTest, AFaultOutsideManagedCodeStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NullProbe* probe = RuntimeApi::New<NullProbe>();
  ASSERT_EQ(CurrentManagedFrame(), nullptr) << "the test body is no managed frame";
  EXPECT_DEATH(probe->NextCount(), "");
}
