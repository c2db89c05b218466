// The immediate-mode GUI showcase's scene: everything it shows is the script's and the default
// skin's; the camera clears to black so that the skin's translucent fills are read off the
// frame as they are.
#include "tools/PlayerData/IMGUIShowcase.h"

#include "tools/PlayerData/Scripts/GUIShowcase.h"

bool WriteIMGUIShowcaseLevel(const std::string& folder, ScriptedCameraLevelWriter write) {
  return write(folder, ClassOf<Battle::GUIShowcase>(), ColorRGBAf(0, 0, 0, 1), {});
}
