// A null dereference in managed code raises the managed null-reference exception from the
// faulting instruction; outside managed code a fault still ends the process.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/NullReferenceTrap.h"
#include "tests/Platform/ManagedRuntime/NullReferenceClasses.h"

using namespace TestGame;

// The bodies fault for real: the sanitizer build's null check, which reports the same code
// before it faults, is left out of them.
#define VELTO_FAULTS_FOR_REAL __attribute__((no_sanitize("null")))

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
// The array's length field read in place (the accessors' own calls would be reported first).
VELTO_FAULTS_FOR_REAL int32_t NullProbe::FirstCount() { return int32_t(counts->m_MaxLength); }

namespace {

// What an invocation of the probe's method hands back: the result, or the exception's text.
std::string Invoke(const ManagedMethod* method, NullProbe* probe, void** arguments = nullptr) {
  ManagedObject* exception = nullptr;
  ManagedObject* result = RuntimeInvoke(method, probe, arguments, &exception);
  if (exception) return RuntimeApi::StringToUTF8(ObjectToString(exception));
  return result ? std::to_string(*static_cast<int32_t*>(RuntimeApi::Unbox(result))) : "<none>";
}

}  // namespace

TEST(NullReferenceTrap, ANullDereferenceInAManagedBodyRaisesTheNullReferenceException) {
#if defined(__SANITIZE_THREAD__)
  // The trap builds and raises the exception inside the fault's signal handler, which the thread
  // sanitizer reports as signal-unsafe and then ends the run.
  GTEST_SKIP() << "the exception is raised from inside the signal handler";
#endif
  ASSERT_TRUE(IsNullReferenceTrapInstalled()) << "the collector's start installs it";
  const std::string raised = "System.NullReferenceException: Object reference not set to an instance of an object";
  NullProbe* probe = RuntimeApi::New<NullProbe>();
  int32_t value = 5;
  void* setArguments[] = {&value};
  struct Case {
    const char* what;
    const ManagedMethod* method;
    void** arguments;
  } const cases[] = {
      {"a field read", MethodOf<&NullProbe::NextCount>(), nullptr},
      {"a field write", MethodOf<&NullProbe::SetNextCount>(), setArguments},
      {"a call with a local to clean up", MethodOf<&NullProbe::NextCountKept>(), nullptr},
      {"the length of a null array", MethodOf<&NullProbe::FirstCount>(), nullptr},
  };
  // Each case twice: the fault leaves the signal unblocked for the next one.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) EXPECT_EQ(Invoke(c.method, probe, c.arguments).rfind(raised, 0), 0u) << c.what;
  EXPECT_EQ(NullProbe::s_CleanedUp, 2) << "the faulting frame's local was destroyed on the way out";

  probe->next = RuntimeApi::New<NullProbe>();
  probe->next->count = 41;
  EXPECT_EQ(Invoke(MethodOf<&NullProbe::NextCount>(), probe), "41");
  EXPECT_EQ(Invoke(MethodOf<&NullProbe::SetNextCount>(), probe, setArguments), "<none>");
  EXPECT_EQ(probe->next->count, 5);

  // Caught in managed code like any raised exception.
  probe->next = nullptr;
  bool caught = false;
  CatchManaged<System::NullReferenceException>(
      [&] {
        ManagedFrameScope frame(MethodOf<&NullProbe::NextCountKept>());  // as in a managed body's callee
        probe->NextCount();
      },
      [&](System::NullReferenceException*) { caught = true; });
  EXPECT_TRUE(caught);
}

TEST(NullReferenceTrapDeathTest, AFaultOutsideManagedCodeStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NullProbe* probe = RuntimeApi::New<NullProbe>();
  ASSERT_EQ(CurrentManagedFrame(), nullptr) << "the test body is no managed frame";
  EXPECT_DEATH(probe->NextCount(), "");
}
