/*
 * Managed exceptions are raised, turned into reports and logged, and the tests check the resulting
 * text and stack traces. RaisedBy and ScriptingInvocation supply the exceptions,
 * ExtractManagedExceptionReport and LogManagedException consume them, and TypeRecorder or
 * LogCapture shows what reached the log. The log callback and the preprocess hook are global, so
 * each test that installs one takes it out again. Two tests also log or report from another thread
 * and join it before they look at the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/Runtime/Scripting/LogProbe.h"
#include "tests/Runtime/Scripting/Turret.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TestGame;

namespace {

// Runs the body and hands back the managed exception it raised, or null if it raised nothing. A
// C++ exception of another type passes through. The parameter is a plain function pointer, so a
// lambda given here can't capture.
ScriptingExceptionPtr RaisedBy(void (*body)()) {
  try {
    body();
  } catch (const ManagedException& e) {
    return e.GetObject();
  }
  return nullptr;
}

// Remembers the type and trace of the latest log message. The members are static because the
// callback is registered as a plain function, so each message overwrites the one before.
struct TypeRecorder {
  static inline LogType s_Last = kLogTypeLog;
  static inline std::string s_Trace;
  static void Callback(const std::string&, const std::string& trace, LogType type, bool) {
    s_Last = type;
    s_Trace = trace;
  }
};

/// Installs the preprocess hook for a test, as the scripting manager does.
struct PreprocessHookScope {
  PreprocessHookScope() { SetLogPreprocessHook(&ExtractStackTraceForLogEntry); }
  // Runs however the test ends, and leaves no hook installed rather than putting an earlier one
  // back.
  ~PreprocessHookScope() { SetLogPreprocessHook(nullptr); }
};

}  // namespace

TEST(ManagedExceptionLogging, ReportCarriesMessageAndTraces) {
  ScriptingExceptionPtr e = RaisedBy([] { RaiseArgumentException("bad value %d", 7); });
  ASSERT_NE(e, nullptr);
  const ManagedExceptionReport report = ExtractManagedExceptionReport(e);
  // The message is the class name without its namespace, a colon and the formatted text, with %d
  // filled in by 7.
  EXPECT_EQ(report.exceptionMessage, "ArgumentException: bad value 7");
  EXPECT_STREQ(report.sourceFile, "currently not available on ostrel");
  EXPECT_EQ(report.sourceLine, -1);
  EXPECT_EQ(report.errorNumber, 0);

  // An exception without a message: the class name alone, traces still filled.
  auto* silent = RuntimeApi::NewException(ClassOf<System::InvalidOperationException>(), nullptr);
  // Cleared by hand, so that no text set during construction can stand in for the missing message.
  static_cast<System::Exception*>(silent)->_message = nullptr;
  EXPECT_EQ(ExtractManagedExceptionReport(silent).exceptionMessage, "InvalidOperationException");

  RegisterLogMessageCallback(&TypeRecorder::Callback);
  LogCapture log;
  LogManagedException(e, 0);
  UnregisterLogMessageCallback(&TypeRecorder::Callback);
  EXPECT_EQ(TypeRecorder::s_Last, kLogTypeException);
  EXPECT_TRUE(log.Contains("bad value 7")) << log.Text();
}

TEST(ManagedExceptionLogging, ExceptionRaisedByAManagedMethodKeepsItsStackTrace) {
  // Without this scope a raised script exception would count as fatal, and the test needs it
  // handed back.
  FatalScriptingExceptionsScope notFatal(false);
  auto* turret = RuntimeApi::New<Turret>();
  ScriptingInvocation jam;
  jam.InitByObject(turret, "Jam");
  // The exception comes back through Invoke's argument, so the invocation need not log it as well.
  jam.logException = false;
  ScriptingExceptionPtr exception = nullptr;
  jam.Invoke(&exception);
  ASSERT_NE(exception, nullptr);
  const ManagedExceptionReport report = ExtractManagedExceptionReport(exception);
  // A frame is written as namespace, class, colon and method. It has to survive in the stripped
  // trace too, because it belongs to game code.
  EXPECT_NE(report.fullStackTrace.find("TestGame.Turret:Jam()"), std::string::npos) << report.fullStackTrace;
  EXPECT_NE(report.strippedStackTrace.find("TestGame.Turret:Jam()"), std::string::npos) << report.strippedStackTrace;
}

TEST(ManagedExceptionLogging, PreprocessHookAddsTheManagedTraceOnAttachedThreads) {
  // The hook is what fills in the managed trace when an entry is logged.
  PreprocessHookScope hook;
  RegisterLogMessageCallback(&TypeRecorder::Callback);
  // Logged from inside a managed method: the trace names it, with the file and line suffix.
  auto say = [](int32_t mode) {
    ScriptingInvocation invocation;
    invocation.InitByClass(ClassOf<LogProbe>(), "Say");
    invocation.arguments.AddInt(mode);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
  };
  say(kLogModeLog);
  EXPECT_NE(TypeRecorder::s_Trace.find("LogProbe:Say(Int32)"), std::string::npos) << TypeRecorder::s_Trace;
  EXPECT_NE(TypeRecorder::s_Trace.find("[Game.cs line 12]"), std::string::npos) << TypeRecorder::s_Trace;
  // This flag drops the file and line suffix but keeps the trace, while the flag used after it
  // suppresses the trace altogether.
  say(kLogModeLog | kLogModeDontAppendFileLine);
  EXPECT_NE(TypeRecorder::s_Trace.find("LogProbe:Say(Int32)"), std::string::npos) << TypeRecorder::s_Trace;
  EXPECT_EQ(TypeRecorder::s_Trace.find("[Game.cs line 12]"), std::string::npos) << TypeRecorder::s_Trace;
  say(kLogModeLog | kLogModeDontExtractStacktrace);
  EXPECT_EQ(TypeRecorder::s_Trace, "");
  // This thread is not attached to the managed runtime. It is joined before the recorder is read,
  // so the static members need no lock.
  std::thread worker([] { EmitLogEntry("worker", 0, "Game.cs", 3, kLogModeLog, 0, 0, 0); });
  worker.join();
  EXPECT_EQ(TypeRecorder::s_Trace, "") << "a native worker thread gets no managed trace";
  UnregisterLogMessageCallback(&TypeRecorder::Callback);
}

TEST(ManagedExceptionLogging, HelperFailuresNeverStopTheLogging) {
  LogCapture log;
  // The extraction helper raises an argument exception for a null one: one error line, then
  // an empty report.
  const ManagedExceptionReport report = ExtractManagedExceptionReport(nullptr);
  EXPECT_EQ(report.exceptionMessage, "");
  EXPECT_TRUE(
      log.Contains("Couldn't extract exception string from exception (another exception of class "
                   "'ArgumentException' was thrown while processing the stack trace)"))
      << log.Text();
  // The project folder was handed over once, before the first post-processing.
  std::string cleaned = "untouched";
  // The project folder is cut from the front of the line, and the output string is replaced, not
  // appended to: "untouched" is gone.
  PostprocessScriptingStackTrace("OSTRELTOBEIMPLEMENTEDGame.Unit:Run()\n", cleaned);
  EXPECT_EQ(cleaned, "Game.Unit:Run()\n");
  EXPECT_EQ(ScriptingStringToUTF8(VeltoEngine::StackTraceUtility::s_ProjectFolder), "OSTRELTOBEIMPLEMENTED");
}

TEST(ManagedExceptionLogging, UnhandledExceptionCatcherPrintsTheException) {
  ScriptingInvocation hook;
  hook.InitByName("VeltoEngine.dll", "VeltoEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
  // The method is looked up by assembly, namespace, class and name, so a wrong name would show
  // here and not as a silent call.
  ASSERT_FALSE(hook.scriptingMethod.IsNull());
  ScriptingExceptionPtr exception = nullptr;
  hook.Invoke(&exception);
  ASSERT_EQ(exception, nullptr);
  LogCapture log;
  // Reported on a managed worker thread: printed, and the engine's reaction (ending the
  // process) applies to the main thread only.
  std::thread worker([] {
    // Managed exceptions can be created only on an attached thread. The same thread detaches
    // itself before it ends.
    ManagedThread* thread = RuntimeApi::AttachThread(RuntimeApi::GetDomain());
    auto* inner = RuntimeApi::NewException(ClassOf<System::ArgumentException>(), "deepest");
    auto* middle = static_cast<System::Exception*>(
        RuntimeApi::NewException(ClassOf<System::InvalidOperationException>(), "middle"));
    // Links three exceptions into a chain, lost state to middle to deepest, so the printer has to
    // follow more than one inner exception.
    middle->_innerException = static_cast<System::Exception*>(inner);
    auto* outer = static_cast<System::Exception*>(
        RuntimeApi::NewException(ClassOf<System::InvalidOperationException>(), "lost state"));
    outer->_innerException = middle;
    RuntimeApi::ReportUnhandledException(outer);
    RuntimeApi::DetachThread(thread);
  });
  worker.join();
  const std::string text = log.Text();
  const size_t outer = text.find("Unhandled Exception: System.InvalidOperationException: lost state");
  const size_t middle = text.find("Inner Exception: System.InvalidOperationException: middle");
  const size_t inner = text.find("Inner Exception: System.ArgumentException: deepest");
  // The positions must be known to exist before they are compared: npos is the largest value, so a
  // missing text could pass the order check.
  ASSERT_NE(outer, std::string::npos) << text;
  ASSERT_NE(middle, std::string::npos) << text;
  ASSERT_NE(inner, std::string::npos) << text;
  EXPECT_LT(outer, middle) << "outermost first";
  EXPECT_LT(middle, inner);
}
