// Buttons: the colour tween of each state, the state sprites, the click list and its guards,
// the enabled flag over the object's collider, and a press and release that allocate nothing.
#include <gc.h>

#include <string>

#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIButton;
using Tarq::UIButtonColor;
using State = Tarq::UIButtonColor::State;

// Sends hover, press, drag and click events to buttons by hand and checks the state, tween goal,
// sprite name and click count that follow. A state change picks a colour and a sprite name for the
// target object, and the colour travels there through a tween component that is created on first
// need. Whether an event counts depends on static camera state: the current pointer with its
// hovered and pressed objects, the control scheme and the hovered object. Tests set that state
// before the call that reads it. The enabled flag belongs to the collider, so buttons on one
// object share it.
bool SameColour(VE::Color a, VE::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class ButtonTest : public InteractionTest {
 protected:
  /// A started button on a collider object whose child sprite (showing "idle") is its target.
  UIButton* NewButton(const char* name = "Button") {
    // The collider sits on the button's object and the sprite on a child. The target is assigned
    // before Start so that the button begins with something to colour.
    VE::GameObject* object = NewColliderObject(name);
    Tarq::UISprite* background = NewSpriteChild(object, "idle");
    auto* button = object->AddComponentGeneric<UIButton>();
    button->tweenTarget = background->get_gameObject();
    button->Start();
    return button;
  }
  // Follows tweenTarget without a check, so this and the helpers built on it suit buttons that
  // have a target.
  static Tarq::UISprite* Target(UIButton* button) { return button->tweenTarget->GetComponentGeneric<Tarq::UISprite>(); }
  static std::string Shown(UIButton* button) { return Text(Target(button)->GetSpriteName()); }
  // Null until the first state change has created the tween; a test must cause one before it uses
  // the result.
  static Tarq::TweenColor* Tween(UIButton* button) {
    return button->tweenTarget->GetComponentGeneric<Tarq::TweenColor>();
  }
  /// Adds a direct callback to the button's click list that counts into `runs`.
  static void CountClicks(UIButton* button, int* runs) {
    // The callback keeps the bare pointer, so the counter has to outlive every click on the
    // button.
    Tarq::EventDelegate::Add(button->onClick,
                             System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([runs] { ++*runs; }));
  }
};

TEST_F(ButtonTest, EachStateTweensTheTargetToItsColour) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  EXPECT_EQ(button->get_state(), State::Normal);
  EXPECT_EQ(Tween(button), nullptr) << "starting enabled changes nothing";
  button->OnHover(true);
  EXPECT_EQ(button->get_state(), State::Hover);
  ASSERT_NE(Tween(button), nullptr);
  EXPECT_TRUE(SameColour(Tween(button)->to, button->hover));
  EXPECT_FLOAT_EQ(Tween(button)->duration, 0.2f);
  EXPECT_TRUE(Tween(button)->get_enabled());
  // The first object is the one under the pointer and the second the one being pressed.
  PointAt(self, self);
  button->OnPress(true);
  EXPECT_TRUE(SameColour(Tween(button)->to, button->pressed));
  // The release over the button: the scheme decides between hover and normal.
  struct Case {
    Tarq::UICamera::ControlScheme scheme;
    bool hovered;
    State want;
  };
  // The mouse goes by the hovered object, touch returns to normal even when hovered, and a
  // controller stays on hover even with nothing hovered.
  const Case cases[] = {{Tarq::UICamera::ControlScheme::Mouse, true, State::Hover},
                        {Tarq::UICamera::ControlScheme::Mouse, false, State::Normal},
                        {Tarq::UICamera::ControlScheme::Touch, true, State::Normal},
                        {Tarq::UICamera::ControlScheme::Controller, false, State::Hover}};
  for (const Case& c : cases) {
    // Pressing anew starts each case from the pressed state, so a release that did nothing cannot
    // pass on what the case before left behind.
    button->OnPress(true);
    // Scheme and hovered object are changed between press and release because the release is what
    // reads them.
    Tarq::UICamera::SetControlScheme(c.scheme);
    Tarq::UICamera::hovered = c.hovered ? self : nullptr;
    button->OnPress(false);
    EXPECT_EQ(button->get_state(), c.want) << int(c.scheme) << " hovered " << c.hovered;
  }
  // Released over another object.
  button->OnPress(true);
  PointAt(NewColliderObject("Elsewhere"), self);
  // Over the button the controller scheme would give hover, so a normal state here can only come
  // from the pointer being elsewhere.
  Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Controller);
  button->OnPress(false);
  EXPECT_EQ(button->get_state(), State::Normal);
  EXPECT_TRUE(SameColour(Tween(button)->to, VE::Color::White()));
  // Drags: over presses, out releases; without a current pointer a press does nothing.
  PointAt(self, self);
  button->OnDragOver();
  EXPECT_EQ(button->get_state(), State::Pressed);
  button->OnDragOut();
  EXPECT_EQ(button->get_state(), State::Normal);
  Tarq::UICamera::currentPointer = nullptr;
  button->OnPress(true);
  EXPECT_EQ(button->get_state(), State::Normal);
}

TEST_F(ButtonTest, DragsReachAButtonOnlyWhenItIsPressedOrHighlightsDrags) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  PointAt(self, NewColliderObject("Other"));
  button->OnDragOver();
  EXPECT_EQ(button->get_state(), State::Normal) << "another object is pressed";
  // The highlight option lifts the condition that the button itself be the pressed object, so the
  // same drag now counts.
  button->dragHighlight = true;
  button->OnDragOver();
  EXPECT_EQ(button->get_state(), State::Pressed);
  button->OnDragOut();
  EXPECT_EQ(button->get_state(), State::Normal);
}

TEST_F(ButtonTest, ZeroDurationAppliesEachStateAtOnce) {
  UIButton* button = NewButton();
  button->duration = 0.0f;
  button->OnHover(true);
  // No time is advanced, so the colour must have been written directly. The tween component exists
  // all the same but is left switched off.
  EXPECT_TRUE(SameColour(Target(button)->GetColor(), button->hover));
  EXPECT_FALSE(Tween(button)->get_enabled());
}

TEST_F(ButtonTest, StateSpritesFallBackAndEmptyNamesLeaveTheShownSprite) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  PointAt(self, self);
  button->OnHover(true);
  EXPECT_EQ(Shown(button), "idle") << "an empty hover sprite shows the normal one";
  button->hoverSprite = S("lit");
  // Assigning a sprite name does not show it; the name is read when a state is entered. Hence the
  // step out and back in here, and the release and press further down.
  button->OnHover(false);
  button->OnHover(true);
  EXPECT_EQ(Shown(button), "lit");
  button->OnPress(true);
  // The two fallbacks differ: an empty hover name goes back to the normal sprite, an empty pressed
  // name changes nothing.
  EXPECT_EQ(Shown(button), "lit") << "an empty pressed sprite leaves the hover sprite";
  button->pressedSprite = S("down");
  button->disabledSprite = S("off");
  button->OnPress(false);
  button->OnPress(true);
  EXPECT_EQ(Shown(button), "down");
  button->SetState(State::Disabled, false);
  EXPECT_EQ(Shown(button), "off");
  button->SetState(State::Normal, false);
  EXPECT_EQ(Shown(button), "idle");
  // A new normal sprite while the normal one shows is shown at once; while hovered it waits.
  button->SetNormalSprite(S("idle2"));
  EXPECT_EQ(Shown(button), "idle2");
  button->OnHover(true);
  // The name is stored but not shown, since showing it would replace the hover sprite. It appears
  // once the hover ends.
  button->SetNormalSprite(S("idle3"));
  EXPECT_EQ(Shown(button), "lit");
  button->OnHover(false);
  EXPECT_EQ(Shown(button), "idle3");
  EXPECT_EQ(Text(button->GetNormalSprite()), "idle3");
}

TEST_F(ButtonTest, WithoutATargetNothingChangesButTheClickListRuns) {
  VE::GameObject* object = NewColliderObject("Bare");
  // The child sprite is a decoy: the button must not adopt it as a target of its own accord.
  Tarq::UISprite* own = NewSpriteChild(object, "idle");
  auto* button = object->AddComponentGeneric<UIButton>();
  button->hoverSprite = S("lit");
  button->Start();
  int runs = 0;
  CountClicks(button, &runs);
  button->OnHover(true);
  // The state itself stays normal, not just the look, because there is nothing to apply it to.
  EXPECT_EQ(button->get_state(), State::Normal);
  EXPECT_EQ(Text(own->GetSpriteName()), "idle");
  EXPECT_EQ(object->GetComponentInChildrenGeneric<Tarq::TweenColor>(), nullptr);
  button->OnClick();
  EXPECT_EQ(runs, 1);
}

TEST_F(ButtonTest, RightAndMiddleClicksRunNoClickList) {
  UIButton* button = NewButton();
  int runs = 0;
  CountClicks(button, &runs);
  const struct {
    int32_t pointer;
    int want;
  } cases[] = {{-1, 1}, {-2, 0}, {-3, 0}, {1, 1}, {-100, 1}};
  // Pointers -2 and -3 are held back; each of the others runs the list once.
  for (const auto& c : cases) {
    runs = 0;
    PointAt(button->get_gameObject(), button->get_gameObject(), c.pointer);
    button->OnClick();
    EXPECT_EQ(runs, c.want) << "pointer " << c.pointer;
  }
  // The static is cleared after the click. A value left behind would make later clicks look as if
  // they came from inside a list.
  EXPECT_EQ(UIButton::current, nullptr);
}

TEST_F(ButtonTest, AClickMadeInsideAClickListRunsNoOtherList) {
  UIButton* first = NewButton("First");
  UIButton* second = NewButton("Second");
  int secondRuns = 0;
  CountClicks(second, &secondRuns);
  UIButton* seen = nullptr;
  Tarq::EventDelegate::Add(first->onClick, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&] {
                             seen = UIButton::current;
                             // UIButton::current is still the first button here, and a click that
                             // finds it set returns without running its own list.
                             second->OnClick();
                           }));
  first->OnClick();
  EXPECT_EQ(seen, first);
  EXPECT_EQ(secondRuns, 0);
  EXPECT_EQ(UIButton::current, nullptr);
  // The same click works now that the outer list has finished, so the earlier silence came from
  // the guard and not from the second button.
  second->OnClick();
  EXPECT_EQ(secondRuns, 1);
}

TEST_F(ButtonTest, DisablingThroughTheColliderDisablesEveryButtonOfTheObject) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  // Both buttons share one collider and one target, so switching through either must bring the
  // other along.
  auto* other = self->AddComponentGeneric<UIButton>();
  other->tweenTarget = button->tweenTarget;
  other->Start();
  int runs = 0;
  CountClicks(button, &runs);
  // The collider is switched off and the disabled state is handed to both buttons. The other one
  // then reads the flag from the shared collider.
  button->set_isEnabled(false);
  EXPECT_FALSE(self->GetComponentGeneric<VE::Collider>()->get_enabled());
  EXPECT_EQ(button->get_state(), State::Disabled);
  EXPECT_EQ(other->get_state(), State::Disabled);
  EXPECT_FALSE(other->get_isEnabled());
  button->OnHover(true);
  button->OnClick();
  EXPECT_EQ(button->get_state(), State::Disabled) << "a disabled button takes no hover";
  EXPECT_EQ(runs, 0);
  // Setting the value it has changes nothing.
  other->SetState(State::Hover, true);
  button->set_isEnabled(false);
  EXPECT_EQ(other->get_state(), State::Hover);
  button->set_isEnabled(true);
  EXPECT_EQ(button->get_state(), State::Normal);
  EXPECT_EQ(other->get_state(), State::Normal);
  // A button starting on a disabled collider starts disabled, at once (its fields set before
  // it is enabled, as scene data sets them).
  VE::GameObject* off = NewColliderObject("Off");
  off->GetComponentGeneric<VE::Collider>()->set_enabled(false);
  Tarq::UISprite* offSprite = NewSpriteChild(off, "idle");
  // While the object is inactive the new component is not enabled, which leaves time to fill its
  // fields before activation.
  off->SetActive(false);
  auto* late = off->AddComponentGeneric<UIButton>();
  late->tweenTarget = offSprite->get_gameObject();
  late->disabledSprite = S("off");
  off->SetActive(true);
  late->Start();
  EXPECT_EQ(Text(offSprite->GetSpriteName()), "off");
  EXPECT_EQ(late->get_state(), State::Disabled);
  // No tween has been advanced, so the disabled colour was applied directly.
  EXPECT_TRUE(SameColour(offSprite->GetColor(), late->disabledColor));
  // Without any collider the flag is the component's own.
  auto* loose = RuntimeApi::New<VE::GameObject>(S("Loose"))->AddComponentGeneric<UIButton>();
  EXPECT_FALSE(loose->get_isEnabled());
  loose->set_isEnabled(false);
  EXPECT_TRUE(loose->get_enabled()) << "false is what it already reads";
}

TEST_F(ButtonTest, NewNormalColourReappliesTheCurrentState) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  PointAt(self, self);
  button->OnPress(true);
  Tarq::TweenColor* tween = Tween(button);
  // Stopping the tween by hand makes a restart visible. The goal must still be the pressed colour
  // afterwards, not the new normal one.
  tween->set_enabled(false);
  const VE::Color blue{0.0f, 0.0f, 1.0f, 1.0f};
  button->SetNormalColor(blue);
  EXPECT_TRUE(tween->get_enabled()) << "the pressed tween starts again";
  EXPECT_TRUE(SameColour(tween->to, button->pressed));
  EXPECT_EQ(button->get_state(), State::Pressed);
  // The second argument applies the state at once, which also stops the tween; with false the
  // tween carries the colour there.
  button->SetState(State::Disabled, true);
  EXPECT_FALSE(tween->get_enabled());
  button->SetNormalColor(VE::Color::White());
  EXPECT_FALSE(tween->get_enabled()) << "the disabled colour does not depend on the normal one";
  button->SetState(State::Normal, false);
  EXPECT_TRUE(SameColour(tween->to, VE::Color::White()));
  // In the normal state the new colour is itself the goal, so the tween is redirected to it.
  button->SetNormalColor(blue);
  EXPECT_TRUE(SameColour(tween->to, blue));
  // Resetting discards the assigned blue and returns to the colour the button started with.
  button->ResetNormalColor();
  EXPECT_TRUE(SameColour(button->GetNormalColor(), VE::Color::White()));
}

TEST_F(ButtonTest, DisablingAPressedButtonSnapsItBackToNormal) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  PointAt(self, self);
  button->OnPress(true);
  // Nothing advances the tween after this call, so the normal colour has to be written here and
  // the tween stopped.
  button->OnDisable();
  EXPECT_EQ(button->get_state(), State::Normal);
  EXPECT_TRUE(SameColour(Target(button)->GetColor(), VE::Color::White()));
  EXPECT_FALSE(Tween(button)->get_enabled());
}

TEST_F(ButtonTest, PressAndReleaseWithADirectClickListAllocateNothing) {
  UIButton* button = NewButton();
  VE::GameObject* self = button->get_gameObject();
  int runs = 0;
  CountClicks(button, &runs);
  Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Mouse);
  Tarq::UICamera::hovered = self;
  PointAt(self, self);
  // One round covers the press, a clock step, the tween in both directions and the click list, so
  // an allocation in any of them would be counted.
  auto frame = [&] {
    button->OnPress(true);
    m_Time->Update();
    Tween(button)->Update();
    button->OnPress(false);
    button->OnClick();
    Tween(button)->Update();
  };
  // The first rounds may create the tween component and other one-time data. Running them before
  // the baseline keeps that out of the measurement.
  for (int i = 0; i < 3; ++i) frame();
  // The collector's running total does not fall when memory is freed, so a collection during the
  // loop cannot hide an allocation.
  const size_t before = GC_get_total_bytes();
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated over 60 presses";
  // Three warm-up rounds and sixty measured ones make 63 clicks, which shows the list really ran
  // while nothing was allocated.
  EXPECT_EQ(runs, 63);
}

}  // namespace
}  // namespace widget_toolkit_tests
