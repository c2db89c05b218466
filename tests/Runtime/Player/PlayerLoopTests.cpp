#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// A null device that notes the frame calls the loop makes, and can be lost.
class RecordingDevice final : public GfxDeviceNull {
 public:
  void BeginFrame() override {
    Note("device.BeginFrame");
    GfxDeviceNull::BeginFrame();
  }
  void EndFrame() override {
    Note("device.EndFrame");
    GfxDeviceNull::EndFrame();
  }
  // Takes the fixed step count at the moment of the present, because the statistics are already
  // cleared when PlayerLoop returns and a test could not read the count then.
  void PresentFrame(const void*) override {
    Note("device.PresentFrame");
    m_StepsAtPresent = GetFrameTimingStats().fixedStepCount;  // what the frame report reads
  }
  void BindRenderTargets(const RenderTargetSetup& setup) override {
    // Tells the back buffer from other targets by the first colour surface alone, so the journal
    // shows where the loop goes back to drawing on the screen.
    Note(setup.color[0] == GetScreenColorSurface() ? "device.BindBackBuffer" : "device.BindRenderTargets");
    GfxDeviceNull::BindRenderTargets(setup);
  }
  void EndAllGeometryJobs() override {
    Note("device.FinishPendingGeometryJobs");
    GfxDeviceNull::EndAllGeometryJobs();
  }
  void AdvanceDynamicVBOFrame(uint16_t frame) override {
    Note("device.AdvanceDynamicVBOFrame");
    GfxDeviceNull::AdvanceDynamicVBOFrame(frame);
  }
  void ClearFrameStats() override {
    Note("device.ResetFrameStats");
    GfxDeviceNull::ClearFrameStats();
  }
  bool CanRenderFrame() const override { return !m_Lost; }
  // Recovery succeeds only with m_Recovers set. It then clears m_Lost as well, so CanRenderFrame
  // answers true from that moment on; otherwise the device stays lost for the next frame too.
  bool TryRecoverDevice() override {
    Note("device.TryRecover");
    if (m_Recovers) m_Lost = false;
    return m_Recovers;
  }
  bool m_Lost = false;
  bool m_Recovers = false;
  uint32_t m_StepsAtPresent = 0;
};

// Queues a call that writes the given text to the journal when it runs. The callers pass string
// literals, so the pointer stays valid however long the call waits; the const_cast only fits the
// parameter type, and nothing may write through it.
void Schedule(Object* object, int32_t mode, const char* what) {
  GetDelayedCallManager().ScheduleCall(&NoteDelayedCall, object, const_cast<char*>(what), nullptr, mode);
}

// Every hook and every service notes its own name.
#define VELTO_NOTE(table, entry) table.entry = [] { Note(#entry); }
// For entries with one parameter, whose value is ignored. Both macros turn the entry's name into
// the journal text, so renaming a hook or service also means renaming it in the expected list.
#define VELTO_NOTE_WITH(table, entry, Arg) table.entry = [](Arg) { Note(#entry); }

// Puts a recorder into the process-wide tables, so whoever calls this must restore the defaults
// afterwards, as PlayerLoopTest::TearDown does. The background callback is queued instead of
// assigned, and notes itself when the loop runs the queued callbacks.
void FillEveryHookAndService() {
  GetBackgroundJobQueue().AddMainThreadCallback([](void*) { Note("backgroundWorkerCallback"); }, nullptr);
  PlayerLoopHooks& h = GetPlayerLoopHooks();
  VELTO_NOTE(h, cloudWebServicesUpdate);
  VELTO_NOTE(h, textCacheExpire);
  VELTO_NOTE(h, canvasUpdate);
  VELTO_NOTE(h, directorFrameStart);
  VELTO_NOTE(h, directorFixedStepStart);
  VELTO_NOTE(h, physicsFirstFixedStep);
  VELTO_NOTE(h, directorAfterFixedUpdate);
  VELTO_NOTE(h, animationUpdate);
  VELTO_NOTE(h, physicsFixedStep);
  VELTO_NOTE(h, physics2DFixedStep);
  VELTO_NOTE(h, directorEndFixedStep);
  VELTO_NOTE(h, physicsInterpolate);
  VELTO_NOTE(h, physics2DInterpolate);
  VELTO_NOTE(h, guiInputEvents);
  VELTO_NOTE(h, treeWindUpdate);
  VELTO_NOTE(h, directorAfterUpdate);
  VELTO_NOTE(h, directorBeforeAnimation);
  VELTO_NOTE(h, directorAfterAnimation);
  VELTO_NOTE(h, particlesBeginUpdate);
  VELTO_NOTE(h, directorAfterLateUpdate);
  VELTO_NOTE(h, canvasUpdateCameras);
  VELTO_NOTE(h, canvasWillRender);
  VELTO_NOTE(h, clothUpdate);
  VELTO_NOTE(h, particlesEndUpdate);
  VELTO_NOTE(h, globalIlluminationUpdate);
  VELTO_NOTE(h, directorFrameEnd);
  VELTO_NOTE(h, canvasRenderWorld);
  VELTO_NOTE(h, canvasRenderCameras);
  VELTO_NOTE_WITH(h, canvasRenderOverlay, int32_t);
  VELTO_NOTE_WITH(h, guiRepaint, int32_t);

  PlayerLoopServices& s = GetPlayerLoopServices();
  VELTO_NOTE(s, updateAsyncTextureUploads);
  VELTO_NOTE(s, updateCachedWWWRequests);
  VELTO_NOTE(s, preloadManagerUpdate);
  VELTO_NOTE(s, processRendererUpdates);
  // Checks the argument along with the call: any value but 15 writes the name with a question
  // mark, which the expected list does not hold, so the comparison fails. The mouse service below
  // does the same for phase 1.
  s.releaseUnusedTemporaryRenderTextures = [](int32_t frames) {
    Note(frames == 15 ? "releaseUnusedTemporaryRenderTextures" : "releaseUnusedTemporaryRenderTextures?");
  };
  VELTO_NOTE(s, processInput);
  VELTO_NOTE(s, deliverPendingPlatformEvents);
  VELTO_NOTE(s, audioFixedUpdate);
  s.usesOnMouseEvents = [] { return true; };
  s.sendMouseEvents = [](int32_t phase) { Note(phase == 1 ? "sendMouseEvents" : "sendMouseEvents?"); };
  VELTO_NOTE(s, audioUpdate);
  VELTO_NOTE(s, substanceUpdate);
  VELTO_NOTE(s, updateAllRenderers);
  VELTO_NOTE(s, updateSkinnedMeshes);
  VELTO_NOTE(s, deliverQueuedSendMessages);
  VELTO_NOTE(s, audioEndOfFrame);
  VELTO_NOTE(s, renderOffscreenCameras);
  VELTO_NOTE_WITH(s, renderCameras, int32_t);
  VELTO_NOTE(s, clearIntermediateRenderers);
  VELTO_NOTE(s, screenManagerUpdate);
  VELTO_NOTE(s, inputNextFrame);
  VELTO_NOTE(s, clearInputEventQueue);
  VELTO_NOTE(s, refreshActiveSubShaders);
  VELTO_NOTE(s, deliverPendingGameCenterCallback);
  s.getMousePosition = [](float& x, float& y) {
    x = 640;
    y = 0;
    return true;
  };
  s.getScreenSize = [](int32_t& w, int32_t& hgt) {
    w = 640;
    hgt = 480;
    return true;
  };
  // Notes the answer and not the entry's name, so the journal shows what the loop worked out from
  // the position and the screen size above.
  s.setCursorInsideWindow = [](bool inside) { Note(inside ? "cursorInside" : "cursorOutside"); };
}

class PlayerLoopTest : public HierarchyTest {
 protected:
  void SetUp() override {
    RegisterPlayerClasses();
    HierarchyTest::SetUp();
    // Only the first use in a process makes the background pool, and an earlier case's engine
    // clean-up may have shut it down, so each case makes it again.
    GetBackgroundJobQueue().Init();
    m_Clock.Set(10.0);
    m_Time = CreateManagerForTests<TimeManager>(kTimeManagerSlot);
    // The fixture keeps a plain pointer so that tests can steer the device and read it.
    // DestroyMainGfxDevice in TearDown ends the device, so the pointer must not be used after
    // that.
    m_Device = NewWithLabel<RecordingDevice>(kMemGfxDevice);
    SetMainGfxDevice(m_Device);
  }
  void TearDown() override {
    DestroyMainGfxDevice();
    // Fresh tables drop every recorder at once; without this a frame run by a later test would
    // still call them and write to its journal.
    GetPlayerLoopHooks() = PlayerLoopHooks{};
    GetPlayerLoopServices() = PlayerLoopServices{};
    HierarchyTest::TearDown();
  }
  // Adds the behaviour while its object is inactive and activates the object only after the label
  // is set, so a script callback that runs on activation already has the right name to note.
  TestBehaviour* MakeScript(const char* label) {
    GameObject* gameObject = Make(label);
    gameObject->SetActive(false);
    auto* behaviour =
        static_cast<TestBehaviour*>(AddComponentByClass(*gameObject, TestBehaviour::kClassID, nullptr, nullptr));
    behaviour->m_Label = label;
    gameObject->SetActive(true);
    return behaviour;
  }

  ManualClock m_Clock;
  TimeManager* m_Time = nullptr;
  RecordingDevice* m_Device = nullptr;
};

}  // namespace

TEST_F(PlayerLoopTest, AFrameCallsEverythingInTheLoopsOrder) {
  FillEveryHookAndService();
  TestBehaviour* script = MakeScript("S");
  // Both calls use the same mode but are queued from different phases. The journal thus shows that
  // calls of this mode run twice in a frame: the one from Update runs before
  // directorBeforeAnimation, the one from LateUpdate before the second canvasUpdate.
  script->m_OnUpdate = [script] { Schedule(script, kDelayedCallFrame, "delayed.afterUpdate"); };
  script->m_OnLateUpdate = [script] { Schedule(script, kDelayedCallFrame, "delayed.afterLateUpdate"); };
  Schedule(script, kDelayedCallFrameStart, "delayed.frameStart");
  Schedule(script, kDelayedCallFixedStep, "delayed.fixedStep");
  Schedule(script, kDelayedCallEndOfFrame, "delayed.endOfFrame");
  // Emptied after the script is made and the calls are queued, so that notes from the preparation
  // do not stand in front of the frame's own.
  Journal().clear();

  m_Time->ResetTime(true);
  PlayerLoop();  // the first frame after a reset runs exactly one fixed step

  // The comparison is exact, so an extra, missing or moved call fails the test, and a hook added
  // to the recorders needs its place here. In this one frame animationUpdate, canvasUpdate and the
  // binding of the back buffer each occur twice.
  const std::vector<std::string> expected = {
      "updateAsyncTextureUploads", "cloudWebServicesUpdate", "backgroundWorkerCallback",
      "cursorInside",  // (640, 0) on a 640 x 480 screen: the bounds are inclusive
      "updateCachedWWWRequests", "preloadManagerUpdate", "processRendererUpdates",
      "releaseUnusedTemporaryRenderTextures", "textCacheExpire", "canvasUpdate", "processInput", "delayed.frameStart",
      "deliverPendingPlatformEvents", "directorFrameStart",
      // the fixed step
      "directorFixedStepStart", "physicsFirstFixedStep", "audioFixedUpdate", "S.FixedUpdate",
      "directorAfterFixedUpdate", "animationUpdate", "physicsFixedStep", "physics2DFixedStep", "directorEndFixedStep",
      "delayed.fixedStep",
      // the script phases
      "physicsInterpolate", "physics2DInterpolate", "guiInputEvents", "sendMouseEvents", "treeWindUpdate", "S.Update",
      "directorAfterUpdate", "delayed.afterUpdate", "directorBeforeAnimation", "animationUpdate",
      "directorAfterAnimation", "particlesBeginUpdate", "S.LateUpdate", "directorAfterLateUpdate",
      "delayed.afterLateUpdate",
      // the end of the frame
      "canvasUpdate", "canvasUpdateCameras", "canvasWillRender", "audioUpdate", "clothUpdate", "particlesEndUpdate",
      "substanceUpdate", "updateAllRenderers", "globalIlluminationUpdate", "updateSkinnedMeshes",
      "deliverQueuedSendMessages", "audioEndOfFrame", "directorFrameEnd", "canvasRenderWorld", "canvasRenderCameras",
      // rendering and presenting
      "renderOffscreenCameras", "device.BindBackBuffer", "device.BeginFrame", "renderCameras", "canvasRenderOverlay",
      "guiRepaint", "device.FinishPendingGeometryJobs", "device.BindBackBuffer", "delayed.endOfFrame",
      "device.EndFrame", "device.PresentFrame",
      // the resets
      "clearIntermediateRenderers", "screenManagerUpdate", "inputNextFrame", "clearInputEventQueue",
      "refreshActiveSubShaders", "deliverPendingGameCenterCallback", "device.AdvanceDynamicVBOFrame",
      "device.ResetFrameStats"};
  EXPECT_EQ(Journal(), expected);
}

TEST_F(PlayerLoopTest, FixedStepsFollowTheClockAndTheStatisticsAreClearedAfterPresent) {
  MakeScript("S");
  // A counter replaces the tick clock so that any two readings differ. Time measured around the
  // scripts is then above zero, and the zero in behaviourTicks below comes from clearing it. The
  // counter is static because the lambda captures nothing.
  static uint64_t s_Tick = 0;
  SetPlayerLoopTickClock([] { return ++s_Tick; });
  struct Frame {
    double real;
    int fixedUpdates;
  };
  // A reset at 10 s: one step at time 0; the nominal 0.02 s frame: one step; 0.01 s: none; a
  // 0.1 s frame: five.
  const Frame frames[] = {{10.0, 1}, {10.015625, 1}, {10.025, 0}, {10.125, 5}};
  m_Time->ResetTime(true);
  for (const Frame& frame : frames) {
    Journal().clear();
    m_Clock.Set(frame.real);
    PlayerLoop();
    int fixed = 0;
    for (const std::string& line : Journal()) fixed += line == "S.FixedUpdate";
    EXPECT_EQ(fixed, frame.fixedUpdates) << frame.real;
    // The count seen at the present has to match the FixedUpdate lines of the same frame, so the
    // statistics must be cleared after the present and not before it.
    EXPECT_EQ(m_Device->m_StepsAtPresent, uint32_t(frame.fixedUpdates)) << frame.real;
    EXPECT_EQ(GetFrameTimingStats().fixedStepCount, 0u) << "cleared at present";
    EXPECT_EQ(GetFrameTimingStats().behaviourTicks, 0u);
  }
  // The tick clock is set through a free function and not held by the fixture, so the test itself
  // takes the counter away again.
  SetPlayerLoopTickClock(nullptr);
}

TEST_F(PlayerLoopTest, CallbacksThatBackgroundWorkersQueueRunOnTheMainThreadInTheNextFrame) {
  // Lives on the test's stack while the job and the queued callback hold its address, so both must
  // have finished before the test returns.
  struct Work {
    int runs = 0;
    bool onMainThread = false;
  } work;
  BackgroundJobQueue& background = GetBackgroundJobQueue();
  ASSERT_NE(background.GetJobQueue(), nullptr);
  JobCompletionToken token;
  background.GetJobQueue()->SubmitJob(
      token,
      [](void* data) {
        // Runs on a worker thread. It only queues the inner callback and passes the same data
        // pointer on; the counter is touched later, when a frame runs that callback.
        GetBackgroundJobQueue().AddMainThreadCallback(
            [](void* d) {
              auto* w = static_cast<Work*>(d);
              ++w->runs;
              w->onMainThread = CurrentThreadIsMainThread();
            },
            data);
      },
      &work);
  // Once the wait returns, the callback is in the queue and the worker is done with the data, so
  // the main thread can read the counter. A zero then means that the callback waits for a frame.
  background.GetJobQueue()->WaitForJobCompletion(token);
  EXPECT_EQ(work.runs, 0) << "queued, not run, by the worker";
  m_Time->ResetTime(true);
  PlayerLoop();
  EXPECT_EQ(work.runs, 1);
  EXPECT_TRUE(work.onMainThread);
  // A second frame shows that running a callback also takes it off the queue.
  PlayerLoop();
  EXPECT_EQ(work.runs, 1) << "once";
}

TEST_F(PlayerLoopTest, ARecursiveCallAdvancesTimeLogsAndLeavesTheFrameAlone) {
  LogCapture log;
  TestBehaviour* script = MakeScript("S");
  static int s_Nested = 0;
  // Enters the loop again from inside a script's Update. The nested call has to return before it
  // reaches the script pass, since otherwise this lambda would call itself without end.
  script->m_OnUpdate = [] {
    ++s_Nested;
    PlayerLoop();
  };
  m_Time->ResetTime(true);
  PlayerLoop();
  m_Clock.Set(10.5);
  Journal().clear();
  PlayerLoop();
  EXPECT_EQ(s_Nested, 2);
  EXPECT_EQ(log.Count("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                      "recursively. Please contact Customer Support with a sample project so that we can reproduce "
                      "the problem and troubleshoot it."),
            2u);
  // Two outer calls with one nested call in each give 2 + 2 = 4 frames, and the same two nested
  // calls account for the two log lines above.
  EXPECT_EQ(m_Time->GetFrameCount(), 4) << "the nested calls advanced time too";
  // JournalText joins the entries with spaces, so two Update notes in a row would read as this
  // pair.
  EXPECT_EQ(JournalText().find("S.Update S.Update"), std::string::npos) << "no nested script pass";
  EXPECT_NE(JournalText().find("S.LateUpdate"), std::string::npos) << "the outer frame went on";
}

TEST_F(PlayerLoopTest, ALostDeviceSkipsRenderingButTheFrameCompletes) {
  LogCapture log;
  // Only this service is filled. The other hooks and services keep their defaults and note
  // nothing, which leaves just the device's calls and this one in the journal.
  GetPlayerLoopServices().renderCameras = [](int32_t) { Note("renderCameras"); };
  m_Time->ResetTime(true);
  m_Device->m_Lost = true;
  PlayerLoop();
  EXPECT_EQ(log.Count("Skipped rendering frame because GfxDevice is in invalid state (device lost)"), 1u);
  // Without a recovery the frame leaves out the binding, BeginFrame and the cameras. It still ends
  // and presents, and the dynamic vertex buffers and the statistics still move on to the next
  // frame.
  EXPECT_EQ(JournalText(),
            "device.TryRecover device.EndFrame device.PresentFrame device.AdvanceDynamicVBOFrame "
            "device.ResetFrameStats");

  Journal().clear();
  // The device is still lost when this frame starts. TryRecoverDevice clears the loss, and the
  // same frame then goes on to render without waiting for the next one.
  m_Device->m_Recovers = true;
  PlayerLoop();
  EXPECT_EQ(JournalText(),
            "device.TryRecover device.BindBackBuffer device.BeginFrame renderCameras "
            "device.FinishPendingGeometryJobs device.BindBackBuffer device.EndFrame device.PresentFrame "
            "device.AdvanceDynamicVBOFrame device.ResetFrameStats");
}

// Uses no fixture, since neither setting needs a device or a manager. The test therefore restores
// the service table and the sleeper itself, and its first check needs a process in which no target
// rate has been set yet.
TEST(PlayerLoopSettings, TargetFrameRateAndPreloadPoll) {
  EXPECT_EQ(GetTargetFrameRate(), -1);
  static int32_t s_Told = 0;
  GetPlayerLoopServices().notifyFramerateChange = [](int32_t fps) { s_Told = fps; };
  SetTargetFrameRate(30);
  EXPECT_EQ(GetTargetFrameRate(), 30);
  EXPECT_EQ(s_Told, 30);
  GetPlayerLoopServices() = PlayerLoopServices{};

  static double s_Slept = 0;
  // The replacement notes the length asked for and does not wait, so the poll interval of 0.01 s
  // can be checked without a delay.
  SetPreloadPollSleeper([](double seconds) { s_Slept = seconds; });
  SleepForPreloadPoll();
  EXPECT_EQ(s_Slept, 0.01);
  SetPreloadPollSleeper(nullptr);
}

TEST(PlayerLoopMouse, TheCursorIsInsideWithinTheScreenBoundsInclusive) {
  struct Case {
    float x, y;
    bool known, inside;
  };
  // Static because the service lambdas capture nothing; each round copies its case here before
  // UpdateMouseInsideScreen asks for the position.
  static Case s_Case;
  static bool s_Inside = false;
  PlayerLoopServices& s = GetPlayerLoopServices();
  s.getMousePosition = [](float& x, float& y) {
    x = s_Case.x;
    y = s_Case.y;
    return s_Case.known;
  };
  s.getScreenSize = [](int32_t& w, int32_t& h) {
    w = 640;
    h = 480;
    return true;
  };
  s.setCursorInsideWindow = [](bool inside) { s_Inside = inside; };
  // The first two cases are opposite corners of the 640 x 480 screen, which still count as inside.
  // The next three lie just past x = 0, x = 640 and y = 480. The last is within the bounds, but
  // its position is reported as unknown, and that counts as outside.
  const Case cases[] = {{0, 0, true, true},     {640, 480, true, true},    {-0.5f, 10, true, false},
                        {641, 10, true, false}, {10, 480.5f, true, false}, {10, 10, false, false}};
  for (const Case& c : cases) {
    s_Case = c;
    // Starts from the opposite answer, so a round in which setCursorInsideWindow is not called
    // fails instead of passing on an old value.
    s_Inside = !c.inside;
    UpdateMouseInsideScreen();
    EXPECT_EQ(s_Inside, c.inside) << c.x << ", " << c.y;
  }
  GetPlayerLoopServices() = PlayerLoopServices{};
}

TEST_F(PlayerLoopTest, TheDelayedCallsReadTheClockOfTheManagerInTheSlot) {
  Object* spare = CreateObjectFromClassID(kTimeManagerClassID, 0, kMemBaseObject, kCreateObjectDefault);
  DestroyObject(spare);  // a time manager outside the slot takes no clock with it
  m_Time->ResetTime(true);
  PlayerLoop();
  // Compares addresses: the global source has to be the very object that the manager in the slot
  // holds, and not another one with equal values.
  EXPECT_EQ(&GetFrameTimeSource(), &m_Time->GetFrameTimeSource());
  m_Clock.Set(10.5);
  PlayerLoop();
  EXPECT_EQ(GetFrameTimeSource().GetFrameTime(), m_Time->GetFrameTime());
  EXPECT_EQ(GetFrameTimeSource().GetFrameCount(), 2);
}

TEST_F(PlayerLoopTest, AStopRequestEndsTheFixedStepCatchUpOfTheFrame) {
  MakeScript("S");
  static bool s_Stop = false;
  GetPlayerLoopServices().stopRequested = [] { return s_Stop; };
  m_Time->ResetTime(true);
  m_Clock.Set(10.0);
  PlayerLoop();  // the reset frame
  m_Clock.Set(10.015625);
  PlayerLoop();  // the nominal first step
  struct Frame {
    bool stop;
    int fixedUpdates;
  };
  // Two 0.1 s frames: five steps each unless a stop was asked for.
  const Frame frames[] = {{false, 5}, {true, 0}};
  double now = 10.015625;
  for (const Frame& frame : frames) {
    s_Stop = frame.stop;
    Journal().clear();
    now += 0.1;
    m_Clock.Set(now);
    PlayerLoop();
    int fixed = 0;
    for (const std::string& line : Journal()) fixed += line == "S.FixedUpdate";
    EXPECT_EQ(fixed, frame.fixedUpdates) << frame.stop;
    // Holds for the stopped frame too: ending the catch-up early must not leave the time manager
    // marked as inside a step.
    EXPECT_FALSE(m_Time->IsInFixedStep());
  }
  // The flag is static and outlives the test, so it goes back to its starting value.
  s_Stop = false;
}
