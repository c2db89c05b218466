// The tween base's timing, easing, styles and finished callbacks, and the tweens' blends.
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/TweenTexts.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "Game/Toolkits/Widgets/Interaction/UITweenBase.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"

#include <gc.h>

#include <cmath>
#include <vector>

#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UITweenBase;
using WidgetToolkitTests::RecordingTween;

// Steps tweens by passing Advance a time step and a clock value, so most tests do not depend on
// the engine's time. RecordingTween keeps the last value, the finished flag and the number of
// applications, which exposes the path from factor through easing or curve to the applied value.
// Tests of the concrete tweens mostly skip the timing and call ApplyValue with a blend factor
// directly.
class TweenTest : public DrawingTest {
 protected:
  RecordingTween* NewTween(float duration, UITweenBase::Style style = UITweenBase::Style::Once) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Tweened"));
    auto* tween = object->AddComponentGeneric<RecordingTween>();
    tween->duration = duration;
    tween->style = style;
    // Without a curve the eased factor reaches lastValue unchanged, so tests can compare it with
    // plain formulas.
    tween->curve = nullptr;
    // Scaled time is chosen so that Update reads Time::get_time, which
    // ScaledFramesDriveATweenThroughItsUpdate relies on.
    tween->useRealTime = false;
    return tween;
  }
};

TEST_F(TweenTest, TwoSecondsCrossInFourHalfSecondFramesAndEndOnTheFifth) {
  RecordingTween* tween = NewTween(2.0f);
  tween->Advance(0.5f, 0.0f);
  EXPECT_EQ(tween->applied, 1);
  EXPECT_EQ(tween->lastValue, 0.0f) << "the first step fixes the start and does not move";
  const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
  float now = 0.0f;
  for (float want : expected) {
    now += 0.5f;
    // Each half second adds 0.5 / 2 = 0.25 to the factor. Landing exactly on 1 does not end the
    // tween; the factor has to pass it.
    tween->Advance(0.5f, now);
    EXPECT_FLOAT_EQ(tween->lastValue, want);
    EXPECT_FALSE(tween->lastFinished) << want;
    EXPECT_TRUE(tween->get_enabled());
  }
  // The factor would reach 1.25 here, so it is cut to 1, the finished flag is passed on and the
  // tween disables itself.
  tween->Advance(0.5f, now + 0.5f);
  EXPECT_EQ(tween->lastValue, 1.0f);
  EXPECT_TRUE(tween->lastFinished);
  EXPECT_FALSE(tween->get_enabled());
}

TEST_F(TweenTest, ScaledFramesDriveATweenThroughItsUpdate) {
  RecordingTween* tween = NewTween(2.0f);
  m_Time->SetTimeScale(1.0f);
  // The first Update only records the start time. The following Advance continues from that clock
  // value, so 0.5 of 2 seconds gives 0.25.
  tween->Update();
  const float start = tween->startTime;
  EXPECT_EQ(start, VE::Time::get_time());
  tween->Advance(0.5f, start + 0.5f);
  EXPECT_FLOAT_EQ(tween->lastValue, 0.25f);
}

TEST_F(TweenTest, StylesWrapTheFactorAtTheEnds) {
  struct Case {
    UITweenBase::Style style;
    float speed;
    float factor;
    float wantFactor;
    int wantDirection;
  };
  // Each case moves by 0.3 from near an end. PingPong reflects: 0.9 + 0.3 = 1.2 becomes 0.8 going
  // backward, and 0.1 - 0.3 = -0.2 becomes 0.2 going forward. Loop drops the whole part going
  // forward, 1.2 to 0.2, but going backward it keeps -0.2.
  const Case cases[] = {
      {UITweenBase::Style::PingPong, 1.0f, 0.9f, 0.8f, -1},
      {UITweenBase::Style::PingPong, -1.0f, 0.1f, 0.2f, 1},
      {UITweenBase::Style::Loop, 1.0f, 0.9f, 0.2f, 1},
      {UITweenBase::Style::Loop, -1.0f, 0.1f, -0.2f, -1},  // not wrapped at 0
  };
  for (const Case& c : cases) {
    RecordingTween* tween = NewTween(1.0f, c.style);
    tween->speed = c.speed;
    // Marked as started because a first step would only fix the start time and leave the factor
    // where it is.
    tween->started = true;
    tween->factor = c.factor;
    tween->Advance(0.3f, 1.0f);
    EXPECT_NEAR(tween->factor, c.wantFactor, 1e-6f) << int(c.style) << " " << c.speed;
    EXPECT_EQ(tween->GetDirection(), c.wantDirection);
    // Wrapping styles do not finish: passing an end neither disables the tween nor reports a
    // finish.
    EXPECT_TRUE(tween->get_enabled());
    EXPECT_FALSE(tween->lastFinished);
  }
}

TEST_F(TweenTest, EasingShapesTheFactor) {
  constexpr float kPi = 3.14159265358979f;
  struct Case {
    UITweenBase::Easing easing;
    bool steeper;
    float in;
    float want;
  };
  // Steeper replaces the sine forms with squares: at 0.5 EaseIn gives 0.5 x 0.5 = 0.25 and EaseOut
  // 1 - 0.25 = 0.75, while EaseInOut at 0.25 gives 2 x 0.0625 = 0.125. BounceIn applies the bounce
  // directly and BounceOut gives one minus it, so at 0.5 the two add up to 1. The input is clamped
  // first, as the Linear case at 1.4 shows. The last BounceIn case checks that the final parabola
  // segment lands on 1 within the tolerance.
  const Case cases[] = {
      {UITweenBase::Easing::Linear, false, 0.3f, 0.3f},
      {UITweenBase::Easing::Linear, false, 1.4f, 1.0f},
      {UITweenBase::Easing::EaseIn, false, 0.5f, 1.0f - std::sin(kPi / 4.0f)},
      {UITweenBase::Easing::EaseIn, true, 0.5f, 0.25f},
      {UITweenBase::Easing::EaseOut, false, 0.5f, std::sin(kPi / 4.0f)},
      {UITweenBase::Easing::EaseOut, true, 0.5f, 0.75f},
      {UITweenBase::Easing::EaseInOut, false, 0.25f, 0.25f - 1.0f / (2.0f * kPi)},
      {UITweenBase::Easing::EaseInOut, true, 0.25f, 0.125f},
      {UITweenBase::Easing::EaseInOut, true, 0.5f, 0.5f},
      {UITweenBase::Easing::BounceIn, false, 0.5f, 0.765625f},
      {UITweenBase::Easing::BounceOut, false, 0.5f, 0.234375f},
      {UITweenBase::Easing::BounceIn, false, 0.2f, 7.5625f * 0.04f},
      {UITweenBase::Easing::BounceIn, false, 1.0f, 7.5625f * 0.0454546f * 0.0454546f + 0.984375f},
  };
  RecordingTween* tween = NewTween(1.0f);
  for (const Case& c : cases) {
    tween->easing = c.easing;
    tween->steeper = c.steeper;
    tween->ApplyFactor(c.in, false);
    EXPECT_NEAR(tween->lastValue, c.want, 2e-6f) << int(c.easing) << " steeper " << c.steeper << " at " << c.in;
  }
  // bounce(0.5) = 7.5625 x (0.5 - 0.545454)^2 + 0.75
  EXPECT_NEAR(UITweenBase::Bounce(0.5f), 0.765625f, 1e-4f);
}

TEST_F(TweenTest, TheDefaultCurveIsAStraightLine) {
  RecordingTween* tween = NewTween(1.0f);
  // With a curve set, the value goes through its evaluation as well, so a default that was not the
  // identity would distort every easing.
  tween->curve = UITweenBase::DefaultCurve();
  for (float f : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    tween->ApplyFactor(f, false);
    EXPECT_NEAR(tween->lastValue, f, 1e-5f) << "slope 1 at both keys: the Hermite segment is the identity";
  }
}

TEST_F(TweenTest, DelayAndZeroDurationTimeTheFirstMove) {
  RecordingTween* delayed = NewTween(1.0f);
  delayed->delay = 1.0f;
  // The first step at 10 puts the start at 10 + 1 = 11, so the step at 10.5 is dropped.
  delayed->Advance(0.1f, 10.0f);
  delayed->Advance(0.5f, 10.5f);
  EXPECT_EQ(delayed->applied, 0) << "nothing is applied before the delay is over";
  delayed->Advance(0.5f, 11.0f);
  EXPECT_EQ(delayed->applied, 1);
  // Only the step that reaches the start counts: 0.5 of a 1 second duration. The time spent
  // waiting is not added, or the value would already be 1.
  EXPECT_FLOAT_EQ(delayed->lastValue, 0.5f);

  RecordingTween* jump = NewTween(0.0f);
  // A zero duration cannot be divided by, so the speed takes a large fixed value instead.
  EXPECT_EQ(jump->GetSpeed(), 1000.0f);
  jump->Advance(0.016f, 3.0f);
  EXPECT_EQ(jump->lastValue, 1.0f);
  EXPECT_TRUE(jump->lastFinished) << "a zero duration ends on the first step";
  EXPECT_FALSE(jump->get_enabled());
}

TEST_F(TweenTest, SpeedKeepsItsSignAcrossDurationChanges) {
  RecordingTween* tween = NewTween(2.0f);
  tween->PlayBackward();
  // The speed is one over the duration with the current sign, 1 / 2 = 0.5 backward. It is worked
  // out again when the duration changes, so 4 seconds give -0.25 and the direction survives.
  EXPECT_EQ(tween->GetSpeed(), -0.5f);
  tween->duration = 4.0f;
  EXPECT_EQ(tween->GetSpeed(), -0.25f);
  EXPECT_EQ(tween->GetDirection(), -1);
  tween->Rewind();
  EXPECT_EQ(tween->factor, 1.0f) << "rewinding a backward tween applies its end";
  EXPECT_EQ(tween->lastValue, 1.0f);
  // Rewind also clears the started flag, so the next step fixes a new start time.
  EXPECT_FALSE(tween->started);
  // The factor is 1 after the rewind, so Toggle flips the sign of the speed.
  tween->Toggle();
  EXPECT_EQ(tween->GetSpeed(), 0.25f) << "a toggle past the start reverses the direction";
  // At factor 0 flipping is not the rule: Toggle takes the positive speed, since a backward tween
  // would have nowhere to go.
  tween->factor = 0.0f;
  tween->speed = -0.25f;
  tween->Toggle();
  EXPECT_EQ(tween->GetSpeed(), 0.25f) << "a toggle at the start plays forward";
  tween->SetFactor(3.0f);
  // SetFactor clamps, so 3 is stored as 1.
  EXPECT_EQ(tween->GetFactor(), 1.0f);
}

TEST_F(TweenTest, FinishedCallbacksRunOnceOrEveryEnd) {
  RecordingTween* tween = NewTween(0.0f);
  int persistent = 0, once = 0;
  UITweenBase* seen = nullptr;
  tween->AddOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&] {
    ++persistent;
    // Read inside the callback because current names the finishing tween only while its callbacks
    // run.
    seen = UITweenBase::current;
  }));
  Tarq::EventDelegate::AddWithOneShot(
      tween->finishedCallbacks, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&] { ++once; }), true);
  for (int end = 1; end <= 3; ++end) {
    // Each end disables the tween, so it is enabled and put back to an unstarted state before the
    // next one. With a zero duration, a single step then ends it again.
    tween->set_enabled(true);
    tween->started = false;
    tween->factor = 0.0f;
    tween->Advance(0.016f, float(end));
    EXPECT_EQ(persistent, end);
    // The one-shot entry runs at the first end and is gone afterwards, so the count stays at 1 for
    // ends 2 and 3.
    EXPECT_EQ(once, 1);
  }
  EXPECT_EQ(seen, tween);
  EXPECT_EQ(UITweenBase::current, nullptr);
  EXPECT_EQ(tween->finishedCallbacks->size, 1) << "the persistent entry stays, the one-shot one is gone";
  // The list used during the callbacks is released afterwards; the entries that persist are back
  // in finishedCallbacks.
  EXPECT_EQ(tween->runningCallbacks, nullptr);
}

TEST_F(TweenTest, BeginReusesGroupZeroAndResetsTheTween) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Mover"));
  auto* grouped = object->AddComponentGeneric<Tarq::TweenPosition>();
  // Begin looks for a tween of group 0, so this one must not be taken and a second component is
  // added.
  grouped->group = 1;
  Tarq::TweenPosition* tween = UITweenBase::Begin<Tarq::TweenPosition*>(object, 2.0f);
  ASSERT_NE(tween, nullptr);
  EXPECT_NE(tween, grouped) << "a tween of another group is left alone";
  // Every property is moved away from its default so that the second Begin has something to reset.
  tween->style = UITweenBase::Style::Loop;
  tween->factor = 0.7f;
  tween->easing = UITweenBase::Easing::EaseOut;
  tween->set_enabled(false);
  // The same component comes back instead of a new one, so references to it stay valid across
  // calls.
  EXPECT_EQ(UITweenBase::Begin<Tarq::TweenPosition*>(object, 3.0f), tween);
  EXPECT_EQ(tween->style, UITweenBase::Style::Once);
  EXPECT_EQ(tween->factor, 0.0f);
  EXPECT_EQ(tween->duration, 3.0f);
  EXPECT_EQ(tween->easing, UITweenBase::Easing::EaseOut) << "Begin leaves the easing to the caller";
  EXPECT_TRUE(tween->get_enabled());
  EXPECT_FALSE(tween->started);
  ASSERT_NE(tween->curve, nullptr);
  EXPECT_NEAR(tween->curve->Evaluate(1.0f), 1.0f, 1e-6f);
}

TEST_F(TweenTest, TweensBlendTheirProperties) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Mover"));
  Tarq::TweenPosition* position = Tarq::TweenPosition::BeginLocal(object, 1.0f, VE::Vector3{10.0f, -20.0f, 4.0f});
  // The start is the object's current position, the origin, so 1.5 gives 1.5 x 10 = 15 and 1.5 x
  // -20 = -30.
  position->ApplyValue(1.5f, false);
  EXPECT_EQ(object->get_transform()->get_localPosition().x, 15.0f) << "positions are not clamped";
  EXPECT_EQ(object->get_transform()->get_localPosition().y, -30.0f);

  Tarq::TweenScale* scale = Tarq::TweenScale::Begin(object, 1.0f, VE::Vector3{2.0f, 2.0f, 2.0f});
  scale->ApplyValue(1.5f, false);
  EXPECT_EQ(object->get_transform()->get_localScale().x, 2.5f) << "an overshooting curve overshoots the scale";

  Tarq::TweenRotation* rotation =
      Tarq::TweenRotation::Begin(object, 1.0f, VE::Quaternion::FromEulerVector(VE::Vector3{0.0f, 0.0f, 0.0f}));
  rotation->from = VE::Vector3{0.0f, 0.0f, 0.0f};
  // The Euler angles are blended, not the shortest arc: half of 350 is 175, where the short way
  // round would pass through -5.
  rotation->to = VE::Vector3{0.0f, 0.0f, 350.0f};
  rotation->ApplyValue(0.5f, false);
  EXPECT_NEAR(object->get_transform()->get_localRotation().ToEulerDegrees().z, 175.0f, 1e-3f);

  Tarq::UIPanel* panel = NewPanel("Panel");
  Tarq::UITexture* texture = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 0, 20, 20);
  Tarq::TweenAlpha* alpha = Tarq::TweenAlpha::Begin(texture->get_gameObject(), 1.0f, 0.0f);
  EXPECT_EQ(alpha->from, 1.0f);
  // The factor is clamped here: unclamped, 1.5 would give an alpha of -0.5.
  alpha->ApplyValue(1.5f, false);
  EXPECT_EQ(texture->get_alpha(), 0.0f) << "alpha stays between from and to";
  alpha->ApplyValue(0.25f, false);
  EXPECT_EQ(texture->get_alpha(), 0.75f);

  Tarq::TweenColor* colour =
      Tarq::TweenColor::Begin(texture->get_gameObject(), 1.0f, VE::Color{0.0f, 0.5f, 1.0f, 1.0f});
  colour->from = VE::Color{1.0f, 1.0f, 1.0f, 1.0f};
  // Channels blend separately: red goes from 1 to 0 and gives 0.5, green goes from 1 to 0.5 and
  // gives 0.75.
  colour->ApplyValue(0.5f, false);
  EXPECT_EQ(texture->color.r, 0.5f);
  EXPECT_EQ(texture->color.g, 0.75f);

  struct SizeCase {
    int from, to;
    float f;
    int want;
  };
  // Sizes are whole pixels. 100.5 rounds to 100 and 101.5 to 102, both to the even neighbour,
  // while 125 needs no rounding.
  for (const SizeCase& c :
       {SizeCase{100, 101, 0.5f, 100}, SizeCase{100, 103, 0.5f, 102}, SizeCase{100, 200, 0.25f, 125}}) {
    Tarq::TweenHeight* height = Tarq::TweenHeight::Begin(texture, 1.0f, c.to);
    // The start is set by hand, so the size left by the previous case does not matter.
    height->from = c.from;
    height->ApplyValue(c.f, false);
    EXPECT_EQ(texture->GetHeight(), c.want) << c.from << " to " << c.to << ": halves round to even";
    Tarq::TweenWidth* width = Tarq::TweenWidth::Begin(texture, 1.0f, c.to);
    width->from = c.from;
    width->ApplyValue(c.f, false);
    EXPECT_EQ(texture->GetWidth(), c.want);
  }
}

TEST_F(TweenTest, ZeroDurationBeginAppliesTheEndAtOnce) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Mover"));
  // With no time to run, Begin applies the end itself and leaves the tween disabled, so callers
  // need no further step.
  Tarq::TweenPosition* tween = Tarq::TweenPosition::BeginLocal(object, 0.0f, VE::Vector3{7.0f, 8.0f, 9.0f});
  EXPECT_FALSE(tween->get_enabled());
  EXPECT_EQ(object->get_transform()->get_localPosition().z, 9.0f);

  // An anchored widget is moved by whole pixels, its anchors with it.
  Tarq::UIPanel* panel = NewPanel("Panel");
  Tarq::UITexture* frame = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 0, 200, 200);
  Tarq::UITexture* widget = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 1, 20, 20);
  // The offsets of 10 on each side keep the widget centred in the frame, so the target position
  // equals the distance moved.
  widget->SetAnchors(frame->get_gameObject(), 10, 10, -10, -10);
  const int before = widget->leftAnchor->absolute;
  Tarq::TweenPosition::BeginLocal(widget->get_gameObject(), 0.0f, VE::Vector3{5.4f, 3.0f, 0.0f});
  EXPECT_EQ(widget->leftAnchor->absolute - before, 5) << "5.4 pixels move the anchors by 5";
  // The bottom offset goes from 10 to 10 + 3 = 13.
  EXPECT_EQ(widget->bottomAnchor->absolute, 13);
}

TEST_F(TweenTest, ColourTweenSwitchesALightWithItsBrightness) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Lamp"));
  auto* light = object->AddComponentGeneric<VE::Light>();
  Tarq::TweenColor* tween = Tarq::TweenColor::Begin(object, 1.0f, VE::Color{0.0f, 0.0f, 0.0f, 1.0f});
  tween->from = VE::Color{1.0f, 1.0f, 1.0f, 1.0f};
  // At the end the colour is black, its channels sum to 0 and the light is switched off.
  tween->ApplyValue(1.0f, true);
  EXPECT_FALSE(light->get_enabled());
  // White to black at 0.995 leaves 0.005 in each channel, a sum of 0.015, so the same tween
  // switches the light on again.
  tween->ApplyValue(0.995f, false);
  EXPECT_TRUE(light->get_enabled()) << "0.005 x 3 is above 0.01";
}

TEST_F(TweenTest, CameraFillAndVolumeTweensBlendTheirValues) {
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  auto* camera = eye->AddComponentGeneric<VE::Camera>();
  camera->set_fieldOfView(60.0f);
  Tarq::TweenFieldOfView* fov = Tarq::TweenFieldOfView::Begin(eye, 1.0f, 40.0f);
  EXPECT_EQ(fov->from, 60.0f);
  // 60 + 1.5 x (40 - 60) = 30, which is past the requested 40.
  fov->ApplyValue(1.5f, false);
  EXPECT_NEAR(camera->get_fieldOfView(), 30.0f, 1e-4f) << "not clamped";
  Tarq::TweenOrthographicSize* size = Tarq::TweenOrthographicSize::Begin(eye, 0.0f, 3.0f);
  EXPECT_FALSE(size->get_enabled());
  EXPECT_EQ(camera->get_orthographicSize(), 3.0f);

  Tarq::UIPanel* panel = NewPanel("Panel");
  auto* holder = RuntimeApi::New<VE::GameObject>(S("Bar"));
  holder->get_transform()->set_parent(panel->get_transform());
  auto* sprite = holder->AddComponentGeneric<Tarq::UISprite>();
  Tarq::TweenFill* fill = Tarq::TweenFill::Begin(holder, 1.0f, 0.0f);
  fill->ApplyValue(0.25f, false);
  EXPECT_EQ(sprite->GetFillAmount(), 0.75f);
  // Unclamped, a factor of 2 would give a fill of -1.
  fill->ApplyValue(2.0f, false);
  EXPECT_EQ(sprite->GetFillAmount(), 0.0f) << "the fill blend is clamped";

  auto* speaker = RuntimeApi::New<VE::GameObject>(S("Speaker"));
  auto* source = speaker->AddComponentGeneric<VE::AudioSource>();
  source->set_volume(1.0f);
  // Unlike the other zero-duration starts in these tests, this one leaves the volume at 1 when
  // Begin returns.
  Tarq::TweenVolume* volume = Tarq::TweenVolume::Begin(speaker, 0.0f, 0.0f);
  EXPECT_TRUE(source->get_enabled()) << "a fade to silence does not stop the source at once";
  EXPECT_EQ(source->get_volume(), 1.0f);
  // Volume 1 - 0.98 = 0.02 is still above the limit of 0.01, so the source keeps playing; the next
  // step reaches 0 and disables it.
  volume->ApplyValue(0.98f, false);
  EXPECT_TRUE(source->get_enabled());
  volume->ApplyValue(1.0f, true);
  EXPECT_FALSE(source->get_enabled()) << "the steps switch it off at 0.01 or below";
}

TEST_F(TweenTest, VolumeTweenWithoutASourceReportsAndStops) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Mute"));
  auto* tween = object->AddComponentGeneric<Tarq::TweenVolume>();
  // Adding the tween may bring an audio source along, so it is removed when present to leave the
  // tween with nothing to drive.
  if (VE::AudioSource* required = object->GetComponentGeneric<VE::AudioSource>())
    VE::Object::DestroyImmediateKeepAssets(required);
  LogCapture log;
  tween->set_enabled(true);
  // Reading the value is enough to notice the missing source: it returns 0, logs the message and
  // disables the tween.
  EXPECT_EQ(tween->get_value(), 0.0f);
  EXPECT_TRUE(log.Contains(Tarq::Texts::kTweenVolumeNoSource));
  EXPECT_FALSE(tween->get_enabled());
}

TEST_F(TweenTest, AThousandRunningTweensAllocateNothingPerFrame) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  std::vector<UITweenBase*> tweens;
  for (int i = 0; i < 250; ++i) {
    Tarq::UITexture* widget = NewTexture(panel->get_transform(), NewTexture2D(4, 4), i, 20, 20);
    VE::GameObject* go = widget->get_gameObject();
    // Four tweens on each of 250 widgets make the thousand. They drive different properties of the
    // same widget, so they can run side by side.
    UITweenBase* started[] = {Tarq::TweenPosition::BeginLocal(go, 2.0f, VE::Vector3{50.0f, 0.0f, 0.0f}),
                              Tarq::TweenScale::Begin(go, 2.0f, VE::Vector3{2.0f, 2.0f, 1.0f}),
                              Tarq::TweenColor::Begin(go, 2.0f, VE::Color{1.0f, 0.0f, 0.0f, 1.0f}),
                              Tarq::TweenAlpha::Begin(go, 2.0f, 0.0f)};
    for (UITweenBase* tween : started) {
      tween->style = UITweenBase::Style::PingPong;
      // The index modulo 6 spreads the tweens over the easing kinds, so the allocation check is
      // not limited to one branch.
      tween->easing = UITweenBase::Easing(i % 6);
      tween->useRealTime = false;
      tweens.push_back(tween);
    }
  }
  float now = 0.0f;
  auto frame = [&] {
    now += 0.016f;
    for (UITweenBase* tween : tweens) tween->Advance(0.016f, now);
  };
  // A few frames run first so that the start times and any lazily made state exist before the
  // baseline is read.
  for (int i = 0; i < 3; ++i) frame();
  const size_t before = GC_get_total_bytes();
  // With the 3 earlier frames this covers 63 x 0.016 = 1.008 seconds, about half of the 2 second
  // duration, so no end is reached and the loop measures plain running steps.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated over 60 frames";
  for (UITweenBase* tween : tweens) EXPECT_TRUE(tween->get_enabled());
}

TEST_F(TweenTest, TransformTweenBlendsBetweenPlacementsAndReparentsAtTheEnd) {
  auto* mover = RuntimeApi::New<VE::GameObject>(S("Mover"));
  auto* goal = RuntimeApi::New<VE::GameObject>(S("Goal"));
  mover->get_transform()->set_position(VE::Vector3{0.0f, 0.0f, 0.0f});
  goal->get_transform()->set_position(VE::Vector3{10.0f, 20.0f, 0.0f});
  goal->get_transform()->set_localScale(VE::Vector3{3.0f, 3.0f, 3.0f});
  Tarq::TweenTransform* tween = Tarq::TweenTransform::BeginTo(mover, 1.0f, goal->get_transform());
  // Takes effect only on a step passed as finished; the halfway step below leaves the parent null.
  tween->reparentWhenFinished = true;
  tween->ApplyValue(0.5f, false);
  EXPECT_NEAR(mover->get_transform()->get_position().x, 5.0f, 1e-5f) << "from the object's own start";
  // Position, rotation and scale are blended together; the scale goes from 1 to 3, so halfway it
  // is 2.
  EXPECT_NEAR(mover->get_transform()->get_localScale().y, 2.0f, 1e-5f);
  EXPECT_EQ(mover->get_transform()->get_parent(), nullptr);
  tween->ApplyValue(1.0f, true);
  EXPECT_EQ(mover->get_transform()->get_parent(), goal->get_transform());
  EXPECT_NEAR(mover->get_transform()->get_position().y, 20.0f, 1e-4f) << "reparenting keeps the world placement";
}

TEST_F(TweenTest, AnEndFromInsideItsOwnCallbacksRunsNothingMore) {
  RecordingTween* tween = NewTween(0.0f);
  auto* receiver = RuntimeApi::New<VE::GameObject>(S("Receiver"));
  auto* counter = receiver->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  tween->finishedReceiver = receiver;
  tween->finishedMessage = S("Ping");
  int runs = 0;
  tween->AddOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&] {
    // Advancing from inside the callback reaches a second end while the first is still being
    // reported. Running the callbacks for that end too would recurse without limit, so neither
    // they nor the receiver are called again.
    ++runs;
    tween->set_enabled(true);
    tween->Advance(0.016f, 1.0f);  // ends again while it is current
  }));
  tween->Advance(0.016f, 1.0f);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(counter->pings, 1) << "the legacy receiver hears each end once";
  EXPECT_EQ(counter->lastArgument, tween);
  EXPECT_EQ(UITweenBase::current, nullptr);
  // The callback enabled the tween, but the nested end disabled it again and the outer end does
  // not undo that.
  EXPECT_FALSE(tween->get_enabled());
}

TEST_F(TweenTest, PlayStepsAtOnceAndRewindLeavesTheEnabledState) {
  RecordingTween* tween = NewTween(1.0f);
  tween->set_enabled(false);
  // Play enables the tween and takes its first step immediately. That step fixes the start and
  // applies factor 0 without moving.
  tween->PlayForward();
  EXPECT_TRUE(tween->get_enabled());
  EXPECT_EQ(tween->applied, 1) << "playing runs one step at once";
  EXPECT_TRUE(tween->started);
  tween->set_enabled(false);
  tween->Rewind();
  EXPECT_FALSE(tween->get_enabled());
  EXPECT_EQ(tween->lastValue, 0.0f);
  // One application from playing and one from Rewind, which applies the start value even while the
  // tween is disabled.
  EXPECT_EQ(tween->applied, 2);
}

TEST_F(TweenTest, SizeAndScaleStepsAskTheTableAboveToLayOutAgain) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  auto* tableObject = RuntimeApi::New<VE::GameObject>(S("Table"));
  tableObject->get_transform()->set_parent(panel->get_transform());
  auto* table = tableObject->AddComponentGeneric<Tarq::UITable>();
  Tarq::UITexture* cell = NewTexture(tableObject->get_transform(), NewTexture2D(4, 4), 0, 20, 20);
  // Both flags are cleared first, so what is checked below can only come from the tween's step.
  table->repositionRequested = false;
  table->set_enabled(false);

  Tarq::TweenHeight* height = Tarq::TweenHeight::Begin(cell, 1.0f, 40);
  height->repositionTable = true;
  height->ApplyValue(0.5f, false);
  EXPECT_TRUE(table->repositionRequested);
  EXPECT_TRUE(table->get_enabled()) << "the table lays out at its next update";
  // The request stays set while a table is found, so each later size step asks for a new layout
  // too.
  EXPECT_TRUE(height->repositionTable);

  // Without a table above, the request is dropped for good.
  auto* loose = RuntimeApi::New<VE::GameObject>(S("Loose"));
  Tarq::TweenScale* scale = Tarq::TweenScale::Begin(loose, 1.0f, VE::Vector3{2.0f, 2.0f, 2.0f});
  scale->repositionTable = true;
  scale->ApplyValue(0.5f, false);
  // Clearing the flag saves later steps from searching the parents again, but a table added above
  // afterwards is not noticed until the flag is set once more.
  EXPECT_FALSE(scale->repositionTable);
}

}  // namespace
}  // namespace widget_toolkit_tests
