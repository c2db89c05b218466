#include "Classes/PlatformQueries.h"

#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"

int32_t ClampTargetFrameRate(int32_t targetFrameRate) {
  if (targetFrameRate <= 0) return 30;
  return targetFrameRate > 60 ? 60 : targetFrameRate;
}

int32_t EngineGetTargetFrameRate() { return ClampTargetFrameRate(GetTargetFrameRate()); }

int32_t EngineGetAppInBackgroundBehavior() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings ? settings->iosAppInBackgroundBehavior : 0;
}

bool EngineGetUseOSAutorotation() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings ? settings->useOSAutorotation : true;
}

bool EngineGetDisableDepthAndStencilBuffers() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings && settings->disableDepthAndStencilBuffers;
}

int32_t EngineGetQualityAntiAliasing() { return 0; }

bool EngineUsesLinearColorSpace() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings && settings->GetActiveColorSpace() == 1;
}
