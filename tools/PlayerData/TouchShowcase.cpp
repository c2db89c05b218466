// The touch showcase's scene: the gesture manager is added by the camera's script when the
// scene wakes, with its default settings (no picking, so every move is a swipe).
#include "tools/PlayerData/TouchShowcase.h"

#include "tools/PlayerData/Scripts/GestureProbe.h"

bool WriteTouchShowcaseLevel(const std::string& folder, ScriptedCameraLevelWriter write) {
  return write(folder, ClassOf<Battle::GestureProbe>(), ColorRGBAf(0.05f, 0.05f, 0.08f, 1), {});
}
