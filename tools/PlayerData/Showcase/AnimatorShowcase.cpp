// The animator showcase: an "Animated" object whose animator runs a stored controller of one
// layer and two states over the red box below it, "Box". "Wait" plays the clip "Hold", which
// keeps the box at (-2, 3.5), and leaves for "Slide" through a transition at its exit time (the
// end of its one-second clip, no blend); "Slide" plays the clip "Slide", which moves the box in
// a second from (-2, 1) to (2, 1), where it stays (the clip does not loop). The object's
// `AnimatorProbe` script logs the state it sees first and the transition. The animator's stored
// avatar "Box Rig" is a generic rig of the object and its box, whose skeleton node ids are the
// path hashes of the two transforms below the animator ("" and "Box").
//
// Beside it stands "Figure", a humanoid of boxes on the stored humanoid avatar "Box Figure":
// one transform per human bone it needs, named after the bone, each carrying a box along its
// segment, and an animator whose one state "Raise" plays the clip "Raise Arm", which takes the
// muscle "Right Arm Down-Up" from 0 to 1 in two seconds and holds it there: the right arm turns
// from straight out sideways to straight up about its shoulder.
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarAsset.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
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

/// The clip of the figure's one state: "Right Arm Down-Up" from 0 to 1 in two seconds, held.
AnimationClip* RaiseArmClip(Scene& scene) {
  auto* clip = scene.AddAsset<AnimationClip>(AnimationClip::kClassID);
  clip->SetName("Raise Arm");
  clip->SetLegacy(false);
  clip->SetWrapMode(kWrapClampForever);
  FloatCurve curve;
  curve.attribute = "Right Arm Down-Up";
  curve.classID = kAnimatorClassID;
  const KeyframeTpl<float> keys[2] = {{0.0f, 0.0f, 0.5f, 0.5f}, {2.0f, 1.0f, 0.5f, 0.5f}};
  curve.curve.Assign(keys, keys + 2);
  clip->GetFloatCurves().push_back(curve);
  clip->NotifyChanged();
  return clip;
}

AnimatorController* RaiseController(Scene& scene, AnimationClip* raise) {
  fx::ControllerDesc d;
  fx::BlendNodeDesc leaf;
  leaf.clip = 0;
  d.stateMachines = {{0, 1, {{::Animator::StringToHash("Raise"), 1.0f, {{leaf}}, {}}}, {}, {}}};
  d.layers = {{}};
  fx::BlobBuilder builder;
  fx::WriteController(builder, d);
  const std::vector<uint8_t> bytes = builder.Bytes();
  auto* controller = scene.AddAsset<AnimatorController>(AnimatorController::kClassID);
  controller->SetName("Raise The Arm");
  dynamic_array<PPtr<AnimationClip>> clips(kMemAnimation);
  clips.push_back(PPtr<AnimationClip>(raise));
  controller->SetClips(clips);
  if (!controller->SetControllerBlob(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "velto_make_player_data: the animator showcase's figure controller does not pass its check\n");
    return nullptr;
  }
  return controller;
}

/// Where each bone's box lies in the bone's space (centre, size), and its colour: the upper
/// arms green, the lower arms yellow, the hands orange, the rest blue.
struct BoneBox {
  Vector3f centre, size;
  Material* material;
};
BoneBox BoxOfBone(int32_t bone, const FlatPalette& palette) {
  using namespace kinevra::human;
  const float side = bone == kLeftUpperArm || bone == kLeftLowerArm || bone == kLeftHand ? -1.0f : 1.0f;
  switch (bone) {
    case kHips: return {Vector3f(0, -0.05f, 0), Vector3f(0.6f, 0.2f, 0.2f), palette.blue};
    case kSpine: return {Vector3f(0, 0.3f, 0), Vector3f(0.5f, 0.6f, 0.2f), palette.blue};
    case kHead: return {Vector3f(0, 0.2f, 0), Vector3f(0.3f, 0.35f, 0.3f), palette.blue};
    case kLeftUpperLeg:
    case kRightUpperLeg:
    case kLeftLowerLeg:
    case kRightLowerLeg: return {Vector3f(0, -0.3f, 0), Vector3f(0.15f, 0.6f, 0.15f), palette.blue};
    case kLeftFoot:
    case kRightFoot: return {Vector3f(0, -0.05f, 0.1f), Vector3f(0.15f, 0.1f, 0.3f), palette.blue};
    case kLeftUpperArm:
    case kRightUpperArm: return {Vector3f(side * 0.2f, 0, 0), Vector3f(0.4f, 0.16f, 0.16f), palette.green};
    case kLeftLowerArm:
    case kRightLowerArm: return {Vector3f(side * 0.2f, 0, 0), Vector3f(0.4f, 0.2f, 0.2f), palette.yellow};
    default: return {Vector3f(side * 0.1f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), palette.orange};
  }
}

/// The figure: its bones' transforms in the reference pose below the animated object, each with
/// its box, and the stored humanoid avatar of the same transforms.
bool AddFigure(Scene& scene, const FlatPalette& palette) {
  AnimationClip* raise = RaiseArmClip(scene);
  AnimatorController* controller = RaiseController(scene, raise);
  if (!controller) return false;
  const fx::HumanRigDesc rig = fx::BoxFigureRig();
  fx::BlobBuilder builder(1 << 16);
  fx::WriteRigAvatar(builder, rig);
  const std::vector<uint8_t> bytes = builder.Bytes();
  auto* avatar = scene.AddAsset<AvatarAsset>(AvatarAsset::kClassID);
  avatar->SetName("Box Figure");
  if (!avatar->SetAvatarBlob(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "velto_make_player_data: the animator showcase's humanoid avatar does not pass its check\n");
    return false;
  }

  GameObject* figure = scene.AddObject("Figure", {"Animator"}, Vector3f(1.5f, 3, 0));
  std::vector<GameObject*> bones;
  for (size_t i = 0; i < rig.bones.size(); ++i) {
    const fx::HumanBoneDesc& bone = rig.bones[i];
    GameObject* parent = figure;
    for (size_t k = 0; k < i; ++k)
      if (rig.bones[k].bone == bone.parentBone) parent = bones[k];
    const char* name = kinevra::HumanBoneName(bone.bone);
    GameObject* object = scene.AddChild(*parent, name, {}, Vector3f(bone.offset[0], bone.offset[1], bone.offset[2]));
    const BoneBox box = BoxOfBone(bone.bone, palette);
    scene.AddDrawnChild(*object, (std::string(name) + " Box").c_str(), scene.Cube(), box.material, box.centre,
                        box.size);
    bones.push_back(object);
  }
  auto* animator = ComponentOf<::Animator>(*figure, kAnimatorClassID);
  animator->SetController(controller);
  animator->SetAvatarObject(avatar);
  return true;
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
  return scene.AddScript(*animated, ClassOf<Battle::AnimatorProbe>()) != nullptr && AddFigure(scene, palette);
}

}  // namespace showcase
