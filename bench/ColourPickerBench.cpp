// The colour picker's Select by colour over a 256 x 256 field (every texel's colour sampled
// from the three eight-key curves and compared), against a plain C++ loop evaluating the same
// eight-key curves as cubic Hermite segments with flat tangents and doing the same search.
#include <benchmark/benchmark.h>

#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/UIColorPickerWidget.h"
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
// Both benchmarks find the spot in a square field whose colour lies nearest a wanted one. The
// first attaches a picker to a managed object and times only its SelectColour call; the second
// walks the field itself, taking each channel from Hermite. Both alternate between the two wanted
// colours. main starts the managed world before the benchmarks run, because the picker is created
// inside it.
constexpr int32_t kSide = 256;
constexpr float kRed[8] = {1, 1, 0, 0, 0, 1, 1, 0.5f};
constexpr float kGreen[8] = {0, 1, 1, 1, 0, 0, 0, 0.5f};
constexpr float kBlue[8] = {0, 0, 0, 1, 1, 1, 0, 0.5f};
// Colours the searches look for: the texel search must scan the whole field for each.
const VE::Color kWanted[] = {{0.2f, 0.7f, 0.4f, 1.0f}, {0.9f, 0.1f, 0.6f, 1.0f}};

void BM_PickerSelect_256x256(benchmark::State& state) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Picker"));
  // The object stays inactive until both components are attached and the field has its size, so
  // activation finds them in place.
  object->SetActive(false);
  auto* field = object->AddComponentGeneric<Tarq::UITexture>();
  field->SetDimensions(kSide, kSide);
  auto* picker = object->AddComponentGeneric<Tarq::UIColorPickerWidget>();
  object->SetActive(true);
  picker->Start();
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(picker->SelectColour(kWanted[(i++) & 1]));
}

// Holds the end keys outside 0 to 1; inside, it blends two neighbouring keys, with k capped at 6
// so that k + 1 stays in the array. At x = 0.5, x * 7 is 3.5, so k is 3, t is 0.5 and green blends
// 1 and 0 into 0.5.
float Hermite(const float (&values)[8], float x) {
  if (x <= 0.0f) return values[0];
  if (x >= 1.0f) return values[7];
  const int32_t k = int32_t(x * 7.0f) < 7 ? int32_t(x * 7.0f) : 6;
  const float t = x * 7.0f - float(k);
  const float t2 = t * t, t3 = t2 * t;
  return (2.0f * t3 - 3.0f * t2 + 1.0f) * values[k] + (-2.0f * t3 + 3.0f * t2) * values[k + 1];
}

void BM_PlainHermiteSearch_256x256(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    const VE::Color want = kWanted[(i++) & 1];
    float best = 3.402823466e+38f, bx = 0.0f, by = 0.0f;
    for (int32_t y = 0; y < kSide; ++y) {
      const float fy = float(y - 1) / float(kSide);
      for (int32_t x = 0; x < kSide; ++x) {
        const float fx = float(x - 1) / float(kSide);
        float r = Hermite(kRed, fx), g = Hermite(kGreen, fx), b = Hermite(kBlue, fx);
        // Below the middle the hue is scaled towards black, above it blended towards white: at fy
        // = 0.75, u is 0.5 and a channel of 0 becomes 0.5.
        if (fy < 0.5f) {
          r *= fy * 2.0f, g *= fy * 2.0f, b *= fy * 2.0f;
        } else {
          const float u = fy * 2.0f - 1.0f;
          r += (1.0f - r) * u, g += (1.0f - g) * u, b += (1.0f - b) * u;
        }
        const float d = (r - want.r) * (r - want.r) + (g - want.g) * (g - want.g) + (b - want.b) * (b - want.b);
        // Squared distances rank like true ones, so no root is needed; a tie keeps the earlier
        // texel.
        if (d < best) best = d, bx = fx, by = fy;
      }
    }
    benchmark::DoNotOptimize(bx);
    benchmark::DoNotOptimize(by);
  }
}

}  // namespace

BENCHMARK(BM_PickerSelect_256x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHermiteSearch_256x256)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  StartManagedBenchWorld("ColourPickerBench", true);
  return RunBenchmarks(argc, argv);
}
