/*
 * Models alerts, share sheets, the activity indicator and the photo album as plain state in one
 * shared struct that the host can inspect and script. Alerts form a stack, and a tap answers the
 * top one. Shares and photos are recorded in memory and, when a folder is set, also written
 * through WriteNewFile. The indicator uses the same ignore counter that callers can nest
 * themselves. A reset drops the recorded state but carries the folders over.
 */
#include "Platform/UIKit/SystemViews.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace uikit_views {
namespace {
struct SystemViews {
  std::vector<AlertView> alerts;  // the newest last
  std::vector<SharedActivity> shared;
  bool indicatorShown = false;
  int32_t ignoringDepth = 0;
  std::string photoRefusal;
  std::vector<std::vector<uint8_t>> photos;
  std::string outbox;
  // Where shares and saved photos are kept (the outbox's, or the host's own folders); empty:
  // nowhere. And the files the last share and the last saved photo went to.
  std::string shareFolder, photoFolder;
  std::string sharedFile, shareError, savedFile;
};
SystemViews& Views() {
  // Never freed, so the state stays usable while static objects are being destroyed.
  static SystemViews* views = new SystemViews;
  return *views;
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic) {
  // Without this check the loop would read past the end of input shorter than the magic.
  if (bytes.size() < magic.size()) return false;
  size_t i = 0;
  for (uint8_t byte : magic)
    if (bytes[i++] != byte) return false;
  return true;
}

// Writes a new file "<stem>-<n><extension>" into the folder (made when missing), n the first
// number whose file does not exist; an existing file (or a link in its place) is never written
// over. The path written, or empty with the reason in `error`.
std::string WriteNewFile(const std::string& folder, const std::string& stem, const std::string& extension,
                         const void* data, size_t size, std::string& error, int32_t first = 1) {
  std::error_code made;
  // A failure here is not reported by itself; the open below then fails and supplies the reason.
  std::filesystem::create_directories(folder, made);
  for (int32_t n = first; n < first + 100000; ++n) {
    const std::string path = (std::filesystem::path(folder) / (stem + "-" + std::to_string(n) + extension)).string();
    // O_EXCL makes the existence check and the creation one step, so a name taken by someone else
    // in the meantime gives EEXIST and the loop tries the next number.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = std::strerror(errno);
      return std::string();
    }
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
      // A write may take fewer bytes than asked, so the loop continues from the offset reached;
      // one interrupted by a signal is tried again.
      const ssize_t wrote = ::write(fd, bytes + written, size - written);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      written += size_t(wrote);
    }
    const bool whole = written == size;
    if (!whole) error = std::strerror(errno ? errno : EIO);
    if (::close(fd) != 0 && whole) error = std::strerror(errno);
    // A partial file is removed, so no truncated share or photo is left under a valid name.
    if (!whole) ::unlink(path.c_str());
    return whole ? path : std::string();
  }
  error = "no free file name";
  return std::string();
}

// The first n for which neither "<stem>-<n>.txt" nor "<stem>-<n>.png" exists: a share's text and
// picture keep one number.
int32_t FreeShareNumber(const std::string& folder, const std::string& stem) {
  // With share-1.txt and share-2.png present, 1 and 2 both count as taken and the answer is 3. A
  // check that ends in an error counts as absent, so an unreadable folder does not keep the loop
  // going.
  for (int32_t n = 1;; ++n) {
    std::error_code unused;
    const std::filesystem::path base = std::filesystem::path(folder) / (stem + "-" + std::to_string(n));
    if (!std::filesystem::exists(base.string() + ".txt", unused) &&
        !std::filesystem::exists(base.string() + ".png", unused))
      return n;
  }
}
}  // namespace

void ShowAlert(AlertView alert) { Views().alerts.push_back(std::move(alert)); }

// The pointer aims into the alert list, so it holds only until the next alert is shown or closed.
const AlertView* GetShownAlert() { return Views().alerts.empty() ? nullptr : &Views().alerts.back(); }

bool TapShownAlertButton(int32_t button) {
  std::vector<AlertView>& alerts = Views().alerts;
  // Buttons count from 1 here but from 0 in the handler: a tap on button 2 calls onDismiss(1).
  if (alerts.empty() || button < 1 || button > int32_t(alerts.back().buttons.size())) return false;
  // Closed first: the handler may show the next alert.
  AlertView alert = std::move(alerts.back());
  alerts.pop_back();
  if (alert.onDismiss) alert.onDismiss(button - 1);
  return true;
}

void PresentShareSheet(const std::vector<std::string>& texts, const std::vector<uint8_t>& image, Rect sourceRect) {
  SharedActivity activity{
      texts, image, Device::Current().tablet ? SharePresentation::kPopover : SharePresentation::kModal, sourceRect};
  if (activity.presentation == SharePresentation::kModal) activity.sourceRect = Rect();
  SystemViews& views = Views();
  views.shared.push_back(std::move(activity));
  // The last results are cleared before the folder check, so a share with nowhere to go does not
  // show the file or error of an earlier one.
  views.sharedFile.clear();
  views.shareError.clear();
  if (views.shareFolder.empty()) return;
  // The texts, one a line, and the picture beside them under one number.
  std::string lines;
  for (const std::string& text : texts) lines += text + "\n";
  const int32_t n = FreeShareNumber(views.shareFolder, "share");
  views.sharedFile = WriteNewFile(views.shareFolder, "share", ".txt", lines.data(), lines.size(), views.shareError, n);
  // The picture is tried only once the text file exists. If it fails, the path is cleared and the
  // share reads as failed, though the text file stays on disk.
  if (!views.sharedFile.empty() && !image.empty() &&
      WriteNewFile(views.shareFolder, "share", ".png", image.data(), image.size(), views.shareError, n).empty())
    views.sharedFile.clear();
}

const std::string* GetSharedFile() {
  const SystemViews& views = Views();
  if (views.shareFolder.empty()) return nullptr;
  return &views.sharedFile;
}
const std::string& GetShareError() { return Views().shareError; }

const std::vector<SharedActivity>& GetSharedActivities() { return Views().shared; }

void ShowActivityIndicator(Rect) {
  SystemViews& views = Views();
  // The flag pairs one begin with one end: repeated shows add a single level to the ignore depth,
  // and hiding removes just that level, leaving those begun by other callers.
  if (views.indicatorShown) return;
  views.indicatorShown = true;
  BeginIgnoringInteractionEvents();
}

void HideActivityIndicator() {
  SystemViews& views = Views();
  if (!views.indicatorShown) return;
  views.indicatorShown = false;
  EndIgnoringInteractionEvents();
}

bool IsActivityIndicatorShown() { return Views().indicatorShown; }
void BeginIgnoringInteractionEvents() { ++Views().ignoringDepth; }
void EndIgnoringInteractionEvents() {
  // An end without a begin is dropped; a negative depth would swallow the next begin.
  if (Views().ignoringDepth > 0) --Views().ignoringDepth;
}
bool IsIgnoringInteractionEvents() { return Views().ignoringDepth > 0; }

void SaveToPhotosAlbum(const std::vector<uint8_t>& bytes, std::function<void(const std::string& error)> completion) {
  SystemViews& views = Views();
  // A refusal text takes precedence: with one set, the image check cannot replace it and no file
  // is written.
  std::string error = views.photoRefusal;
  const bool png = StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  const bool jpeg = StartsWith(bytes, {0xFF, 0xD8, 0xFF});
  if (error.empty() && !png && !jpeg) error = "The image could not be read.";
  views.savedFile.clear();
  if (error.empty() && !views.photoFolder.empty()) {
    views.savedFile =
        WriteNewFile(views.photoFolder, "photo", png ? ".png" : ".jpg", bytes.data(), bytes.size(), error);
    if (!error.empty()) error = "The photo could not be written: " + error;
  }
  // Added only after the write has succeeded, so a failed one leaves the album unchanged. Without
  // a folder, a recognised image is kept in memory alone.
  if (error.empty()) views.photos.push_back(bytes);
  if (completion) completion(error);
}

const std::string* GetSavedPhotoFile() {
  const SystemViews& views = Views();
  if (views.photoFolder.empty()) return nullptr;
  return &views.savedFile;
}

void SetPhotosAlbumRefusal(const std::string& localizedDescription) { Views().photoRefusal = localizedDescription; }
const std::vector<std::vector<uint8_t>>& GetSavedPhotos() { return Views().photos; }

void SetOutboxFolder(const std::string& folder) {
  SystemViews& views = Views();
  views.outbox = folder;
  views.shareFolder = folder;
  // An empty folder has to stay empty: joined with "Photos" it would become a relative path and
  // turn writing on.
  views.photoFolder = folder.empty() ? folder : (std::filesystem::path(folder) / "Photos").string();
}
const std::string& GetOutboxFolder() { return Views().outbox; }

void SetKeepingFolders(const std::string& shares, const std::string& photos) {
  SystemViews& views = Views();
  // These replace the folders SetOutboxFolder derived, while the outbox name stays, so the later
  // of the two calls decides where files go.
  views.shareFolder = shares;
  views.photoFolder = photos;
}

void ResetSystemViews() {
  // Copied because the assignment below clears everything. Only the three folder settings are put
  // back; a photo refusal, the ignore depth and waiting alerts are gone.
  const SystemViews kept = Views();
  Views() = SystemViews();
  Views().outbox = kept.outbox;
  Views().shareFolder = kept.shareFolder;
  Views().photoFolder = kept.photoFolder;
}

}  // namespace uikit_views
