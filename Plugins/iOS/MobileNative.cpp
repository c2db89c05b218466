/*
 * Offers the game a C interface to system features: bundle facts, alerts, sharing, the store page,
 * a loading indicator, photo saving and the clipboard. Calls turn null text into empty strings and
 * hand the work to the UIKit, StoreKit and device layers. Answers from alerts and photo saves come
 * back later through QueueSendMessage, addressed by the one pair of names in Native(). Returned
 * strings are malloc copies that the caller must free.
 */
#include "Plugins/iOS/MobileNative.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "Platform/StoreKit/StoreKit.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"

// The player's exported QueueSendMessage, resolved in the program as a loaded plug-in does, so
// that nothing linking the game's libraries needs the player's host.
using QueueSendMessageFunction = void (*)(const char*, const char*, const char*);

// The store's affiliate token the product page is loaded with.
constexpr const char* kAffiliateToken = "velto01";

namespace mobile_native {
namespace {
struct State {
  // One pair of callback names: each alert and photo save overwrites it.
  std::string callbackGameObject, callbackMethod;
};
// Created on first use and never destroyed, so a callback that runs late, even during process
// exit, still finds valid names.
State& Native() {
  static State* state = new State;
  return *state;
}

// Constructing a std::string from a null pointer is undefined, so null is turned into an empty
// string here.
std::string FromUTF8(const char* text) { return text ? std::string(text) : std::string(); }

// The extra byte carries the terminator: "abc" takes 4 bytes. The block comes from malloc, so it
// must be released with free, not delete. Null means the text is absent or memory ran out; an
// empty text still gives a block of one byte.
char* CopyForCaller(const std::string* text) {
  if (!text) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text->size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

// The pointer leads into the bundle's own dictionary, so copy the text before that entry can
// change. A value of another kind, such as a number, counts as missing.
const std::string* InfoText(const std::string& key) {
  const PlatformValue* value = Bundle::Main().info.Find(key);
  return value && value->GetKind() == PlatformValue::kString ? &value->GetString() : nullptr;
}

// The look-up runs once and its result is kept, even a null one: a QueueSendMessage that is loaded
// after the first reply is not found.
QueueSendMessageFunction ResolveQueueSendMessage() {
  static const QueueSendMessageFunction function =
      reinterpret_cast<QueueSendMessageFunction>(dlsym(RTLD_DEFAULT, "QueueSendMessage"));
  return function;
}

void Reply(const std::string& gameObject, const std::string& method, const char* text) {
  QueueSendMessageFunction queue = ResolveQueueSendMessage();
  if (!queue) {
    LogString("MobileNative: the program exports no QueueSendMessage; the reply is dropped");
    return;
  }
  queue(gameObject.c_str(), method.c_str(), text);
}

// The root view controller's view, where system views are presented (null before launch).
View* RootView() {
  Window* window = Window::GetKeyWindow();
  ViewController* root = window ? window->GetRootViewController() : nullptr;
  return root ? root->GetView() : nullptr;
}

void ShareActivityItems(const std::vector<std::string>& texts, const std::vector<uint8_t>& image) {
  // On a tablet the sheet points down from five eighths of the way down the middle.
  Rect source;
  if (const View* root = RootView()) {
    // A root view of 768 x 1024 gives the point (384, 640). Without a root view the source keeps
    // its default.
    source.x = root->GetFrame().width / 2;
    source.y = root->GetFrame().height * 5 / 8;
  }
  uikit_views::PresentShareSheet(texts, image, source);
}
}  // namespace

const ShownAlert* CurrentAlert() { return uikit_views::GetShownAlert(); }
bool TapAlertButton(int32_t button) { return uikit_views::TapShownAlertButton(button); }
bool IsLoadingShown() { return uikit_views::IsActivityIndicatorShown(); }

// The count covers all recorded shares, but the content is that of the latest: after three shares
// it is 3, with the third's texts and image.
SharedItems LastShared() {
  const auto& shared = uikit_views::GetSharedActivities();
  SharedItems items;
  items.count = int32_t(shared.size());
  if (!shared.empty()) {
    items.texts = shared.back().texts;
    items.image = shared.back().image;
  }
  return items;
}

void SetPhotoAlbumRefusal(const std::string& description) { uikit_views::SetPhotosAlbumRefusal(description); }
const std::vector<std::vector<uint8_t>>& SavedPhotos() { return uikit_views::GetSavedPhotos(); }

// This state is process-wide, so names, views or store results of one test would otherwise reach
// the next.
void ResetForTests() {
  Native() = State();
  uikit_views::ResetSystemViews();
  storekit::ResetStoreKit();
}
}  // namespace mobile_native

using namespace mobile_native;

extern "C" {
char* MobileNativeGetAppID() { return CopyForCaller(InfoText("CFBundleIdentifier")); }
char* MobileNativeGetAppVersion() { return CopyForCaller(InfoText("CFBundleShortVersionString")); }
char* MobileNativeGetAppBuild() { return CopyForCaller(InfoText("CFBundleVersion")); }
char* MobileNativeGetMetaData(const char* key) { return key ? CopyForCaller(InfoText(key)) : nullptr; }
// The fallback is for a missing display name only; one that is present but empty is returned as
// empty.
char* MobileNativeGetAppName() {
  const std::string* name = InfoText("CFBundleDisplayName");
  return CopyForCaller(name ? name : InfoText("CFBundleName"));
}

void MobileNativeAlert(const char* title, const char* message, const char* button1, const char* button2,
                       const char* button3, const char* callbackGameObject, const char* callbackMethod) {
  State& state = Native();
  state.callbackGameObject = FromUTF8(callbackGameObject);
  state.callbackMethod = FromUTF8(callbackMethod);
  uikit_views::AlertView alert{FromUTF8(title), FromUTF8(message), {}, {}};
  // The cancel button, then the other buttons up to the first absent one.
  if (button1) alert.buttons.push_back(button1);
  // The third button depends on the second: "OK", null, "Later" shows only "OK".
  if (button2) {
    alert.buttons.push_back(button2);
    if (button3) alert.buttons.push_back(button3);
  }
  // The cancel button answers "1", the first other button "2", any other "3"; to the names
  // stored when the answer comes (a later alert or photo save has overwritten them).
  alert.onDismiss = [](int32_t index) {
    Reply(Native().callbackGameObject, Native().callbackMethod, index == 0 ? "1" : index == 1 ? "2" : "3");
  };
  uikit_views::ShowAlert(std::move(alert));
}

void MobileNativeShareText(const char* text) { ShareActivityItems({FromUTF8(text)}, {}); }

void MobileNativeShareImage(const uint8_t* bytes, int32_t length, const char* text) {
  std::vector<uint8_t> image;
  // A null pointer or a length of zero or less leaves the image empty, and the text is shared
  // alone. The bytes are copied, so the caller's buffer need not outlive the call.
  if (bytes && length > 0) image.assign(bytes, bytes + length);
  ShareActivityItems({FromUTF8(text)}, image);
}

// Takes the digits after the first "/id" that has any, so "/app/id12345?mt=8" gives "12345", and
// presents that product's page inside the application. Each step that fails logs its reason and
// ends the call, except a missing page class, which falls back to opening the address.
void MobileNativeShowApp(const char* storeUrl) {
  const std::string url = FromUTF8(storeUrl);
  std::smatch match;
  static const std::regex appIdPattern("/id(\\d+)");
  // The match holds iterators into url, so url must stay alive and unchanged until the digits are
  // copied out.
  if (!std::regex_search(url, match, appIdPattern)) {
    LogString("Error! App ID not found in url: " + url);
    return;
  }
  const std::string appId = match[1].str();
  const storekit::Framework* framework = storekit::Framework::Open("/System/Library/Frameworks/StoreKit.framework");
  if (!framework) {
    LogString("StoreKit framework not available!");
    return;
  }
  const std::string* itemKey = framework->FindDataSymbol("SKStoreProductParameterITunesItemIdentifier");
  const std::string* affiliateKey = framework->FindDataSymbol("SKStoreProductParameterAffiliateToken");
  if (!itemKey) {
    LogString("Found StoreKit, but not SKStoreProductParameterITunesItemIdentifier!");
    return;
  }
  // Reached only with an ID and the item key in hand, so an address without an ID is never passed
  // to the system.
  if (!framework->HasClass("SKStoreProductViewController")) {
    // No store page in the application: the system opens the address.
    DeviceQueries::OpenURL(url.c_str());
    return;
  }
  std::vector<std::pair<std::string, std::string>> parameters{{*itemKey, appId}};
  // The affiliate key is optional: without it the page is still presented, just without the token.
  if (affiliateKey) parameters.emplace_back(*affiliateKey, kAffiliateToken);
  // The ID is captured by value because the callback may run after this function has returned.
  storekit::PresentProductPage(parameters, [appId](bool loaded, const std::string& error) {
    LogString("appId: " + appId + ", result: " + (loaded ? "YES" : "NO") +
              ", error: " + (error.empty() ? "(null)" : error));
  });
}

void MobileNativeShowLoading() {
  // No count of calls is kept here: a second call while the indicator is shown changes nothing, so
  // calls need not be nested in pairs.
  if (uikit_views::IsActivityIndicatorShown()) return;
  // The root view's size, turned to the content's orientation when the view has not turned yet.
  Rect frame;
  if (const View* root = RootView()) {
    frame.width = root->GetFrame().width;
    frame.height = root->GetFrame().height;
    // No null checks are needed: RootView gives a view only when the key window and its root
    // controller both exist.
    const ViewController* controller = Window::GetKeyWindow()->GetRootViewController();
    const int32_t orientation = controller->GetInterfaceOrientation();
    // Every value other than 1 and 2 is treated as landscape, 0 included.
    const bool portrait = orientation == 1 || orientation == 2;
    // With orientation 3, a frame of 320 x 480 becomes 480 x 320; one already 480 x 320 is kept,
    // and a square is never swapped.
    if ((portrait && frame.width > frame.height) || (!portrait && frame.width < frame.height))
      std::swap(frame.width, frame.height);
  }
  uikit_views::ShowActivityIndicator(frame);
}

void MobileNativeHideLoading() { uikit_views::HideActivityIndicator(); }

// The names are stored before the save starts, since the callback reads them from Native() when it
// replies. An alert shown in between redirects that reply to its own names. The reply's text is
// the error string just as the save reports it.
void MobileNativeSavePhoto(const uint8_t* bytes, int32_t length, const char* callbackGameObject,
                           const char* callbackMethod) {
  State& state = Native();
  state.callbackGameObject = FromUTF8(callbackGameObject);
  state.callbackMethod = FromUTF8(callbackMethod);
  std::vector<uint8_t> photo;
  if (bytes && length > 0) photo.assign(bytes, bytes + length);
  uikit_views::SaveToPhotosAlbum(photo, [](const std::string& error) {
    Reply(Native().callbackGameObject, Native().callbackMethod, error.c_str());
  });
}

// A missing path comes back as null, because CopyForCaller passes null through.
char* MobileNativeSharedFile() { return CopyForCaller(uikit_views::GetSharedFile()); }
char* MobileNativeSavedPhotoFile() { return CopyForCaller(uikit_views::GetSavedPhotoFile()); }

// Null text puts an empty string on the clipboard.
void MobileNativeSetClipboardText(const char* text) { SetCopyBuffer(CoreString(FromUTF8(text).c_str())); }
// The address is stored as plain text, the same way as MobileNativeSetClipboardText does it, with
// no check of its form.
void MobileNativeSetClipboardURL(const char* url) { SetCopyBuffer(CoreString(FromUTF8(url).c_str())); }
}
