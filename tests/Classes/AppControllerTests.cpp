/*
 * Runs the whole app controller in process, from launch through activation, frames and pause to
 * termination, against a data folder freshly built in a temporary directory. Each test starts a
 * fresh process, installs the file system, launches the application, makes it active and then
 * turns the main run loop by hand, because the engine's graphics and first scene start from there.
 * The first test drives time through a fake clock and inspects the loaded scene and the frame
 * counts. The second follows the managed runtime and uses a shutdown callback to record which
 * managers still exist when it stops.
 */
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "Classes/EngineBridge.h"
#include "Classes/SendMessageQueue.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/BatchDelete.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Seconds, moved forward only by the test body, so that frame times do not depend on how fast the
// machine runs.
double s_Now = 0.0;
double ReadClock() { return s_Now; }

// A data folder written by the build's data tool.
std::string MakeDataFolder() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/velto-app-XXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  // The data sits one level down because the tests use its parent as the application's folder, and
  // remove that parent to clean up.
  const std::string folder = std::string(pattern) + "/Data";
  std::filesystem::create_directories(folder);
  // The player's packed sounds, which the maker gives clips to (and the scene's music source).
  std::filesystem::copy_file(VELTO_PLAYER_SOUNDS, folder + "/sharedassets0.resource");
  // The tool's path is a string literal joined at compile time. A failing tool is reported but the
  // folder is still returned, so the checks after it will fail as well.
  const std::string command = VELTO_MAKE_PLAYER_DATA " " + folder;
  EXPECT_EQ(std::system(command.c_str()), 0);
  return folder;
}

// An internal call queued before main, as every engine one is.
int ProbeAnswer() { return 42; }
// The name is given without a parameter list; the lookup in the second test adds the parentheses.
VELTO_UNDECLARED_INTERNAL_CALL("VeltoTests.Probe::Answer", ProbeAnswer);

// What the runtime's shutdown found of the engine: the managers gone, the persistent manager not.
bool s_ShutdownSawTimeManager = true;
// Both flags start at the opposite of what the second test expects, so a callback that never ran
// cannot pass for a correct shutdown.
bool s_ShutdownSawPersistentManager = false;
void NoteShutdownOrder() {
  s_ShutdownSawTimeManager = GetTimeManager() != nullptr;
  s_ShutdownSawPersistentManager = GetPersistentManager() != nullptr;
}
}  // namespace

// Frames are counted against a baseline: three by hand, one more from resigning, none while
// paused. After that a single frame shows that the time spent paused does not enter the frame
// time.
TEST(AppController, ResignAndBecomeActivePauseTheEngineAndTheFirstFrameBackIsNominal) {
  // The app's termination ends the runtime for the process, so each app runs in a process of
  // its own.
  RunInFreshProcess([] {
    // The fake clock goes in before the first reading, which is taken while it still stands at 0
    // and before the application exists.
    SetTimeSinceStartupClock(&ReadClock);
    GetTimeSinceStartup();
    const std::string data = MakeDataFolder();
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    DetectSystemVersion();  // the system-version flags allow OpenGL ES 3
    // Declared ahead of the controller, so it captures the launch and outlives the controller.
    LogCapture log;
    VeltoAppController app(std::filesystem::path(data).parent_path().string(), data);
    Application::Shared().Launch(&app);
    EXPECT_TRUE(IsBatchDeleteThreadRunning()) << "engine initialisation starts the deferred deletion";
    EXPECT_STREQ(GetBatchDeleteThreadName(), "BatchDeleteObjects");
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);  // startVelto: graphics and the first scene
    // Activation leaves the start to the run loop, so readiness can be asked for only after the
    // loop has been turned. A failed ASSERT returns from the lambda at once, which also skips the
    // termination and the folder's removal.
    ASSERT_TRUE(appReady);
    EXPECT_TRUE(IsBuiltinResourceTableInitialized()) << "the graphics side registers the built-in resources";
    ASSERT_NE(GetMainGfxDevice(), nullptr);
    EXPECT_EQ(GetMainGfxDevice()->GetRenderer(), kRendererOpenGLES3) << "the OpenGL ES device over EGL";
    for (int32_t slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot,
                         kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot})
      EXPECT_NE(FindManagerBySlot(slot), nullptr) << "the first start-up phase filled slot " << slot;
    TimeManager* time = GetTimeManager();
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->IsPersistent()) << "loaded from globalgamemanagers";
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfClass(kGameObjectClassID, gameObjects, false);
    std::set<std::string> names;
    for (Object* object : gameObjects) names.insert(object->GetName());
    // Comparing sets catches a missing or an unexpected name, but two objects sharing a name would
    // count as one.
    EXPECT_EQ(names, (std::set<std::string>{"Ground", "Player", "Weapon", "Shadow", "Main Camera", "Panel",
                                            "Sprite Plain", "Sprite Tinted", "Sprite Small", "Music"}))
        << "level0's game objects";
    // The music source played its clip on awake; the frame loop's audio update started it.
    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfClass(kAudioSourceClassID, sources, false);
    ASSERT_EQ(sources.size(), 1u);
    auto* music = static_cast<AudioSource*>(sources[0]);
    ASSERT_NE(music->GetAudioClip(), nullptr) << "the clip is read from the scene's shared assets";
    EXPECT_EQ(music->GetAudioClip()->GetName(), std::string("MusicLoop"));
    // The scene's script assets bind their classes; its text asset is there with its text.
    dynamic_array<Object*> assets(kMemTempAlloc);
    FindObjectsOfClass(kGameScriptClassID, assets, false);
    std::set<std::string> scripts;
    for (Object* script : assets) {
      // A script asset can load without its class being found, so the binding is checked apart
      // from the class names gathered below.
      EXPECT_NE(static_cast<GameScript*>(script)->GetManagedClass(), nullptr) << script->GetName();
      scripts.insert(static_cast<GameScript*>(script)->GetClassName());
    }
    EXPECT_EQ(scripts, (std::set<std::string>{"Sentry", "Lookout"}));
    // The array still holds the scripts from the search above.
    assets.clear();
    FindObjectsOfClass(kTextAssetClassID, assets, false);
    std::set<std::string> texts;
    // Only objects whose class is exactly the text asset count; whatever else the search returns
    // is passed over before the cast. Name and text are joined into one string, so a single
    // comparison covers both.
    for (Object* text : assets)
      if (text->GetClassID() == kTextAssetClassID)
        texts.insert(std::string(text->GetName()) + ": " + static_cast<TextAsset*>(text)->GetScript().c_str());
    EXPECT_EQ(texts, std::set<std::string>{"Orders: hold the ridge"});
    // The drawn part of the scene: the panel's mesh reached its renderer, the sprites theirs.
    dynamic_array<Object*> drawn(kMemTempAlloc);
    FindObjectsOfClass(kMeshRendererClassID, drawn, false);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(static_cast<MeshRenderer*>(drawn[0])->GetCachedMesh(), nullptr);
    drawn.clear();
    FindObjectsOfClass(kSpriteRendererClassID, drawn, false);
    ASSERT_EQ(drawn.size(), 3u);
    for (Object* renderer : drawn) {
      Sprite* sprite = static_cast<SpriteRenderer*>(renderer)->GetSprite();
      ASSERT_NE(sprite, nullptr);
      // The sprite being there does not show that its texture is, so the reference to it is
      // resolved too.
      EXPECT_NE(sprite->GetRenderData().texture.Dereference(), nullptr);
    }
    // The scene's camera draws through the engine's render loop, over the screen's viewport.
    Camera* camera = nullptr;
    for (Object* object : gameObjects)
      if (std::string(object->GetName()) == "Main Camera")
        camera = static_cast<Camera*>(static_cast<GameObject*>(object)->QueryComponentDerivedFrom(kCameraClassID));
    ASSERT_NE(camera, nullptr);
    // The cast yields null for any other kind of render loop, so this checks the type installed as
    // well as its presence.
    auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
    ASSERT_NE(loop, nullptr) << "engine start-up installs the render loop's factory";
    EXPECT_GT(camera->GetPixelRect().width, 0.0f) << "the cameras see the screen's size";

    // Start-up has already run frames, so the later counts are relative to this one.
    const int32_t started = time->GetFrameCount();  // the game view's first frames
    // A native plug-in's message reaches the scene's script in the next frame.
    QueueSendMessage("Player/Weapon", "OnSighted", "a plug-in's scout");
    // Queuing alone must not run the script; its line may appear only after a repaint.
    EXPECT_EQ(log.Text().find("OnSighted a plug-in's scout"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
      // A 64th of a second is exact in binary, so adding it repeatedly gathers no rounding error.
      s_Now += 0.015625;
      app.Repaint();
    }
    EXPECT_NE(log.Text().find("Weapon (Lookout): OnSighted a plug-in's scout\n"), std::string::npos);
    EXPECT_EQ(time->GetFrameCount(), started + 3);
    // Where audio is not running there is no channel to look at, so the playback checks are left
    // out and the test can still pass.
    if (GetAudioManagerPtr() && GetAudioManagerPtr()->IsRunning()) {
      EXPECT_TRUE(music->GetChannel().IsValid()) << "the music plays";
      EXPECT_TRUE(GetAudioManager().GetLiveSources().Contains(music->GetLiveNode()));
    }
    EXPECT_EQ(loop->queueMax, kTransparentQueueEnd) << "the frames ran the camera's loop to its transparent list";

    s_Now += 0.015625;
    app.WillResignActive();  // one more frame, then paused
    EXPECT_TRUE(EngineIsPaused());
    // Three repaints plus the one frame that resigning runs.
    EXPECT_EQ(time->GetFrameCount(), started + 4);
    // Half a minute passes while paused; the repaint after it must neither count a frame nor run
    // one.
    s_Now += 30.0;
    app.Repaint();
    EXPECT_EQ(time->GetFrameCount(), started + 4) << "no frames while paused";

    app.DidBecomeActive();
    EXPECT_FALSE(EngineIsPaused());
    // Taken after the resume and before the first repaint, so the difference is that one frame's
    // step.
    const double before = time->GetFrameTime();
    s_Now += 0.015625;
    app.Repaint();
    // The clock has moved 30.015625 s since the last frame, yet the step is the nominal 0.02. The
    // comparison is exact, so the expected step has to be the float widened to double: 0.02
    // written as a double differs from it by about 4.5e-10.
    EXPECT_EQ(time->GetFrameTime(), before + double(0.02f)) << "not the 30 s of the pause";

    EXPECT_TRUE(log.Contains("-> applicationWillResignActive()"));
    Application::Shared().Terminate();
    EXPECT_TRUE(log.Contains("-> applicationWillTerminate()"));
    EXPECT_FALSE(IsBatchDeleteThreadRunning()) << "and the engine cleanup stops it";
    EXPECT_FALSE(IsBuiltinResourceTableInitialized());
    // Removes the whole temporary directory, not just the data folder inside it.
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
    SetTimeSinceStartupClock(nullptr);
  });
}

// Follows the runtime through its life: initialised by the launch, still up after a frame, gone
// after termination. It leaves the real clock in place because no frame times are compared.
TEST(AppController, LaunchStartsTheManagedRuntimeAndCleanupStopsItAfterTheEngine) {
  // The app's termination ends the runtime for the process, so each app runs in a process of
  // its own.
  RunInFreshProcess([] {
    const std::string data = MakeDataFolder();
    ASSERT_FALSE(std::filesystem::exists(data + "/Managed/Metadata/global-metadata.dat"))
        << "the managed classes are compiled in; no metadata file is needed";
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    LogCapture log;
    // Registered before the launch so that it is in place whenever the runtime stops; it only
    // records what it sees, and the checks come after termination.
    GetModuleScriptingClassCleanupCallbacks().Register(&NoteShutdownOrder);
    VeltoAppController app(std::filesystem::path(data).parent_path().string(), data);
    Application::Shared().Launch(&app);

    ASSERT_TRUE(RuntimeApi::IsInitialized());
    EXPECT_EQ(std::string(RuntimeApi::GetDataDirectory()), data + "/Managed");
    EXPECT_EQ(std::string(RuntimeApi::GetConfigDirectory()), data + "/Managed");
    // Comparing addresses shows that the lookup leads to this very function and not merely to some
    // entry of that name.
    EXPECT_EQ(ResolveInternalCall("VeltoTests.Probe::Answer()"), reinterpret_cast<const void*>(&ProbeAnswer))
        << "registered by its full managed name at launch";
    ManagedClass* objectClass =
        RuntimeApi::ClassFromName(RuntimeApi::OpenAssembly("VeltoEngine.dll"), "VeltoEngine", "Object");
    ASSERT_NE(objectClass, nullptr);
    // Creating an instance shows that the runtime can allocate objects of the class, not just find
    // it by name, before any scene is loaded.
    ManagedObject* object = RuntimeApi::NewObject(objectClass);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), objectClass);

    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    ASSERT_TRUE(appReady);
    // One frame runs first, so the shutdown is tested on an engine that has been working and not
    // merely started.
    app.Repaint();
    EXPECT_TRUE(RuntimeApi::IsInitialized());
    Application::Shared().Terminate();

    EXPECT_FALSE(RuntimeApi::IsInitialized());
    // The callback filled in these flags during the termination above.
    EXPECT_FALSE(s_ShutdownSawTimeManager) << "the runtime stops after the engine cleanup";
    EXPECT_TRUE(s_ShutdownSawPersistentManager) << "and before the persistent manager goes";
    GetModuleScriptingClassCleanupCallbacks().Unregister(&NoteShutdownOrder);
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
  });
}
