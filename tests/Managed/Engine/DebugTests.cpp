// The managed logger (filter, switch, handler), VeltoEngine.Debug's operations, and the
// stack-trace utilities the engine calls by name.
#include <string>
#include <vector>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

// Follows managed log calls through the default logger's switch, filter and handler down to the
// engine log, and checks the helpers that turn exceptions and stack traces into text. The fixture
// installs Record as the log's preprocess hook, so messages that reach the engine log collect in
// g_Entries, and Messages() drains them between steps. Exceptions do not show up there, so those
// checks use a LogCapture. Logger settings could outlast a test, so TearDown puts back the switch
// and the filter. The StackTraceUtility and VeltoException tests need no fixture and compare
// results directly.
struct Entry {
  std::string message;
  int32_t mode;
  int32_t instanceID;
};
// Lives at namespace scope because the hook is a plain function and has no object to store into.
std::vector<Entry> g_Entries;

// The parameter list has to match the hook's. The references left unnamed would let a hook change
// the entry; this one leaves them alone and copies only what the tests compare.
void Record(const std::string& message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
            int32_t instanceId) {
  g_Entries.push_back({message, mode, instanceId});
}

std::string Utf8(ManagedString* text) { return RuntimeApi::StringToUTF8(text); }

System::Exception* NewException(ManagedClass* klass, const char* message, const char* trace,
                                System::Exception* inner = nullptr) {
  auto* e = static_cast<System::Exception*>(RuntimeApi::NewException(klass, message));
  // The fields are written directly because these exceptions are never thrown, so no trace would
  // be recorded for them. A null trace stays null and does not become an empty string.
  e->_stackTraceString = trace ? Text(trace) : nullptr;
  e->_innerException = inner;
  return e;
}

class DebugLogging : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    g_Entries.clear();
    SetLogPreprocessHook(&Record);
    logger = VE::Debug::DefaultLogger();
  }
  void TearDown() override {
    // The hook goes first, so nothing logged during the rest of the teardown is recorded.
    SetLogPreprocessHook(nullptr);
    logger->SetLogEnabled(true);
    logger->SetFilterLogType(VE::LogType::Message);
    BindingTest::TearDown();
  }
  // Reading empties the list, so each comparison sees only what was logged since the last one.
  // Checks that index g_Entries must come before the call.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const Entry& e : g_Entries) out.push_back(e.message);
    g_Entries.clear();
    return out;
  }
  VE::ScriptLogger* logger = nullptr;
};

TEST_F(DebugLogging, EveryOperationReachesTheEngineLogWithItsTypesMode) {
  VE::GameObject* context = RuntimeApi::New<VE::GameObject>(Text("Speaker"));
  VE::Debug::Log(Text("message"));
  VE::Debug::LogWarning(Text("warning"));
  VE::Debug::LogError(Text("error"));
  VE::Debug::LogWarningWithContext(Text("warning with context"), context);
  VE::Debug::LogErrorWithContext(Text("error with context"), context);
  auto* args = ManagedArrayOf<ManagedObject*>::New(1);
  (*args)[0] = Text("x");
  VE::Debug::LogFormat(Text("format {0}"), args);
  VE::Debug::LogWarningFormat(Text("warning format {0}"), args);
  VE::Debug::Log(nullptr);
  logger->LogTagged(Text("Net"), Text("up"));
  LogCapture log;
  // Ten calls are made but nine entries are expected: the exception appears in the captured log
  // and not in g_Entries.
  VE::Debug::LogException(NewException(ClassOf<System::InvalidOperationException>(), "boom", nullptr));
  EXPECT_TRUE(log.Contains("InvalidOperationException: boom")) << "the exception entry";
  ASSERT_EQ(g_Entries.size(), 9u);
  // In call order: plain messages carry 0x4400, warnings 0x4200 and errors 0x4100, whether they
  // come with a context, a format or a tag.
  const int32_t modes[] = {0x4400, 0x4200, 0x4100, 0x4200, 0x4100, 0x4400, 0x4200, 0x4400, 0x4400};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(g_Entries[i].mode, modes[i]) << i;
  EXPECT_EQ(g_Entries[3].instanceID, context->InstanceId());
  EXPECT_EQ(g_Entries[4].instanceID, context->InstanceId());
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"message", "warning", "error", "warning with context", "error with context",
                                      "format x", "warning format x", "Null", "Net: up"}))
      << "a null message logs the fixed text";
}

TEST_F(DebugLogging, TheFilterAndTheSwitchDecideWhatPasses) {
  struct Case {
    VE::LogType type;
    bool passesWarningFilter;
  };
  // A Warning filter stops only Message; Exception still passes. The same table is walked again
  // with the switch off, where every type must be refused whatever its second column says.
  const Case cases[] = {{VE::LogType::Error, true},
                        {VE::LogType::Assertion, true},
                        {VE::LogType::Warning, true},
                        {VE::LogType::Message, false},
                        {VE::LogType::Exception, true}};
  logger->SetFilterLogType(VE::LogType::Warning);
  for (const Case& c : cases) EXPECT_EQ(logger->IsLogTypeAllowed(c.type), c.passesWarningFilter) << int(c.type);
  VE::Debug::Log(Text("dropped"));
  VE::Debug::LogWarning(Text("kept"));
  VE::Debug::LogErrorWithContext(Text("kept too"), nullptr);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"kept", "kept too"}));

  logger->SetLogEnabled(false);
  for (const Case& c : cases) EXPECT_FALSE(logger->IsLogTypeAllowed(c.type));
  VE::Debug::LogError(Text("off"));
  {
    // An empty g_Entries would not prove that the exception was dropped, since exceptions are not
    // recorded there even when they pass.
    LogCapture log;
    VE::Debug::LogException(NewException(ClassOf<System::InvalidOperationException>(), "off", nullptr));
    EXPECT_FALSE(log.Contains("off"));
  }
  EXPECT_TRUE(g_Entries.empty()) << "nothing passes, exceptions included";
  // Switching off leaves the filter and the handler as they were.
  EXPECT_FALSE(logger->GetLogEnabled());
  EXPECT_EQ(logger->GetFilterLogType(), VE::LogType::Warning);
  EXPECT_NE(logger->GetLogHandler(), nullptr);
}

TEST_F(DebugLogging, AReplacedHandlerReceivesWhatPassesTheFilter) {
  // Kept so it can be put back before the test ends; TearDown restores the switch and the filter
  // but not the handler.
  VE::IScriptLogHandler* original = logger->GetLogHandler();
  auto* counting = RuntimeApi::New<BindingScripts::CountingHandler>();
  logger->SetLogHandler(reinterpret_cast<VE::IScriptLogHandler*>(counting));
  logger->SetFilterLogType(VE::LogType::Error);
  VE::Debug::Log(Text("dropped"));
  VE::Debug::LogError(Text("kept"));
  logger->LogWarningTagged(Text("Net"), Text("dropped"));
  logger->LogErrorTagged(Text("Net"), Text("kept"));
  VE::Debug::LogException(NewException(ClassOf<System::InvalidOperationException>(), "boom", nullptr));
  logger->SetLogHandler(original);
  // The two errors, one plain and one tagged, pass the Error filter; the message and the warning
  // do not. The handler receives the format itself and not the finished text, so the last one is
  // the tagged format and not "Net: kept".
  EXPECT_EQ(counting->formats, 2);
  EXPECT_EQ(Utf8(counting->lastFormat), VE::ScriptLogger::kTaggedFormat);
  EXPECT_EQ(counting->exceptions, 1);
  EXPECT_TRUE(g_Entries.empty()) << "nothing reached the engine log";
}

TEST(StackTraceUtility, ExceptionStringsNameTheInnermostAndChainTheTraces) {
  ManagedString* message = nullptr;
  ManagedString* trace = nullptr;
  auto* blank = NewException(ClassOf<System::InvalidOperationException>(), "   ", "Game.A:Run()");
  VE::StackTraceUtility::ExtractStringFromExceptionInternal(blank, message, trace);
  EXPECT_EQ(Utf8(message), "InvalidOperationException") << "a blank message leaves the type name alone";
  // rfind with position 0 tests for a prefix, which leaves room for further lines after the
  // exception's own trace.
  EXPECT_EQ(Utf8(trace).rfind("Game.A:Run()\n", 0), 0u);

  auto* inner = NewException(ClassOf<System::ArgumentException>(), "bad", "Game.Inner:Check()");
  auto* outer = NewException(ClassOf<System::InvalidOperationException>(), "failed", "Game.Outer:Run()", inner);
  // The message comes from the innermost exception. The trace runs from the inside out: the inner
  // frames, a "Rethrow as" line naming the outer exception, then the outer frames.
  VE::StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
  EXPECT_EQ(Utf8(message), "ArgumentException: bad");
  EXPECT_EQ(
      Utf8(trace).rfind("Game.Inner:Check()\nRethrow as InvalidOperationException: failed\nGame.Outer:Run()\n", 0), 0u)
      << Utf8(trace);

  // Null and an object that is not an exception raise the same ArgumentException.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { VE::StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, trace); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { VE::StackTraceUtility::ExtractStringFromExceptionInternal(Text("text"), message, trace); }));
}

TEST(StackTraceUtility, PostprocessingCleansLines) {
  EXPECT_EQ(Utf8(VE::StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
  // With strip off, lines are trimmed, empty ones dropped, " in: path" becomes "(at path)" with
  // forward slashes, and the "at " prefix and bracketed offset go. The utility's own frame is
  // removed even then.
  struct Case {
    const char* raw;
    bool strip;
    const char* cleaned;
  } cases[] = {
      {"  Game.Unit:Run()  \n\n\tGame.Root:Main()\n", false, "Game.Unit:Run()\nGame.Root:Main()\n"},
      {"Game.Unit:Load() in: C:\\data\\unit.cs:4\n", false, "Game.Unit:Load() (at C:/data/unit.cs:4)\n"},
      {"at Game.Unit:Run() [0x0001c]\n", false, "Game.Unit:Run()\n"},
      {"VeltoEngine.StackTraceUtility:ExtractStackTrace()\nGame.Unit:Run()\n", false, "Game.Unit:Run()\n"},
      {"System.String:Format(String)\nSystem.Text:Append(Object)\nGame.Unit:Run()\n", true,
       "System.Text:Append\nGame.Unit:Run()\n"},
      {"Game.Unit:Run()\nVeltoEngine.SetupCoroutine:InvokeMoveNext(IEnumerator,IntPtr)\nGame.After:Run()\n", true,
       "Game.Unit:Run()\n"},
      {"Game.Unit:Run()\n(wrapper managed-to-native) Game.Unit:Native()\n<Module>\n", true, "Game.Unit:Run()\n"},
  };
  // With strip on, system frames and argument lists also go, yet System.Text:Append survives. The
  // InvokeMoveNext frame ends the trace, so Game.After is lost with it.
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(VE::StackTraceUtility::PostprocessStacktrace(Text(c.raw), c.strip)), c.cleaned) << c.raw;
  EXPECT_TRUE(VE::StackTraceUtility::IsSystemStackFrame(Text("System.String:Concat()")));
  EXPECT_FALSE(VE::StackTraceUtility::IsSystemStackFrame(Text("Game.Unit:Run()")));
}

TEST(VeltoException, CarriesTheEnginesResultCode) {
  auto* e = RuntimeApi::New<VE::VeltoException>();
  // The code's top bit is set, so it is negative as an int32_t; the cast makes both sides signed.
  EXPECT_EQ(e->_HResult, int32_t(0x80004003u));
  EXPECT_EQ(Utf8(e->_message), VE::VeltoException::kDefaultMessage);
  auto* inner = RuntimeApi::New<VE::VeltoException>(Text("inner"));
  auto* wrapped = RuntimeApi::New<VE::VeltoException>(Text("outer"), inner);
  EXPECT_EQ(wrapped->_innerException, inner);
  EXPECT_EQ(wrapped->_HResult, int32_t(0x80004003u));
}

}  // namespace
