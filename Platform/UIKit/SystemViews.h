#pragma once
// The system views a game's plug-in presents over the game: the alert view, the share sheet
// (modal on a phone, a popover on a tablet), the activity indicator that makes the application
// ignore interaction events, and the saved-photos album. On this machine nothing is drawn:
// a shown alert waits for a tap the host scripts; share sheets and saved photos are written as
// new files to the folders the host keeps them in (an outbox folder, or the player's own), and
// the files written are told. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIKit.h"

namespace uikit_views {

/// An alert view: title, message and buttons in the order shown (the cancel button first).
/// The dismissal handler gets the tapped button's index (0 the cancel button).
struct AlertView {
  std::string title, message;
  std::vector<std::string> buttons;
  std::function<void(int32_t buttonIndex)> onDismiss;
};
/// Shows the alert above any shown before it (the newest answers the next tap).
void ShowAlert(AlertView alert);
/// The alert waiting for a tap, or null.
const AlertView* GetShownAlert();
/// A tap on the shown alert's button (1 its first button, 2 the second, ...): closes the alert,
/// then calls its handler. False when no alert is shown or it has no such button.
bool TapShownAlertButton(int32_t button);

/// How a share sheet was presented.
enum class SharePresentation { kModal, kPopover };
/// One share sheet: its items (texts, and the bytes of an image when one is shared), how it
/// was shown and, for a popover, the rectangle it points from (root view points).
struct SharedActivity {
  std::vector<std::string> texts;
  std::vector<uint8_t> image;
  SharePresentation presentation = SharePresentation::kModal;
  Rect sourceRect;
};
/// Presents a share sheet: as a popover from `sourceRect` on a tablet, modally otherwise.
/// With a share folder kept, the items are written there as "share-<n>.txt" (the texts, one
/// per line) and "share-<n>.png" (the image bytes), n the first number free for both (no file
/// is written over).
void PresentShareSheet(const std::vector<std::string>& texts, const std::vector<uint8_t>& image, Rect sourceRect);
const std::vector<SharedActivity>& GetSharedActivities();
/// The text file the last share was written to; empty when it could not be written (the reason
/// in GetShareError), null when no share folder is kept.
const std::string* GetSharedFile();
const std::string& GetShareError();

/// The full-screen activity indicator: while shown, the application ignores interaction
/// events (`IsIgnoringInteractionEvents`). Showing is not counted: a second show does
/// nothing, one hide ends it.
void ShowActivityIndicator(Rect frame);
void HideActivityIndicator();
bool IsActivityIndicatorShown();
/// The application's interaction events: begin and end nest, as the system's do.
void BeginIgnoringInteractionEvents();
void EndIgnoringInteractionEvents();
bool IsIgnoringInteractionEvents();

/// The saved-photos album. A PNG or JPEG image is kept (and, with a photo folder kept, written
/// there as the new file "photo-<n>.png" or ".jpg", n the first free number); the completion
/// gets an empty text on success and the localised error text when the bytes are no image, the
/// album refuses (a refusal text set by the host's script makes every save fail with it) or the
/// file cannot be written. The completion runs before the call returns (its caller's reply
/// reaches the game a frame later anyway).
void SaveToPhotosAlbum(const std::vector<uint8_t>& bytes, std::function<void(const std::string& error)> completion);
void SetPhotosAlbumRefusal(const std::string& localizedDescription);
const std::vector<std::vector<uint8_t>>& GetSavedPhotos();
/// The file the last saved photo was written to (empty when the save failed), null when no
/// photo folder is kept.
const std::string* GetSavedPhotoFile();

/// The outbox folder: share sheets are written into it and saved photos into its "Photos";
/// empty: nothing is written.
void SetOutboxFolder(const std::string& folder);
const std::string& GetOutboxFolder();
/// The folders shares and saved photos are kept in without an outbox (the host's choice, fixed
/// by the player's own folders; empty: nothing is written).
void SetKeepingFolders(const std::string& shares, const std::string& photos);

/// Back to a fresh process's state (tests, a new application run).
void ResetSystemViews();

}  // namespace uikit_views
