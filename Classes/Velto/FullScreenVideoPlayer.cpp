/*
 * Plays a full-screen movie over the paused engine, through either a movie player or an AVKit
 * player view. Both playbacks pause the engine in their constructor and put off the real start to
 * the main run loop. A touch, a player notification, a failed start, a dismissal of the player
 * view or the destructor leads to Finish, which takes the views down, clears the current pointer
 * and resumes the engine. Finish can run more than once on the same playback, so its steps test
 * what is still there.
 */
#include "Classes/Velto/FullScreenVideoPlayer.h"

#include "Classes/EngineBridge.h"
#include "Classes/VeltoAppController.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

namespace {
// The current pointers do not own the playbacks. SetCurrent fills them, and Finish clears them if
// they still name the playback that ends.
MPVideoPlayback* s_CurrentMovie = nullptr;
AVKitVideoPlayback* s_CurrentPlayerView = nullptr;
// Set on success and never reset, so a failed lookup is tried again on the next InitClass.
bool s_PlayerViewClassKnown = false;

Rect RootBounds() {
  VeltoAppController* app = GetAppController();
  View* root = app ? app->GetRootView() : nullptr;
  // Without an app or a root view the result is an empty rectangle.
  return root ? root->GetBounds() : Rect{};
}
View* RootView() {
  VeltoAppController* app = GetAppController();
  return app ? app->GetRootView() : nullptr;
}

uint32_t PlayerViewControllerOrientations() {
  ViewController* root = GetRootViewController();
  return root ? root->SupportedInterfaceOrientations() : 30u;
}
}  // namespace

// --- CancelOnTouchView ---------------------------------------------------------------------------

CancelOnTouchView::CancelOnTouchView(std::function<void()> onTouch)
    : View(RootBounds()), m_OnTouch(std::move(onTouch)) {
  backgroundColor = UIColor{};
}

void CancelOnTouchView::OnTouch(int32_t phase) {
  // Phases other than 3 are ignored. The cancel handlers end in Finish, which destroys this view,
  // so no member may be used after the handler returns.
  if (phase == 3 && m_OnTouch) {
    std::function<void()> handler = m_OnTouch;  // the handler may release this view
    handler();
  }
}

bool CancelOnTouchView::OnVeltoUpdateViewLayout() {
  const Rect bounds = RootBounds();
  SetFrame(bounds);
  // The movie's view is a child of this one in the movie player case and has to follow the root's
  // size too.
  for (View* child : GetSubviews()) child->SetFrame(bounds);
  return true;
}

// Looks the playback up at the time of the touch and not when the view is made, so a touch with no
// current movie does nothing.
void CancelCurrentMovie() {
  if (MPVideoPlayback* playback = MPVideoPlayback::Current()) playback->Finish();
}
void CancelCurrentPlayerViewMovie() {
  if (AVKitVideoPlayback* playback = AVKitVideoPlayback::Current()) playback->Finish();
}

// --- MPVideoPlayback -----------------------------------------------------------------------------

MPVideoPlayback* MPVideoPlayback::Current() { return s_CurrentMovie; }
void MPVideoPlayback::SetCurrent(MPVideoPlayback* playback) { s_CurrentMovie = playback; }

MPVideoPlayback::MPVideoPlayback(const NSURL& url, UIColor bgColor, int64_t controlMode, int64_t scalingMode,
                                 bool cancelOnTouch)
    : m_BgColor(bgColor), m_ControlMode(controlMode), m_ScalingMode(scalingMode), m_CancelOnTouch(cancelOnTouch) {
  EngineSetPaused(true);
  RegisterViewControllerListener(this);
  // The callback holds its own share of the flag. If the playback is destroyed before the callback
  // runs, the flag reads false and the dangling this is not used.
  std::shared_ptr<bool> alive = m_Alive;
  RunLoop::Main().PerformAfterDelay(
      [this, alive, url] {
        if (*alive) ActuallyStartTheMovie(url);
      },
      0);
}

MPVideoPlayback::~MPVideoPlayback() {
  // Finish comes first because it needs the members, and it also removes the listener registered
  // in the constructor.
  Finish();
  *m_Alive = false;
}

void MPVideoPlayback::ActuallyStartTheMovie(const NSURL& url) {
  m_MoviePlayer = MPMoviePlayerController::InitWithContentURL(url);
  if (!m_MoviePlayer) {
    // The engine has been paused since the constructor, so a failed start must go through Finish
    // to resume it.
    Finish();
    return;
  }
  m_MoviePlayer->GetBackgroundView().backgroundColor = m_BgColor;
  m_MoviePlayer->PrepareToPlay();
  m_MoviePlayer->controlStyle = m_ControlMode;
  m_MoviePlayer->scalingMode = m_ScalingMode;

  NotificationCenter& center = NotificationCenter::Default();
  // The address serves for comparison only and is never dereferenced. It keeps notifications about
  // other players from ending this movie.
  const void* movie = m_MoviePlayer.get();
  auto forMovie = [movie](const Notification& n) { return n.object == movie; };
  center.AddObserver(this, MPMoviePlayerPlaybackDidFinishNotification, [this, forMovie](const Notification& n) {
    if (forMovie(n)) Finish();
  });
  center.AddObserver(this, MPMoviePlayerDidExitFullscreenNotification, [this, forMovie](const Notification& n) {
    if (forMovie(n)) Finish();
  });
  center.AddObserver(this, MPMovieSourceTypeAvailableNotification, [this, forMovie](const Notification& n) {
    // An unknown source type means that the content cannot be played, so the playback ends.
    if (forMovie(n) && m_MoviePlayer && m_MoviePlayer->MovieSourceType() == MPMovieSourceTypeUnknown) Finish();
  });
  center.AddObserver(this, MPMovieMediaTypesAvailableNotification, [this, forMovie](const Notification& n) {
    // No media types means neither audio nor video was found.
    if (forMovie(n) && m_MoviePlayer && m_MoviePlayer->MovieMediaTypes() == 0) Finish();
  });
  center.AddObserver(this, MPMovieNaturalSizeAvailableNotification, [this, forMovie](const Notification& n) {
    if (!forMovie(n) || !m_MoviePlayer) return;
    const Size natural = m_MoviePlayer->NaturalSize();
    const Rect root = RootBounds();
    // The natural size is not known until this notification. Just an aspect-fit movie is switched
    // to fill, so another scaling mode chosen by the caller stays.
    if (VideoPlayer::CheckScalingModeAspectFill(natural.width, natural.height, root.width, root.height) &&
        m_MoviePlayer->scalingMode == MPMovieScalingModeAspectFit) {
      m_MoviePlayer->scalingMode = MPMovieScalingModeAspectFill;
      m_ScalingMode = MPMovieScalingModeAspectFill;
    }
  });
  // The platform pauses on a route change: play again.
  center.AddObserver(this, AVAudioSessionRouteChangeNotification, [this](const Notification&) {
    // Not filtered by movie, because the audio session and not the player sends this notification.
    if (m_MoviePlayer) m_MoviePlayer->Play();
  });

  m_MoviePlayer->GetView().SetFrame(RootBounds());
  View* show = &m_MoviePlayer->GetView();
  if (m_CancelOnTouch) {
    m_CancelOnTouchView = std::make_unique<CancelOnTouchView>(&CancelCurrentMovie);
    // The movie goes inside the touch view, and the touch view becomes the one added to the root.
    m_CancelOnTouchView->AddSubview(show);
    show = m_CancelOnTouchView.get();
  }
  if (View* root = RootView()) root->AddSubview(show);
}

void MPVideoPlayback::OnViewControllerNotification(int32_t method, const Notification&) {
  // Methods other than 0 are ignored, and so is a call before the player exists or after Finish
  // has freed it.
  if (method == 0 && m_MoviePlayer) m_MoviePlayer->GetView().SetFrame(RootBounds());
}

void MPVideoPlayback::Finish() {
  // The lock is recursive, so a Finish reached again on the same thread from within this one does
  // not deadlock.
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Observers go before Stop, so a finish notification caused by stopping does not call back into
  // this object.
  if (m_MoviePlayer) NotificationCenter::Default().RemoveObserver(this);
  if (m_MoviePlayer) m_MoviePlayer->GetView().RemoveFromSuperview();
  if (m_CancelOnTouchView) m_CancelOnTouchView->RemoveFromSuperview();
  // Destroyed after the movie's view has left it, since that view belongs to the player and is
  // freed with it below.
  m_CancelOnTouchView.reset();
  if (m_MoviePlayer) {
    m_MoviePlayer->Pause();
    m_MoviePlayer->Stop();
    m_MoviePlayer.reset();
  }
  // If another playback has become current in the meantime, its pointer is kept.
  if (s_CurrentMovie == this) s_CurrentMovie = nullptr;
  UnregisterViewControllerListener(this);
  // Undoes the pause of the constructor; when the engine already runs, nothing is changed.
  if (EngineIsPaused()) EngineSetPaused(false);
}

// --- AVKitVideoPlayback --------------------------------------------------------------------------

AVKitVideoPlayback* AVKitVideoPlayback::Current() { return s_CurrentPlayerView; }
void AVKitVideoPlayback::SetCurrent(AVKitVideoPlayback* playback) { s_CurrentPlayerView = playback; }

void AVKitVideoPlayback::InitClass() {
  if (s_PlayerViewClassKnown) return;
  // Both the framework and the class must be found. Otherwise the bundle is unloaded again and
  // AVKit playback is reported as unsupported.
  if (LoadAVKitBundle("/System/Library/Frameworks/AVKit.framework") && AVKitClassNamed("AVPlayerViewController")) {
    s_PlayerViewClassKnown = true;
    // The player view rotates as the game's root controller does.
    AVPlayerViewController::SetSupportedOrientationsMethod(&PlayerViewControllerOrientations);
  } else {
    UnloadAVKitBundle();
  }
}

bool AVKitVideoPlayback::IsSupported() {
  InitClass();
  return s_PlayerViewClassKnown;
}

AVKitVideoPlayback::AVKitVideoPlayback(const NSURL& url, UIColor bgColor, bool showControls,
                                       const std::string& videoGravity, bool cancelOnTouch)
    : m_BgColor(bgColor), m_VideoGravity(videoGravity), m_ShowControls(showControls), m_CancelOnTouch(cancelOnTouch) {
  EngineSetPaused(true);
  // As in MPVideoPlayback, the shared flag keeps the delayed start from using a destroyed object.
  std::shared_ptr<bool> alive = m_Alive;
  RunLoop::Main().PerformAfterDelay(
      [this, alive, url] {
        if (*alive) ActuallyStartTheMovie(url);
      },
      0);
}

AVKitVideoPlayback::~AVKitVideoPlayback() {
  Finish();
  *m_Alive = false;
}

void AVKitVideoPlayback::ActuallyStartTheMovie(const NSURL& url) {
  InitClass();
  if (!s_PlayerViewClassKnown) {
    Finish();
    return;
  }
  m_VideoViewController = std::make_unique<AVPlayerViewController>();
  m_VideoViewController->showsPlaybackControls = m_ShowControls;
  m_VideoViewController->GetOwnView().backgroundColor = m_BgColor;
  m_VideoViewController->videoGravity = m_VideoGravity;
  // Makes a dismissal by the user arrive in AnimationControllerForDismissedController.
  m_VideoViewController->transitioningDelegate = this;
  if (m_CancelOnTouch) {
    m_CancelOnTouchView = std::make_unique<CancelOnTouchView>(&CancelCurrentPlayerViewMovie);
    m_VideoViewController->GetOwnView().AddSubview(m_CancelOnTouchView.get());
  }
  m_VideoPlayer = std::make_unique<VideoPlayer>();
  // Set before loading, so that no callback of the load is missed. The player view is not
  // presented here but in OnPlayerReady.
  m_VideoPlayer->delegate = this;
  if (!m_VideoPlayer->LoadVideo(url)) Finish();
}

void AVKitVideoPlayback::OnPlayerReady() {
  // Finish releases both, so a ready callback that comes without them has nothing left to show.
  if (!m_VideoViewController || !m_VideoPlayer) return;
  m_VideoViewController->SetPlayer(m_VideoPlayer->GetPlayer());
  const Rect root = RootBounds();
  // The video's size is used once the player is ready. A gravity other than aspect fit is left as
  // the caller chose it.
  if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->VideoWidth(), m_VideoPlayer->VideoHeight(), root.width,
                                              root.height) &&
      m_VideoViewController->videoGravity == AVLayerVideoGravityResizeAspect)
    m_VideoViewController->videoGravity = AVLayerVideoGravityResizeAspectFill;
  m_VideoPlayer->PlayVideoPlayer();
  VeltoAppController* app = GetAppController();
  ViewController* top = app ? app->TopMostController() : nullptr;
  // If the player view is already on top or on its way there, it is not presented a second time.
  if (top != m_VideoViewController.get() && !m_VideoViewController->IsBeingPresented())
    m_VideoViewController->PresentFrom(top);
}

void AVKitVideoPlayback::AnimationControllerForDismissedController(ViewController* dismissed) {
  // The user closed the player view by its own controls.
  if (dismissed == m_VideoViewController.get()) Finish();
}

void AVKitVideoPlayback::Finish() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Skips a controller that was never presented and one whose dismissal is already running, as
  // when the user closed it.
  if (m_VideoViewController && m_VideoViewController->Presenter() && !m_VideoViewController->IsBeingDismissed()) {
    VeltoAppController* app = GetAppController();
    ViewController* top = app ? app->TopMostController() : nullptr;
    if (top == m_VideoViewController.get() || m_VideoViewController->Presenter()) m_VideoViewController->Dismiss();
  }
  if (m_CancelOnTouchView) m_CancelOnTouchView->RemoveFromSuperview();
  if (m_VideoPlayer) {
    // A finish can come from inside the player's own callbacks: it stops at once and is
    // unloaded and freed on the next run-loop turn, once those callbacks have returned.
    VideoPlayer* player = m_VideoPlayer.release();
    // The player outlives this call, so it must not reach back into a playback that may be gone by
    // then. The deferred block likewise captures the player and not this.
    player->delegate = nullptr;
    player->Pause();
    RunLoop::Main().DispatchAsyncMain([player] {
      player->UnloadPlayer();
      delete player;
    });
  }
  m_CancelOnTouchView.reset();
  // During a running dismissal the controller has to stay alive. It is then freed by a later
  // Finish or, at the latest, with the playback itself.
  if (m_VideoViewController && !m_VideoViewController->IsBeingDismissed()) m_VideoViewController.reset();
  if (s_CurrentPlayerView == this) s_CurrentPlayerView = nullptr;
  if (EngineIsPaused()) EngineSetPaused(false);
}
