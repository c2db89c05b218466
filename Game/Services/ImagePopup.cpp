#include "Game/Services/ImagePopup.h"

#include <algorithm>

#include "Managed/Engine/GUISkin.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
constexpr float kScreenShare = 0.95f;
constexpr float kHiddenBelow = 30.0f;
constexpr float kCornerInset = 10.0f;
constexpr float kSlideShare = 0.1f;
constexpr float kHideSeconds = 0.5f;
constexpr int32_t kImageWindowId = 0;
constexpr int32_t kCloseWindowId = 1;
constexpr int32_t kScaleToFit = 2;
}  // namespace

CoroutineBody ImagePopup::DownloadBody(ManagedString* imageUrl, ManagedString* link) {
  auto* request = RuntimeApi::New<VE::WWW>(imageUrl);
  co_yield request;
  imageTexture = request->GetTextureReadable();
  linkUrl = link;
  LayOut(float(imageTexture->get_width()), float(imageTexture->get_height()), float(VE::Screen::get_width()),
         float(VE::Screen::get_height()));
}

void ImagePopup::LayOut(float imageWidth, float imageHeight, float screenWidth, float screenHeight) {
  screenRect = VE::Rect(0.0f, 0.0f, screenWidth, screenHeight);
  if (imageWidth <= 0.0f || imageHeight <= 0.0f) return;  // nothing to show for an empty image
  const float scale = std::min(kScreenShare * screenWidth / imageWidth, kScreenShare * screenHeight / imageHeight);
  windowRect.width = imageWidth * scale;
  windowRect.height = imageHeight * scale;
  imageRect = VE::Rect(0.0f, 0.0f, windowRect.width, windowRect.height);
  shownPosition = VE::Vector2((screenWidth - windowRect.width) * 0.5f, (screenHeight - windowRect.height) * 0.5f);
  hiddenPosition = VE::Vector2(shownPosition.x, screenHeight + kHiddenBelow);
  windowRect.x = hiddenPosition.x;
  windowRect.y = hiddenPosition.y;
  const float closeWidth = closeTexture ? float(closeTexture->get_width()) : 0.0f;
  const float closeHeight = closeTexture ? float(closeTexture->get_height()) : 0.0f;
  closeRect = VE::Rect(windowRect.x + kCornerInset, closeRect.y, closeWidth, closeHeight);
  closeButtonRect = VE::Rect(0.0f, 0.0f, closeWidth, closeHeight);
  const float hintWidth = hintTexture ? float(hintTexture->get_width()) : 0.0f;
  const float hintHeight = hintTexture ? float(hintTexture->get_height()) : 0.0f;
  hintRect = VE::Rect(windowRect.width - hintWidth - kCornerInset, windowRect.height - hintHeight - kCornerInset, hintWidth,
                      hintHeight);
  targetPosition = shownPosition;
  visible = true;
}

void ImagePopup::Hide() {
  targetPosition = hiddenPosition;
  StartCoroutineEnumerator(HideAfterSlide());
}

CoroutineBody ImagePopup::HideAfterSlideBody() {
  co_yield RuntimeApi::New<VE::WaitForSeconds>(kHideSeconds);
  visible = false;
}

void ImagePopup::OnGUI() {
  if (!HasImage() || !visible) return;
  if (!imageWindow) {
    imageWindow = System::MakeCallableDelegate<VE::GUI::WindowFunction>([this](int32_t id) { DrawImageWindow(id); });
    closeWindow = System::MakeCallableDelegate<VE::GUI::WindowFunction>([this](int32_t id) { DrawCloseWindow(id); });
  }
  windowRect.y += (targetPosition.y - windowRect.y) * kSlideShare;
  VE::GUI::Box(screenRect, VE::GUIContent::none, VE::GUI::get_skin()->get_box());
  windowRect = VE::GUI::WindowTextStyled(kImageWindowId, windowRect, imageWindow, MakeManagedString(""), VE::GUIStyle::NoneStyle());
  closeRect.y = windowRect.y + windowRect.height - closeRect.height - kCornerInset;
  closeRect = VE::GUI::WindowImageStyled(kCloseWindowId, closeRect, closeWindow, closeTexture, VE::GUIStyle::NoneStyle());
  VE::GUI::BringWindowToFront(kCloseWindowId);
}

void ImagePopup::DrawImageWindow(int32_t) {
  VE::GUI::DrawTextureBlended(imageRect, imageTexture, kScaleToFit, true);
  if (VE::GUI::ButtonTextStyled(imageRect, MakeManagedString(""), VE::GUIStyle::NoneStyle())) {
    VE::Application::OpenURL(linkUrl);
    Hide();
  }
  VE::GUI::DrawTexture(hintRect, hintTexture);
}

void ImagePopup::DrawCloseWindow(int32_t) {
  if (VE::GUI::ButtonTextStyled(closeButtonRect, MakeManagedString(""), VE::GUIStyle::NoneStyle())) Hide();
}
}  // namespace Game
