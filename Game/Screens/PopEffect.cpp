/*
 * Plays a short pop on a game object: it grows and shrinks back, flashes red if it has a widget,
 * and can fade out afterwards. Each stage starts the next from its tween's finished callback, and
 * the last stage removes the tween component.
 */
#include "Game/Screens/PopEffect.h"

#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
constexpr float kPopStepSeconds = 0.15f;
constexpr float kPopScale = 1.2f;
constexpr float kPopFadeDelaySeconds = 3.0f;
constexpr float kPopFadeSeconds = 2.0f;

// Wraps a step for use as a finished callback. The target may be destroyed while a tween runs, so
// its presence is tested again when the callback fires.
Tarq::EventDelegate::Callback* Then(VE::GameObject* target, void (*step)(VE::GameObject*)) {
  return System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([target, step] {
    if (VE::Present(target)) step(target);
  });
}

void RemoveTween(VE::Component* tween) {
  if (VE::Present(tween)) VE::Object::DestroyWithoutDelay(tween);
}

void ScaleBack(VE::GameObject* target) {
  Tarq::TweenScale* back = Tarq::TweenScale::Begin(target, kPopStepSeconds, VE::Vector3{1.0f, 1.0f, 1.0f});
  back->SetOnFinishedCallback(
      Then(target, [](VE::GameObject* t) { RemoveTween(t->GetComponentGeneric<Tarq::TweenScale>()); }));
}

void ColourBack(VE::GameObject* target) {
  Tarq::TweenColor* back = Tarq::TweenColor::Begin(target, kPopStepSeconds, VE::Color::White());
  back->SetOnFinishedCallback(
      Then(target, [](VE::GameObject* t) { RemoveTween(t->GetComponentGeneric<Tarq::TweenColor>()); }));
}
}  // namespace

// Rewinding first makes a tween that has already finished run again from its start. A null array
// does nothing, and absent entries are skipped.
void PopEffect::ReplayTweens(ManagedArrayOf<Tarq::UITweenBase*>* tweens) {
  for (size_t i = 0; tweens && i < tweens->GetLength(); ++i) {
    Tarq::UITweenBase* tween = tweens->Data()[i];
    if (!VE::Present(tween)) continue;
    tween->Rewind();
    tween->PlayForward();
  }
}

void PopEffect::Play(VE::GameObject* target, bool fadeOut) {
  if (!VE::Present(target)) return;
  // A pop begun while another is running would otherwise grow from whatever size the object had
  // reached.
  target->get_transform()->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
  Tarq::TweenScale* grow =
      Tarq::TweenScale::Begin(target, kPopStepSeconds, VE::Vector3{kPopScale, kPopScale, kPopScale});
  // Growing and shrinking take 0.15 seconds each, so the object is back at scale 1 after about 0.3
  // seconds.
  grow->SetOnFinishedCallback(Then(target, ScaleBack));
  Tarq::UIWidget* widget = target->GetComponentGeneric<Tarq::UIWidget>();
  if (!VE::Present(widget)) return;
  // The flash starts and ends at white, so a widget with another colour does not get it back.
  widget->SetColor(VE::Color::White());
  Tarq::TweenColor* red = Tarq::TweenColor::Begin(target, kPopStepSeconds, VE::Color{1.0f, 0.0f, 0.0f, 1.0f});
  red->SetOnFinishedCallback(Then(target, ColourBack));
  if (!fadeOut) return;
  widget->set_alpha(1.0f);
  Tarq::TweenAlpha* fade = Tarq::TweenAlpha::Begin(target, kPopFadeSeconds, 0.0f);
  // The fade waits 3 seconds and runs for 2, reaching zero alpha about 5 seconds after the call,
  // long after the colour flash is over.
  fade->delay = kPopFadeDelaySeconds;
  fade->SetOnFinishedCallback(
      Then(target, [](VE::GameObject* t) { RemoveTween(t->GetComponentGeneric<Tarq::TweenAlpha>()); }));
}

}  // namespace Game
