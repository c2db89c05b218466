// Animation playback on real time: legacy clips and an animator state played forward and back,
// the one finished report per play, the inactive and deactivation rules, and the value-copy
// components.
#include <string>

#include "Game/Toolkits/Widgets/Interaction/ActiveAnimation.h"
#include "Game/Toolkits/Widgets/Interaction/AnimationTexts.h"
#include "Managed/Engine/Animation.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Game/Toolkits/Widgets/AnimationPlaybackSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::ActiveAnimation;
using Tarq::DisableRule;
using Tarq::InactiveRule;
using Tarq::PlayDirection;

class AnimationPlaybackTest : public PlaybackTest {
 protected:
  /// A callback counting the finished reports of `active`.
  void CountReports(ActiveAnimation* active) {
    Tarq::EventDelegate::Add(active->onFinished,
                             System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { ++reports; }));
  }
  static float StateTime(VE::Animation* animation) { return animation->GetStateAtIndex(0)->get_time(); }
  int reports = 0;
};

// Forward over four real-time frames with the game's time scale at 0, one report at the end;
// Opposite then plays it back to 0 with one more report. A frame of no real time moves nothing.
TEST_F(AnimationPlaybackTest, OppositePlaysForwardThenBackwardOnRealTimeWithOneReportEach) {
  VE::Animation* animation = NewLegacyMenu("Menu", 1.0f);
  m_Time->SetTimeScale(0.0f);
  ActiveAnimation* active = ActiveAnimation::PlayLegacyClip(animation, S("open"), PlayDirection::Opposite);
  ASSERT_TRUE(VE::Present(active));
  CountReports(active);
  EXPECT_TRUE(active->get_enabled());
  EXPECT_FALSE(animation->get_enabled()) << "the playback advances the clip, not the engine";
  EXPECT_GT(animation->GetStateAtIndex(0)->get_speed(), 0.0f) << "a fresh Opposite plays forward";
  Step(0.0f);
  active->Update();
  EXPECT_EQ(StateTime(animation), 0.0f);
  for (float want : {0.25f, 0.5f, 0.75f}) {
    Step(0.25f);
    active->Update();
    EXPECT_FLOAT_EQ(StateTime(animation), want);
    EXPECT_TRUE(active->get_isPlaying());
  }
  EXPECT_EQ(reports, 0);
  Step(0.25f);
  active->Update();
  EXPECT_EQ(StateTime(animation), 1.0f);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(active->get_enabled());
  EXPECT_FALSE(active->get_isPlaying());

  // The play list is cleared by each static play, so the counter joins again.
  ActiveAnimation* again = ActiveAnimation::PlayLegacyClip(animation, S("open"), PlayDirection::Opposite);
  ASSERT_EQ(again, active);
  CountReports(active);
  EXPECT_LT(animation->GetStateAtIndex(0)->get_speed(), 0.0f);
  Step(0.5f);
  active->Update();
  EXPECT_FLOAT_EQ(StateTime(animation), 0.5f);
  Step(0.5f);
  active->Update();
  EXPECT_EQ(StateTime(animation), 0.0f);
  EXPECT_EQ(reports, 2);
  Step(0.5f);
  active->Update();
  EXPECT_EQ(reports, 2) << "one report per play";
}

// Forward from the end starts again at 0; backward from 0 starts at the end.
TEST_F(AnimationPlaybackTest, PlayingFromTheFarEndRestartsTheClip) {
  VE::Animation* animation = NewLegacyMenu("Menu", 2.0f);
  ActiveAnimation* active = ActiveAnimation::PlayLegacyAll(animation, PlayDirection::Reverse);
  EXPECT_EQ(StateTime(animation), 2.0f);
  active->Finish();
  EXPECT_EQ(StateTime(animation), 0.0f) << "finish of a backward play: time 0";
  ActiveAnimation::PlayLegacyAll(animation, PlayDirection::Forward);
  active->Finish();
  EXPECT_EQ(StateTime(animation), 2.0f);
  ActiveAnimation::PlayLegacyAll(animation, PlayDirection::Forward);
  EXPECT_EQ(StateTime(animation), 0.0f) << "forward from the end restarts";
  Step(0.5f);
  active->Update();
  active->RewindToStart();
  EXPECT_EQ(StateTime(animation), 0.0f);
}

// ActivateFirst shows an inactive menu and plays it; SkipPlay and the legacy form's PlayAnyway
// leave it hidden and return none.
TEST_F(AnimationPlaybackTest, InactiveRulesActivateOrSkip) {
  struct Case {
    InactiveRule rule;
    bool plays;
  };
  const Case cases[] = {
      {InactiveRule::SkipPlay, false}, {InactiveRule::PlayAnyway, false}, {InactiveRule::ActivateFirst, true}};
  for (const Case& c : cases) {
    VE::Animation* animation = NewLegacyMenu("Menu", 1.0f);
    VE::GameObject* menu = animation->get_gameObject();
    menu->SetActive(false);
    ActiveAnimation* active =
        ActiveAnimation::PlayLegacy(animation, S("open"), PlayDirection::Forward, c.rule, DisableRule::Never);
    EXPECT_EQ(VE::Present(active), c.plays) << int(c.rule);
    EXPECT_EQ(menu->get_activeSelf(), c.plays) << int(c.rule);
  }
}

// AfterReverse hides the object at the end of a backward play and not after a forward one.
TEST_F(AnimationPlaybackTest, AfterReverseDeactivatesOnlyAfterABackwardPlay) {
  VE::Animation* animation = NewLegacyMenu("Menu", 0.5f);
  VE::GameObject* menu = animation->get_gameObject();
  ActiveAnimation* active = ActiveAnimation::PlayLegacy(animation, S("open"), PlayDirection::Forward,
                                                        InactiveRule::SkipPlay, DisableRule::AfterReverse);
  Step(1.0f);
  active->Update();
  EXPECT_TRUE(menu->get_activeSelf());
  ActiveAnimation::PlayLegacy(animation, S("open"), PlayDirection::Reverse, InactiveRule::SkipPlay,
                              DisableRule::AfterReverse);
  Step(1.0f);
  active->Update();
  EXPECT_FALSE(menu->get_activeSelf());
}

// An end reached while another animation's report runs is not reported but logged; the
// deactivation rule still applies.
TEST_F(AnimationPlaybackTest, AnEndDuringAnotherReportIsLoggedAndStillDeactivates) {
  VE::Animation* other = NewLegacyMenu("Other", 1.0f);
  VE::Animation* animation = NewLegacyMenu("Menu", 0.5f);
  ActiveAnimation* active = ActiveAnimation::PlayLegacy(animation, S("open"), PlayDirection::Forward,
                                                        InactiveRule::SkipPlay, DisableRule::AfterForward);
  CountReports(active);
  ActiveAnimation::current = ActiveAnimation::PlayLegacyAll(other, PlayDirection::Forward);
  LogCapture log;
  Step(1.0f);
  active->Update();
  ActiveAnimation::current = nullptr;
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(log.Count(std::string(Tarq::Texts::kReportDroppedPrefix) + "Menu" + Tarq::Texts::kReportDroppedSuffix), 1u);
  EXPECT_FALSE(animation->get_gameObject()->get_activeSelf());
}

// The legacy receiver gets the finished message unless a callback list is set at start.
TEST_F(AnimationPlaybackTest, TheCallbackListWinsOverTheLegacyReceiver) {
  VE::Animation* animation = NewLegacyMenu("Menu", 0.5f);
  ActiveAnimation* active = ActiveAnimation::PlayLegacyAll(animation, PlayDirection::Forward);
  active->finishReceiver = animation->get_gameObject();
  active->finishMessage = S("Closed");
  active->Start();
  EXPECT_TRUE(VE::Present(active->finishReceiver)) << "no valid callback: the receiver stays";
  CountReports(active);
  active->Start();
  EXPECT_FALSE(VE::Present(active->finishReceiver));
  EXPECT_EQ(active->finishMessage, nullptr);
}

// The animator form: the state runs forward to its end and reports; Opposite runs it back to 0;
// a reverse while it runs turns it round in place and keeps the single report.
TEST_F(AnimationPlaybackTest, AnAnimatorStatePlaysForwardAndBackOnRealTime) {
  VE::Animator* animator = NewAnimatorMenu("Menu");
  m_Time->SetTimeScale(0.0f);
  ActiveAnimation* active = ActiveAnimation::PlayAnimator(animator, S("Open"), PlayDirection::Forward,
                                                          InactiveRule::SkipPlay, DisableRule::Never);
  ASSERT_TRUE(VE::Present(active));
  CountReports(active);
  EXPECT_FLOAT_EQ(NormalizedTime(animator), 0.0f);
  Step(0.5f);
  active->Update();
  EXPECT_NEAR(NormalizedTime(animator), 0.5f, 1e-5f);
  EXPECT_TRUE(active->get_isPlaying());
  Step(0.75f);
  active->Update();
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(active->get_enabled());
  EXPECT_FALSE(animator->get_enabled()) << "the animator rests once playback ends";

  ActiveAnimation::PlayAnimator(animator, S("Open"), PlayDirection::Opposite, InactiveRule::SkipPlay,
                                DisableRule::Never);
  CountReports(active);
  // The engine's animator applies a played state at its next evaluation with time: the state
  // shows at its end after the first backward frame, not yet after the play's zero step.
  Step(0.25f);
  active->Update();
  EXPECT_NEAR(NormalizedTime(animator), 0.75f, 1e-5f);
  // Turned round while running: the report of this play is still pending.
  active->PlayClip(S("Open"), PlayDirection::Forward);
  Step(0.125f);
  active->Update();
  EXPECT_NEAR(NormalizedTime(animator), 0.875f, 1e-5f);
  Step(0.5f);
  active->Update();
  EXPECT_EQ(reports, 2);
  EXPECT_FALSE(active->get_isPlaying());
}

// A state played at time scale 0 with PlayAnyway on an inactive object is still played.
TEST_F(AnimationPlaybackTest, TheAnimatorFormHonoursPlayAnyway) {
  VE::Animator* animator = NewAnimatorMenu("Menu");
  animator->get_gameObject()->SetActive(false);
  EXPECT_FALSE(VE::Present(ActiveAnimation::PlayAnimator(animator, S("Open"), PlayDirection::Forward,
                                                         InactiveRule::SkipPlay, DisableRule::Never)));
  EXPECT_TRUE(VE::Present(ActiveAnimation::PlayAnimator(animator, S("Open"), PlayDirection::Forward,
                                                        InactiveRule::PlayAnyway, DisableRule::Never)));
  EXPECT_FALSE(animator->get_gameObject()->get_activeSelf());
}

// The size copy rounds halves to even; the alpha and colour copies write the widget.
TEST_F(AnimationPlaybackTest, ValueCopiesWriteTheWidget) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  Tarq::UITexture* widget = NewTexture(panel->get_transform(), NewTexture2D(4, 4));
  VE::GameObject* object = widget->get_gameObject();
  auto* size = object->AddComponentGeneric<Tarq::SizeFromAnimation>();
  const struct {
    float value;
    int32_t want;
  } cases[] = {{99.5f, 100}, {100.5f, 100}, {101.5f, 102}, {37.4f, 37}};
  for (const auto& c : cases) {
    size->animatedWidth = c.value;
    size->animatedHeight = c.value;
    size->LateUpdate();
    EXPECT_EQ(widget->width, c.want) << c.value;
    EXPECT_EQ(widget->height, c.want) << c.value;
  }
  auto* colour = object->AddComponentGeneric<Tarq::ColorFromAnimation>();
  colour->animatedColor = VE::Color{1.0f, 0.5f, 0.25f, 1.0f};
  colour->LateUpdate();
  EXPECT_EQ(widget->color.g, 0.5f);
  auto* alpha = object->AddComponentGeneric<Tarq::AlphaFromAnimation>();
  alpha->animatedAlpha = 0.25f;
  alpha->LateUpdate();
  EXPECT_EQ(widget->color.a, 0.25f);
  auto* panelAlpha = panel->get_gameObject()->AddComponentGeneric<Tarq::AlphaFromAnimation>();
  panelAlpha->animatedAlpha = 0.5f;
  panelAlpha->LateUpdate();
  EXPECT_EQ(panel->GetAlpha(), 0.5f);
}

}  // namespace
}  // namespace widget_toolkit_tests
