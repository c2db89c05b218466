// The application, system, screen and log internal calls through their managed wrappers.
#include <string>
#include <thread>
#include <vector>

#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

// Calls the static managed functions for application, system, screen, quality and log access, and
// compares their answers with engine state or with values the test has just written. Log tests
// route entries through a hook into a global list, while callback tests register managed or native
// handlers and invoke the entry point directly. The hook, the handler slots, the advertising
// setting and the frame rate are process-wide, so each test that changes one restores or clears
// it. Managed strings are turned into UTF-8 here before they are compared.
std::string AppText(ManagedString* text) { return RuntimeApi::StringToUTF8(text); }

// Keeps the hook arguments the test compares. The message is a copy, since the hook receives it
// only by reference.
struct LoggedEntry {
  std::string message;
  int32_t mode;
  int32_t instanceID;
  int32_t line;
};
// Global because the hook is a plain function pointer with no room for a context; the test that
// uses it clears it first.
std::vector<LoggedEntry> g_LoggedEntries;

// Only observes: the strings and the line number arrive as mutable references, and all are left as
// they were.
void RecordEntry(const std::string& message, std::string&, std::string&, int32_t, std::string&, int32_t& line,
                 int32_t mode, int32_t instanceId) {
  g_LoggedEntries.push_back({message, mode, instanceId, line});
}

using ApplicationBindings = BindingTest;

TEST_F(ApplicationBindings, ThePlayerAnswersAsTheHandheldPlayer) {
  EXPECT_FALSE(VE::Application::get_isEditor());
  EXPECT_FALSE(VE::Application::get_isWebPlayer());
  EXPECT_EQ(VE::Application::get_platform(), 8);
  // Compared with the engine's own answer rather than a constant, so the test holds whether or not
  // play mode is active.
  EXPECT_EQ(VE::Application::get_isPlaying(), IsPlayModeActive());
  EXPECT_FALSE(AppText(VE::Application::get_veltoVersion()).empty());
  EXPECT_EQ(AppText(VE::Application::get_version()), "1.0");
  EXPECT_EQ(AppText(VE::Application::get_bundleIdentifier()), "com.velto.player");
  EXPECT_EQ(VE::Application::get_installMode(), 0);
  EXPECT_EQ(AppText(VE::Application::get_cloudProjectId()), "");
  // Language and reachability depend on the machine running the test, so only the permitted
  // results are checked. For reachability these are 0 and 2; 1 would fail.
  const int32_t language = VE::Application::get_systemLanguage();
  EXPECT_TRUE(language >= 0 && language <= 42);
  const int32_t reachability = VE::Application::get_internetReachability();
  EXPECT_TRUE(reachability == 0 || reachability == 2);

  const int32_t before = GetTargetFrameRate();
  VE::Application::set_targetFrameRate(30);
  EXPECT_EQ(VE::Application::get_targetFrameRate(), 30);
  SetTargetFrameRate(before);
}

TEST_F(ApplicationBindings, SystemAndScreenQueries) {
  EXPECT_EQ(VE::SystemInfo::get_deviceType(), 1);
  EXPECT_GT(VE::SystemInfo::get_processorCount(), 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(AppText(VE::SystemInfo::get_operatingSystem()).rfind("Linux", 0), 0u);
  EXPECT_FALSE(AppText(VE::SystemInfo::get_processorType()).empty());
  EXPECT_GT(VE::SystemInfo::get_systemMemorySize(), 0);
  EXPECT_GE(VE::SystemInfo::get_graphicsShaderLevel(), 0);
  EXPECT_GT(VE::Profiler::GetTotalAllocatedMemory(), 0u);
  EXPECT_GE(VE::Profiler::GetTotalReservedMemory(), VE::Profiler::GetTotalAllocatedMemory());
  EXPECT_EQ(VE::Screen::get_width(), 0) << "no screen manager outside engine initialisation";
  EXPECT_EQ(VE::Screen::get_currentResolution().get_width(), 0);
  // Called once without a screen manager and again after one exists: the first call must simply do
  // nothing harmful.
  VE::Cursor::set_visible(false);
  CreateScreenManager();
  VE::Cursor::set_visible(false);
  VE::Cursor::set_lockState(1);
  EXPECT_GT(VE::Screen::get_width(), 0);
  EXPECT_GT(VE::Screen::get_height(), 0);
  VE::Resolution current = VE::Screen::get_currentResolution();
  EXPECT_EQ(current.get_width(), VE::Screen::get_width());
  EXPECT_EQ(current.get_height(), VE::Screen::get_height());
  EXPECT_EQ(current.get_refreshRate(), GetScreenManager().GetCurrentResolution().refreshRate);
  VE::Screen::set_sleepTimeout(-1);
  // Released within the test so that others again start without a screen manager, the state the
  // zero-width check above depends on.
  ReleaseScreenManager();
  EXPECT_GE(VE::QualitySettings::get_activeColorSpace(), 0);
}

TEST_F(ApplicationBindings, VSyncCountReadsAndWritesTheCurrentQualityLevel) {
  EXPECT_EQ(VE::QualitySettings::get_vSyncCount(), 0) << "no quality manager yet";
  VE::QualitySettings::set_vSyncCount(1);  // nothing to write: no crash, no effect
  auto* quality = InstallManager<QualitySettings>(kQualitySettingsSlot);
  // Two levels get different counts directly, so that a read through the wrong index would show:
  // level 5 holds 2 and level 1 holds 0.
  quality->GetLevels()[5].vSyncCount = 2;
  quality->GetLevels()[1].vSyncCount = 0;
  quality->SetCurrentIndex(5);
  EXPECT_EQ(VE::QualitySettings::get_vSyncCount(), 2);
  struct Case {
    int32_t written;
    int32_t read;
  };
  // Counts are clamped to 0 through 2, so 7 is stored as 2 and -3 as 0. The last case leaves level
  // 5 at 0, which the check at the end of the test relies on.
  for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{7, 2}, Case{-3, 0}}) {
    VE::QualitySettings::set_vSyncCount(c.written);
    EXPECT_EQ(VE::QualitySettings::get_vSyncCount(), c.read) << "written " << c.written;
    EXPECT_EQ(quality->GetLevels()[5].vSyncCount, c.read);
  }
  quality->SetCurrentIndex(1);  // each level keeps its own count
  EXPECT_EQ(VE::QualitySettings::get_vSyncCount(), 0);
  VE::QualitySettings::set_vSyncCount(1);
  EXPECT_EQ(quality->GetLevels()[1].vSyncCount, 1);
  // Still 0 from the -3 case, although 1 was just written: the setter touched level 1 alone.
  EXPECT_EQ(quality->GetLevels()[5].vSyncCount, 0);
}

TEST_F(ApplicationBindings, ScriptLogsCarryTheirTypesModeAndContext) {
  g_LoggedEntries.clear();
  SetLogPreprocessHook(&RecordEntry);
  VE::GameObject* context = nullptr;
  {
    auto* gameObject = RuntimeApi::New<VE::GameObject>(MakeManagedString("Speaker"));
    context = gameObject;
  }
  LogCapture log;
  // Type 9 lies beyond the listed types and gets the same mode as type 1, so an unknown type is
  // still logged and not dropped.
  struct Case {
    int32_t type;
    int32_t mode;
  } cases[] = {{0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {9, 0x204000}};
  for (const Case& c : cases)
    VE::DebugLogHandler::Internal_Log(VE::LogType(c.type), MakeManagedString("hello"), nullptr);
  VE::DebugLogHandler::Internal_Log(VE::LogType(3), MakeManagedString("with context"), context);
  VE::Debug::Log(MakeManagedString("from Debug"));
  // The hook comes out before the checks, because a failing ASSERT returns early and would
  // otherwise leave it installed for later tests.
  SetLogPreprocessHook(nullptr);
  // Six cases, one entry with a context object and one through Debug::Log. They are stored in call
  // order, so indices 6 and 7 below are the last two.
  ASSERT_EQ(g_LoggedEntries.size(), 8u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g_LoggedEntries[i].mode, cases[i].mode) << i;
    EXPECT_EQ(g_LoggedEntries[i].instanceID, 0);
    EXPECT_EQ(g_LoggedEntries[i].line, 37);
  }
  EXPECT_EQ(g_LoggedEntries[6].instanceID, context->InstanceId());
  EXPECT_EQ(g_LoggedEntries[7].message, "from Debug");
  EXPECT_TRUE(log.Contains("with context"));
  EXPECT_FALSE(VE::Debug::get_isDebugBuild()) << "no build settings loaded";
  // Build settings are installed only now, so that the check above sees the answer given in their
  // absence.
  InstallManager<BuildSettings>(kBuildSettingsSlot)->isDebugBuild = true;
  EXPECT_TRUE(VE::Debug::get_isDebugBuild());
}

TEST_F(ApplicationBindings, TheUnhandledExceptionHookReturnsOffTheMainThread) {
  bool returned = false;
  std::thread worker([&returned] {
    VE::UnhandledExceptionHandler::NativeUnhandledExceptionHandler();
    returned = true;
  });
  worker.join();
  // The flag is read only after join, which makes the worker's write visible here. A hook that
  // ended the process would not get this far.
  EXPECT_TRUE(returned);
}

TEST_F(ApplicationBindings, TheUnhandledExceptionHookEndsTheProcessOnTheMainThread) {
  // The threadsafe style runs the death test in a freshly started process instead of a bare fork,
  // which matters in a program whose other tests start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VE::UnhandledExceptionHandler::NativeUnhandledExceptionHandler(), testing::ExitedWithCode(1), "");
}

TEST_F(ApplicationBindings, TheAdvertisingIdentifierReachesTheCallbackBeforeTheRequestReturns) {
  ASSERT_NE(GetAdvertisingIdService(), nullptr);
  SetAdvertisingIdentitySetting({"A1B2", true});
  auto* receiver = RuntimeApi::New<BindingScripts::AdsReceiver>();
  auto* callback =
      MakeDelegate<VE::Application::AdvertisingIdentifierCallback, &BindingScripts::AdsReceiver::Receive>(receiver);
  EXPECT_TRUE(VE::Application::RequestAdvertisingIdentifierAsync(callback));
  // Checked right after the request with no waiting, so the callback must have run inside the
  // call.
  EXPECT_EQ(receiver->calls, 1);
  EXPECT_EQ(AppText(receiver->lastId), "A1B2");
  EXPECT_TRUE(receiver->lastTracking);
  EXPECT_EQ(AppText(receiver->lastError), "") << "no error on this platform";
  // The setting is global; clearing it keeps the made-up identifier out of later tests.
  SetAdvertisingIdentitySetting({});
}

TEST_F(ApplicationBindings, LogCallbackReachesTheHandlersByThread) {
  using Receiver = BindingScripts::LogReceiver;
  using Callback = VE::Application::LogMessageCallback;
  ASSERT_FALSE(GetCoreScriptingClasses().applicationCallLogCallback.IsNull()) << "the engine finds the entry point";
  auto* mainReceiver = RuntimeApi::New<Receiver>();
  auto* anyReceiver = RuntimeApi::New<Receiver>();
  ManagedString* message = CreateScriptingString("hello");
  ManagedString* trace = CreateScriptingString("at here");

  // Both slots empty: nothing to call.
  VE::Application::CallLogCallback(message, trace, VE::LogType::Warning, true);

  VE::Application::RegisterLogCallback(MakeDelegate<Callback, &Receiver::Receive>(mainReceiver));
  VE::Application::RegisterLogCallbackThreaded(MakeDelegate<Callback, &Receiver::Receive>(anyReceiver));
  struct Case {
    bool onMainThread;
    int mainCalls;
    int anyCalls;
  };
  // The expected counts accumulate. The first call, marked as off the main thread, reaches only
  // the threaded handler (0, 1); the second reaches both (1, 2).
  for (const Case& c : {Case{false, 0, 1}, Case{true, 1, 2}}) {
    VE::Application::CallLogCallback(message, trace, VE::LogType::Warning, c.onMainThread);
    EXPECT_EQ(mainReceiver->calls, c.mainCalls) << c.onMainThread;
    EXPECT_EQ(anyReceiver->calls, c.anyCalls) << c.onMainThread;
  }
  // A lower stamp means an earlier call, so this pins the order of the two handlers within one log
  // message.
  EXPECT_LT(mainReceiver->stamp, anyReceiver->stamp) << "main-thread handler first";
  EXPECT_EQ(AppText(mainReceiver->lastMessage), "hello");
  EXPECT_EQ(AppText(anyReceiver->lastTrace), "at here");
  EXPECT_EQ(anyReceiver->lastType, VE::LogType::Warning);

  // A raising main-thread handler leaves the call before the threaded one.
  mainReceiver->raise = true;
  EXPECT_EQ(RaisedManagedMessage<System::InvalidOperationException>(
                [&] { VE::Application::CallLogCallback(message, trace, VE::LogType::Error, true); }),
            "handler failed");
  // The raising handler counted its call before it failed, going from 1 to 2, while the threaded
  // one stays at 2 because the exception left the call first.
  EXPECT_EQ(mainReceiver->calls, 2);
  EXPECT_EQ(anyReceiver->calls, 2);

  // Registering null empties a slot. The receivers are local to this test, so both slots must be
  // empty before it ends.
  VE::Application::RegisterLogCallback(nullptr);
  VE::Application::RegisterLogCallbackThreaded(nullptr);
  VE::Application::CallLogCallback(message, trace, VE::LogType::Error, true);
  EXPECT_EQ(anyReceiver->calls, 2);
}

// Delegates over native functions hand each text over as UTF-8 (null stays null), through
// the same entry point as managed handlers, and for the advertising identifier's answer.
struct NativeLogCall {
  std::string condition;
  bool traceIsNull = false;
  VE::LogType type{};
  int calls = 0;
};
// A wrapped native function is a captureless lambda and cannot hold a reference to a test's local,
// so the record lives in a static reached through this function. The test resets it before use.
NativeLogCall& NativeLogCalls() {
  static NativeLogCall call;
  return call;
}

TEST_F(ApplicationBindings, NativeHandlersReceiveTheTextsAsUtf8) {
  NativeLogCalls() = {};
  VE::Application::RegisterLogCallbackThreaded(
      VE::Application::WrapNativeFunction(+[](const char* condition, const char* stackTrace, VE::LogType type) {
        NativeLogCall& call = NativeLogCalls();
        call.condition = condition;
        // The pointer is tested, not read: a missing stack trace must arrive as null and not as an
        // empty text.
        call.traceIsNull = stackTrace == nullptr;
        call.type = type;
        ++call.calls;
      }));
  // The text mixes characters of one, two, three and four UTF-8 bytes, so a conversion that
  // handles only the shorter forms would alter it. The final false selects the threaded slot
  // alone, the one registered here.
  VE::Application::CallLogCallback(CreateScriptingString("caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x99\x82"), nullptr,
                                   VE::LogType::Error, false);
  VE::Application::RegisterLogCallbackThreaded(nullptr);
  EXPECT_EQ(NativeLogCalls().calls, 1);
  EXPECT_EQ(NativeLogCalls().condition, "caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x99\x82");
  EXPECT_TRUE(NativeLogCalls().traceIsNull);
  EXPECT_EQ(NativeLogCalls().type, VE::LogType::Error);

  // Static so that the captureless lambda below can write to it; cleared because it would keep its
  // value if the test were repeated in one process.
  static std::string s_Identifier;
  s_Identifier.clear();
  SetAdvertisingIdentitySetting({"\xC3\x9F-1", true});
  EXPECT_TRUE(VE::Application::RequestAdvertisingIdentifierAsync(
      VE::Application::WrapNativeFunction(+[](const char* advertisingId, bool trackingEnabled, const char* errorMsg) {
        // Null and empty error texts are spelled differently, so the expected ending '' proves
        // that an empty string arrived; a null pointer would have ended the text with the word
        // null.
        s_Identifier = std::string(advertisingId) + (trackingEnabled ? " tracked " : " untracked ") +
                       (errorMsg ? "'" + std::string(errorMsg) + "'" : std::string("null"));
      })));
  SetAdvertisingIdentitySetting({});
  EXPECT_EQ(s_Identifier, "\xC3\x9F-1 tracked ''");
}

}  // namespace
