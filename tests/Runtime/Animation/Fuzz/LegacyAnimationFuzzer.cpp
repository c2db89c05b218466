// libFuzzer target over the legacy Animation component's remote and stored data, chosen at build
// time (VELTO_FUZZ_ENTRY: FuzzNetworkState or FuzzAnimationRead). Built with -DVELTO_FUZZ=ON and
// clang; run each on its corpus folder beside this file:
//   build-fuzz/tests/Runtime/Animation/velto_animation_network_state_fuzzer
//   tests/Runtime/Animation/Fuzz/network_state_corpus build-fuzz/tests/Runtime/Animation/velto_animation_read_fuzzer
//   tests/Runtime/Animation/Fuzz/animation_read_corpus
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "tests/Runtime/Animation/Fuzz/LegacyAnimationFuzzEntries.h"

namespace {
int SilentConsole(int, const char*, va_list) { return 0; }
Animation* g_Animation = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  RegisterAnimationClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  GameObject* go = MakeGameObjectWithComponents("Root", "Transform", nullptr);
  g_Animation = static_cast<Animation*>(AddComponentByClass(*go, Animation::kClassID, nullptr, nullptr));
  for (int i = 0; i < 3; ++i) {
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(("c" + std::to_string(i)).c_str());
    g_Animation->AddClip(clip);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!legacy_animation_fuzz::VELTO_FUZZ_ENTRY(*g_Animation, data, size)) std::abort();
  return 0;
}
