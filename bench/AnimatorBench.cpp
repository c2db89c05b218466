// Animator frames: 100, 500 and 2000 generic animators, each with two layers playing a 1D blend
// tree of three clips of 60 streamed curves keyed at 30 Hz (20 child transforms, a position
// each), prepared and evaluated once per frame with their job groups on the job system's 1, 2
// and 8 workers, against the same frames with the groups spread by oneTBB's parallel_for, and
// against the bare curve sampling of the same clips (what the frame costs beyond it is the
// controller, the blending and the writes), in one run.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"

namespace fx = kinevra::fixtures;

namespace {

constexpr int kBones = 20;  // x 3 position curves = 60 curves per clip
constexpr int kCurves = kBones * 3;
constexpr int kKeyFrames = 31;  // one second at 30 Hz
constexpr int kFramesPerIteration = 10;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr uint32_t kBlendParameter = 1;

struct Clip {
  fx::Blob blob;
  std::vector<GenericBinding> bindings;
  AnimationClip* clip = nullptr;
  explicit Clip(int variant) {
    fx::ClipDesc d;
    d.streamedCurves = kCurves;
    for (int f = 0; f < kKeyFrames; ++f) {
      fx::StreamedFrame frame{float(f) / 30.0f, {}};
      for (int c = 0; c < kCurves; ++c)
        frame.keys.push_back({c, 0.01f * float(c), 0.1f, 1.0f + 0.1f * float(variant), float(f + c)});
      d.frames.push_back(frame);
    }
    d.stopTime = 1.0f;
    d.looping = true;
    fx::BlobBuilder b;
    fx::WriteClip(b, d);
    blob = b.Finish();
    for (int bone = 0; bone < kBones; ++bone) {
      GenericBinding g;
      g.path = AnimationPathHash(("b" + std::to_string(bone)).c_str());
      g.attribute = kAnimatorPosition;
      g.classID = kTransformClassID;
      bindings.push_back(g);
    }
    clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetClipConstant(blob.Root<kinevra::ClipConstant>(), bindings.data(), uint32_t(bindings.size()));
  }
  const kinevra::ClipCurveData& Curves() const { return *blob.Root<kinevra::ClipConstant>()->m_CurveData.Get(); }
};

// Two layers (the second overriding at half weight), each a state playing the tree.
TestController* MakeController(const std::vector<std::unique_ptr<Clip>>& clips) {
  auto* c = static_cast<TestController*>(
      CreateObjectFromClassID(TestController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  fx::BlendNodeDesc root;
  root.type = kinevra::kBlend1D;
  root.paramX = kBlendParameter;
  root.children = {1, 2, 3};
  root.thresholds = {0.0f, 0.5f, 1.0f};
  std::vector<fx::BlendNodeDesc> tree{root};
  for (uint32_t i = 0; i < 3; ++i) {
    fx::BlendNodeDesc leaf;
    leaf.clip = i;
    tree.push_back(leaf);
  }
  fx::ControllerDesc d;
  d.parameters = {{kBlendParameter, kinevra::kFloatType, 0.25f}};
  fx::StateMachineDesc machine;
  machine.states = {{10, 1.0f, {tree}, {}}};
  d.stateMachines = {machine, machine};
  fx::LayerDesc second;
  second.stateMachine = 1;
  second.weight = 0.5f;
  d.layers = {fx::LayerDesc{}, second};
  c->Build(d);
  for (const auto& clip : clips) c->clips.push_back(clip->clip);
  return c;
}

struct Scene {
  std::vector<std::unique_ptr<Clip>> clips;
  TestController* controller = nullptr;
  std::vector<Animator*> animators;
  dynamic_array<DirectorPlayerEntry> entries{kMemTempAlloc};
  explicit Scene(int count) {
    for (int v = 0; v < 3; ++v) clips.push_back(std::make_unique<Clip>(v));
    controller = MakeController(clips);
    for (int i = 0; i < count; ++i) {
      GameObject* go = MakeGameObjectWithComponents("animated", "Transform", nullptr);
      for (int b = 0; b < kBones; ++b) {
        GameObject* bone = MakeGameObjectWithComponents(("b" + std::to_string(b)).c_str(), "Transform", nullptr);
        bone->GetTransform()->SetParent(go->GetTransform());
      }
      auto* a = static_cast<Animator*>(AddComponentByClass(*go, kAnimatorClassID, nullptr, nullptr));
      a->SetController(controller);
      a->Bind();
      a->AddToManager();
      a->SetFloatByHash(kBlendParameter, float(i % 5) * 0.25f);
      animators.push_back(a);
      entries.push_back({a->GetBinding(), a, -1, a->GetBoundPlayable(), 0});
    }
  }
  ~Scene() {
    for (Animator* a : animators) DestroyGameObjectHierarchy(a->GetGameObject());
    DestroyObject(controller);
    for (const auto& clip : clips) DestroyObject(clip->clip);
  }
  // One frame as the director's two phases hand it to the animators.
  void Frame() {
    for (DirectorPlayerEntry& e : entries) DirectorBinding::AdvanceTime(*e.binding, kFrameTime);
    Animator::PrepareAnimators(entries);
    Animator::EvaluateAnimators(entries);
  }
};

void RunFrames(benchmark::State& state, Scene& scene) {
  for (int warm = 0; warm < 3; ++warm) scene.Frame();
  for (auto _ : state)
    for (int f = 0; f < kFramesPerIteration; ++f) scene.Frame();
  benchmark::DoNotOptimize(scene.animators[0]->GetGameObject().GetTransform()->GetChild(0)->GetLocalPosition());
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramesPerIteration * int64_t(scene.animators.size()));
}

// The job system's queue of `workers`.
void BM_AnimatorFrame(benchmark::State& state) {
  CreateJobQueue(int(state.range(1)));
  {
    Scene scene(int(state.range(0)));
    RunFrames(state, scene);
  }
  DestroyJobQueue();
}

void TbbGroup(void (*job)(void*, unsigned), void* animators, unsigned count) {
  tbb::parallel_for(0u, count, [&](unsigned i) { job(animators, i); });
}

// The same frames, each job group spread by oneTBB over `workers` threads plus the caller.
void BM_AnimatorFrameTbb(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(1)) + 1);
  Animator::SetGroupRunner(&TbbGroup);
  {
    Scene scene(int(state.range(0)));
    RunFrames(state, scene);
  }
  Animator::SetGroupRunner(nullptr);
}

// Only the curve sampling: per animator and frame, both layers' three clips sampled at the
// animator's time through their own key caches, on one thread.
void BM_BareCurveSampling(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<std::unique_ptr<Clip>> clips;
  for (int v = 0; v < 3; ++v) clips.push_back(std::make_unique<Clip>(v));
  kinevra::memory::KinevraAllocator alloc;
  std::vector<kinevra::StreamedKeyCache*> caches;
  std::vector<kinevra::CurveSampleBuffer*> buffers;
  for (int i = 0; i < count * 6; ++i) {
    const kinevra::ClipCurveData& curves = clips[size_t(i % 3)]->Curves();
    caches.push_back(kinevra::CreateStreamedKeyCache(curves, kCurves, alloc));
    buffers.push_back(kinevra::CreateClipSampleBuffer(curves, alloc));
  }
  float time = 0.0f;
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerIteration; ++f) {
      time += kFrameTime;
      const float t = time - float(int(time));
      for (int i = 0; i < count * 6; ++i) {
        kinevra::EvaluateAllCurves(clips[size_t(i % 3)]->Curves(), t, *caches[size_t(i)], *buffers[size_t(i)]);
        benchmark::DoNotOptimize(buffers[size_t(i)]->values[kCurves - 1]);
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramesPerIteration * count);
  for (auto* b : buffers) kinevra::DestroyCurveSampleBuffer(b, alloc);
  for (auto* c : caches) kinevra::DestroyStreamedKeyCache(c, alloc);
  for (const auto& clip : clips) DestroyObject(clip->clip);
}

void Counts(benchmark::internal::Benchmark* b) {
  for (int count : {100, 500, 2000})
    for (int workers : {1, 2, 8}) b->Args({count, workers});
}

}  // namespace

BENCHMARK(BM_AnimatorFrame)
    ->ArgNames({"animators", "workers"})
    ->Apply(Counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorFrameTbb)
    ->ArgNames({"animators", "workers"})
    ->Apply(Counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurveSampling)
    ->ArgName("animators")
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  StartAnimatorProgram();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyGenericAnimationBindingCache();
  DestroyDirectorManager();
  return 0;
}
