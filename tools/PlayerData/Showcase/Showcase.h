#pragma once
// The showcase data folders: one small scene per engine subsystem, each run by the player like
// any data folder (`velto --data <build>/Classes/Showcase/<name>`). The data builder writes one
// with `--showcase <name>`: the global managers as for every folder (adjusted per showcase), then
// the showcase's "level0".

#include <cstdint>
#include <string>

class Object;
namespace Tarq {
struct UIAtlas;
}

namespace showcase {

class Scene;

struct Entry {
  const char* name;
  /// Fills the scene; false (with a message) when it cannot be made.
  bool (*build)(Scene& scene);
  /// The time manager's time scale: scenes that move run their simulated seconds faster than
  /// the real ones, so that a short headless run sees them settle.
  float timeScale = 1.0f;
};

/// The showcase of the name, or null.
const Entry* FindShowcase(const std::string& name);
/// Every showcase's name, separated by spaces (for the usage line).
std::string ShowcaseNames();
/// Adjusts a global manager of the showcase's folder before it is written.
void AdjustManager(const Entry& entry, int32_t slot, Object& manager);
/// Builds the showcase's scene and writes its "level0" and "sharedassets0.assets".
bool WriteShowcaseLevel(const Entry& entry, const std::string& folder);

// The showcases, one source file each.
bool BuildPhysics3D(Scene& scene);
bool BuildPhysics2D(Scene& scene);
bool BuildParticles(Scene& scene);
bool BuildLighting(Scene& scene);
bool BuildDeferred(Scene& scene);
bool BuildText(Scene& scene);
bool BuildLegacyAnimation(Scene& scene);
bool BuildWidgetSprites(Scene& scene);
bool BuildCanvas(Scene& scene);
bool BuildCommandBuffers(Scene& scene);
bool BuildAudio(Scene& scene);
bool BuildCloth(Scene& scene);
bool BuildLODFlares(Scene& scene);
bool BuildTouchJoystick(Scene& scene);
bool BuildWidgetBars(Scene& scene);
bool BuildWidgetButtons(Scene& scene);
bool BuildUIGraphics(Scene& scene);
bool BuildUILayout(Scene& scene);
bool BuildWidgetPopups(Scene& scene);
bool BuildAnimator(Scene& scene);
/// The widget atlas prefab (its texture and the UIAtlas over the widget shader), shared by the
/// widget showcases.
Tarq::UIAtlas* AddWidgetAtlas(Scene& scene);

}  // namespace showcase
