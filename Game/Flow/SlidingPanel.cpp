#include "Game/Flow/SlidingPanel.h"

namespace Game {
namespace VE = VeltoEngine;

void SlidingPanel::StartBody() {
  if (VE::Present(tween))
    tween->AddOnFinishedCallback(
        System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnTweenFinished(); }));
}

void SlidingPanel::Show() {
  if (isShown) return;
  isShown = true;
  get_gameObject()->SetActive(true);
  if (VE::Present(tween)) {
    tween->set_enabled(true);
    // Forward, back to the forward run's start, forward again: the run always starts afresh.
    tween->PlayForward();
    tween->Rewind();
    tween->PlayForward();
  }
  OnShow();
  if (VE::Present(companion)) companion->SetActive(true);
}

void SlidingPanel::Hide() {
  if (isShown) OnHide();
  isShown = false;
  if (VE::Present(tween)) tween->PlayBackward();
  if (VE::Present(companion)) companion->SetActive(false);
  if (onClosed) onClosed->Invoke(get_gameObject());
  // A panel without a tween has no backward run to wait for: its hide ends here.
  if (!VE::Present(tween) && get_gameObject()->get_activeSelf()) OnTweenFinished();
}

void SlidingPanel::OnTweenFinished() {
  if (isShown) return;  // the forward run ended
  if (onHidden) onHidden->Invoke(get_gameObject());
  get_gameObject()->SetActive(false);
}

void SlidingPanel::HideImmediately() {
  isShown = false;
  if (VE::Present(tween)) {
    tween->PlayForward();
    tween->Rewind();
  }
  get_gameObject()->SetActive(false);
  if (VE::Present(tween)) tween->set_enabled(false);
  if (VE::Present(companion)) companion->SetActive(false);
  OnHideImmediately();
}

}  // namespace Game
