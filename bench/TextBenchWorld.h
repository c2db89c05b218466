#pragma once
// The world the text benchmarks run in: the runtime with the player's and the font's classes,
// DejaVu Sans's bytes, and a main device; then the benchmarks, then the tear-down.

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Text/Font.h"

namespace text_bench {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// Runs the benchmarks with `device` as the main device; `before` and `after` run inside the
/// world, around the benchmarks.
inline int RunInTextWorld(int argc, char** argv, GfxDevice& device, std::vector<char>& dejaVuBytes,
                          const std::function<void()>& before = {}, const std::function<void()>& after = {}) {
  InitializeRuntime();
  std::ifstream in(kDejaVuSans, std::ios::binary);
  dejaVuBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  RegisterPlayerClasses();
  RegisterFontClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  RunClassInitializers();
  SetMainGfxDevice(&device);
  if (before) before();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (after) after();
  SetMainGfxDevice(nullptr);
  CleanupAllClasses();
  CleanupRuntime();
  return 0;
}

}  // namespace text_bench
