// The play-on-trigger components as the event camera reaches them: animations played by hover
// and press, sounds by release and press, and the tweens of an object by click, with the one
// done report of a play.
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Interaction/UIToggle.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "tests/Game/Toolkits/Widgets/AnimationPlaybackSupport.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::ActiveAnimation;
using Tarq::PlayTrigger;
using Tarq::UICamera;

class PlayTriggerTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    m_PointerId = UICamera::currentPointerId;
    UICamera::currentPointer = nullptr;
    UICamera::hovered = nullptr;
    UICamera::notifyDepth = 0;
    Tarq::UIPlayAnimation::current = nullptr;
    Tarq::UIPlayTween::current = nullptr;
  }
  void TearDown() override {
    UICamera::currentPointerId = m_PointerId;
    UICamera::hovered = nullptr;
    Tarq::TarqTools::lastSoundClip = nullptr;
    PlaybackTest::TearDown();
  }
  static void Send(VE::GameObject* target, const char* name, bool state) {
    UICamera::Notify(target, S(name), RuntimeApi::Box(ClassOf<bool>(), &state));
  }
  static void Send(VE::GameObject* target, const char* name) { UICamera::Notify(target, S(name), nullptr); }
  void CountDone(Tarq::TarqList<Tarq::EventDelegate*>* list) {
    Tarq::EventDelegate::Add(list, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { ++done; }));
  }
  Tarq::UIPlayAnimation* NewAnimationTrigger(VE::Animation* animation, PlayTrigger trigger) {
    auto* play = animation->get_gameObject()->AddComponentGeneric<Tarq::UIPlayAnimation>();
    play->trigger = trigger;
    play->Start();
    return play;
  }
  static ActiveAnimation* Playback(VE::Animation* animation) {
    return animation->get_gameObject()->GetComponentGeneric<ActiveAnimation>();
  }
  int32_t m_PointerId = 0;
  int done = 0;
};

// Hover starts the clip forward; a second hover report does not play it again (forward from its
// end would restart it); the end of hover plays it back.
TEST_F(PlayTriggerTest, AHoverAnimationPlaysForwardThenBackNeverTwice) {
  VE::Animation* animation = NewLegacyMenu("Button", 0.5f);
  Tarq::UIPlayAnimation* play = NewAnimationTrigger(animation, PlayTrigger::Hover);
  EXPECT_FALSE(animation->get_enabled()) << "the trigger's start hands the clip to the playback";
  CountDone(play->finishedCallbacks);
  Send(animation->get_gameObject(), Tarq::Texts::kOnHover, true);
  ActiveAnimation* active = Playback(animation);
  ASSERT_TRUE(VE::Present(active));
  Step(1.0f);
  active->Update();
  EXPECT_EQ(animation->GetStateAtIndex(0)->get_time(), 0.5f);
  EXPECT_EQ(done, 1);
  Send(animation->get_gameObject(), Tarq::Texts::kOnHover, true);
  EXPECT_FALSE(active->get_enabled()) << "the same state is not played twice";
  EXPECT_EQ(animation->GetStateAtIndex(0)->get_time(), 0.5f);
  Send(animation->get_gameObject(), Tarq::Texts::kOnHover, false);
  EXPECT_TRUE(active->get_enabled());
  EXPECT_LT(animation->GetStateAtIndex(0)->get_speed(), 0.0f);
  Step(0.25f);
  active->Update();
  EXPECT_FLOAT_EQ(animation->GetStateAtIndex(0)->get_time(), 0.25f);
  Step(0.25f);
  active->Update();
  EXPECT_EQ(done, 2);
  Send(animation->get_gameObject(), Tarq::Texts::kOnHover, false);
  EXPECT_FALSE(active->get_enabled());
}

// A press of the second or third mouse button plays nothing; a touch press plays.
TEST_F(PlayTriggerTest, PressIgnoresTheSecondAndThirdMouseButtons) {
  VE::Animation* animation = NewLegacyMenu("Button", 0.5f);
  NewAnimationTrigger(animation, PlayTrigger::Press);
  for (int32_t pointer : {-2, -3}) {
    UICamera::currentPointerId = pointer;
    Send(animation->get_gameObject(), Tarq::Texts::kOnPress, true);
    EXPECT_FALSE(VE::Present(Playback(animation))) << pointer;
  }
  UICamera::currentPointerId = 0;
  Send(animation->get_gameObject(), Tarq::Texts::kOnPress, true);
  ASSERT_TRUE(VE::Present(Playback(animation)));
  EXPECT_TRUE(Playback(animation)->get_enabled());
}

// The done handler runs the trigger's callbacks once, and restores the slot it found: a done
// report that arrives while another runs is not run inside it.
TEST_F(PlayTriggerTest, TheDoneHandlerRunsOnceAndLeavesTheSlotAsItFoundIt) {
  VE::Animation* animation = NewLegacyMenu("Button", 0.5f);
  Tarq::UIPlayAnimation* play = NewAnimationTrigger(animation, PlayTrigger::Click);
  CountDone(play->finishedCallbacks);
  play->finishedReceiver = animation->get_gameObject();
  play->finishedMessage = S("Closed");
  play->OnFinished();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Tarq::UIPlayAnimation::current, nullptr);
  EXPECT_FALSE(VE::Present(play->finishedReceiver)) << "the legacy message is sent once";
  Tarq::UIPlayAnimation::current = play;
  play->OnFinished();
  EXPECT_EQ(done, 1);
  Tarq::UIPlayAnimation::current = nullptr;
}

class PlayTweenTest : public PlayTriggerTest {
 protected:
  WidgetToolkitTests::RecordingTween* AddTween(VE::GameObject* object, float duration, int32_t group = 0) {
    auto* tween = object->AddComponentGeneric<WidgetToolkitTests::RecordingTween>();
    tween->duration = duration;
    tween->group = group;
    tween->curve = nullptr;
    tween->set_enabled(false);
    return tween;
  }
};

// Four tweens of the group started by one click: the play list runs once, after the fourth
// finished (a tween ends in the frame after its factor reached 1); a tween of another group is
// not started.
TEST_F(PlayTweenTest, FourGroupedTweensFinishThePlayListOnce) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Panel"));
  WidgetToolkitTests::RecordingTween* tweens[] = {AddTween(object, 0.5f), AddTween(object, 1.0f),
                                                  AddTween(object, 1.5f), AddTween(object, 2.0f)};
  WidgetToolkitTests::RecordingTween* other = AddTween(object, 0.5f, 1);
  auto* play = object->AddComponentGeneric<Tarq::UIPlayTween>();
  play->Start();
  CountDone(play->finishedCallbacks);
  Send(object, Tarq::Texts::kOnClick);
  EXPECT_EQ(play->runningCount, 4);
  EXPECT_FALSE(other->get_enabled());
  for (int frame = 1; frame <= 6; ++frame) {
    Step(0.5f);
    for (auto* tween : tweens)
      if (tween->get_enabled()) tween->Update();
    EXPECT_EQ(done, frame >= 5 ? 1 : 0) << "frame " << frame;
  }
  for (auto* tween : tweens) {
    EXPECT_TRUE(tween->lastFinished);
    EXPECT_EQ(tween->finishedCallbacks->size, 0) << "the done handler was a one-shot entry";
  }
}

// Backward plays the tweens backward on click; AfterForward deactivates the tween object only
// after a forward play finished.
TEST_F(PlayTweenTest, BackwardPlaysBackAndAfterForwardDeactivatesOnlyAfterForward) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Panel"));
  WidgetToolkitTests::RecordingTween* tween = AddTween(object, 0.5f);
  auto* play = object->AddComponentGeneric<Tarq::UIPlayTween>();
  play->Start();
  play->direction = Tarq::PlayDirection::Reverse;
  play->disableWhenDone = Tarq::DisableRule::AfterForward;
  Send(object, Tarq::Texts::kOnClick);
  EXPECT_EQ(tween->GetDirection(), -1);
  Step(1.0f);
  tween->Update();
  play->Update();
  EXPECT_TRUE(object->get_activeSelf()) << "a backward play keeps it";
  play->direction = Tarq::PlayDirection::Forward;
  play->Play(true);
  Step(1.0f);
  tween->Update();
  play->Update();
  EXPECT_FALSE(object->get_activeSelf());
}

// restartIfIdle rewinds only a tween that is not running; a running one goes on from where it is.
TEST_F(PlayTweenTest, RestartIfIdleRewindsOnlyTheIdleTweens) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Panel"));
  WidgetToolkitTests::RecordingTween* running = AddTween(object, 1.0f);
  WidgetToolkitTests::RecordingTween* idle = AddTween(object, 1.0f);
  running->set_enabled(true);
  running->started = true;
  running->factor = 0.5f;
  idle->factor = 1.0f;
  auto* play = object->AddComponentGeneric<Tarq::UIPlayTween>();
  play->Start();
  play->restartIfIdle = true;
  play->Play(true);
  EXPECT_EQ(running->factor, 0.5f);
  EXPECT_EQ(idle->factor, 0.0f);
  EXPECT_TRUE(idle->get_enabled());
}

// Release plays on every release and never on a press; Press plays once until a release.
TEST_F(PlayTriggerTest, SoundTriggersFollowThePointerState) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Button"));
  auto* sound = object->AddComponentGeneric<Tarq::UIPlaySound>();
  const struct {
    Tarq::SoundTrigger trigger;
    bool presses[5];
    bool plays[5];
  } cases[] = {
      {Tarq::SoundTrigger::Release, {true, false, false, true, false}, {false, true, true, false, true}},
      {Tarq::SoundTrigger::Press, {true, true, false, true, true}, {true, false, false, true, false}},
  };
  for (const auto& c : cases) {
    sound->trigger = c.trigger;
    for (int i = 0; i < 5; ++i) {
      Step(0.5f);
      Tarq::TarqTools::lastSoundTime = -100.0f;
      Send(object, Tarq::Texts::kOnPress, c.presses[i]);
      EXPECT_EQ(Tarq::TarqTools::lastSoundTime != -100.0f, c.plays[i]) << int(c.trigger) << " step " << i;
    }
  }
}

// A click on a button that is disabled (its collider off) plays no sound; enabled, it plays.
TEST_F(PlayTriggerTest, ASoundOnADisabledButtonDoesNotPlay) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Button"));
  object->AddComponentGeneric<VE::BoxCollider>();
  auto* button = object->AddComponentGeneric<Tarq::UIButton>();
  object->AddComponentGeneric<Tarq::UIPlaySound>();
  for (bool enabled : {false, true}) {
    button->set_isEnabled(enabled);
    Step(0.5f);
    Tarq::TarqTools::lastSoundTime = -100.0f;
    Send(object, Tarq::Texts::kOnClick);
    EXPECT_EQ(Tarq::TarqTools::lastSoundTime != -100.0f, enabled) << enabled;
  }
}

// A toggle on the object plays its tweens forward when it turns on and backward when off; the
// animation trigger plays its clip the same way.
TEST_F(PlayTweenTest, AToggleOnTheObjectPlaysForwardWhenOnAndBackWhenOff) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Check"));
  auto* toggle = object->AddComponentGeneric<Tarq::UIToggle>();
  toggle->Start();
  WidgetToolkitTests::RecordingTween* tween = AddTween(object, 0.5f);
  auto* play = object->AddComponentGeneric<Tarq::UIPlayTween>();
  play->trigger = PlayTrigger::Toggle;
  play->Start();
  toggle->Set(true, true);
  EXPECT_TRUE(tween->get_enabled());
  EXPECT_EQ(tween->GetDirection(), 1);
  toggle->Set(false, true);
  EXPECT_EQ(tween->GetDirection(), -1);
  play->set_enabled(false);
  tween->set_enabled(false);
  toggle->Set(true, true);
  EXPECT_FALSE(tween->get_enabled()) << "a disabled trigger left the toggle's list";

  VE::Animation* animation = NewLegacyMenu("Checkmark", 0.5f);
  auto* check = animation->get_gameObject()->AddComponentGeneric<Tarq::UIToggle>();
  check->Start();
  NewAnimationTrigger(animation, PlayTrigger::ToggleOn);
  check->Set(true, true);
  ASSERT_TRUE(VE::Present(Playback(animation)));
  EXPECT_GT(animation->GetStateAtIndex(0)->get_speed(), 0.0f);
}

}  // namespace
}  // namespace widget_toolkit_tests
