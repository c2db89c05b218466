/*
 * Shows a downloaded promotion picture in a window that slides up from below the screen, with a
 * link behind it and a close button beside it. Schedule finds or creates the shared instance, and
 * ApplyPromotion checks the record and the time since the last showing before it starts the
 * download. Once the texture is there, LayOut computes the rectangles and sets visible, and OnGUI
 * then moves the window towards targetPosition a little on each call. Hide points the target back
 * below the screen and lets a coroutine stop the drawing shortly after.
 */
#include "Game/Services/ImagePopup.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/Content/GameContent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/Convert.h"

#include "Managed/Engine/GUISkin.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
constexpr float kScreenShare = 0.95f;
constexpr float kHiddenBelow = 30.0f;
constexpr float kCornerInset = 10.0f;
// Share of the remaining distance covered by one OnGUI call, so the slide slows down near its
// target: 100 units left become 90, then 81.
constexpr float kSlideShare = 0.1f;
constexpr float kHideSeconds = 0.5f;
constexpr int32_t kImageWindowId = 0;
constexpr int32_t kCloseWindowId = 1;
constexpr int32_t kScaleToFit = 2;
}  // namespace

CoroutineBody ImagePopup::DownloadBody(ManagedString* imageUrl, ManagedString* link) {
  auto* request = RuntimeApi::New<VE::WWW>(imageUrl);
  // The body resumes here when the request has finished; the texture is not read before that.
  co_yield request;
  imageTexture = request->GetTextureReadable();
  linkUrl = link;
  LayOut(float(imageTexture->get_width()), float(imageTexture->get_height()), float(VE::Screen::get_width()),
         float(VE::Screen::get_height()));
}

// Works out where everything goes for one image and screen size. A 1000 x 500 image on an 800 x
// 600 screen gets scale min(0.76, 1.14) = 0.76, so the window is 760 x 380, shown at (20, 110) and
// hidden at (20, 630).
void ImagePopup::LayOut(float imageWidth, float imageHeight, float screenWidth, float screenHeight) {
  screenRect = VE::Rect{0.0f, 0.0f, screenWidth, screenHeight};
  if (imageWidth <= 0.0f || imageHeight <= 0.0f) return;  // nothing to show for an empty image
  // Taking the smaller ratio keeps the proportions and makes both sides fit.
  const float scale = std::min(kScreenShare * screenWidth / imageWidth, kScreenShare * screenHeight / imageHeight);
  windowRect.width = imageWidth * scale;
  windowRect.height = imageHeight * scale;
  imageRect = VE::Rect{0.0f, 0.0f, windowRect.width, windowRect.height};
  shownPosition = VE::Vector2{(screenWidth - windowRect.width) * 0.5f, (screenHeight - windowRect.height) * 0.5f};
  hiddenPosition = VE::Vector2{shownPosition.x, screenHeight + kHiddenBelow};
  windowRect.x = hiddenPosition.x;
  windowRect.y = hiddenPosition.y;
  const float closeWidth = closeTexture ? float(closeTexture->get_width()) : 0.0f;
  const float closeHeight = closeTexture ? float(closeTexture->get_height()) : 0.0f;
  // The close button is a window of its own, so closeRect is in screen coordinates; its y is left
  // alone because OnGUI derives it from the moving image window. closeButtonRect, imageRect and
  // hintRect count from the corner of their own window instead.
  closeRect = VE::Rect{windowRect.x + kCornerInset, closeRect.y, closeWidth, closeHeight};
  closeButtonRect = VE::Rect{0.0f, 0.0f, closeWidth, closeHeight};
  const float hintWidth = hintTexture ? float(hintTexture->get_width()) : 0.0f;
  const float hintHeight = hintTexture ? float(hintTexture->get_height()) : 0.0f;
  hintRect = VE::Rect{windowRect.width - hintWidth - kCornerInset, windowRect.height - hintHeight - kCornerInset,
                      hintWidth, hintHeight};
  targetPosition = shownPosition;
  visible = true;
}

// The window stays visible while it slides out; clearing the flag at once would cut the movement
// off.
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
  // The delegates are made on the first drawn call and reused, which avoids two new objects for
  // each GUI event.
  if (!imageWindow) {
    imageWindow = System::MakeCallableDelegate<VE::GUI::WindowFunction>([this](int32_t id) { DrawImageWindow(id); });
    closeWindow = System::MakeCallableDelegate<VE::GUI::WindowFunction>([this](int32_t id) { DrawCloseWindow(id); });
  }
  // Only y is eased; x already has its final value from LayOut.
  windowRect.y += (targetPosition.y - windowRect.y) * kSlideShare;
  VE::GUI::Box(screenRect, VE::GUIContent::none, VE::GUI::get_skin()->get_box());
  windowRect = VE::GUI::WindowTextStyled(kImageWindowId, windowRect, imageWindow, MakeManagedString(""),
                                         VE::GUIStyle::NoneStyle());
  // Ties the close button to the lower edge of the moving window: with y 110, height 380 and a
  // button 24 high, it sits at 110 + 380 - 24 - 10 = 456.
  closeRect.y = windowRect.y + windowRect.height - closeRect.height - kCornerInset;
  closeRect =
      VE::GUI::WindowImageStyled(kCloseWindowId, closeRect, closeWindow, closeTexture, VE::GUIStyle::NoneStyle());
  // The close window overlaps the image window, whose whole area is a link button, so it has to
  // lie in front to receive its own clicks.
  VE::GUI::BringWindowToFront(kCloseWindowId);
}

void ImagePopup::DrawImageWindow(int32_t) {
  VE::GUI::DrawTextureBlended(imageRect, imageTexture, kScaleToFit, true);
  // Without text or style the button is invisible, yet it covers the picture, so a click anywhere
  // on it opens the link and hides the popup.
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

namespace Game {
namespace {
// Promotion records beyond this are not one this game writes: refused whole.
constexpr size_t kPromotionLimit = 16 * 1024;
constexpr int64_t kDefaultPromotionMinutes = 60;

// A nonzero s_NowForTests, in Unix seconds, replaces the clock; zero selects the real one.
System::DateTime PromotionNow() {
  const int64_t testNow = ImagePopup::s_NowForTests;
  return testNow ? System::DateTime::FromUnixSecondsLocal(testNow) : System::DateTime::get_Now();
}

// The built-in images, PNG files as Base64 texts: a 24 x 24 close button and a 16 x 8 hint.
constexpr const char* kCloseImage =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAAfUlEQVR42sWVQQ4AIQgDfQ7/f8/+hfWwB2NYaaPFJt7IlABCazdlZg/"
    "ypHDahAVTRrvw1GQM8i4UOMdC2fsnBB7FpaXxQRn8Lyat/"
    "QqAJAA1NwIhcNhgBqJwyiAyocb1uoG0RNImS8f06EeTr4qSZVeyruUHp+Rklh39U3oBgOzSn91IyyIAAAAASUVORK5CYII=";
constexpr const char* kHintImage =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAICAYAAADwdn+XAAAAIUlEQVR42mP4////"
    "CRBmgAJS+QyUaMYwiGzDBk7z8AgDACoD8UHSo8VoAAAAAElFTkSuQmCC";

VE::Texture2D* BuiltInImage(const char* base64) {
  // The 1 x 1 size is a placeholder until the PNG is decoded into the texture; Init reads the
  // width and height after that.
  auto* texture = RuntimeApi::New<VE::Texture2D>(1, 1);
  texture->LoadImageReadable(System::Convert::FromBase64String(MakeManagedString(base64)));
  return texture;
}

// Searching backwards from position 0 can match at the very start alone, which makes this a prefix
// test. The prefix has 8 characters, so the size check asks for at least one more after it.
bool IsSecureAddress(const std::string& address) { return address.rfind("https://", 0) == 0 && address.size() > 8; }
}  // namespace

void ImagePopup::Init() {
  VE::Texture2D* close = BuiltInImage(kCloseImage);
  VE::Texture2D* hint = BuiltInImage(kHintImage);
  closeTexture = close;
  hintTexture = hint;
  closeButtonRect.width = float(close->get_width());
  closeButtonRect.height = float(close->get_height());
  hintRect.width = float(hint->get_width());
  hintRect.height = float(hint->get_height());
}

void ImagePopup::Schedule(ManagedString* promotion) {
  if (!VE::Object::ImplicitToBool(instance)) {
    ManagedString* name = MakeManagedString(game_content::texts::kPromotionObject);
    VE::GameObject* host = VE::GameObject::Find(name);
    if (!VE::Object::ImplicitToBool(host)) host = RuntimeApi::New<VE::GameObject>(name);
    instance = host->AddComponentGeneric<ImagePopup>();
    // Init runs just once per component, right after it is added, so that LayOut finds the button
    // and hint textures in place.
    instance->Init();
  }
  instance->ApplyPromotion(promotion);
}

void ImagePopup::ApplyPromotion(ManagedString* promotion) {
  namespace member = game_content::promotion_record;
  const std::string text = promotion ? RuntimeApi::StringToUTF8(promotion) : std::string();
  if (text.size() > kPromotionLimit) {
    VE::Debug::LogWarning(MakeManagedString("promotion: record too long, dropped"));
    return;
  }
  // The last argument turns exceptions off: unreadable text, including the empty text made from a
  // null promotion, comes back as a discarded value.
  const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    // A JSON null means no promotion and is dropped silently; other values that are not objects
    // are logged.
    if (!record.is_null()) VE::Debug::LogWarning(MakeManagedString("promotion: unreadable record dropped"));
    return;
  }
  // Returns false and leaves the output untouched when the member is absent or is not a string.
  auto read = [&record](const char* key, std::string& out) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return false;
    out = found->get<std::string>();
    return true;
  };
  std::string image, link, every;
  if (!read(member::kImageAddress, image) || !read(member::kLinkAddress, link)) return;
  if (!IsSecureAddress(image) || !IsSecureAddress(link)) {
    VE::Debug::LogWarning(MakeManagedString("promotion: only https addresses are used, dropped"));
    return;
  }
  int64_t interval = kDefaultPromotionMinutes;
  if (read(member::kIntervalMinutes, every)) {
    char* end = nullptr;
    const long long value = std::strtoll(every.c_str(), &end, 10);
    // The interval counts only if the whole text is a number in range: "90" gives 90, while "90m",
    // "-5" or an overflowing value keeps the default of 60.
    if (!every.empty() && *end == '\0' && value >= 0 && value <= INT32_MAX) interval = value;
  }
  ManagedString* key = MakeManagedString(game_content::preferences::kPromotionDate);
  // The last showing in the fixed date format; elapsed in whole minutes, truncated.
  const System::DateTime now = PromotionNow();
  System::DateTime last{};
  const bool known = System::DateTime::TryParseFixedText(VE::PlayerPrefs::GetStringOrEmpty(key), last);
  // With an interval of 60, an elapsed 59.9 minutes becomes 59 and nothing is shown. A missing or
  // unreadable date counts as never shown, and a date in the future holds the popup back.
  if (known && int64_t(now.Subtract(last).get_TotalMinutes()) < interval) return;
  DownloadAndShow(MakeManagedString(image.c_str()), MakeManagedString(link.c_str()));
  // The interval is counted from the start of the download, not from the moment the picture
  // appears.
  VE::PlayerPrefs::SetString(key, now.ToFixedText());
}
}  // namespace Game
