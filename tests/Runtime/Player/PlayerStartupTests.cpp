/*
 * Takes the player through its start stages, pause, focus and shutdown, with a recording
 * PlayerServices in place of the real loads. The stages build on each other:
 * PlayerInitEngineNoGraphics, PlayerInitEngineGraphics, PlayerStartFirstScene and at the end
 * ShutdownPlayer. A load that succeeds puts managers into their slots, which is how later stages
 * find them. Each test has its own temporary data folder, and TearDown shuts the player down if
 * the test started the engine and has not stopped it itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/FlareManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Records what the stages ask of the subsystems that are not built yet; the managers the
// loads would bring are made by hand (any manager stands in where only a slot's occupancy counts).
class RecordingServices final : public PlayerServices {
 public:
  std::vector<std::string> calls;
  // An empty text means success. Any other text is returned as the error of the matching load or
  // GPU check and makes that stage fail.
  std::string noGraphicsError, graphicsError, gpuError;
  int32_t sceneCount = 1;
  uint32_t contentVersion = 0;
  bool scriptCancelsQuit = false;

  std::string LoadGlobalManagersNoGraphics(const std::string& path) override {
    calls.push_back("load1 " + path);
    // A failed load leaves the slots empty, so nothing later can mistake it for a finished one.
    if (noGraphicsError.empty()) {
      for (int32_t slot : {kPlayerSettingsSlot, kBuildSettingsSlot})
        SetManagerInSlot(slot, static_cast<GameManager*>(CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject,
                                                                                 kCreateObjectDefault)));
    }
    return noGraphicsError;
  }
  std::string LoadGlobalManagersGraphics(const std::string& path, const std::string& assets, uint32_t mask) override {
    // The mask is written as a signed number, so one with all 32 bits set reads as -1 in the
    // expected calls.
    calls.push_back("load2 " + path + " " + assets + " " + std::to_string(int32_t(mask)));
    if (graphicsError.empty()) CreateManagerForTests<TimeManager>(kTimeManagerSlot);
    return graphicsError;
  }
  std::string CheckRequiredGraphicsApiVersion() override { return gpuError; }
  // Answers true even when the count is 0, so the case without scenes tests the empty list and not
  // a failed read.
  bool GetBuildScenes(std::string* first, int32_t* count) override {
    *first = "Assets/Main.scene";
    *count = sceneCount;
    return true;
  }
  uint32_t GetContentEngineVersion() override { return contentVersion; }
  void SetPathRemap(const std::string& from, const std::string& to) override {
    calls.push_back("remap " + from + " -> " + to);
  }
  void LoadSceneSync(const std::string& scene, const std::string& level, const std::string& shared, int32_t index,
                     int32_t mode) override {
    calls.push_back("scene " + scene + " " + level + " " + shared + " " + std::to_string(index) + " " +
                    std::to_string(mode));
  }
  void SetAudioSecondaryPause(bool paused) override { calls.push_back(paused ? "audio paused" : "audio resumed"); }
  // The argument is optional: a null pointer records the bare message, while a bool is appended to
  // it, as in OnApplicationFocus(false).
  void SendMessageToAllActiveGameObjects(const char* message, const bool* argument) override {
    calls.push_back(std::string(message) + (argument ? (*argument ? "(true)" : "(false)") : ""));
    // Withdraws the quit request while the message is being delivered, as a script's handler
    // could, so ShutdownPlayer finds it withdrawn when the send returns.
    if (scriptCancelsQuit && std::string(message) == "OnApplicationQuit") SetQuitRequested(false);
  }
  void StopAllAudioSources() override { calls.push_back("stop audio"); }
  void SavePlayerPrefs() override { calls.push_back("save prefs"); }
  void DestroyPersistentManager() override { calls.push_back("destroy persistent manager"); }
  bool Called(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
};

class PlayerStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Clock.Set(5.0);
    // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/velto-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    m_Data = m_Folder + "/Data";
    std::filesystem::create_directory(m_Data);
    SetPlayerServices(&m_Services);
    CreateFileSystem();  // the player's runtime start makes it through the runtime's hook
    // Only the first use in a process makes the background pool, and an earlier case's engine
    // clean-up shuts it down, so each case makes it again.
    GetBackgroundJobQueue().Init();
  }
  void TearDown() override {
    // The shutdown runs first because it still calls the services, for example to stop the audio
    // and save the preferences. A test that shuts the player down itself clears m_Started, so it
    // does not happen a second time here.
    if (m_Started) ShutdownPlayer(true);
    SetPlayerServices(nullptr);
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
  }
  // Any content will do, because the recording service stands in for the load. A test that leaves
  // the file out gets the failure for missing managers.
  void WriteGlobalManagers() {
    FILE* f = std::fopen((m_Data + "/globalgamemanagers").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("stand-in", f);
    std::fclose(f);
  }
  // Sets the flag before the start and whatever its result, so TearDown also cleans up after a
  // start that failed partway.
  bool StartEngine() {
    m_Started = true;
    return PlayerInitEngineNoGraphics(m_Data.c_str());
  }

  ManualClock m_Clock;
  RecordingServices m_Services;
  std::string m_Folder, m_Data;
  bool m_Started = false;
};

}  // namespace

TEST_F(PlayerStartupTest, TheStagesRunInOrderAndTheClockCountsFromTheFirstScene) {
  WriteGlobalManagers();
  static int s_Loaded = 0;
  GetEngineCallbackLists().didLoadGlobalGameManagers.Register([] { ++s_Loaded; });
  ASSERT_TRUE(StartEngine());
  EXPECT_EQ(s_Loaded, 1);
  {
    LogCapture log;
    ASSERT_TRUE(PlayerInitEngineGraphics());
    // A second initialisation reports success without repeating the work, which is why the version
    // line is counted once.
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_EQ(log.Count("Initialize engine version: "), 1u) << "graphics initialise once";
  }
  // The clock reads 5.0 in SetUp, 7.0 at the first scene and 7.5 at the frame. Counted from the
  // first scene the frame is at 7.5 - 7.0 = 0.5 s; counted from SetUp it would be at 2.5 s.
  m_Clock.Set(7.0);
  ASSERT_TRUE(PlayerStartFirstScene());
  // Both path remaps come before the first load, and the managers needed without graphics come
  // before those that need it. The scene follows only when both loads are done.
  const std::vector<std::string> expected = {
      "remap library/velto default resources -> " + m_Folder + "/Data/velto default resources",
      "remap resources/velto_builtin_extra -> Resources/velto_builtin_extra", "load1 globalgamemanagers",
      "load2 globalgamemanagers globalgamemanagers.assets -1",
      "scene Assets/Main.scene level0 sharedassets0.assets 0 2"};
  EXPECT_EQ(m_Services.calls, expected);

  m_Clock.Set(7.5);
  PlayerLoop();
  EXPECT_EQ(GetTimeManager()->GetRealtimeSinceStartupOfFrame(), 0.5) << "counted from the first scene's reset";
  EXPECT_EQ(GetTimeManager()->GetFrameCount(), 1);
  EXPECT_EQ(GetCameraServices().GetDeltaTime(), GetTimeManager()->GetDeltaTime())
      << "the cameras and their flares read the frame's delta time";
  // The query answers 1.0 when no engine is there to ask, so a smaller value shows that the time
  // manager is being read.
  EXPECT_LT(GetCameraServices().GetDeltaTime(), 1.0f);
}

TEST_F(PlayerStartupTest, EngineInitialisationAndCleanupRunTheModuleLists) {
  static std::vector<std::string> s_Module;
  // Static because the registered lambdas capture nothing, and emptied so that a repeated run in
  // the same process does not start with old entries.
  s_Module.clear();
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  // A module creates its interface once the classes are registered.
  lists.initialize.Register([] { s_Module.push_back(IsClassRegistered(kTagManagerClassID) ? "create" : "too early"); });
  lists.cleanup.Register([] { s_Module.push_back("destroy"); });
  WriteGlobalManagers();
  ASSERT_TRUE(StartEngine());
  EXPECT_TRUE(lists.staticModulesRegistered);
  EXPECT_EQ(s_Module, std::vector<std::string>{"create"});
  ShutdownPlayer(true);
  m_Started = false;
  EXPECT_EQ(s_Module, (std::vector<std::string>{"create", "destroy"}));
  EXPECT_EQ(GetCameraServices().GetDeltaTime(), 1.0f) << "the time query goes with the engine";
}

TEST_F(PlayerStartupTest, ShutdownFreesTheFlareManagerWithItsFlares) {
  WriteGlobalManagers();
  ASSERT_TRUE(StartEngine());
  for (int i = 0; i < 3; ++i) GetFlareManager().AddFlare();
  ASSERT_EQ(GetFlareManager().GetEntryCount(), 3u);
  ShutdownPlayer(true);
  m_Started = false;
  EXPECT_EQ(GetFlareManager().GetEntryCount(), 0u) << "a new manager after the shutdown freed the old one";
  // The count check above asked for the manager again and so made a new one. The shutdown has
  // already run, so the test frees it here.
  DestroyFlareManager();
}

TEST_F(PlayerStartupTest, EveryFailingStagePrintsItsLine) {
  // Each case breaks one thing and leaves the rest working; line is the last log line that the
  // failing stage must print.
  struct Case {
    const char* what;
    bool writeManagers;
    const char* noGraphicsError;
    const char* gpuError;
    const char* graphicsError;
    int32_t scenes;
    const char* line;
  };
  const Case cases[] = {
      {"missing managers", false, "", "", "", 1, "No GlobalGameManagers file was found, quitting player!\n"},
      {"corrupt managers", true, "Failed to load InputManager", "", "", 1,
       "PlayerInitEngineNoGraphics settings: Failed to load InputManager\n"},
      {"old GPU", true, "", "needs OpenGL ES 3", "", 1,
       "PlayerInitEngineGraphics: GPU not supported; needs OpenGL ES 3\n"},
      {"no preload data", true, "", "", "PreloadData is missing. It should always be there.", 1,
       "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"},
      {"no scene", true, "", "", "", 0, "PlayerStartFirstScene: the build settings list no scene to load\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a player that has not started, so the fixture is taken down and built again
    // in every round. The framework's own SetUp pairs with the first TearDown here, and its
    // TearDown with the last SetUp.
    TearDown();
    SetUp();
    if (c.writeManagers) WriteGlobalManagers();
    // Every setting is assigned in each round, because SetUp does not reset m_Services and the
    // error of one case would carry over into the next.
    m_Services.noGraphicsError = c.noGraphicsError;
    m_Services.gpuError = c.gpuError;
    m_Services.graphicsError = c.graphicsError;
    m_Services.sceneCount = c.scenes;
    LogCapture log;
    // The chain stops at the first stage that fails, so the last log line is that stage's own. In
    // the old GPU case the first stage passes, the graphics stage fails and the first scene is not
    // tried.
    const bool ok = StartEngine() && PlayerInitEngineGraphics() && PlayerStartFirstScene();
    EXPECT_FALSE(ok);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), c.line);
  }
}

TEST_F(PlayerStartupTest, APauseBetweenTheStagesWaitsForNoClockAndPausingTwiceNotifiesOnce) {
  // A shutdown leaves the player paused for good, and the pause listener stays registered, so
  // this runs in a fresh process.
  RunInFreshProcess(
      [this] {
        WriteGlobalManagers();
        ChangePlayerPauseState(kPlayerPaused, true);
        EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning) << "before the global managers nothing happens";
        ASSERT_TRUE(StartEngine());
        static int s_Notified = 0;
        GetEngineCallbackLists().playerPauseChanged.Register([](bool) { ++s_Notified; });
        // The time manager arrives only with the graphics load, so the pause has to take effect
        // without a clock to stop. The second request finds the state unchanged and tells no
        // listener, which keeps the count at 1.
        ChangePlayerPauseState(kPlayerPaused, true);  // no time manager yet
        ChangePlayerPauseState(kPlayerPaused, true);
        EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
        EXPECT_EQ(s_Notified, 1);
        ASSERT_TRUE(PlayerInitEngineGraphics());
        ASSERT_TRUE(PlayerStartFirstScene());
        // Resuming is a real change again, so the listener runs a second time, now with all stages
        // done and a time manager in its slot.
        ChangePlayerPauseState(kPlayerRunning, true);
        EXPECT_EQ(s_Notified, 2);
        EXPECT_TRUE(m_Services.Called("audio paused"));
        EXPECT_TRUE(m_Services.Called("audio resumed"));
      },
      [this] { TearDown(); });
}

TEST_F(PlayerStartupTest, FocusMessagesDependOnTheContentVersion) {
  WriteGlobalManagers();
  // Set before the start so that it is in place whenever the engine asks. With content of this
  // version, losing the focus sends the message together with its bool argument.
  m_Services.contentVersion = VersionStringToNumber("2.0.0f1");
  ASSERT_TRUE(StartEngine());
  SetPlayerFocus(false);
  EXPECT_TRUE(m_Services.Called("OnApplicationFocus(false)"));
}

TEST_F(PlayerStartupTest, AScriptCancelsAnUnforcedQuitButNotAShutdown) {
  WriteGlobalManagers();
  ASSERT_TRUE(StartEngine() && PlayerInitEngineGraphics() && PlayerStartFirstScene());
  // The reference is kept across the shutdown, so the last check looks at the same queue object
  // and does not ask for the pool anew.
  BackgroundJobQueue& background = GetBackgroundJobQueue();
  ASSERT_TRUE(background.IsInitialized());
  m_Services.scriptCancelsQuit = true;
  // The script withdraws the request during OnApplicationQuit, so the unforced quit ends there: it
  // returns false, no audio is stopped and the player goes on running.
  EXPECT_FALSE(ShutdownPlayer(false));
  EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
  EXPECT_FALSE(m_Services.Called("stop audio"));
  // The script still withdraws the request here, but a forced shutdown goes through all the same.
  EXPECT_TRUE(ShutdownPlayer(true));
  m_Started = false;
  EXPECT_TRUE(m_Services.Called("stop audio"));
  EXPECT_TRUE(m_Services.Called("save prefs"));
  EXPECT_TRUE(m_Services.Called("destroy persistent manager"));
  EXPECT_EQ(GetTimeManager(), nullptr) << "the managers are gone";
  EXPECT_FALSE(IsEngineGraphicsInitialized());
  EXPECT_FALSE(background.IsInitialized()) << "the engine clean-up joined the background workers";
}
