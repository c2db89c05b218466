#include "Game/Online/WaitingIndicator.h"

namespace Game {

WaitingIndicatorView* WaitingIndicator::s_View = nullptr;
bool WaitingIndicator::s_Shown = false;
int32_t WaitingIndicator::s_ShowCounter = 0;
std::map<int64_t, std::optional<std::string>> WaitingIndicator::s_Requests;
float WaitingIndicator::s_AppearDelay = -1.0f;

void WaitingIndicator::Show(int64_t requestId, const std::optional<std::string>& text) {
  s_Requests[requestId] = text;
  if (!s_Shown) Create(text);
  else UpdateText();
}

void WaitingIndicator::Hide(int64_t requestId) {
  if (s_Requests.erase(requestId) == 0) return;
  Refresh();
}

void WaitingIndicator::Refresh() {
  if (!s_Shown) return;
  if (s_ShowCounter <= 0 && s_Requests.empty()) {
    if (s_View) s_View->Release();
    s_Shown = false;
    s_AppearDelay = -1.0f;
    return;
  }
  UpdateText();
}

void WaitingIndicator::Create(const std::optional<std::string>& text) {
  if (s_View) {
    s_View->Spawn();
    s_View->SetLabelText(text ? *text : s_View->DefaultText());
  }
  s_Shown = true;
  OnEnable();
}

void WaitingIndicator::UpdateText() {
  if (!s_View) return;
  for (const auto& [id, text] : s_Requests)
    if (text && !text->empty()) {
      s_View->SetLabelText(*text);
      return;
    }
  s_View->SetLabelText(s_View->DefaultText());
}

void WaitingIndicator::ShowWaiting(const std::optional<std::string>& text) {
  ++s_ShowCounter;
  if (!s_Shown) Create(text);
}

void WaitingIndicator::HideWaiting() {
  --s_ShowCounter;
  Refresh();
}

void WaitingIndicator::ClearWaiting() {
  s_Requests.clear();
  s_ShowCounter = 0;
  Refresh();
}

void WaitingIndicator::OnEnable() {
  if (s_View) s_View->SetAlpha(0.01f);
  s_AppearDelay = 0.3f;
}

void WaitingIndicator::Update(float deltaTime) {
  if (!s_Shown || s_AppearDelay < 0.0f) return;
  s_AppearDelay -= deltaTime;
  if (s_AppearDelay < 0.0f && s_View) s_View->SetAlpha(1.0f);
}

void WaitingIndicator::ResetState() {
  s_Shown = false;
  s_ShowCounter = 0;
  s_Requests.clear();
  s_AppearDelay = -1.0f;
}

}  // namespace Game
