/*
 * Maps a showcase's name to the function that fills its scene and to its time scale, through one
 * constant table. The entry found by name is what the manager adjustment and the level writer then
 * take.
 */
#include "tools/PlayerData/Showcase/Showcase.h"

#include <iterator>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

// Rows without a third value keep the time scale of 1. A name must hold no space, since the list
// of names is separated by spaces.
const Entry kShowcases[] = {
    {"physics3d", &BuildPhysics3D, 10.0f},
    {"physics2d", &BuildPhysics2D, 10.0f},
    {"particles", &BuildParticles, 3.0f},
    {"lighting", &BuildLighting},
    {"deferred", &BuildDeferred},
    {"text", &BuildText},
    {"legacy-animation", &BuildLegacyAnimation, 10.0f},
    {"widget-sprites", &BuildWidgetSprites},
    {"canvas", &BuildCanvas},
    {"command-buffers", &BuildCommandBuffers},
    {"audio", &BuildAudio},
    {"cloth", &BuildCloth, 10.0f},
    {"lod-flares", &BuildLODFlares},
    {"touch-joystick", &BuildTouchJoystick},
    {"widget-bars", &BuildWidgetBars},
    {"widget-buttons", &BuildWidgetButtons},
    {"ui-graphics", &BuildUIGraphics},
    {"ui-layout", &BuildUILayout},
    {"widget-popups", &BuildWidgetPopups},
    {"animator", &BuildAnimator},
};

}  // namespace

const Entry* FindShowcase(const std::string& name) {
  for (const Entry& entry : kShowcases)
    if (name == entry.name) return &entry;
  return nullptr;
}

std::string ShowcaseNames() {
  std::string names;
  for (const Entry& entry : kShowcases) names += (names.empty() ? "" : " ") + std::string(entry.name);
  return names;
}

void AdjustManager(const Entry& entry, int32_t slot, Object& manager) {
  // The slot alone tells the manager's type, so the cast must stay behind this test.
  if (slot == kTimeManagerSlot) static_cast<TimeManager&>(manager).SetTimeScale(entry.timeScale);
}

bool WriteShowcaseLevel(const Entry& entry, const std::string& folder) {
  Scene scene;
  scene.SetFolder(folder);
  // A failed build stops before the write, so a half-filled scene reaches no file.
  return entry.build(scene) && scene.Write(folder);
}

}  // namespace showcase
