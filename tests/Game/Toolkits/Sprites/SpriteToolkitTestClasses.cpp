/*
 * Turns animator and button callbacks into one line of text per recorder, and runs the scripting
 * runtime these tests need. Each callback appends a word to the recorder's log, separated by a
 * space, so a test can compare the order of events as a string. Button handlers are attached
 * through Listen, while the animator's are bound by the fixture's Record. The runtime is
 * registered as a global test environment during static initialisation, which makes it start
 * before the first test and stop after the last.
 */
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestClasses.h"
#include <gtest/gtest.h>

#include <string>

namespace SpriteToolkitTests {
namespace {
// A plus sign marks an animator that is still playing when the callback runs: frame event 2 gives
// "e2+" during playback and "e2" once stopped.
void Append(AnimatorRecorder* recorder, Pliv::PlivSpriteAnimator* animator, const std::string& what) {
  std::string text = RuntimeApi::StringToUTF8(recorder->log);
  if (!text.empty()) text += " ";
  text += what + (animator->get_IsPlaying() ? "+" : "");
  recorder->log = MakeManagedString(text);
}
}  // namespace

void AnimatorRecorder::OnFrame(Pliv::PlivSpriteAnimator* animator, Pliv::PlivClip* clip, int32_t frameIndex) {
  (void)clip;
  Append(this, animator, "e" + std::to_string(frameIndex));
}

void AnimatorRecorder::OnCompleted(Pliv::PlivSpriteAnimator* animator, Pliv::PlivClip* clip) {
  (void)clip;
  Append(this, animator, "done");
}

namespace {
// The number is the sprite shown at the moment of the callback, or -1 without a sprite: "press2"
// or "press-1".
void Append(ButtonRecorder* recorder, Pliv::PlivButton* button, const char* what) {
  std::string text = RuntimeApi::StringToUTF8(recorder->log);
  if (!text.empty()) text += " ";
  text += what + std::to_string(button->sprite ? button->sprite->GetSpriteIndex() : -1);
  recorder->log = MakeManagedString(text);
}
}  // namespace

void ButtonRecorder::OnPress(Pliv::PlivButton* button) { Append(this, button, "press"); }
void ButtonRecorder::OnHold(Pliv::PlivButton* button) { Append(this, button, "hold"); }
void ButtonRecorder::OnRelease(Pliv::PlivButton* button) { Append(this, button, "release"); }
void ButtonRecorder::OnClick(Pliv::PlivButton* button) {
  Append(this, button, "click");
  // The click is logged before the button's object is switched off, so the entry holds the state
  // from before the deactivation.
  if (deactivateOnClick) button->get_gameObject()->SetActive(false);
}

void ButtonRecorder::Listen(Pliv::PlivButton* button) {
  using Callback = Pliv::PlivButton::ButtonCallback;
  button->AddPressHandler(MakeDelegate<Callback, &ButtonRecorder::OnPress>(this));
  button->AddHoldHandler(MakeDelegate<Callback, &ButtonRecorder::OnHold>(this));
  button->AddReleaseHandler(MakeDelegate<Callback, &ButtonRecorder::OnRelease>(this));
  button->AddClickHandler(MakeDelegate<Callback, &ButtonRecorder::OnClick>(this));
}
}  // namespace SpriteToolkitTests

// The scripting runtime of the test program, started once with the engine's, the toolkit's
// and these tests' assemblies as the loaded images.
#include <vector>

#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
class SpriteToolkitRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* arguments[] = {"velto_toolkit_sprites_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    // The assemblies are opened after the runtime has started and are then handed over as the
    // images to search.
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                             RuntimeApi::OpenAssembly("SpriteToolkitTests.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override { ShutdownScriptingRuntime(); }
};
// The variable exists so that the registration runs at start-up. GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_SpriteToolkitRuntime =
    ::testing::AddGlobalTestEnvironment(new SpriteToolkitRuntime);
}  // namespace
