/*
 * Turns a progress value into an interpolated colour or number and invokes an event with it; the
 * event object is created by the first AddOnChangedCallback.
 */
#include "Managed/UI/Core/UITweens.h"

namespace VeltoEngine::UI {

void UIColorTween::TweenValue(float floatPercentage) {
  if (!ValidTarget()) return;
  VeltoEngine::Color color = VeltoEngine::Color::Lerp(m_StartColor, m_TargetColor, floatPercentage);
  // The channels the mode must not animate are put back to their start values.
  if (m_TweenMode == UIColorTweenMode::AlphaOnly) {
    color.r = m_StartColor.r;
    color.g = m_StartColor.g;
    color.b = m_StartColor.b;
  } else if (m_TweenMode == UIColorTweenMode::RgbOnly) {
    color.a = m_StartColor.a;
  }
  m_Target->Invoke(color);
}

void UIColorTween::AddOnChangedCallback(VeltoEngine::EventActionOf<VeltoEngine::Color>* callback) {
  if (!m_Target) m_Target = RuntimeApi::New<UIColorTweenEvent>();
  m_Target->AddListener(callback);
}

void UIFloatTween::TweenValue(float floatPercentage) {
  if (!ValidTarget()) return;
  // From 10 to 20, progress 0.25 gives 12.5 and 1.5 is clamped to give 20.
  m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * VeltoEngine::Mathf::ClampUnit(floatPercentage));
}

void UIFloatTween::AddOnChangedCallback(VeltoEngine::EventActionOf<float>* callback) {
  if (!m_Target) m_Target = RuntimeApi::New<UIFloatTweenEvent>();
  m_Target->AddListener(callback);
}

}  // namespace VeltoEngine::UI
