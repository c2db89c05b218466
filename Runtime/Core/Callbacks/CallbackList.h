#pragma once
// Fixed lists of plain function pointers through which engine modules hook into each
// other's events. A module registers when it starts and may unregister when it goes; the
// owner of the event calls every registered function in registration order. The lists never
// allocate and are usable from static initialisers. Not locked: registration and calls
// belong to one thread (the list's owner says which).

#include <cstdint>

/// Capacity of every callback list.
constexpr uint32_t kMaxCallback = 64;

/// Logs the overflow report; shared by every list type.
void ReportCallbackRegistrationFailed();

template <class Signature>
class CallbackList;

template <class R, class... Args>
class CallbackList<R(Args...)> {
 public:
  using Function = R (*)(Args...);

  constexpr CallbackList() = default;

  /// Stores the function in the next slot. A full list logs "Callback registration failed.
  /// Increase kMaxCallback." and stores nothing. The same function may be stored twice.
  bool Register(Function function) {
    if (!function) return false;
    if (m_Count >= kMaxCallback) {
      ReportCallbackRegistrationFailed();
      return false;
    }
    m_Functions[m_Count++] = function;
    return true;
  }

  /// Removes the first slot holding the function; the later ones move down in order.
  bool Unregister(Function function) {
    for (uint32_t i = 0; i < m_Count; ++i) {
      if (m_Functions[i] != function) continue;
      for (uint32_t j = i + 1; j < m_Count; ++j) m_Functions[j - 1] = m_Functions[j];
      m_Functions[--m_Count] = nullptr;
      return true;
    }
    return false;
  }

  bool IsRegistered(Function function) const {
    for (uint32_t i = 0; i < m_Count; ++i)
      if (m_Functions[i] == function) return true;
    return false;
  }

  uint32_t GetCount() const { return m_Count; }
  Function Get(uint32_t index) const { return index < m_Count ? m_Functions[index] : nullptr; }

  /// Calls every function in order. The count is read again before every call, so a
  /// function may unregister itself or register others while the list runs.
  template <class... CallArgs>
  void Invoke(CallArgs&&... args) const {
    for (uint32_t i = 0; i < m_Count; ++i) m_Functions[i](args...);
  }

 private:
  Function m_Functions[kMaxCallback] = {};
  uint32_t m_Count = 0;
};
