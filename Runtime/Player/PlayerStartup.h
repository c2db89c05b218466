#pragma once
// The player's outer shell, as the platform layer drives it on the main thread:
//
//   InitializeRuntime                      (core)
//   PlayerInitEngineNoGraphics(data)       engine without graphics, data archive, first managers
//   PlayerInitEngineGraphics()             graphics side, GPU check, remaining managers
//   PlayerStartFirstScene()                the initial scene and build scene 0
//   frames (PlayerLoop), with ChangePlayerPauseState and SetPlayerFocus in between
//   ShutdownPlayer(true), CleanupRuntime
//
// Each stage prints one console line and returns false on failure; the platform layer then
// ends the process with exit status 1.

#include <cstdint>

extern const char* const kGlobalGameManagersFileName;        // "globalgamemanagers"
extern const char* const kGlobalGameManagersAssetsFileName;  // "globalgamemanagers.assets"
extern const char* const kFirstLevelFileName;                // "level0"
extern const char* const kFirstSharedAssetsFileName;         // "sharedassets0.assets"

enum PlayerPauseState : int32_t { kPlayerRunning = 0, kPlayerPaused = 2 };

bool PlayerInitEngineNoGraphics(const char* dataFolder);
bool PlayerInitEngineGraphics();
/// Creates the initial scene and loads build scene 0; false (with its line) when the build
/// lists no scene.
bool PlayerStartFirstScene();
/// Loads build scene 0 synchronously after resetting the clock; false without a scene.
bool LoadFirstScene();
/// The default resources are the data folder's own ("velto default resources" inside it), so a
/// player started on another data folder reads that folder's, not the bundle's.
void RegisterDefaultResourcePaths(const char* dataFolder);

void ChangePlayerPauseState(int32_t state, bool notify);
int32_t GetPlayerPauseState();
void SetPlayerAudioPause(int32_t state);
void SetPlayerFocus(bool focused);
/// False when a script cancelled a quit that was not forced.
bool PlayerPrepareQuit(bool force);
bool ShutdownPlayer(bool force);
