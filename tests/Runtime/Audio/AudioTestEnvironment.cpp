// The class world of the audio test program: the player's classes, the audio classes and the
// test's built-in filter components, added once before the first case, and the file system;
// every start uses the kit's capture output.

#include <gtest/gtest.h>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Audio/AudioTestFilters.h"

namespace {

class AudioClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    FMOD::SetDefaultOutputType(FMOD_OUTPUTTYPE_CAPTURE);
    if (!GetFileSystem()) CreateFileSystem();  // the kit's files go through the engine's file layer
    RegisterPlayerClasses();
    RegisterAudioClasses();
    RegisterAllNativeClasses();
    RegisterClassCallbacks(
        kAudioLowPassFilterClassID, [] { RegisterClassTypeInfo<TestAudioLowPassFilter>(); }, nullptr, nullptr, nullptr);
    InitializeAllClasses();
  }
  void TearDown() override {
    CleanupAllClasses();
    DestroyFileSystem();
  }
};

[[maybe_unused]] ::testing::Environment* const g_AudioClasses =
    ::testing::AddGlobalTestEnvironment(new AudioClassesEnvironment);

}  // namespace
