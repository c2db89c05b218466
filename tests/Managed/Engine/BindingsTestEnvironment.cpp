// The class world of the managed-engine test program, set up once before its first case: the
// player's classes (managers, cameras, textures, script behaviour) and the loading classes (the
// scenes' preload data) and the audio classes keep the factories they are first built with; and
// the physics module, whose manager the physics bindings reach, the 2D physics classes and the
// networking's manager and view; the legacy animation, director player and animator classes
// the animation bindings reach; and the canvas and font classes.
#include <gtest/gtest.h>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Director/DirectorPlayer.h"

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Text/Font.h"

namespace {

class BindingClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterLoadingClasses();
    RegisterPhysicsModule();
    RegisterPhysics2DClasses();
    RegisterNetworkingClasses();
    RegisterAnimationClasses();
    RegisterDirectorClasses();
    RegisterAnimatorClasses();
    // The canvases, canvas groups and canvas renderers the canvas bindings reach, and the
    // fonts the text generator lays out with.
    UI::RegisterCanvasClasses();
    RegisterFontClasses();
    // The services settings and the cloud web services manager the cloud bindings reach.
    RegisterServicesSettingsClasses();
    // The audio classes, whose sound system starts on the kit's capture output.
    FMOD::SetDefaultOutputType(FMOD_OUTPUTTYPE_CAPTURE);
    RegisterAudioClasses();
  }
  void TearDown() override {
    SetPhysicsInterface(nullptr);
    SetPhysics2DInterface(nullptr);
  }
};

[[maybe_unused]] ::testing::Environment* const g_BindingClasses =
    ::testing::AddGlobalTestEnvironment(new BindingClassesEnvironment);

}  // namespace
