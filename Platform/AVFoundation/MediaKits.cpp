/*
 * Implements the movie player controller and the player view controller on top of the shared
 * AVPlayer, with the notification centre and the main run loop carrying events between them. A
 * movie controller gets its asset at creation and its player in PrepareToPlay, which queues one
 * block that posts the availability notifications, watches for the item's end and starts playback.
 * The metadata getters read the asset directly. The view controller's lookup by name depends on
 * process-wide flags, so LoadAVKitBundle must succeed before AVKitClassNamed can.
 */
#include "Platform/AVFoundation/MediaKits.h"

#include <cstring>

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

const char* const MPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const MPMoviePlayerDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";
const char* const MPMovieSourceTypeAvailableNotification = "MPMovieSourceTypeAvailableNotification";
const char* const MPMovieMediaTypesAvailableNotification = "MPMovieMediaTypesAvailableNotification";
const char* const MPMovieNaturalSizeAvailableNotification = "MPMovieNaturalSizeAvailableNotification";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";
const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

// --- MediaPlayer ---------------------------------------------------------------------------------

std::unique_ptr<MPMoviePlayerController> MPMoviePlayerController::InitWithContentURL(const NSURL& url) {
  AVURLAssetRef asset = AVURLAsset::URLAssetWithURL(url);
  if (!asset) return nullptr;
  auto controller = std::make_unique<MPMoviePlayerController>();
  controller->m_Asset = asset;
  return controller;
}

// Blocks and observers share this flag by shared_ptr, so it outlives the controller and tells them
// not to touch it.
MPMoviePlayerController::~MPMoviePlayerController() { *m_Alive = false; }

void MPMoviePlayerController::PrepareToPlay() {
  // The player is never reset, so preparation runs once per controller.
  if (m_Player) return;
  m_Asset->LoadNow();
  m_Player = AVPlayer::PlayerWithPlayerItem(AVPlayerItem::PlayerItemWithAsset(m_Asset));
  std::shared_ptr<bool> alive = m_Alive;
  MPMoviePlayerController* self = this;
  RunLoop::Main().DispatchAsyncMain([alive, self] {
    // A listener may destroy the controller during a post, so the flag is read again before each
    // further use of self.
    if (!*alive) return;
    NotificationCenter::Default().Post(MPMovieSourceTypeAvailableNotification, self);
    if (!*alive) return;
    NotificationCenter::Default().Post(MPMovieMediaTypesAvailableNotification, self);
    if (!*alive) return;
    NotificationCenter::Default().Post(MPMovieNaturalSizeAvailableNotification, self);
    if (!*alive) return;
    // Playback starts by itself once prepared; the end is the item's end.
    if (self->m_Asset->IsPlayable()) {
      // Held only to compare identities; the end notification is filtered by it because other
      // items may post the same name.
      const AVPlayerItem* item = self->m_Player->CurrentItem().get();
      NotificationCenter::Default().AddObserver(
          self, AVPlayerItemDidPlayToEndTimeNotification, [alive, self, item](const Notification& n) {
            if (*alive && n.object == item)
              NotificationCenter::Default().Post(MPMoviePlayerPlaybackDidFinishNotification, self);
          });
      // Started after the observer is in place, so even a very short clip's end is heard.
      self->m_Player->Play();
    }
  });
}

void MPMoviePlayerController::Play() {
  if (m_Player) m_Player->Play();
}
void MPMoviePlayerController::Pause() {
  if (m_Player) m_Player->Pause();
}
void MPMoviePlayerController::Stop() {
  if (m_Player) {
    m_Player->Pause();
    m_Player->SeekToTime(CMTimeZero());
  }
  // Takes away the end observer registered under this controller, so a stopped movie does not
  // report a finish.
  NotificationCenter::Default().RemoveObserver(this);
}

MPMovieSourceType MPMoviePlayerController::MovieSourceType() const {
  if (!m_Asset || !m_Asset->IsPlayable()) return MPMovieSourceTypeUnknown;
  return m_Asset->URL().IsFileURL() ? MPMovieSourceTypeFile : MPMovieSourceTypeStreaming;
}

int64_t MPMoviePlayerController::MovieMediaTypes() const {
  if (!m_Asset) return 0;
  // A clip with picture and sound gives 1 | 2 = 3; one with sound alone gives 2.
  return (m_Asset->TracksWithMediaType(AVMediaTypeVideo).empty() ? 0 : 1) |
         (m_Asset->TracksWithMediaType(AVMediaTypeAudio).empty() ? 0 : 2);
}

Size MPMoviePlayerController::NaturalSize() const {
  if (!m_Asset) return {};
  const auto tracks = m_Asset->TracksWithMediaType(AVMediaTypeVideo);
  return tracks.empty() ? Size{} : Size{tracks[0].naturalWidth, tracks[0].naturalHeight};
}

// --- AVKit ---------------------------------------------------------------------------------------

namespace {
bool s_AVKitPresent = true;
bool s_AVKitLoaded = false;
uint32_t (*s_OrientationsMethod)() = nullptr;
}  // namespace

bool LoadAVKitBundle(const char* path) {
  // The path must match exactly, and any other path, or null, also clears an earlier load.
  s_AVKitLoaded = s_AVKitPresent && path && std::strcmp(path, "/System/Library/Frameworks/AVKit.framework") == 0;
  return s_AVKitLoaded;
}
void UnloadAVKitBundle() { s_AVKitLoaded = false; }
bool AVKitClassNamed(const char* name) {
  return s_AVKitLoaded && name && std::strcmp(name, "AVPlayerViewController") == 0;
}
// Consulted by the next LoadAVKitBundle; a bundle already loaded stays loaded.
void SetAVKitPresent(bool present) { s_AVKitPresent = present; }

AVPlayerViewController::AVPlayerViewController() { SetView(&m_View); }
// m_View is destroyed before the base class, so the base must let go of its pointer first.
AVPlayerViewController::~AVPlayerViewController() { SetView(nullptr); }

uint32_t AVPlayerViewController::SupportedInterfaceOrientations() const {
  // The replacement is shared by all instances; setting null brings back the base class's answer.
  return s_OrientationsMethod ? s_OrientationsMethod() : ViewController::SupportedInterfaceOrientations();
}
void AVPlayerViewController::SetSupportedOrientationsMethod(uint32_t (*method)()) { s_OrientationsMethod = method; }

void AVPlayerViewController::PresentFrom(ViewController* from) {
  if (!from) return;
  m_Presenter = from;
  from->SetPresentedViewController(this);
}

void AVPlayerViewController::Dismiss() {
  if (!m_Presenter || m_Dismissing) return;
  // Set while the delegate runs, so IsBeingDismissed answers true and a nested Dismiss returns at
  // once.
  m_Dismissing = true;
  ViewController* presenter = m_Presenter;
  if (transitioningDelegate) transitioningDelegate->AnimationControllerForDismissedController(this);
  // The presenter may show another controller by now, which must stay presented.
  if (presenter->GetPresentedViewController() == this) presenter->SetPresentedViewController(nullptr);
  m_Presenter = nullptr;
  m_Dismissing = false;
}
