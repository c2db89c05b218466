/*
 * Routes left clicks and submit events into one press, which calls the listeners if the button is
 * active and interactable. Submit also shows the pressed state for a moment, and a coroutine then
 * undoes it.
 */
#include "Managed/UI/Widgets/UIButton.h"

namespace VeltoEngine::UI {

namespace ES = VeltoEngine::EventSystems;

void Button::Press() {
  if (!IsActive() || !IsInteractable()) return;
  m_OnClick->Invoke();
}

void Button::OnPointerClickBody(ES::UIPointerEventData* eventData) {
  if (eventData->button != ES::UIPointerButton::Left) return;
  Press();
}

void Button::OnSubmitBody(ES::UIEventData* eventData) {
  (void)eventData;
  Press();
  // A listener may have disabled the button.
  if (!IsActive() || !IsInteractable()) return;
  DoStateTransition(UISelectionState::Pressed, false);
  StartCoroutineEnumerator(SubmitFadeCoroutine());
}

CoroutineBody Button::SubmitFadeCoroutineBody() {
  const float fadeTime = get_colors().get_fadeDuration();
  float elapsedTime = 0.0f;
  while (elapsedTime < fadeTime) {
    elapsedTime += VeltoEngine::Time::get_unscaledDeltaTime();
    co_yield nullptr;
  }
  // Asks for the state now, since it may have changed during the fade.
  DoStateTransition(get_currentSelectionState(), false);
}

}  // namespace VeltoEngine::UI
