// The sprite button driven by scripted touches and mouse presses through a camera, over the
// physics world and a started audio manager: its callbacks, sprites, scale tweens, sounds and
// click message, frame by frame on a settable real-time clock.
#include <string>
#include <vector>

#include "Game/Toolkits/Sprites/PlivButton.h"
#include "Game/Toolkits/Sprites/PlivCamera.h"
#include "Managed/Engine/Audio.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Transform.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace sprite_toolkit_tests {
namespace {

// The real-time clock the button reads; frames advance it by an exact binary fraction, so the
// tween (0.05 s) takes four frames and the click sprite (0.3 s) twenty.
double g_ButtonClockSeconds = 0.0;
double ButtonClock() { return g_ButtonClockSeconds; }
constexpr double kButtonFrameStep = 1.0 / 64.0;

constexpr int32_t kMouseButton0Key = 323;
// The 200 x 200 screen shows two world units: the 32-texel sprite (0.32 units) at the origin
// covers pixels 84 to 116.
const VE::Vector2 kOnButton{100, 100};
const VE::Vector2 kOffButton{180, 180};

class SpriteButton : public SpriteToolkitTest {
 protected:
  void SetUp() override {
    SpriteToolkitTest::SetUp();
    g_ButtonClockSeconds = 0.0;
    SetTimeSinceStartupClock(&ButtonClock);
    GetSettableFrameTimeSource().Reset();
    InstallManager<TimeManager>(kTimeManagerSlot);
    m_Input = InstallManager<InputManager>(kInputManagerSlot);
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 200;
      height = 200;
      return true;
    });
    m_Audio = StartCapturedAudioManager(44100);
    m_Slots.push_back(kAudioManagerSlot);  // taken out by the base teardown, before the objects go
    ASSERT_TRUE(m_Audio->IsRunning());
    if (!GetFileSystem()) CreateFileSystem();
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(ProcessTempDir().c_str());
    for (::AudioClip*& clip : m_Clips) {
      clip = MakeContainerClip(ProcessTempDir(), "button.resource", std::vector<int16_t>(4410, 6000), 44100);
      ASSERT_NE(clip, nullptr);
    }

    auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
    m_Camera = eye->AddComponentGeneric<VE::Camera>();
    m_Camera->set_orthographic(true);
    m_Camera->set_orthographicSize(1.0f);
    eye->get_transform()->set_position(VE::Vector3{0, 0, -10});
  }
  void TearDown() override {
    ShutdownTouchInput();
    for (::AudioClip* clip : m_Clips)
      if (clip) DestroyObject(clip);
    SpriteToolkitTest::TearDown();
    SetCurrentDirectory(m_PreviousDirectory.c_str());
    SetCameraScreenSizeQuery(nullptr);
    SetTimeSinceStartupClock(nullptr);
  }

  /// A button on a sprite of "f0" .. "f2" showing f0: f1 while pressed, f0 idle, f2 clicked,
  /// each with its own sound, its callbacks recorded, its clicks sent to a receiver.
  Pliv::PlivButton* NewButton(float pressedScale = 1.1f) {
    Pliv::PlivSprite* sprite = NewSprite(NewCollection(3), 0);
    auto* button = sprite->get_gameObject()->AddComponentGeneric<Pliv::PlivButton>();
    button->hitCamera = m_Camera;
    button->pressSpriteName = S("f1");
    button->idleSpriteName = S("f0");
    button->clickSpriteName = S("f2");
    button->pressSound = Clip(kPress);
    button->leaveSound = Clip(kLeave);
    button->clickSound = Clip(kClick);
    button->pressedScaleFactor = pressedScale;
    auto* target = RuntimeApi::New<VE::GameObject>(S("Listener"));
    m_Receiver = target->AddComponentGeneric<SpriteToolkitTests::ClickReceiver>();
    button->notifyTarget = target;
    button->notifyMethod = S("Clicked");
    m_Recorder = RuntimeApi::New<SpriteToolkitTests::ButtonRecorder>();
    m_Recorder->Listen(button);
    return button;
  }

  /// One frame of the player's passes with this frame's pointer state: a touch of finger 3 in
  /// `phase` (none for -1) and mouse button 0 held or not, both at `at`.
  void Frame(int32_t touchPhase, bool mouseHeld, VE::Vector2 at) {
    TouchRecord touch{};
    touch.fingerId = 3;
    touch.position[0] = at.x;
    touch.position[1] = at.y;
    touch.phase = touchPhase;
    PublishTouches(&touch, touchPhase < 0 ? 0 : 1);
    m_Input->SetMousePosition(Vector2f(at.x, at.y));
    m_Input->SetKeyState(kMouseButton0Key, mouseHeld);
    g_ButtonClockSeconds += kButtonFrameStep;
    m_FrameTime += kButtonFrameStep;
    GetSettableFrameTimeSource().BeginFrame(m_FrameTime);
    GetDelayedCallManager().Update(kDelayedCallFrameStart);
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
    GetDelayedCallManager().Update(kDelayedCallEndOfFrame);
    m_Input->NextFrame();
  }
  void TouchFrame(int32_t phase, VE::Vector2 at = kOnButton) { Frame(phase, false, at); }
  void MouseFrame(bool held, VE::Vector2 at) { Frame(-1, held, at); }

  std::string Log() const { return RuntimeApi::StringToUTF8(m_Recorder->log); }
  enum Sound { kPress, kLeave, kClick };
  VE::AudioClip* Clip(Sound sound) { return static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(m_Clips[sound])); }
  /// How often each sound (press, leave, click) was played.
  std::vector<uint32_t> Plays() const {
    return {m_Clips[kPress]->GetPlayCount(), m_Clips[kLeave]->GetPlayCount(), m_Clips[kClick]->GetPlayCount()};
  }
  static ::AudioSource* SourceOf(Pliv::PlivButton* button) {
    return static_cast<::AudioSource*>(NativeObjectFromScripting(button->GetComponentGeneric<VE::AudioSource>()));
  }
  static float ScaleOf(Pliv::PlivButton* button) { return button->get_transform()->get_localScale().x; }

  InputManager* m_Input = nullptr;
  AudioManager* m_Audio = nullptr;
  ::AudioClip* m_Clips[3] = {};
  VE::Camera* m_Camera = nullptr;
  SpriteToolkitTests::ButtonRecorder* m_Recorder = nullptr;
  SpriteToolkitTests::ClickReceiver* m_Receiver = nullptr;
  std::string m_PreviousDirectory;
  double m_FrameTime = 0.0;
};

constexpr int32_t kBegan = 0, kStationary = 2, kEnded = 3;

TEST_F(SpriteButton, StartFindsTheCameraAboveAndAddsACollisionBoxAndAQuietSource) {
  Pliv::PlivSprite* sprite = NewSprite(NewCollection(1), 0);
  sprite->get_transform()->set_parent(m_Camera->get_transform());
  auto* button = sprite->get_gameObject()->AddComponentGeneric<Pliv::PlivButton>();
  button->clickSound = Clip(kClick);
  TouchFrame(-1);
  EXPECT_EQ(button->hitCamera, m_Camera) << "the camera of a parent";
  EXPECT_EQ(button->sprite, sprite);
  EXPECT_EQ(button->pressSpriteId, 0) << "a name the collection lacks shows entry 0";
  auto* box = button->GetComponentGeneric<VE::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->get_size().x, 0.32f, 1e-5f) << "sized to the sprite";
  EXPECT_NEAR(box->get_size().y, 0.32f, 1e-5f);
  EXPECT_FLOAT_EQ(box->get_size().z, 0.2f);
  ::AudioSource* source = SourceOf(button);
  ASSERT_NE(source, nullptr) << "a sound needs a source";
  EXPECT_FALSE(source->GetPlayOnAwake());

  // Without a camera above, the toolkit camera's engine camera.
  auto* toolkitObject = RuntimeApi::New<VE::GameObject>(S("Toolkit Eye"));
  auto* toolkitCamera = toolkitObject->AddComponentGeneric<VE::Camera>();
  toolkitObject->AddComponentGeneric<Pliv::PlivCamera>()->settings->Ctor();
  auto* loose = NewSprite(NewCollection(1), 0)->get_gameObject()->AddComponentGeneric<Pliv::PlivButton>();
  TouchFrame(-1);
  EXPECT_EQ(loose->hitCamera, toolkitCamera);
  EXPECT_EQ(loose->GetComponentGeneric<VE::AudioSource>(), nullptr) << "no sound, no source";

  button->idleSpriteName = S("");
  button->ResolveSpriteIds();
  EXPECT_EQ(button->idleSpriteId, -1) << "an empty name changes nothing";
  button->idleSpriteName = nullptr;
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([button] { button->ResolveSpriteIds(); }));
}

// A touch that begins and ends on the button: scaled up over the tween, pressed, held on every
// polled frame, scaled back, released and clicked, the click sprite for 0.3 s, then idle.
TEST_F(SpriteButton, ATouchBegunAndEndedOnTheButtonClicksIt) {
  Pliv::PlivButton* button = NewButton();
  std::vector<float> scales;
  TouchFrame(kBegan);
  ASSERT_TRUE(button->pressActive);
  for (int frame = 0; frame < 5; ++frame) {
    scales.push_back(ScaleOf(button));
    TouchFrame(kStationary);
  }
  EXPECT_EQ(Log(), "press1 hold1 hold1");
  EXPECT_EQ(Plays(), (std::vector<uint32_t>{1, 0, 0}));
  TouchFrame(kEnded);
  for (int frame = 0; frame < 4; ++frame) {
    scales.push_back(ScaleOf(button));
    TouchFrame(-1);
  }
  scales.push_back(ScaleOf(button));
  const std::vector<float> expected = {1.0f, 1.03125f, 1.0625f, 1.09375f, 1.1f,
                                       1.1f, 1.06875f, 1.0375f, 1.00625f, 1.0f};
  ASSERT_EQ(scales.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(scales[i], expected[i], 1e-5f) << "frame " << i;

  EXPECT_EQ(Log(), "press1 hold1 hold1 release2 click2");
  EXPECT_EQ(m_Receiver->clicks, 1);
  EXPECT_EQ(Plays(), (std::vector<uint32_t>{1, 0, 1}));
  ::AudioSource* source = SourceOf(button);
  ASSERT_EQ(source->GetOneShotCount(), 2u) << "both on the button's own source";
  EXPECT_FLOAT_EQ(source->GetOneShot(1)->m_OneShotVolume, 1.0f);

  for (int frame = 0; frame < 19; ++frame) TouchFrame(-1);
  EXPECT_EQ(button->sprite->GetSpriteIndex(), 2) << "the click sprite stays 0.3 s";
  EXPECT_TRUE(button->pressActive);
  TouchFrame(-1);
  EXPECT_EQ(button->sprite->GetSpriteIndex(), 0);
  EXPECT_FALSE(button->pressActive);
}

// With no scaling the steps follow each other without tween frames. Sliding off releases with
// the leave sound, coming back presses again; letting go off the button clicks nothing.
TEST_F(SpriteButton, TheMouseSlidingOffAndBackReleasesAndPressesAndLettingGoOffItClicksNothing) {
  Pliv::PlivButton* button = NewButton(1.0f);
  MouseFrame(true, kOnButton);
  EXPECT_EQ(Log(), "press1 hold1");
  MouseFrame(true, kOffButton);
  MouseFrame(true, kOffButton);
  EXPECT_EQ(Log(), "press1 hold1 release0");
  MouseFrame(true, kOnButton);
  MouseFrame(true, kOffButton);
  MouseFrame(false, kOffButton);
  EXPECT_EQ(Log(), "press1 hold1 release0 press1 hold1 release0");
  EXPECT_FALSE(button->pressActive);
  EXPECT_EQ(button->sprite->GetSpriteIndex(), 0);
  EXPECT_EQ(m_Receiver->clicks, 0);
  EXPECT_EQ(Plays(), (std::vector<uint32_t>{2, 2, 0}));
  EXPECT_FLOAT_EQ(ScaleOf(button), 1.0f);

  button->RemoveHoldHandler(
      MakeDelegate<Pliv::PlivButton::ButtonCallback, &SpriteToolkitTests::ButtonRecorder::OnHold>(m_Recorder));
  m_Recorder->log = S("");
  MouseFrame(true, kOnButton);
  MouseFrame(false, kOnButton);
  EXPECT_EQ(Log(), "press1 release2 click2") << "a removed handler hears nothing";
  EXPECT_EQ(m_Receiver->clicks, 1);
}

TEST_F(SpriteButton, AColliderInFrontOfTheButtonKeepsThePressFromStarting) {
  Pliv::PlivButton* button = NewButton(1.0f);
  const auto blocker = [](const char* name, float z) {
    GameObject* object = MakeGameObjectWithComponents(name, "Transform", nullptr);
    object->GetTransform()->SetLocalPosition(Vector3f(0, 0, z));
    return AddComponentByClass(*object, kBoxColliderClassID, nullptr, nullptr)->GetGameObjectPtr();
  };
  GameObject* front = blocker("Front", -5.0f);
  TouchFrame(kBegan);
  MouseFrame(true, kOnButton);
  EXPECT_FALSE(button->pressActive);
  EXPECT_EQ(Log(), "");
  DestroyObjectChecked(front, false);
  blocker("Behind", 5.0f);
  TouchFrame(kBegan);
  EXPECT_TRUE(button->pressActive) << "what lies behind the button does not count";
  EXPECT_EQ(Log(), "press1 hold1");
}

// A click handler that deactivates the button: the idle sprite comes at once. Deactivating
// during a press stops it; the button is pressed again once it is active again.
TEST_F(SpriteButton, AnInactiveButtonShowsTheIdleSpriteAtOnceAndIsPressedAgainWhenActive) {
  Pliv::PlivButton* button = NewButton(1.0f);
  m_Recorder->deactivateOnClick = true;
  TouchFrame(kBegan);
  TouchFrame(kEnded);
  EXPECT_EQ(Log(), "press1 hold1 release2 click2");
  EXPECT_EQ(button->sprite->GetSpriteIndex(), 0);
  EXPECT_FALSE(button->pressActive);

  m_Recorder->deactivateOnClick = false;
  button->get_gameObject()->SetActive(true);
  TouchFrame(kBegan);
  ASSERT_TRUE(button->pressActive);
  button->get_gameObject()->SetActive(false);
  button->get_gameObject()->SetActive(true);
  EXPECT_FALSE(button->pressActive) << "enabling clears the stopped press";
  m_Recorder->log = S("");
  TouchFrame(kBegan);
  EXPECT_EQ(Log(), "press1 hold1");
}

}  // namespace
}  // namespace sprite_toolkit_tests
