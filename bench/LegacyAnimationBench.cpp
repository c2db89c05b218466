// Legacy animation: 30 Animation components, each with 4 playing states on one layer over 60
// curves (20 child transforms with a position, a rotation and a scale curve), advanced and
// sampled for 1000 frames, against the standard peer of a flat loop that evaluates the same
// curves at the same times and blends them with glm into an array. The difference is the
// component's binding, layer weights, masks and writes into the transforms.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"

namespace {

// Builds clips and animated hierarchies once, then times the animation manager against a
// hand-written blend that reads the very same clip objects. The two sides are comparable only
// while their constants agree: four states of weight 0.25, speeds 1.0 to 1.3, two-second looping
// clips and a 1/60 s frame. Both keep a running time that goes on from one iteration to the next.
constexpr int kComponents = 30;
constexpr int kStates = 4;
constexpr int kBones = 20;  // x 3 curves = 60 curves per clip
constexpr int kFrames = 1000;
constexpr double kFrameTime = 1.0 / 60.0;

AnimationClip* MakeClip(int variant) {
  auto* clip = static_cast<AnimationClip*>(
      CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  clip->SetName(("clip" + std::to_string(variant)).c_str());
  clip->SetWrapMode(kWrapLoop);
  // The paths b0 to b19 are also the names of the child objects made in Scene, and this match is
  // what ties a curve to a bone. Change both together.
  for (int b = 0; b < kBones; ++b) {
    const std::string path = "b" + std::to_string(b);
    const float s = 0.1f * float(variant + 1);
    // The references p, r and k are used only within this pass, because the next emplace_back on
    // the same list may move its elements.
    auto& p = clip->GetPositionCurves().emplace_back();
    p.path = path.c_str();
    auto& r = clip->GetRotationCurves().emplace_back();
    r.path = path.c_str();
    auto& k = clip->GetScaleCurves().emplace_back();
    k.path = path.c_str();
    // Nine keys, 0.25 s apart, cover 0 to 2 s. That length is repeated as the 2.0f wrap range in
    // the glm benchmark.
    for (int f = 0; f <= 8; ++f) {
      const float t = float(f) * 0.25f;
      p.curve.AddKey(AnimationCurveVector3::Keyframe(t, Vector3f(s * f, float(b), -s * f)));
      const float angle = 0.2f * float(f + variant);
      // A unit quaternion about the y axis holds the sine and cosine of half the turn, so angle is
      // half the rotation. Variant 1 at key 2 has angle 0.6 and turns the bone by 1.2 radians.
      r.curve.AddKey(AnimationCurveQuaternion::Keyframe(t, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle))));
      k.curve.AddKey(AnimationCurveVector3::Keyframe(t, Vector3f(1.0f + s * f, 1.0f, 1.0f)));
    }
  }
  // The curves were filled through references, behind the clip's back, so it is told about the
  // change once all keys are in.
  clip->NotifyChanged();
  return clip;
}

// All components share the same four clips, while each has its own root, 20 bones and playback
// states. The struct holds plain pointers and destroys none of these objects.
struct Scene {
  std::vector<AnimationClip*> clips;
  std::vector<Animation*> animations;
  Scene() {
    for (int v = 0; v < kStates; ++v) clips.push_back(MakeClip(v));
    for (int c = 0; c < kComponents; ++c) {
      GameObject* root = MakeGameObjectWithComponents("Root", "Transform", nullptr);
      for (int b = 0; b < kBones; ++b) {
        GameObject* bone = MakeGameObjectWithComponents(("b" + std::to_string(b)).c_str(), "Transform", nullptr);
        bone->GetTransform()->SetParent(root->GetTransform(), 0);
      }
      auto* animation = static_cast<Animation*>(AddComponentByClass(*root, Animation::kClassID, nullptr, nullptr));
      for (AnimationClip* clip : clips) animation->AddClip(clip);
      for (int s = 0; s < animation->GetStateCount(); ++s) {
        AnimationState* state = animation->GetStateAt(s);
        state->SetEnabled(true);
        // Four states at 0.25 add up to a full weight of 1, which the glm loop relies on when it
        // sums without dividing.
        state->SetWeightImmediate(false, 0.25f);
        // Different speeds make the states drift apart, so the four are sampled at different
        // times. The glm benchmark's speeds array must list the same values.
        state->SetSpeed(1.0f + 0.1f * float(s));
      }
      animations.push_back(animation);
    }
  }
};

// Built on the first call, from inside a benchmark, when main has already set up the object model.
// A namespace-scope object would be constructed before main and find no runtime.
Scene& GetScene() {
  static Scene scene;
  return scene;
}

void BM_LegacyAnimation_30x4x60(benchmark::State& state) {
  Scene& scene = GetScene();
  AnimationManager* manager = GetAnimationManager();
  double time = 0.0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      time += kFrameTime;
      manager->Update(time, false);
    }
  }
  benchmark::DoNotOptimize(scene.animations[0]->GetGameObject().GetTransform()->GetChild(0)->GetLocalPosition());
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kComponents);
}

// The same curves at the same times, blended with glm into a flat pose array.
void BM_GlmFlatBlend_30x4x60(benchmark::State& state) {
  Scene& scene = GetScene();
  struct Pose {
    glm::vec3 position, scale;
    glm::quat rotation;
  };
  std::vector<Pose> poses(size_t(kComponents) * kBones);
  double time = 0.0;
  const float speeds[kStates] = {1.0f, 1.1f, 1.2f, 1.3f};
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      time += kFrameTime;
      float t[kStates];
      // Wrapped times depend only on the state, so they are computed once per frame for all
      // components. At time 2.5 the state with speed 1.2 reaches 3.0, which wraps to 1.0.
      for (int s = 0; s < kStates; ++s) t[s] = WrapAnimationTime(0.0f, 2.0f, kWrapLoop, float(time * speeds[s]));
      for (int c = 0; c < kComponents; ++c)
        for (int b = 0; b < kBones; ++b) {
          glm::vec3 position(0.0f), scale(0.0f);
          // Starts as all zeros because it is a sum, not an identity rotation. Its dot product
          // with the first q is 0, so that one is never flipped.
          glm::quat rotation(0.0f, 0.0f, 0.0f, 0.0f);
          for (int s = 0; s < kStates; ++s) {
            AnimationClip& clip = *scene.clips[size_t(s)];
            const Vector3f p = clip.GetPositionCurves()[size_t(b)].curve.Evaluate(t[s]);
            const Vector3f k = clip.GetScaleCurves()[size_t(b)].curve.Evaluate(t[s]);
            const Quaternionf r = clip.GetRotationCurves()[size_t(b)].curve.Evaluate(t[s]);
            // glm's constructor takes w first, unlike Quaternionf as used in MakeClip.
            glm::quat q(r.w, r.x, r.y, r.z);
            // q and -q are the same rotation, but adding opposite signs would cancel out. Flipping
            // q to the side of the running sum keeps the blend on the short way round.
            if (glm::dot(q, rotation) < 0.0f) q = -q;
            position += 0.25f * glm::vec3(p.x, p.y, p.z);
            scale += 0.25f * glm::vec3(k.x, k.y, k.z);
            rotation = rotation + 0.25f * q;
          }
          Pose& pose = poses[size_t(c) * kBones + size_t(b)];
          pose.position = position;
          pose.scale = scale;
          // A weighted sum of unit quaternions is generally shorter than 1, so it is scaled back
          // to unit length.
          pose.rotation = glm::normalize(rotation);
        }
    }
    benchmark::DoNotOptimize(poses.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kComponents);
}

}  // namespace

BENCHMARK(BM_LegacyAnimation_30x4x60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlmFlatBlend_30x4x60)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // The animation classes are registered before the object model is initialized, and no clip or
  // component is created until a benchmark asks for the scene.
  InitializeRuntime();
  RegisterAnimationClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
