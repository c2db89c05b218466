// The button effects: scale, offset and rotation tweens on hover and press with their goals and
// ease-in-out, the snap back on disable, the message sender's triggers and the click activator.
#include <cmath>

#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIButtonEffects.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;

// Drives the button effects by calling their event handlers directly and checks the tweens they
// start, without real input. A handler sets a goal on a tween component of the target, and the
// tests then step that tween by hand with made-up times or just read its goal. Goals are worked
// out from the transform's state at the start, so repeated hovers and presses do not add up.
// Releases and re-enabling also consult the shared UICamera::hovered, which a test sets before the
// call that reads it. The message sender and the activator have no tween and are judged by the
// receiver's counters and the target's active flag.
void ExpectVector(VE::Vector3 got, VE::Vector3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

class ButtonEffectTest : public InteractionTest {
 protected:
  /// Runs a begun tween through its duration in two half steps, checking the half-way value
  /// (ease-in-out gives 0.5 at half time) against the mid point of from and to.
  template <class Tween>
  static void RunHalves(Tween* tween, VE::Vector3 from, VE::Vector3 to) {
    // A failed ASSERT leaves this helper only; the calling test goes on after it.
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->easing, Tarq::UITweenBase::Easing::EaseInOut);
    EXPECT_FLOAT_EQ(tween->duration, 0.2f);
    // This step adds no progress, so the two steps of 0.1 after it make up the 0.2 duration. Each
    // newly begun tween fixes its start afresh, which is why the clock may return to 10.0 on every
    // run.
    tween->Advance(0.1f, 10.0f);  // fixes the start
    tween->Advance(0.1f, 10.1f);
    ExpectVector(tween->get_value(), VE::Vector3{(from.x + to.x) / 2, (from.y + to.y) / 2, (from.z + to.z) / 2},
                 "half way");
    tween->Advance(0.1f, 10.2f);
    ExpectVector(tween->get_value(), to, "at the end");
    tween->Advance(0.1f, 10.3f);  // the step past the end finishes it
    ExpectVector(tween->get_value(), to, "finished");
    EXPECT_FALSE(tween->get_enabled());
  }
};

TEST_F(ButtonEffectTest, ScaleHoversToElevenTenthsAndPressesToTwentyOneTwentieths) {
  VE::GameObject* object = NewColliderObject("Scaled");
  // The uneven scale shows that the factor applies to each axis: 2 * 1.1 = 2.2 beside 1 * 1.1 =
  // 1.1.
  object->get_transform()->set_localScale(VE::Vector3{2.0f, 1.0f, 1.0f});
  auto* effect = object->AddComponentGeneric<Tarq::UIButtonScale>();
  effect->Start();
  // With no target set, Start takes the object's own transform.
  EXPECT_EQ(effect->tweenTarget, object->get_transform());
  effect->OnHover(true);
  auto* tween = object->GetComponentGeneric<Tarq::TweenScale>();
  RunHalves(tween, VE::Vector3{2.0f, 1.0f, 1.0f}, VE::Vector3{2.2f, 1.1f, 1.1f});
  effect->OnPress(true);
  // The press factor applies to the starting scale, 2 * 1.05 = 2.1. Applied to the hovered scale
  // it would give 2.31.
  RunHalves(tween, VE::Vector3{2.2f, 1.1f, 1.1f}, VE::Vector3{2.1f, 1.05f, 1.05f});
  effect->OnPress(false);  // released while not hovered
  RunHalves(tween, VE::Vector3{2.1f, 1.05f, 1.05f}, VE::Vector3{2.0f, 1.0f, 1.0f});
  // Released over the button: back to the hover scale.
  Tarq::UICamera::hovered = object;
  // The tween is not advanced here, so the check below reads its goal and not its value.
  effect->OnPress(true);
  effect->OnPress(false);
  ExpectVector(tween->to, VE::Vector3{2.2f, 1.1f, 1.1f}, "released while hovered");
}

TEST_F(ButtonEffectTest, DisabledScaleIgnoresHoverAndDisablingSnapsBack) {
  VE::GameObject* object = NewColliderObject("Scaled");
  auto* effect = object->AddComponentGeneric<Tarq::UIButtonScale>();
  effect->Start();
  effect->OnPress(true);
  auto* tween = object->GetComponentGeneric<Tarq::TweenScale>();
  // Two steps bring the scale to 1.025, half way to 1.05, so the disable has a visible change to
  // undo.
  tween->Advance(0.1f, 10.0f);
  tween->Advance(0.1f, 10.1f);
  // Disabling restores the starting scale at once and stops the tween; left running, it would move
  // the scale away again.
  effect->set_enabled(false);
  ExpectVector(object->get_transform()->get_localScale(), VE::Vector3{1.0f, 1.0f, 1.0f}, "snapped back");
  EXPECT_FALSE(tween->get_enabled());
  effect->OnHover(true);
  effect->OnPress(true);
  EXPECT_FALSE(tween->get_enabled()) << "a disabled effect starts no tween";
}

TEST_F(ButtonEffectTest, OffsetPressesByTwoAndMinusTwoAndRisesWhenDraggedOff) {
  VE::GameObject* object = NewColliderObject("Moved");
  object->get_transform()->set_localPosition(VE::Vector3{10.0f, 20.0f, 0.0f});
  auto* effect = object->AddComponentGeneric<Tarq::UIButtonOffset>();
  effect->Start();
  // The release further down consults this. The hover offset is zero, so releasing over the button
  // still leads back to the resting position.
  Tarq::UICamera::hovered = object;
  effect->OnPress(true);
  auto* tween = object->GetComponentGeneric<Tarq::TweenPosition>();
  // The offset is added to the starting position: 10 + 2 = 12 and 20 - 2 = 18.
  RunHalves(tween, VE::Vector3{10.0f, 20.0f, 0.0f}, VE::Vector3{12.0f, 18.0f, 0.0f});
  effect->OnDragOut();
  ExpectVector(tween->to, VE::Vector3{10.0f, 20.0f, 0.0f}, "dragged off rises");
  effect->OnDragOver();
  ExpectVector(tween->to, VE::Vector3{10.0f, 20.0f, 0.0f}, "dragged back: the hover offset, zero");
  effect->OnPress(false);
  // The tween has not moved since the press, so it sets out from (12, 18) and passes (11, 19) half
  // way.
  RunHalves(tween, tween->get_value(), VE::Vector3{10.0f, 20.0f, 0.0f});
  // Drags after the release change nothing.
  tween->to = VE::Vector3{};
  effect->OnDragOver();
  ExpectVector(tween->to, VE::Vector3{}, "not pressed");
}

TEST_F(ButtonEffectTest, RotationTurnsInTheTargetsOwnFrame) {
  VE::GameObject* object = NewColliderObject("Turned");
  object->get_transform()->set_localRotation(VE::Quaternion::FromEulerDegrees(0.0f, 0.0f, 90.0f));
  auto* effect = object->AddComponentGeneric<Tarq::UIButtonRotation>();
  // The hover turn shares the z axis with the starting rotation, so the angles simply add: 90 + 10
  // = 100 degrees.
  effect->hover = VE::Vector3{0.0f, 0.0f, 10.0f};
  effect->Start();
  effect->OnHover(true);
  auto* tween = object->GetComponentGeneric<Tarq::TweenRotation>();
  ASSERT_NE(tween, nullptr);
  EXPECT_EQ(tween->easing, Tarq::UITweenBase::Easing::EaseInOut);
  EXPECT_NEAR(tween->to.z, 100.0f, 1e-3f);
  // Leaving aims at the rotation found at the start, not at the hovered one less ten degrees.
  effect->OnHover(false);
  EXPECT_NEAR(tween->to.z, 90.0f, 1e-3f);
}

TEST_F(ButtonEffectTest, MessageGoesOutOnItsTriggerOnly) {
  VE::GameObject* object = NewColliderObject("Sender");
  auto* receiver = RuntimeApi::New<VE::GameObject>(S("Receiver"));
  auto* counter = receiver->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  auto* child = RuntimeApi::New<VE::GameObject>(S("Child"));
  child->get_transform()->SetParent(receiver->get_transform(), false);
  auto* childCounter = child->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  auto* message = object->AddComponentGeneric<Tarq::UIButtonMessage>();
  message->target = receiver;
  message->messageName = S("Ping");
  // With one trigger chosen, the hover-in and the click below must pass without a message.
  message->sendOn = Tarq::UIButtonMessage::Trigger::HoverOut;
  message->Start();
  message->OnHover(true);
  message->OnClick();
  EXPECT_EQ(counter->pings, 0);
  message->OnHover(false);
  EXPECT_EQ(counter->pings, 1);
  EXPECT_EQ(counter->lastArgument, object) << "the sender's object is the argument";
  message->set_enabled(false);
  message->set_enabled(true);  // re-enabled while not hovered: a hover-out
  // The disable and enable pair adds a single ping, bringing the count from 1 to 2.
  EXPECT_EQ(counter->pings, 2);
  EXPECT_EQ(childCounter->pings, 0);
  // The target still receives the message itself, so one release adds a ping to the receiver and
  // one to its child.
  message->sendToChildren = true;
  message->sendOn = Tarq::UIButtonMessage::Trigger::Release;
  message->OnPress(true);
  message->OnPress(false);
  EXPECT_EQ(counter->pings, 3);
  EXPECT_EQ(childCounter->pings, 1);
  message->messageName = S("");
  message->OnPress(false);
  EXPECT_EQ(counter->pings, 3) << "an empty name sends nothing";
  // Without a target the own object receives it.
  auto* own = object->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  message->target = nullptr;
  message->messageName = S("Ping");
  message->sendToChildren = false;
  message->sendOn = Tarq::UIButtonMessage::Trigger::DoubleClick;
  message->OnDoubleClick();
  EXPECT_EQ(own->pings, 1);
  // The null target is not just bypassed: the sender's own object is written into the field and
  // stays there.
  EXPECT_EQ(message->target, object);
}

TEST_F(ButtonEffectTest, ActivatorSetsItsTargetOnEveryClick) {
  auto* target = RuntimeApi::New<VE::GameObject>(S("Panel"));
  auto* activator = NewColliderObject("Closer")->AddComponentGeneric<Tarq::UIButtonActivate>();
  activator->target = target;
  activator->activate = false;
  activator->OnClick();
  EXPECT_FALSE(target->get_activeSelf());
  // The second click with the same setting separates setting from toggling, since a toggle would
  // switch the target on again.
  activator->OnClick();
  EXPECT_FALSE(target->get_activeSelf());
  activator->activate = true;
  activator->OnClick();
  EXPECT_TRUE(target->get_activeSelf());
}

}  // namespace
}  // namespace widget_toolkit_tests
