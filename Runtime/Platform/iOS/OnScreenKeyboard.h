#pragma once
// The on-screen keyboard. This host has no system keyboard: the keyboard shown takes the text
// typed each frame from the input manager (UpdateOnScreenKeyboard, called by the host's input
// step before every frame): characters are appended, a backspace (0x08) removes the last
// character, a return (0x0A or 0x0D) ends the input (a new line for a multi-line keyboard) and
// an escape (0x1B) dismisses it without finishing. One keyboard is shown at a time: opening
// another takes its place. Main thread only.

#include <cstdint>
#include <string>

/// The settings a keyboard opens with; each flag is 0 or 1.
struct OnScreenKeyboardSettings {
  uint32_t keyboardType = 0;  // 0 default .. 7 e-mail address
  uint32_t autocorrection = 0;
  uint32_t multiline = 0;
  uint32_t secure = 0;
  uint32_t alert = 0;
};

class OnScreenKeyboard {
 public:
  /// Opens (shows) the keyboard with the text and placeholder.
  OnScreenKeyboard(const OnScreenKeyboardSettings& settings, std::string text, std::string placeholder);
  /// Hides it when shown.
  ~OnScreenKeyboard();
  OnScreenKeyboard(const OnScreenKeyboard&) = delete;
  OnScreenKeyboard& operator=(const OnScreenKeyboard&) = delete;

  const std::string& GetText() const { return m_Text; }
  void SetText(const std::string& text) { m_Text = text; }
  const std::string& GetPlaceholder() const { return m_Placeholder; }
  const OnScreenKeyboardSettings& GetSettings() const { return m_Settings; }
  /// Shown; showing again clears the done and cancelled states.
  bool IsActive() const;
  void SetActive(bool active);
  bool IsDone() const { return m_Done; }
  bool WasCanceled() const { return m_Canceled; }

  /// Applies typed UTF-8 text while shown (see the header's comment).
  void TakeTypedText(const std::string& typed);

  /// Whether the text field above the keyboard is hidden (one setting for every keyboard).
  static void SetHideInput(bool hide);
  static bool IsInputHidden();

 private:
  OnScreenKeyboardSettings m_Settings;
  std::string m_Text;
  std::string m_Placeholder;
  bool m_Done = false;
  bool m_Canceled = false;
};

/// The keyboard shown, or null.
OnScreenKeyboard* GetShownOnScreenKeyboard();
/// Feeds the shown keyboard the text typed this frame (the input manager's input string).
void UpdateOnScreenKeyboard();
