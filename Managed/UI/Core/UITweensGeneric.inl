#pragma once
// The bodies of the tween coroutine and runner, for every record type.

#include <type_traits>

namespace VeltoEngine::UI {

namespace tween_detail {
// The tween records are value types; the shared form over references (which no record is)
// has no record to step and reads as an invalid one.
template <class T>
bool Valid(T& record) {
  if constexpr (std::is_pointer_v<T>)
    return false;
  else
    return record.ValidTarget();
}
template <class T>
void Apply(T& record, float fraction) {
  if constexpr (!std::is_pointer_v<T>) record.TweenValue(fraction);
}
template <class T>
float Duration(T& record) {
  if constexpr (std::is_pointer_v<T>)
    return 0.0f;
  else
    return record.get_duration();
}
template <class T>
bool Unscaled(T& record) {
  if constexpr (std::is_pointer_v<T>)
    return false;
  else
    return record.get_ignoreTimeScale();
}
}  // namespace tween_detail

template <class T>
bool UITweenCoroutine<T>::MoveNext() {
  if (m_State == 0) {
    if (!tween_detail::Valid(m_TweenInfo)) {
      m_State = 2;
      return false;
    }
    m_ElapsedTime = 0.0f;
    m_State = 1;
  }
  if (m_State != 1) return false;
  if (m_ElapsedTime < tween_detail::Duration(m_TweenInfo)) {
    m_ElapsedTime += tween_detail::Unscaled(m_TweenInfo) ? VeltoEngine::Time::get_unscaledDeltaTime()
                                                         : VeltoEngine::Time::get_deltaTime();
    m_Percentage = VeltoEngine::Mathf::ClampUnit(m_ElapsedTime / tween_detail::Duration(m_TweenInfo));
    tween_detail::Apply(m_TweenInfo, m_Percentage);
    return true;
  }
  tween_detail::Apply(m_TweenInfo, 1.0f);
  m_State = 2;
  return false;
}

template <class T>
void UITweenRunner<T>::StartTween(T info) {
  if (!VeltoEngine::Object::ImplicitToBool(m_CoroutineContainer)) {
    VeltoEngine::Debug::LogWarning(MakeManagedString(kNoHostMessage));
    return;
  }
  if (m_Tween) {
    m_CoroutineContainer->StopCoroutineEnumerator(m_Tween);
    m_Tween = nullptr;
  }
  if (!m_CoroutineContainer->get_gameObject()->get_activeInHierarchy()) {
    tween_detail::Apply(info, 1.0f);
    return;
  }
  m_Tween = Start(info);
  m_CoroutineContainer->StartCoroutineEnumerator(m_Tween);
}

}  // namespace VeltoEngine::UI
