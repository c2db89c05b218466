/*
 * Checks how managed exceptions travel through C++ code, how delegates are created, combined and
 * invoked, and how internal calls are looked up by name. Raising throws a ManagedException that
 * carries the managed object; CatchManaged hands that object to its handler when the class fits
 * and otherwise lets the exception pass on. The delegate tests bind Listener methods that append
 * to one static trace, so a test clears the trace before it compares the order of calls. Other
 * Listener statics record what the unhandled-exception event delivered, and they too are reset
 * before use.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Collector.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Platform/ManagedRuntime/DelegateClasses.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"

using namespace TestGame;

namespace {
// The tag identifies the listener in the trace: tag "a" invoked with 1 adds "a1;".
Listener* MakeListener(const char* tag) {
  Listener* l = RuntimeApi::New<Listener>();
  l->tag = MakeManagedString(tag);
  return l;
}
}  // namespace

TEST(ManagedExceptions, CarriedByOneCppTypeAndCaughtByManagedClass) {
  std::string caught;
  CatchManaged<System::ArgumentException>(
      [] { RuntimeApi::RaiseArgumentNullException("target"); },
      [&](System::ArgumentException* e) { caught = RuntimeApi::StringToUTF8(System::GetExceptionMessage(e)); });
  EXPECT_EQ(caught, "Value cannot be null.\nParameter name: target") << "a subclass is caught by its base";

  bool other = false;
  try {
    // The handler must not run for an unrelated class, so reaching it fails the test. The
    // exception then arrives at the outer catch, where Is answers for the exact class and its
    // bases, and what() gives the full class name followed by the message.
    CatchManaged<System::ArgumentException>([] { RuntimeApi::RaiseInvalidCastException(); },
                                            [](System::ArgumentException*) { FAIL(); });
  } catch (const ManagedException& e) {
    other =
        e.Is<System::InvalidCastException>() && e.Is<System::SystemException>() && !e.Is<System::ArgumentException>();
    EXPECT_STREQ(e.what(), "System.InvalidCastException: Specified cast is not valid.");
  }
  EXPECT_TRUE(other) << "exceptions of other classes propagate";
}

TEST(ManagedExceptions, TheExceptionObjectSurvivesUnwindingAndCollection) {
  try {
    RuntimeApi::RaiseException(
        RuntimeApi::NewException(ClassOf<System::FormatException>(), "kept across a collection"));
  } catch (const ManagedException& e) {
    // Garbage arrays and a collection while the exception is being handled: the object must be
    // kept alive by the C++ exception that carries it.
    for (int i = 0; i < 1000; ++i) ManagedArrayOf<int64_t>::New(128);
    RuntimeApi::GcCollect();
    auto* f = e.As<System::FormatException>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(RuntimeApi::StringToUTF8(f->_message), "kept across a collection");
    // Copying the C++ exception shares the managed object and does not clone it.
    ManagedException copy = e;
    EXPECT_EQ(copy.GetObject(), e.GetObject());
  }
}

TEST(ManagedExceptions, NewExceptionByNameFallsBackToSystemException) {
  ManagedObject* e =
      RuntimeApi::NewExceptionByName(RuntimeApi::GetCorlibImage(), "System", "IndexOutOfRangeException", "x");
  EXPECT_EQ(e->m_Class, ClassOf<System::IndexOutOfRangeException>());
  ManagedObject* unknown =
      RuntimeApi::NewExceptionByName(RuntimeApi::GetCorlibImage(), "System", "NoSuchException", "y");
  // An unknown name still gives a usable exception: the class is System.Exception and the message
  // is kept.
  EXPECT_EQ(unknown->m_Class, ClassOf<System::Exception>());
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(ObjectToString(unknown), "System.Exception: y"));
}

TEST(ManagedExceptions, UnhandledExceptionEventReachesItsHandlers) {
  ManagedDomain* domain = RuntimeApi::GetDomain();
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(ManagedDomain::get_CurrentDomain(), domain);
  ManagedObject* exception = RuntimeApi::NewException(ClassOf<System::NotSupportedException>(), "boom");
  RuntimeApi::ReportUnhandledException(exception);  // no handler: nothing happens
  Listener::s_Seen = nullptr;
  auto* failing = MakeDelegate<System::UnhandledExceptionEventHandler, &Listener::OnUnhandledThenFail>(nullptr);
  auto* handler = MakeDelegate<System::UnhandledExceptionEventHandler, &Listener::OnUnhandled>(nullptr);
  // The raising handler is added first on purpose. Handlers run in the order they were added, so
  // s_Seen staying null shows that the second was not reached and that the exception did not
  // escape from the report.
  domain->add_UnhandledException(failing);
  domain->add_UnhandledException(handler);
  RuntimeApi::ReportUnhandledException(exception);
  EXPECT_EQ(Listener::s_Seen, nullptr) << "a handler that raises ends the event quietly";
  domain->remove_UnhandledException(failing);
  RuntimeApi::ReportUnhandledException(exception);
  EXPECT_EQ(Listener::s_Seen, exception);
  EXPECT_TRUE(Listener::s_Terminating);
  domain->remove_UnhandledException(handler);
  // Taking out the last handler leaves a null field, not an empty list.
  EXPECT_EQ(domain->m_UnhandledException, nullptr);
}

TEST(ManagedDelegates, InvocationListsRunEarliestFirstAndRemoveTheLastMatch) {
  Listener::s_Trace.clear();
  Listener* a = MakeListener("a");
  Listener* b = MakeListener("b");
  auto* da = MakeDelegate<IntAction, &Listener::OnValue>(a);
  auto* db = MakeDelegate<IntAction, &Listener::OnValue>(b);
  auto* ds = MakeDelegate<IntAction, &Listener::StaticOnValue>(nullptr);
  auto* all = static_cast<IntAction*>(RuntimeApi::DelegateCombine(RuntimeApi::DelegateCombine(da, db), ds));
  // The list is now da, db, ds, da. The repeated da lets the removal below show which of the two
  // goes.
  all = static_cast<IntAction*>(RuntimeApi::DelegateCombine(all, da));
  all->Invoke(1);
  EXPECT_EQ(Listener::s_Trace, "a1;b1;static1;a1;");
  Listener::s_Trace.clear();
  // Taking out the first da would have left b, static, a; the trace a, b, static shows that the
  // last one went.
  auto* removed = static_cast<IntAction*>(RuntimeApi::DelegateRemove(all, da));
  removed->Invoke(2);
  EXPECT_EQ(Listener::s_Trace, "a2;b2;static2;") << "the last occurrence goes";
  EXPECT_EQ(removed->GetInvocationList()->Length(), 3);
  // Removing the sole entry gives null, so a caller has to allow for a null result.
  EXPECT_EQ(RuntimeApi::DelegateRemove(da, da), nullptr);
  // Equality goes by target and method, not by identity: a fresh delegate on the same listener
  // equals da, while db has the same method but another target.
  EXPECT_TRUE(RuntimeApi::DelegateEquals(MakeDelegate<IntAction, &Listener::OnValue>(a), da));
  EXPECT_FALSE(RuntimeApi::DelegateEquals(db, da));
  EXPECT_EQ(da->get_Target(), a);
  EXPECT_EQ(da->get_Method(), GetMethodInfo(MethodOf<&Listener::OnValue>()));
}

TEST(ManagedDelegates, AnExceptionInOneListenerStopsTheRest) {
  Listener::s_Trace.clear();
  Listener* a = MakeListener("a");
  // The same listener method stands before and after the raising one. Had the third entry run, the
  // trace would hold "a5;" twice.
  auto* list = RuntimeApi::DelegateCombine(RuntimeApi::DelegateCombine(MakeDelegate<IntAction, &Listener::OnValue>(a),
                                                                       MakeDelegate<IntAction, &Listener::Throw>(a)),
                                           MakeDelegate<IntAction, &Listener::OnValue>(a));
  EXPECT_THROW(static_cast<IntAction*>(list)->Invoke(5), ManagedException);
  EXPECT_EQ(Listener::s_Trace, "a5;");
}

TEST(ManagedDelegates, CreationChecksSignaturesTargetsAndDelegateTypes) {
  Listener* a = MakeListener("a");
  // The extra parentheses keep the comma of the template arguments from splitting the macro's
  // argument.
  EXPECT_THROW((MakeDelegate<IntAction, &Listener::Text>(a)), ManagedException) << "wrong result type";
  EXPECT_THROW((MakeDelegate<IntAction, &Listener::OnValue>(nullptr)), ManagedException)
      << "instance method, no target";
  auto* f = MakeDelegate<StringFunc, &Listener::Text>(a);
  // Two delegates of different types cannot be joined, even on the same target.
  EXPECT_THROW(RuntimeApi::DelegateCombine(f, MakeDelegate<IntAction, &Listener::OnValue>(a)), ManagedException);
  // Text doubles its argument and returns it as a string, so 21 gives "42" here and the boxed 7
  // below gives "14".
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(f->Invoke(21), "42"));
  // Reflection invocation of the delegate's Invoke boxes and unboxes.
  auto* args = ManagedArrayOf<ManagedObject*>::New(1);
  int32_t seven = 7;
  args->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &seven);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(static_cast<ManagedString*>(f->DynamicInvoke(args)), "14"));
}

TEST(ManagedDelegates, BeginAndEndInvokeDeliverTheResultOnce) {
  Listener* a = MakeListener("a");
  auto* f = MakeDelegate<StringFunc, &Listener::Text>(a);
  // The arguments are the call's own value, then a null callback, then a state object that
  // get_AsyncState hands back unchanged.
  ManagedObject* call = f->BeginInvoke(8, nullptr, a);
  auto* result = f->EndInvoke(call);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(result, "16"));
  EXPECT_EQ(static_cast<System::AsyncResult*>(call)->get_AsyncState(), a);
  EXPECT_TRUE(static_cast<System::AsyncResult*>(call)->get_IsCompleted());
  // The result can be taken once. A second EndInvoke on the same call raises, and FAIL covers the
  // case where it does not.
  try {
    f->EndInvoke(call);
    FAIL() << "a second EndInvoke raises";
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is<System::InvalidOperationException>());
  }
  auto* thrower = MakeDelegate<IntAction, &Listener::Throw>(a);
  // BeginInvoke returns normally although the method raises; the exception is held until
  // EndInvoke.
  ManagedObject* failing = thrower->BeginInvoke(1, nullptr, nullptr);
  EXPECT_THROW(thrower->EndInvoke(failing), ManagedException) << "the call's exception comes out of EndInvoke";
  // The worker is left waiting with nothing of these calls on a stack the collector scans, so
  // that the cases after this one see their collections whole.
  WaitUntilAsyncCallsRest();
}

TEST(InternalCalls, ResolveByExactTextThenByTheTextBeforeTheParenthesis) {
  // Just the addresses matter, since nothing here is called through them. Static storage keeps
  // them valid after the test returns, should the table still hold them.
  static int first = 1, second = 2, exact = 3;
  RuntimeApi::AddInternalCall("TestGame.Clock::get_time", &first);
  // No entry has this exact text, so the part before the parenthesis is tried and finds the plain
  // name.
  EXPECT_EQ(ResolveInternalCall("TestGame.Clock::get_time()"), &first);
  EXPECT_EQ(ResolveInternalCall("TestGame.Clock::get_time"), &first);
  RuntimeApi::AddInternalCall("TestGame.Clock::get_time", &second);
  EXPECT_EQ(ResolveInternalCall("TestGame.Clock::get_time(System.Int32)"), &second) << "a repeated name replaces";
  RuntimeApi::AddInternalCall("TestGame.Clock::Set(System.Single)", &exact);
  EXPECT_EQ(ResolveInternalCall("TestGame.Clock::Set(System.Single)"), &exact);
  // An entry registered with a signature serves that signature alone: neither the Int32 text nor
  // the bare name Set is registered.
  EXPECT_EQ(ResolveInternalCall("TestGame.Clock::Set(System.Int32)"), nullptr);
  // The name must match whole; get_time being a prefix of get_times is not enough.
  EXPECT_EQ(ResolveInternalCall("TestGame.Clock::get_times()"), nullptr);
  EXPECT_EQ(ResolveInternalCall(nullptr), nullptr);
}
