/*
 * Connects the game to the iOS plug-in for app information, alerts, sharing, photos and the
 * clipboard, converting texts to UTF-8 on the way in and back on the way out. Where an answer is
 * expected, the callback is stored in NativeReplyReceiver first, and the plug-in is given the name
 * of that object and of the method to call. Localized texts come from a JSON table that is loaded
 * on demand. ShowUpdatePrompt builds on these parts: it compares the game's version with the
 * store's and shows an alert whose update button opens the store page.
 */
#include "Game/Services/MobileNativeBridge.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Services/StoreInfoCheck.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"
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
  explicit NativeText(ManagedString* text)
      : m_Present(text != nullptr), m_Text(text ? RuntimeApi::StringToUTF8(text) : std::string()) {}
  // The pointer is valid while this object lives. A temporary written inside a call lasts until
  // the full expression ends, which covers the plug-in's use during the call.
  const char* get() const { return m_Present ? m_Text.c_str() : nullptr; }

 private:
  bool m_Present;
  std::string m_Text;
};

// A text the plug-in returned: a managed copy, the native copy freed; none stays none.
ManagedString* TakeNativeText(char* text) {
  if (!text) return nullptr;
  ManagedString* managed = MakeManagedString(text);
  // The plug-in has to allocate its returned texts with malloc or a relative such as strdup, since
  // free accepts nothing else.
  std::free(text);
  return managed;
}

// A missing or empty array gives a null pointer, matched by a count of 0 from ByteCount.
const uint8_t* FirstByte(ManagedArrayOf<uint8_t>* bytes) {
  return bytes && bytes->GetLength() ? bytes->Data() : nullptr;
}
int32_t ByteCount(ManagedArrayOf<uint8_t>* bytes) { return bytes ? int32_t(bytes->GetLength()) : 0; }

ManagedString* ReceiverName(NativeReplyReceiver* receiver) { return receiver->get_gameObject()->get_name(); }

void Diagnose(bool on, const std::string& line) {
  if (on) VE::Debug::Log(MakeManagedString(line.c_str()));
}
}  // namespace

ManagedString* MobileNativeBridge::GetAppId() {
  // A null answer is not remembered, so the plug-in is asked again on the next call.
  if (!cachedAppId) cachedAppId = TakeNativeText(MobileNativeGetAppID());
  return cachedAppId;
}
ManagedString* MobileNativeBridge::GetAppVersion() {
  if (!cachedAppVersion) cachedAppVersion = TakeNativeText(MobileNativeGetAppVersion());
  // The default is cached like a real answer, so the plug-in is not asked again. ShowUpdatePrompt
  // converts this result without a null check and relies on the fallback.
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

void MobileNativeBridge::ShowAlert(ManagedString* title, ManagedString* message, ManagedString* button1,
                                   System::Action* callback1, ManagedString* button2, System::Action* callback2,
                                   ManagedString* button3, System::Action* callback3) {
  Diagnose(debugLog, "ShowAlert: " + (title ? RuntimeApi::StringToUTF8(title) : std::string()) + " " +
                         (message ? RuntimeApi::StringToUTF8(message) : std::string()));
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  // The receiver has one slot per button, so a new alert replaces the callbacks of the one before.
  // They are set before the native call so that a reply finds them in place.
  receiver->firstButtonCallback = callback1;
  receiver->secondButtonCallback = callback2;
  receiver->thirdButtonCallback = callback3;
  // With exactly two buttons the plug-in gets them in reverse order, and the callbacks are
  // exchanged too so that each stays with its text. For the update prompt, the later button goes
  // first without a callback and the update button second with the store action.
  if (button1 && button2 && !button3) {
    std::swap(button1, button2);
    receiver->firstButtonCallback = callback2;
    receiver->secondButtonCallback = callback1;
  }
  // An absent button stays absent for the plug-in, which ends its button list there.
  const NativeText t(title), m(message), b1(button1), b2(button2), b3(button3), object(ReceiverName(receiver)),
      method(MakeManagedString("OnAlertReply"));
  // The texts are named locals so that their pointers stay valid until this call returns.
  MobileNativeAlert(t.get(), m.get(), b1.get(), b2.get(), b3.get(), object.get(), method.get());
}

void MobileNativeBridge::ShareText(ManagedString* text) { MobileNativeShareText(NativeText(text).get()); }
void MobileNativeBridge::ShareImage(ManagedArrayOf<uint8_t>* bytes, ManagedString* text) {
  MobileNativeShareImage(FirstByte(bytes), ByteCount(bytes), NativeText(text).get());
}
void MobileNativeBridge::ShareTexture(VE::Texture2D* texture, ManagedString* text) {
  if (!VE::Object::ImplicitToBool(texture)) {
    VE::Debug::LogWarning(MakeManagedString("share: no texture"));
    return;
  }
  ShareImage(texture->EncodeToPNG(), text);
}

void MobileNativeBridge::ShareScreenshot(ManagedString* text) {
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  // A coroutine needs a component to run on, and the receiver serves as one for these functions.
  receiver->StartCoroutineEnumerator(receiver->ShareScreenshotRoutine(text));
}

CoroutineBody NativeReplyReceiver::ShareScreenshotRoutineBody(ManagedString* text) {
  // The screen can be read once the frame is fully drawn; reading earlier would catch an
  // incomplete picture.
  co_yield RuntimeApi::New<VE::WaitForEndOfFrame>();
  const int32_t width = VE::Screen::get_width(), height = VE::Screen::get_height();
  auto* shot = RuntimeApi::New<VE::Texture2D>(width, height, VE::TextureFormat::RGB24, false);
  shot->ReadPixels(VE::Rect{0.0f, 0.0f, float(width), float(height)}, 0, 0, true);
  shot->ApplyDefault();
  // Leaves PNG encoding and sharing to the following frame, apart from the pixel read.
  co_yield nullptr;
  MobileNativeBridge::ShareTexture(shot, text);
}

void MobileNativeBridge::ShowApp(ManagedString* storeUrl) { MobileNativeShowApp(NativeText(storeUrl).get()); }
void MobileNativeBridge::ShowLoading() { MobileNativeShowLoading(); }
void MobileNativeBridge::HideLoading() { MobileNativeHideLoading(); }

void MobileNativeBridge::SavePhoto(ManagedArrayOf<uint8_t>* bytes, System::ActionOf<ManagedString*>* callback) {
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  // There is a single slot for this callback, so a second save started before the reply takes it
  // over.
  receiver->firstTextCallback = callback;
  const NativeText object(ReceiverName(receiver)), method(MakeManagedString("OnFirstText"));
  MobileNativeSavePhoto(FirstByte(bytes), ByteCount(bytes), object.get(), method.get());
}

ManagedString* MobileNativeBridge::SharedFile() { return TakeNativeText(MobileNativeSharedFile()); }
ManagedString* MobileNativeBridge::SavedPhotoFile() { return TakeNativeText(MobileNativeSavedPhotoFile()); }

void MobileNativeBridge::SetClipboardText(ManagedString* text) { MobileNativeSetClipboardText(NativeText(text).get()); }
void MobileNativeBridge::SetClipboardUrl(System::Uri* url) {
  // A null address reaches the plug-in as a null pointer, not as an empty text.
  MobileNativeSetClipboardURL(NativeText(url ? url->ToString() : nullptr).get());
}

// Looks up the system language's name in the table and then the key in that language's texts. A
// missing table, language or key gives an empty text.
ManagedString* MobileNativeBridge::GetLocalizedText(ManagedString* key) {
  // One load per call: a missing resource or one that is not a JSON object is tried again on
  // the next call, never in a loop.
  if (!textTable) {
    auto* asset = VE::Resources::LoadGeneric<VE::TextAsset>(MakeManagedString(game_content::texts::kNativeTextTable));
    if (VE::Object::ImplicitToBool(asset))
      textTable = ManagedCast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>(
          SimpleJson::Deserialize(asset->get_text()));
  }
  if (!textTable || !key) return MakeManagedString("");
  int32_t language = VE::Application::get_systemLanguage();
  // Simplified Chinese shares the table entry named Chinese.
  if (language == int32_t(VE::SystemLanguage::ChineseSimplified)) language = int32_t(VE::SystemLanguage::Chinese);
  auto nameOf = [](int32_t value) {
    VE::SystemLanguage typed = VE::SystemLanguage(value);
    // The table is keyed by language names, and a boxed enum value turns into its member name,
    // such as "English".
    return RuntimeApi::Box(ClassOf<VE::SystemLanguage>(), &typed)->ToString();
  };
  ManagedObject* member = nullptr;
  // English steps in when the whole language is missing; a key missing from a language that was
  // found does not fall back.
  if (!textTable->TryGetValue(nameOf(language), member))
    textTable->TryGetValue(nameOf(int32_t(VE::SystemLanguage::English)), member);
  auto* texts = ManagedCast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>(member);
  ManagedObject* value = nullptr;
  if (!texts || !texts->TryGetValue(key, value)) return MakeManagedString("");
  return ManagedCast<ManagedString>(value);
}

namespace {
// The dotted components of a version: two to four non-negative numbers.
bool ParseVersion(const std::string& text, std::vector<long>& parts) {
  parts.clear();
  size_t at = 0;
  while (true) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // An empty component is refused, and the limit of nine digits keeps the value within a 32-bit
    // long.
    if (end == at || end - at > 9) return false;
    parts.push_back(std::strtol(text.substr(at, end - at).c_str(), nullptr, 10));
    if (end == text.size()) break;
    if (text[end] != '.') return false;
    at = end + 1;
  }
  return parts.size() >= 2 && parts.size() <= 4;
}

// Replaces the first {0} alone; a null argument removes the placeholder, and a format without one
// stays unchanged.
ManagedString* FormatOneArgument(ManagedString* format, ManagedString* argument) {
  std::string text = format ? RuntimeApi::StringToUTF8(format) : std::string();
  const size_t at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, argument ? RuntimeApi::StringToUTF8(argument) : std::string());
  return MakeManagedString(text.c_str());
}
}  // namespace

// Sets order to -1, 0 or 1 for a older than, equal to or newer than b; if either text is
// unreadable it returns false and leaves order untouched. Components compare as numbers, so "1.10"
// is newer than "1.9". "1.2" is older than "1.2.0", because the third pair is -1 against 0.
bool MobileNativeBridge::CompareVersions(const std::string& a, const std::string& b, int& order) {
  std::vector<long> x, y;
  if (!ParseVersion(a, x) || !ParseVersion(b, y)) return false;
  // Four is the most components ParseVersion lets through, so no difference is missed.
  for (size_t i = 0; i < 4; ++i) {
    // A missing component is lower than any present one.
    const long left = i < x.size() ? x[i] : -1, right = i < y.size() ? y[i] : -1;
    if (left != right) {
      order = left < right ? -1 : 1;
      return true;
    }
  }
  order = 0;
  return true;
}

// Returns true just when the alert was shown. Texts passed as null are filled from the localized
// table, and a missing store version or address comes from StoreInfoCheck.
bool MobileNativeBridge::ShowUpdatePrompt(ManagedString* title, ManagedString* message, ManagedString* updateText,
                                          ManagedString* laterText, ManagedString* storeVersion,
                                          ManagedString* storeUrl) {
  if (!storeVersion) StoreInfoCheck::CheckDaily();
  // An empty version is replaced by the stored one like a null, but it does not trigger the daily
  // check above.
  ManagedString* version = storeVersion && storeVersion->GetLength() ? storeVersion : StoreInfoCheck::GetStoreVersion();
  ManagedString* url = storeUrl ? storeUrl : StoreInfoCheck::GetStoreUrl();
  if (!title) title = GetLocalizedText(MakeManagedString("update_title"));
  if (!message) message = FormatOneArgument(GetLocalizedText(MakeManagedString("update_message")), version);
  if (!updateText) updateText = GetLocalizedText(MakeManagedString("update_now"));
  if (!laterText) laterText = GetLocalizedText(MakeManagedString("update_later"));
  const std::string own = RuntimeApi::StringToUTF8(GetAppVersion());
  const std::string store = version ? RuntimeApi::StringToUTF8(version) : std::string();
  int order = 0;
  // A store version that is still unknown becomes an empty text here, fails to parse and ends the
  // prompt.
  if (!CompareVersions(own, store, order)) {
    VE::Debug::LogWarning(MakeManagedString(("update prompt: unreadable version " + own + " or " + store).c_str()));
    return false;
  }
  Diagnose(debugLog, "update prompt: " + own + " against " + store + ": " + std::to_string(order));
  // An equal or newer own version needs no prompt.
  if (order >= 0) return false;
  ManagedString* target = url;
  // The action runs when the button is pressed, after this function has returned, so it captures
  // the address by value.
  auto* openStore = System::MakeCallableDelegate<System::Action>([target] {
    const std::string address = target ? RuntimeApi::StringToUTF8(target) : std::string();
    if (address.empty()) return;
    // The address came from a remote reply: only https reaches the store page.
    if (address.rfind("https://", 0) != 0) {
      VE::Debug::LogWarning(MakeManagedString(("store address refused: " + address).c_str()));
      return;
    }
    ShowApp(target);
  });
  ShowAlert(title, message, updateText, openStore, laterText, nullptr, nullptr, nullptr);
  return true;
}
}  // namespace Game
