#include "Platform/UIKit/SystemViews.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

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
};
SystemViews& Views() {
  static SystemViews* views = new SystemViews;
  return *views;
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic) {
  if (bytes.size() < magic.size()) return false;
  size_t i = 0;
  for (uint8_t byte : magic)
    if (bytes[i++] != byte) return false;
  return true;
}

// Writes one outbox file; a folder that cannot be written loses only the copy, never the
// presentation.
void WriteOutboxFile(const std::string& name, const void* data, size_t size) {
  const std::string& folder = Views().outbox;
  if (folder.empty()) return;
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(static_cast<const char*>(data), std::streamsize(size));
}
}  // namespace

void ShowAlert(AlertView alert) { Views().alerts.push_back(std::move(alert)); }

const AlertView* GetShownAlert() { return Views().alerts.empty() ? nullptr : &Views().alerts.back(); }

bool TapShownAlertButton(int32_t button) {
  std::vector<AlertView>& alerts = Views().alerts;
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
  const std::string stem = "share-" + std::to_string(views.shared.size());
  std::string lines;
  for (const std::string& text : texts) lines += text + "\n";
  WriteOutboxFile(stem + ".txt", lines.data(), lines.size());
  if (!image.empty()) WriteOutboxFile(stem + ".png", image.data(), image.size());
}

const std::vector<SharedActivity>& GetSharedActivities() { return Views().shared; }

void ShowActivityIndicator(Rect) {
  SystemViews& views = Views();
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
  if (Views().ignoringDepth > 0) --Views().ignoringDepth;
}
bool IsIgnoringInteractionEvents() { return Views().ignoringDepth > 0; }

void SaveToPhotosAlbum(const std::vector<uint8_t>& bytes, std::function<void(const std::string& error)> completion) {
  SystemViews& views = Views();
  std::string error = views.photoRefusal;
  const bool png = StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  const bool jpeg = StartsWith(bytes, {0xFF, 0xD8, 0xFF});
  if (error.empty() && !png && !jpeg) error = "The image could not be read.";
  if (error.empty()) {
    views.photos.push_back(bytes);
    WriteOutboxFile("Photos/photo-" + std::to_string(views.photos.size()) + (png ? ".png" : ".jpg"), bytes.data(),
                    bytes.size());
  }
  if (completion) completion(error);
}

void SetPhotosAlbumRefusal(const std::string& localizedDescription) { Views().photoRefusal = localizedDescription; }
const std::vector<std::vector<uint8_t>>& GetSavedPhotos() { return Views().photos; }

void SetOutboxFolder(const std::string& folder) { Views().outbox = folder; }
const std::string& GetOutboxFolder() { return Views().outbox; }

void ResetSystemViews() {
  const std::string outbox = Views().outbox;
  Views() = SystemViews();
  Views().outbox = outbox;
}

}  // namespace uikit_views
