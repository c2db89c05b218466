#pragma once
// Loading the global managers into manager slots 0-22 at start-up, in two phases, from the
// data file "globalgamemanagers" (the manager of slot i is its object i + 1). Both return an
// empty text on success and the message on failure; the player prints it after
// "PlayerInitEngineNoGraphics settings: " or "PlayerInitEngineGraphics: " and stops.
// Main thread; the persistent manager must exist.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

/// The first phase: PlayerSettings, InputManager, BuildSettings, GraphicsSettings,
/// QualitySettings and RuntimeInitializeOnLoadManager, each required.
CoreString LoadGlobalManagersNoGraphics(const char* path);
/// The second phase: every slot of the mask whose class is in the build (missing ones stay
/// empty), then the preload data of the asset file (its object 1), the assets it lists and the
/// rest of the asset file; then the instance ids move apart from the start-up ones.
CoreString LoadGlobalManagersGraphics(const char* path, const char* assetPath, int32_t slotMask);
