// The widget toolkit's per-frame work: one frame of anchor refreshes over 1000 widgets (ten
// chains of 50 and a fan of 499 on one hub, updated in reverse order) against an O(N)
// topological pass over the same edges in plain C++; 8000 vertices through the geometry
// buffer's panel transform against glm's mat4 x vec4; 1000 springs of one frame at 1/60 s
// stepped millisecond by millisecond against the closed form 1 - (1 - t)^n with std::pow; 1000
// running position, scale, colour and alpha tweens (ping-pong, eased, through the default curve)
// against a plain loop computing the same eased factors with std::sin and std::pow.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Drawing/UIGeometryBuffer.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
// One hub, ten chains of 50 and 499 fan widgets add up to this. Both anchor benchmarks build the
// chains first and fill the fan up to this count, so a value below 501 would leave more rectangles
// than the item count reports.
constexpr int32_t kRects = 1000;
constexpr int32_t kVertices = 8000;
constexpr int32_t kSprings = 1000;
constexpr float kFrame = 1.0f / 60.0f;

// Filled in by main before the benchmarks run; the anchor benchmark uses it without a null check.
TimeManager* g_Time = nullptr;

void BM_AnchorRefresh_1000(benchmark::State& state) {
  std::vector<Tarq::UIWidget*> widgets;
  // A null target leaves the widget unanchored, which is used for the hub alone. A target is
  // created before the widgets anchored to it, so it stands earlier in the vector.
  auto make = [&](Tarq::UIWidget* target) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("W"));
    Tarq::UIWidget* widget = object->AddComponentGeneric<Tarq::UIWidget>();
    // The same four offsets that the plain pass adds to l, b, r and t.
    if (target) widget->SetAnchors(target->get_gameObject(), 1, 1, -1, -1);
    widgets.push_back(widget);
    return widget;
  };
  Tarq::UIWidget* hub = make(nullptr);
  hub->SetDimensions(4000, 4000);
  for (int32_t chain = 0; chain < 10; ++chain) {
    Tarq::UIWidget* previous = hub;
    for (int32_t i = 0; i < 50; ++i) previous = make(previous);
  }
  while (int32_t(widgets.size()) < kRects) make(hub);
  for (auto _ : state) {
    // The time manager moves on before the widgets do, so every round of updates belongs to a new
    // frame.
    g_Time->Update();
    // Creation order reversed visits the dependents first: the tail of a chain is updated while
    // its target is still waiting, and the hub comes last.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) (*it)->Update();
  }
  benchmark::DoNotOptimize(widgets.back()->GetWidth());
  state.SetItemsProcessed(state.iterations() * kRects);
  // The library may call this function several times while it settles on an iteration count, so
  // widgets left behind would pile up from call to call.
  for (Tarq::UIWidget* widget : widgets) VE::Object::DestroyImmediateKeepAssets(widget->get_gameObject());
}

// The same edges resolved by one pass in dependency order: each rectangle's four edges are its
// target's edges plus fixed offsets.
void BM_TopologicalAnchorPass_1000(benchmark::State& state) {
  // The target is an index into the same vector, or -1 for the hub. A target's index is lower than
  // that of the rectangle using it, which is what lets a single forward pass resolve them all.
  struct Rect {
    int32_t target;
    float l, b, r, t;
  };
  std::vector<Rect> rects;
  // A 4000 by 4000 square about the origin, the size given to the hub widget.
  rects.push_back({-1, -2000, -2000, 2000, 2000});
  for (int32_t chain = 0; chain < 10; ++chain) {
    int32_t previous = 0;
    for (int32_t i = 0; i < 50; ++i) {
      rects.push_back({previous, 0, 0, 0, 0});
      // The rectangle just added becomes the next target, so the first chain takes indices 1 to 50
      // and the second 51 to 100.
      previous = int32_t(rects.size()) - 1;
    }
  }
  while (int32_t(rects.size()) < kRects) rects.push_back({0, 0, 0, 0, 0});
  for (auto _ : state) {
    // Starts at 1 because the hub's target of -1 would become a huge index once cast to size_t.
    for (size_t i = 1; i < rects.size(); ++i) {
      const Rect& target = rects[size_t(rects[i].target)];
      // Each link is 2 narrower than its target: the 50th in a chain runs from -1950 to 1950, so
      // it is 3900 wide.
      rects[i].l = target.l + 1;
      rects[i].b = target.b + 1;
      rects[i].r = target.r - 1;
      rects[i].t = target.t - 1;
    }
    benchmark::DoNotOptimize(rects.data());
    // Every round writes the same values, so the compiler has to be told that memory is observed
    // or it could drop the repeated stores.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRects);
}

// Half scale with a shear and an offset: (10, 20, 0) goes to x = 5 + 2 + 12 = 19 and y = 10 - 7 =
// 3. Both transform benchmarks use it.
VE::Matrix4x4 PanelMatrix() {
  VE::Matrix4x4 m = VE::Matrix4x4::ScalingMatrix(VE::Vector3{0.5f, 0.5f, 1.0f});
  m.m01 = 0.1f;
  m.m03 = 12.0f;
  m.m13 = -7.0f;
  return m;
}

void BM_GeometryTransform_8000(benchmark::State& state) {
  auto* buffer = RuntimeApi::New<Tarq::UIGeometryBuffer>();
  // 97 and 89 share no factor, so the pairs repeat only after 8633 vertices and all 8000 are
  // distinct.
  for (int32_t i = 0; i < kVertices; ++i) buffer->verts->Add(VE::Vector3{float(i % 97), float(i % 89), 0.0f});
  const VE::Matrix4x4 m = PanelMatrix();
  for (auto _ : state) {
    buffer->TransformToPanel(m, false);
    benchmark::DoNotOptimize(buffer->transformedVerts->buffer->Data());
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_GlmTransform_8000(benchmark::State& state) {
  std::vector<glm::vec3> in(kVertices), out(kVertices);
  for (int32_t i = 0; i < kVertices; ++i) in[size_t(i)] = glm::vec3(float(i % 97), float(i % 89), 0.0f);
  const VE::Matrix4x4 p = PanelMatrix();
  // glm takes the elements column by column, while m03 is row 0, column 3. Listing them by rows
  // would transpose the matrix and move the offset out of the last column.
  const glm::mat4 m(p.m00, p.m10, p.m20, p.m30, p.m01, p.m11, p.m21, p.m31, p.m02, p.m12, p.m22, p.m32, p.m03, p.m13,
                    p.m23, p.m33);
  for (auto _ : state) {
    // A w of 1 brings the offset in; the result's w is dropped without a divide, which suits a
    // matrix whose last row is 0, 0, 0, 1.
    for (size_t i = 0; i < in.size(); ++i) out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SpringLerpFactor_1000(benchmark::State& state) {
  std::vector<float> strengths(kSprings);
  // Strengths run from 1 to 20, each used 50 times.
  for (int32_t i = 0; i < kSprings; ++i) strengths[size_t(i)] = 1.0f + float(i % 20);
  float sum = 0.0f;
  for (auto _ : state) {
    for (float s : strengths) sum += Tarq::TarqMath::SpringLerpFactor(s, kFrame);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSprings);
}

void BM_SpringClosedFormPow_1000(benchmark::State& state) {
  std::vector<float> strengths(kSprings);
  for (int32_t i = 0; i < kSprings; ++i) strengths[size_t(i)] = 1.0f + float(i % 20);
  // 16.67 ms rounds to 17 steps. It is worked out ahead of the timed loop.
  const float steps = std::round(kFrame * 1000.0f);
  float sum = 0.0f;
  for (auto _ : state) {
    // For a strength of 10 this is 1 - 0.99^17, about 0.157.
    for (float s : strengths) sum += 1.0f - std::pow(1.0f - s * 0.001f, steps);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSprings);
}

constexpr int32_t kTweens = 1000;

void BM_TweenFrame_1000(benchmark::State& state) {
  std::vector<Tarq::UITweenBase*> tweens;
  std::vector<VE::GameObject*> objects;
  // Each object carries four tweens, so 250 objects make the 1000; the count has to stay a
  // multiple of 4.
  for (int32_t i = 0; i < kTweens / 4; ++i) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("T"));
    object->AddComponentGeneric<Tarq::UIWidget>();
    objects.push_back(object);
    Tarq::UITweenBase* started[] = {Tarq::TweenPosition::BeginLocal(object, 2.0f, VE::Vector3{50.0f, 10.0f, 0.0f}),
                                    Tarq::TweenScale::Begin(object, 2.0f, VE::Vector3{2.0f, 2.0f, 1.0f}),
                                    Tarq::TweenColor::Begin(object, 2.0f, VE::Color{1.0f, 0.0f, 0.0f, 1.0f}),
                                    Tarq::TweenAlpha::Begin(object, 2.0f, 0.0f)};
    for (Tarq::UITweenBase* tween : started) {
      tween->style = Tarq::UITweenBase::Style::PingPong;
      tween->easing = Tarq::UITweenBase::Easing::EaseInOut;
      tween->useRealTime = false;
      tweens.push_back(tween);
    }
  }
  float now = 0.0f;
  for (auto _ : state) {
    // The clock passed in grows by the same step as the delta, so the two arguments agree from
    // frame to frame.
    now += kFrame;
    for (Tarq::UITweenBase* tween : tweens) tween->Advance(kFrame, now);
  }
  benchmark::DoNotOptimize(tweens.back()->factor);
  state.SetItemsProcessed(state.iterations() * kTweens);
  for (VE::GameObject* object : objects) VE::Object::DestroyImmediateKeepAssets(object);
}

// The values animated on one object; four consecutive tweens of the plain loop write one entry.
struct PlainTweenTarget {
  float position[3], scale[3], colour[4], alpha;
};

void BM_PlainEasedBlend_1000(benchmark::State& state) {
  constexpr float kTwoPi = 6.28318530717959f;
  // A speed of 0.5 per second matches the tweens' 2 s duration: 120 frames from 0 to 1. The sign
  // of the speed holds the direction.
  std::vector<float> factors(kTweens), speeds(kTweens, 0.5f);
  std::vector<PlainTweenTarget> targets(kTweens / 4);
  const float from = 0.0f;
  for (auto _ : state) {
    for (int32_t i = 0; i < kTweens; ++i) {
      float& f = factors[size_t(i)];
      f += speeds[size_t(i)] * kFrame;
      if (f > 1.0f) {
        // Overshoot is reflected back from the end: 1.005 becomes 0.995 and the factor then runs
        // down.
        f = 1.0f - (f - std::floor(f));
        speeds[size_t(i)] = -speeds[size_t(i)];
      } else if (f < 0.0f) {
        f = -f;
        // Drops whole turns, so the reflected factor stays below 1 even after a step longer than
        // the range.
        f -= std::floor(f);
        speeds[size_t(i)] = -speeds[size_t(i)];
      }
      // Eases in and out: 0, 0.5 and 1 stay put, while 0.25 drops to about 0.091.
      float v = f - std::sin(f * kTwoPi) / kTwoPi;
      // The default curve's Hermite segment (slope 1 at both keys).
      const float v3 = std::pow(v, 3.0f), v2 = v * v;
      // The terms cancel to v apart from rounding, so this adds the curve's arithmetic without
      // changing the motion.
      v = (v3 - 2.0f * v2 + v) + (-2.0f * v3 + 3.0f * v2) + (v3 - v2);
      // Tween 6, for example, writes the scale of target 1.
      PlainTweenTarget& t = targets[size_t(i / 4)];
      switch (i % 4) {
        case 0:
          for (float& p : t.position) p = from * (1.0f - v) + 50.0f * v;
          break;
        case 1:
          for (float& p : t.scale) p = 1.0f * (1.0f - v) + 2.0f * v;
          break;
        case 2:
          for (float& c : t.colour) c = 1.0f + (0.0f - 1.0f) * v;
          break;
        default: t.alpha = 1.0f + (0.0f - 1.0f) * v; break;
      }
    }
    benchmark::DoNotOptimize(targets.data());
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}

BENCHMARK(BM_AnchorRefresh_1000);
BENCHMARK(BM_TopologicalAnchorPass_1000);
BENCHMARK(BM_GeometryTransform_8000);
BENCHMARK(BM_GlmTransform_8000);
BENCHMARK(BM_SpringLerpFactor_1000);
BENCHMARK(BM_SpringClosedFormPow_1000);
BENCHMARK(BM_TweenFrame_1000);
BENCHMARK(BM_PlainEasedBlend_1000);
}  // namespace

int main(int argc, char** argv) {
  StartManagedBenchWorld("WidgetToolkitBench", false);
  // Read after the world has started, since the manager is fetched from it.
  g_Time = GetTimeManager();
  return RunBenchmarks(argc, argv);
}
