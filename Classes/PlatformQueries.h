#pragma once
// The player settings and quality values the platform shell asks the engine for.

#include <cstdint>

/// A target frame rate as the display link uses it: 30 for 0 or less, at most 60.
int32_t ClampTargetFrameRate(int32_t targetFrameRate);
/// ClampTargetFrameRate of the game's target frame rate.
int32_t EngineGetTargetFrameRate();
/// "iosAppInBackgroundBehavior" (0 without player settings).
int32_t EngineGetAppInBackgroundBehavior();
/// "useOSAutorotation" (true without player settings).
bool EngineGetUseOSAutorotation();
/// "disableDepthAndStencilBuffers" (false without player settings).
bool EngineGetDisableDepthAndStencilBuffers();
/// The anti-aliasing sample count of the current quality level; 0 by default (the quality
/// settings hold no levels yet).
int32_t EngineGetQualityAntiAliasing();
/// Whether the active colour space is linear.
bool EngineUsesLinearColorSpace();
