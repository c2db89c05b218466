#pragma once
// The game's mobile plug-in: application facts from the main bundle, an alert of up to three
// buttons, share sheets, the store page, a loading indicator that blocks touches, photo saving
// and the clipboard, over the system views and the store kit. Texts are NUL-terminated UTF-8;
// a null pointer is an absent text; returned texts are malloc copies the caller frees. Alert
// and photo-save results go to the named game object through QueueSendMessage in a later
// frame. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKit/SystemViews.h"

extern "C" {
char* MobileNativeGetAppID();
char* MobileNativeGetAppVersion();
char* MobileNativeGetAppBuild();
char* MobileNativeGetMetaData(const char* key);
char* MobileNativeGetAppName();
void MobileNativeAlert(const char* title, const char* message, const char* button1, const char* button2,
                       const char* button3, const char* callbackGameObject, const char* callbackMethod);
void MobileNativeShareText(const char* text);
void MobileNativeShareImage(const uint8_t* bytes, int32_t length, const char* text);
void MobileNativeShowApp(const char* storeUrl);
void MobileNativeShowLoading();
void MobileNativeHideLoading();
void MobileNativeSavePhoto(const uint8_t* bytes, int32_t length, const char* callbackGameObject,
                           const char* callbackMethod);
void MobileNativeSetClipboardText(const char* text);
void MobileNativeSetClipboardURL(const char* url);
// Where this machine kept the last share and the last saved photo: the file's path; for a share
// the empty text when it could not be kept; none when the system's own views took them.
char* MobileNativeSharedFile();
char* MobileNativeSavedPhotoFile();
}

namespace mobile_native {
/// The alert on screen (the system view the plug-in showed), or null.
using ShownAlert = uikit_views::AlertView;
const ShownAlert* CurrentAlert();
/// A tap on the shown alert's button (1 the cancel button, 2 the first other, 3 the next):
/// answers "1", "2" or "3" to the stored callback names and closes the alert. False when no
/// alert is shown or it has no such button.
bool TapAlertButton(int32_t button);
/// Whether the loading indicator is shown (the application then ignores interaction events).
bool IsLoadingShown();
/// What the share sheet was last given: the texts and, for an image share, its bytes.
struct SharedItems {
  std::vector<std::string> texts;
  std::vector<uint8_t> image;
  int32_t count = 0;  // share sheets shown so far
};
SharedItems LastShared();
/// The saved-photos album: a refusal text makes every save fail with it (empty: saves succeed
/// and keep their bytes).
void SetPhotoAlbumRefusal(const std::string& description);
const std::vector<std::vector<uint8_t>>& SavedPhotos();
/// Back to a fresh process's state, the system views and the store kit included (tests).
void ResetForTests();
}  // namespace mobile_native
