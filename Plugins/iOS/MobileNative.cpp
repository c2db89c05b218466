#include "Plugins/iOS/MobileNative.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"

// The player's exported QueueSendMessage, resolved in the program as a loaded plug-in does, so
// that nothing linking the game's libraries needs the player's host.
using QueueSendMessageFunction = void (*)(const char*, const char*, const char*);

namespace mobile_native {
namespace {
struct State {
  // One pair of callback names: each alert and photo save overwrites it.
  std::string callbackGameObject, callbackMethod;
  bool alertShown = false;
  ShownAlert alert;
  bool loadingShown = false;
  SharedItems shared;
  std::string photoRefusal;
  std::vector<std::vector<uint8_t>> photos;
};
State& Native() {
  static State state;
  return state;
}

std::string FromUTF8(const char* text) { return text ? std::string(text) : std::string(); }

char* CopyForCaller(const std::string* text) {
  if (!text) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text->size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

const std::string* InfoText(const std::string& key) {
  const PlatformValue* value = Bundle::Main().info.Find(key);
  return value && value->GetKind() == PlatformValue::kString ? &value->GetString() : nullptr;
}

QueueSendMessageFunction ResolveQueueSendMessage() {
  static const QueueSendMessageFunction function =
      reinterpret_cast<QueueSendMessageFunction>(dlsym(RTLD_DEFAULT, "QueueSendMessage"));
  return function;
}

void Reply(const char* text) {
  State& state = Native();
  QueueSendMessageFunction queue = ResolveQueueSendMessage();
  if (!queue) {
    LogString("MobileNative: the program exports no QueueSendMessage; the reply is dropped");
    return;
  }
  queue(state.callbackGameObject.c_str(), state.callbackMethod.c_str(), text);
}

void Share(std::vector<std::string> texts, std::vector<uint8_t> image) {
  SharedItems& shared = Native().shared;
  shared.texts = std::move(texts);
  shared.image = std::move(image);
  ++shared.count;
}
}  // namespace

const ShownAlert* CurrentAlert() { return Native().alertShown ? &Native().alert : nullptr; }

bool TapAlertButton(int32_t button) {
  State& state = Native();
  if (!state.alertShown || button < 1 || button > int32_t(state.alert.buttons.size())) return false;
  state.alertShown = false;
  // The cancel button answers "1", the first other button "2", any other "3".
  Reply(button == 1 ? "1" : button == 2 ? "2" : "3");
  return true;
}

bool IsLoadingShown() { return Native().loadingShown; }
const SharedItems& LastShared() { return Native().shared; }
void SetPhotoAlbumRefusal(const std::string& description) { Native().photoRefusal = description; }
const std::vector<std::vector<uint8_t>>& SavedPhotos() { return Native().photos; }
void ResetForTests() { Native() = State(); }
}  // namespace mobile_native

using namespace mobile_native;

extern "C" {
char* MobileNativeGetAppID() { return CopyForCaller(InfoText("CFBundleIdentifier")); }
char* MobileNativeGetAppVersion() { return CopyForCaller(InfoText("CFBundleShortVersionString")); }
char* MobileNativeGetAppBuild() { return CopyForCaller(InfoText("CFBundleVersion")); }
char* MobileNativeGetMetaData(const char* key) { return key ? CopyForCaller(InfoText(key)) : nullptr; }
char* MobileNativeGetAppName() {
  const std::string* name = InfoText("CFBundleDisplayName");
  return CopyForCaller(name ? name : InfoText("CFBundleName"));
}

void MobileNativeAlert(const char* title, const char* message, const char* button1, const char* button2,
                       const char* button3, const char* callbackGameObject, const char* callbackMethod) {
  State& state = Native();
  state.callbackGameObject = FromUTF8(callbackGameObject);
  state.callbackMethod = FromUTF8(callbackMethod);
  state.alert = ShownAlert{FromUTF8(title), FromUTF8(message), {}};
  // The cancel button, then the other buttons up to the first absent one.
  if (button1) state.alert.buttons.push_back(button1);
  if (button2) {
    state.alert.buttons.push_back(button2);
    if (button3) state.alert.buttons.push_back(button3);
  }
  state.alertShown = true;
}

void MobileNativeShareText(const char* text) { Share({FromUTF8(text)}, {}); }

void MobileNativeShareImage(const uint8_t* bytes, int32_t length, const char* text) {
  std::vector<uint8_t> image;
  if (bytes && length > 0) image.assign(bytes, bytes + length);
  Share({FromUTF8(text)}, std::move(image));
}

void MobileNativeShowApp(const char* storeUrl) {
  const std::string url = FromUTF8(storeUrl);
  std::smatch match;
  static const std::regex appIdPattern("/id(\\d+)");
  if (!std::regex_search(url, match, appIdPattern)) {
    LogString("Error! App ID not found in url: " + url);
    return;
  }
  // No store kit is installed on this platform.
  LogString("StoreKit framework not available!");
}

void MobileNativeShowLoading() { Native().loadingShown = true; }
void MobileNativeHideLoading() { Native().loadingShown = false; }

void MobileNativeSavePhoto(const uint8_t* bytes, int32_t length, const char* callbackGameObject, const char* callbackMethod) {
  State& state = Native();
  state.callbackGameObject = FromUTF8(callbackGameObject);
  state.callbackMethod = FromUTF8(callbackMethod);
  if (!state.photoRefusal.empty()) {
    Reply(state.photoRefusal.c_str());
    return;
  }
  std::vector<uint8_t> photo;
  if (bytes && length > 0) photo.assign(bytes, bytes + length);
  state.photos.push_back(std::move(photo));
  Reply("");
}

void MobileNativeSetClipboardText(const char* text) { SetCopyBuffer(CoreString(FromUTF8(text).c_str())); }
void MobileNativeSetClipboardURL(const char* url) { SetCopyBuffer(CoreString(FromUTF8(url).c_str())); }
}
