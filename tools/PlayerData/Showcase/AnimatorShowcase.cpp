// The animator showcase: an "Animated" object whose animator runs a stored controller of one
// layer and two states over the red box below it, "Box". "Wait" plays the clip "Hold", which
// keeps the box at (-2, 3.5), and leaves for "Slide" through a transition at its exit time (the
// end of its one-second clip, no blend); "Slide" plays the clip "Slide", which moves the box in
// a second from (-2, 1) to (2, 1), where it stays (the clip does not loop). The object's
// `AnimatorProbe` script logs the state it sees first and the transition. The animator's stored
// avatar "Box Rig" is a generic rig of the object and its box, whose skeleton node ids are the
// path hashes of the two transforms below the animator ("" and "Box").
#include <cstdio>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarAsset.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"
#include "tools/PlayerData/Scripts/AnimatorProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

namespace fx = kinevra::fixtures;

/// A one-second clip for the animator: the box's position along a straight line, held at its
/// end.
AnimationClip* BoxClip(Scene& scene, const char* name, const Vector3f& from, const Vector3f& to) {
  auto* clip = scene.AddAsset<AnimationClip>(AnimationClip::kClassID);
  clip->SetName(name);
  clip->SetLegacy(false);
  clip->SetWrapMode(kWrapClampForever);
  Vector3Curve curve;
  curve.path = "Box";
  const Vector3f slope = to - from;
  const KeyframeTpl<Vector3f> keys[2] = {{0.0f, from, slope, slope}, {1.0f, to, slope, slope}};
  curve.curve.Assign(keys, keys + 2);
  clip->GetPositionCurves().push_back(curve);
  clip->NotifyChanged();
  return clip;
}

/// The controller's constant: "Wait" (clip 0) goes to "Slide" (clip 1) at exit time 1.
AnimatorController* TwoStateController(Scene& scene, AnimationClip* hold, AnimationClip* slide) {
  fx::ControllerDesc d;
  fx::BlendNodeDesc holdLeaf, slideLeaf;
  holdLeaf.clip = 0;
  slideLeaf.clip = 1;
  fx::TransitionDesc toSlide{1, 0.0f, 1.0f, true};
  const fx::StateDesc wait{::Animator::StringToHash("Wait"), 1.0f, {{holdLeaf}}, {toSlide}};
  const fx::StateDesc sliding{::Animator::StringToHash("Slide"), 1.0f, {{slideLeaf}}, {}};
  d.stateMachines = {{0, 1, {wait, sliding}, {}, {}}};
  d.layers = {{}};
  fx::BlobBuilder builder;
  fx::WriteController(builder, d);
  const std::vector<uint8_t> bytes = builder.Bytes();

  auto* controller = scene.AddAsset<AnimatorController>(AnimatorController::kClassID);
  controller->SetName("Wait Then Slide");
  dynamic_array<PPtr<AnimationClip>> clips(kMemAnimation);
  clips.push_back(PPtr<AnimationClip>(hold));
  clips.push_back(PPtr<AnimationClip>(slide));
  controller->SetClips(clips);
  if (!controller->SetControllerBlob(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "velto_make_player_data: the animator showcase's controller does not pass its check\n");
    return nullptr;
  }
  return controller;
}

/// The generic avatar of the animated object (node 0, path "") and its box (node 1, "Box").
AvatarAsset* BoxRig(Scene& scene) {
  fx::AvatarDesc d;
  d.skeleton.parents = {-1, 0};
  d.skeleton.ids = {AnimationPathHash(""), AnimationPathHash("Box")};
  fx::BlobBuilder builder(1 << 16);
  fx::WriteAvatar(builder, d);
  const std::vector<uint8_t> bytes = builder.Bytes();
  auto* avatar = scene.AddAsset<AvatarAsset>(AvatarAsset::kClassID);
  avatar->SetName("Box Rig");
  if (!avatar->SetAvatarBlob(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "velto_make_player_data: the animator showcase's avatar does not pass its check\n");
    return nullptr;
  }
  return avatar;
}

}  // namespace

bool BuildAnimator(Scene& scene) {
  FlatPalette palette;
  if (!AddFlatPaletteAndCamera(scene, palette)) return false;
  AnimationClip* hold = BoxClip(scene, "Hold", Vector3f(-2, 3.5f, 0), Vector3f(-2, 3.5f, 0));
  AnimationClip* slide = BoxClip(scene, "Slide", Vector3f(-2, 1, 0), Vector3f(2, 1, 0));
  AnimatorController* controller = TwoStateController(scene, hold, slide);
  if (!controller) return false;
  GameObject* animated = scene.AddObject("Animated", {"Animator"}, Vector3f(0, 0, 0));
  scene.AddDrawnChild(*animated, "Box", scene.Cube(), palette.red, Vector3f(-2, 3.5f, 0));
  auto* animator = ComponentOf<::Animator>(*animated, kAnimatorClassID);
  animator->SetController(controller);
  AvatarAsset* rig = BoxRig(scene);
  if (!rig) return false;
  animator->SetAvatarObject(rig);
  return scene.AddScript(*animated, ClassOf<Battle::AnimatorProbe>()) != nullptr;
}

}  // namespace showcase
