#include "Game/Services/MobileNativeBridge.h"

#include <cstdlib>
#include <string>

#include "Game/Content/GameContent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Plugins/iOS/MobileNative.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
// A text for the plug-in: a UTF-8 copy freed after the call; none stays a null pointer.
class NativeText {
 public:
  explicit NativeText(ManagedString* text) : m_Present(text != nullptr), m_Text(text ? RuntimeApi::StringToUTF8(text) : std::string()) {}
  const char* get() const { return m_Present ? m_Text.c_str() : nullptr; }

 private:
  bool m_Present;
  std::string m_Text;
};

// A text the plug-in returned: a managed copy, the native copy freed; none stays none.
ManagedString* TakeNativeText(char* text) {
  if (!text) return nullptr;
  ManagedString* managed = MakeManagedString(text);
  std::free(text);
  return managed;
}

const uint8_t* FirstByte(ManagedArrayOf<uint8_t>* bytes) { return bytes && bytes->GetLength() ? bytes->Data() : nullptr; }
int32_t ByteCount(ManagedArrayOf<uint8_t>* bytes) { return bytes ? int32_t(bytes->GetLength()) : 0; }

ManagedString* ReceiverName(NativeReplyReceiver* receiver) { return receiver->get_gameObject()->get_name(); }

void Diagnose(bool on, const std::string& line) {
  if (on) VE::Debug::Log(MakeManagedString(line.c_str()));
}
}  // namespace

ManagedString* MobileNativeBridge::GetAppId() {
  if (!cachedAppId) cachedAppId = TakeNativeText(MobileNativeGetAppID());
  return cachedAppId;
}
ManagedString* MobileNativeBridge::GetAppVersion() {
  if (!cachedAppVersion) cachedAppVersion = TakeNativeText(MobileNativeGetAppVersion());
  if (!cachedAppVersion) cachedAppVersion = MakeManagedString(game_content::texts::kDefaultAppVersion);
  return cachedAppVersion;
}
ManagedString* MobileNativeBridge::GetAppBuild() {
  if (!cachedAppBuild) cachedAppBuild = TakeNativeText(MobileNativeGetAppBuild());
  if (!cachedAppBuild) cachedAppBuild = MakeManagedString(game_content::texts::kDefaultAppBuild);
  return cachedAppBuild;
}
ManagedString* MobileNativeBridge::GetAppName() {
  if (!cachedAppName) cachedAppName = TakeNativeText(MobileNativeGetAppName());
  return cachedAppName;
}
ManagedString* MobileNativeBridge::GetMetaData(ManagedString* key) {
  return TakeNativeText(MobileNativeGetMetaData(NativeText(key).get()));
}

void MobileNativeBridge::ShowAlert(ManagedString* title, ManagedString* message, ManagedString* button1, System::Action* callback1,
                                   ManagedString* button2, System::Action* callback2, ManagedString* button3,
                                   System::Action* callback3) {
  Diagnose(debugLog, "ShowAlert: " + (title ? RuntimeApi::StringToUTF8(title) : std::string()) + " " +
                         (message ? RuntimeApi::StringToUTF8(message) : std::string()));
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  receiver->firstButtonCallback = callback1;
  receiver->secondButtonCallback = callback2;
  receiver->thirdButtonCallback = callback3;
  if (button1 && button2 && !button3) {
    std::swap(button1, button2);
    receiver->firstButtonCallback = callback2;
    receiver->secondButtonCallback = callback1;
  }
  // An absent button stays absent for the plug-in, which ends its button list there.
  const NativeText t(title), m(message), b1(button1), b2(button2), b3(button3), object(ReceiverName(receiver)),
      method(MakeManagedString("OnAlertReply"));
  MobileNativeAlert(t.get(), m.get(), b1.get(), b2.get(), b3.get(), object.get(), method.get());
}

void MobileNativeBridge::ShareText(ManagedString* text) { MobileNativeShareText(NativeText(text).get()); }
void MobileNativeBridge::ShareImage(ManagedArrayOf<uint8_t>* bytes, ManagedString* text) {
  MobileNativeShareImage(FirstByte(bytes), ByteCount(bytes), NativeText(text).get());
}
void MobileNativeBridge::ShowApp(ManagedString* storeUrl) { MobileNativeShowApp(NativeText(storeUrl).get()); }
void MobileNativeBridge::ShowLoading() { MobileNativeShowLoading(); }
void MobileNativeBridge::HideLoading() { MobileNativeHideLoading(); }

void MobileNativeBridge::SavePhoto(ManagedArrayOf<uint8_t>* bytes, System::ActionOf<ManagedString*>* callback) {
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  receiver->firstTextCallback = callback;
  const NativeText object(ReceiverName(receiver)), method(MakeManagedString("OnFirstText"));
  MobileNativeSavePhoto(FirstByte(bytes), ByteCount(bytes), object.get(), method.get());
}

void MobileNativeBridge::SetClipboardText(ManagedString* text) { MobileNativeSetClipboardText(NativeText(text).get()); }
void MobileNativeBridge::SetClipboardUrl(System::Uri* url) {
  MobileNativeSetClipboardURL(NativeText(url ? url->ToString() : nullptr).get());
}

ManagedString* MobileNativeBridge::GetLocalizedText(ManagedString* key) {
  // One load per call: a missing resource or one that is not a JSON object is tried again on
  // the next call, never in a loop.
  if (!textTable) {
    auto* asset = VE::Resources::LoadGeneric<VE::TextAsset>(MakeManagedString(game_content::texts::kNativeTextTable));
    if (VE::Object::ImplicitToBool(asset))
      textTable = ManagedCast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>(SimpleJson::Deserialize(asset->get_text()));
  }
  if (!textTable || !key) return MakeManagedString("");
  int32_t language = VE::Application::get_systemLanguage();
  if (language == int32_t(VE::SystemLanguage::ChineseSimplified)) language = int32_t(VE::SystemLanguage::Chinese);
  auto nameOf = [](int32_t value) {
    VE::SystemLanguage typed = VE::SystemLanguage(value);
    return RuntimeApi::Box(ClassOf<VE::SystemLanguage>(), &typed)->ToString();
  };
  ManagedObject* member = nullptr;
  if (!textTable->TryGetValue(nameOf(language), member))
    textTable->TryGetValue(nameOf(int32_t(VE::SystemLanguage::English)), member);
  auto* texts = ManagedCast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>(member);
  ManagedObject* value = nullptr;
  if (!texts || !texts->TryGetValue(key, value)) return MakeManagedString("");
  return ManagedCast<ManagedString>(value);
}
}  // namespace Game
