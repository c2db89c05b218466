// The legacy animation showcase: two flat boxes, each with an animation component that plays its
// stored clip on load, clamped for ever at the clip's end. "Slide" moves the red box from
// (-2, 3.5) to (2, 3.5) in a second, "Grow" scales the yellow box at (0, 1) from 0.5 to 1.5 in
// a second, both along straight lines (each key's slopes are the segment's). Half way along,
// the slide's event calls "OnClipEvent" with "halfway" on the red box's script, which logs it.
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "tools/PlayerData/Scripts/ClipEventProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

/// A one-second clip of one transform curve on the animated object itself, from `from` to `to`.
AnimationClip* StraightClip(Scene& scene, const char* name, bool scale, const Vector3f& from, const Vector3f& to) {
  auto* clip = scene.AddAsset<AnimationClip>(AnimationClip::kClassID);
  clip->SetName(name);
  clip->SetWrapMode(kWrapClampForever);
  Vector3Curve curve;
  const Vector3f slope = to - from;
  const KeyframeTpl<Vector3f> keys[2] = {{0.0f, from, slope, slope}, {1.0f, to, slope, slope}};
  curve.curve.Assign(keys, keys + 2);
  (scale ? clip->GetScaleCurves() : clip->GetPositionCurves()).push_back(curve);
  clip->NotifyChanged();
  return clip;
}

void Animate(GameObject& object, AnimationClip* clip) {
  auto* animation = ComponentOf<Animation>(object, Animation::kClassID);
  animation->SetClip(clip);
  animation->AddClip(clip);
  animation->SetWrapMode(kWrapClampForever);
  animation->SetPlayAutomatically(true);
}

}  // namespace

bool BuildLegacyAnimation(Scene& scene) {
  FlatPalette palette;
  if (!AddFlatPaletteAndCamera(scene, palette)) return false;
  AnimationClip* slide = StraightClip(scene, "Slide", false, Vector3f(-2, 3.5f, 0), Vector3f(2, 3.5f, 0));
  AnimationClip* grow = StraightClip(scene, "Grow", true, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1.5f, 1.5f, 1.5f));
  AnimationEvent halfway;
  halfway.time = 0.5f;
  halfway.functionName = CoreString("OnClipEvent");
  halfway.stringParameter = CoreString("halfway");
  slide->AddEvent(halfway);
  GameObject* slider =
      scene.AddDrawn("Slider", scene.Cube(), palette.red, Vector3f(-2, 3.5f, 0), Vector3f(1, 1, 1), {"Animation"});
  Animate(*slider, slide);
  if (!scene.AddScript(*slider, ClassOf<Battle::ClipEventProbe>())) return false;
  Animate(*scene.AddDrawn("Grower", scene.Cube(), palette.yellow, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f),
                          {"Animation"}),
          grow);
  return true;
}

}  // namespace showcase
