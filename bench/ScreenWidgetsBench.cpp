// The shared screen widgets' per-frame work: 500 size-easing widgets stepped once (the easing
// and the widget's width and height) and 500 wobbling cards advanced one frame (the ping-pong
// rotation tween), each against a plain loop doing the same arithmetic on an array.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Game/Screens/RoomSeatView.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
constexpr int32_t kCount = 500;
// Time step in seconds for both wobble benchmarks, so they advance by equal frames.
constexpr float kFrame = 1.0f / 60.0f;

VE::GameObject* NewObject(const char* name) { return RuntimeApi::New<VE::GameObject>(MakeManagedString(name)); }

void BM_SizeEasingFrame_500(benchmark::State& state) {
  std::vector<Game::SizeEasing*> easings;
  for (int32_t i = 0; i < kCount; ++i) {
    VE::GameObject* object = NewObject("Badge");
    // The sprite is added first so that it is already on the object when the easing's Awake runs.
    object->AddComponentGeneric<Tarq::UISprite>();
    auto* easing = object->AddComponentGeneric<Game::SizeEasing>();
    easing->Awake();
    easings.push_back(easing);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Sizes go back to 100 to 139 before each step, outside the timing. Otherwise they would carry
    // over from one iteration to the next, and the loop would end up timing sizes that have
    // already settled.
    for (int32_t i = 0; i < kCount; ++i) easings[size_t(i)]->size = 100.0f + float(i % 40);
    state.ResumeTiming();
    for (Game::SizeEasing* easing : easings) easing->Update();
  }
  benchmark::DoNotOptimize(easings.back()->widget->GetWidth());
}

void BM_PlainSizeEasing_500(benchmark::State& state) {
  std::vector<float> sizes(kCount);
  std::vector<int32_t> widths(kCount), heights(kCount);
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < kCount; ++i) sizes[size_t(i)] = 100.0f + float(i % 40);
    state.ResumeTiming();
    for (size_t i = 0; i < sizes.size(); ++i) {
      // Closes a fifth of the gap to 68: a size of 100 becomes 100 - 32 * 0.2 = 93.6, and the cast
      // below cuts it to a width and height of 93.
      sizes[i] += (68.0f - sizes[i]) * 0.2f;
      widths[i] = heights[i] = int32_t(sizes[i]);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(widths.back());
}

void BM_WobblingCardsFrame_500(benchmark::State& state) {
  std::vector<Tarq::TweenRotation*> tweens;
  for (int32_t i = 0; i < kCount; ++i) {
    auto* card = NewObject("Card")->AddComponentGeneric<Game::UnitCard>();
    card->StartWobble();
    // Read only after StartWobble, so the list holds the tween that call leaves in the card.
    tweens.push_back(card->wobbleTween);
  }
  float now = 0.0f;
  for (auto _ : state) {
    // The clock runs on across iterations and nothing is reset: a ping-pong tween keeps moving, so
    // every frame does comparable work.
    now += kFrame;
    for (Tarq::TweenRotation* tween : tweens) tween->Advance(kFrame, now);
  }
  benchmark::DoNotOptimize(tweens.back()->get_transform()->get_localRotation());
}

void BM_PlainWobble_500(benchmark::State& state) {
  // The same ping-pong factor and an angle about z turned into a quaternion per card.
  std::vector<float> factors(kCount, 0.0f), speeds(kCount, 1.0f / 0.2f);
  std::vector<VE::Quaternion> rotations(kCount);
  for (auto _ : state) {
    for (size_t i = 0; i < factors.size(); ++i) {
      // The speed is 5 per second, so a frame adds about 0.083 and a full sweep from 0 to 1 takes
      // 12 frames.
      float f = factors[i] + speeds[i] * kFrame;
      if (f > 1.0f) {
        // Reflects the overshoot back into range and turns around: 1.05 becomes 1 - 0.05 = 0.95.
        // The branch below mirrors this at zero, where -0.03 becomes 0.03.
        f = 1.0f - (f - std::floor(f));
        speeds[i] = -speeds[i];
      } else if (f < 0.0f) {
        f = -f - std::floor(-f);
        speeds[i] = -speeds[i];
      }
      factors[i] = f;
      // Maps the factor 0 to 1 onto -5 to 5 degrees, then halves it and converts to radians, since
      // a quaternion holds the sine and cosine of half the angle.
      const float half = (-5.0f + 10.0f * f) * 0.5f * 0.017453292f;
      rotations[i] = VE::Quaternion{0.0f, 0.0f, std::sin(half), std::cos(half)};
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(rotations.back());
}
}  // namespace

BENCHMARK(BM_SizeEasingFrame_500);
BENCHMARK(BM_PlainSizeEasing_500);
BENCHMARK(BM_WobblingCardsFrame_500);
BENCHMARK(BM_PlainWobble_500);

int main(int argc, char** argv) {
  // Must come before the run, because the benchmarks create managed objects as soon as they start.
  StartManagedBenchWorld("ScreenWidgetsBench", true);
  return RunBenchmarks(argc, argv);
}
