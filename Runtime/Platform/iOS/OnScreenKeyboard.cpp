#include "Runtime/Platform/iOS/OnScreenKeyboard.h"

#include <utility>

#include "Runtime/Player/InputManager.h"

namespace {

OnScreenKeyboard* s_Shown = nullptr;
bool s_HideInput = false;

/// Removes the last UTF-8 character (its continuation bytes with it).
void RemoveLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((last & 0xC0) != 0x80) break;
  }
}

}  // namespace

OnScreenKeyboard::OnScreenKeyboard(const OnScreenKeyboardSettings& settings, std::string text, std::string placeholder)
    : m_Settings(settings), m_Text(std::move(text)), m_Placeholder(std::move(placeholder)) {
  s_Shown = this;
}

OnScreenKeyboard::~OnScreenKeyboard() {
  if (s_Shown == this) s_Shown = nullptr;
}

bool OnScreenKeyboard::IsActive() const { return s_Shown == this; }

void OnScreenKeyboard::SetActive(bool active) {
  if (active) {
    m_Done = m_Canceled = false;
    s_Shown = this;
  } else if (s_Shown == this) {
    s_Shown = nullptr;
  }
}

void OnScreenKeyboard::TakeTypedText(const std::string& typed) {
  for (const char c : typed) {
    if (!IsActive()) return;
    switch (c) {
      case '\b':
        RemoveLastCharacter(m_Text);
        break;
      case '\n':
      case '\r':
        if (m_Settings.multiline) {
          m_Text += '\n';
        } else {
          m_Done = true;
          SetActive(false);
        }
        break;
      case '\x1B':
        m_Canceled = true;
        SetActive(false);
        break;
      default:
        m_Text += c;
    }
  }
}

void OnScreenKeyboard::SetHideInput(bool hide) { s_HideInput = hide; }
bool OnScreenKeyboard::IsInputHidden() { return s_HideInput; }

OnScreenKeyboard* GetShownOnScreenKeyboard() { return s_Shown; }

void UpdateOnScreenKeyboard() {
  const InputManager* input = GetInputManager();
  if (!s_Shown || !input || input->GetInputString().empty()) return;
  const CoreString& typed = input->GetInputString();
  s_Shown->TakeTypedText(std::string(typed.c_str(), typed.size()));
}
