#pragma once
// The full-screen movie kits of our media stand-in: MediaPlayer's movie player controller and
// AVKit's player view controller (found by name once its framework bundle is opened). Both play
// the clip folders of AVFoundation.h on the main run loop's clock. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/UIKit/UIKit.h"

extern const char* const MPMoviePlayerPlaybackDidFinishNotification;
extern const char* const MPMoviePlayerDidExitFullscreenNotification;
extern const char* const MPMovieSourceTypeAvailableNotification;
extern const char* const MPMovieMediaTypesAvailableNotification;
extern const char* const MPMovieNaturalSizeAvailableNotification;

enum MPMovieScalingMode : int64_t {
  MPMovieScalingModeNone = 0,
  MPMovieScalingModeAspectFit = 1,
  MPMovieScalingModeAspectFill = 2,
  MPMovieScalingModeFill = 3
};
enum MPMovieSourceType : int64_t {
  MPMovieSourceTypeUnknown = 0,
  MPMovieSourceTypeFile = 1,
  MPMovieSourceTypeStreaming = 2
};

/// MPMoviePlayerController: its view shows the movie; preparing reads the clip, posts the
/// source-type, media-types and natural-size notifications on the next run-loop turn and starts
/// playing; the end posts the playback-did-finish notification.
class MPMoviePlayerController {
 public:
  /// Null for an empty URL.
  static std::unique_ptr<MPMoviePlayerController> InitWithContentURL(const NSURL& url);
  ~MPMoviePlayerController();
  View& GetView() { return m_View; }
  View& GetBackgroundView() { return m_BackgroundView; }
  void PrepareToPlay();
  void Play();
  void Pause();
  void Stop();
  bool IsPlaying() const { return m_Player && m_Player->Rate() != 0; }
  int64_t controlStyle = 0;
  int64_t scalingMode = MPMovieScalingModeAspectFit;
  MPMovieSourceType MovieSourceType() const;
  /// Bits: 1 video, 2 audio; 0 when the clip has neither.
  int64_t MovieMediaTypes() const;
  Size NaturalSize() const;

 private:
  View m_View{Rect{}};
  View m_BackgroundView{Rect{}};
  AVURLAssetRef m_Asset;
  AVPlayerRef m_Player;
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

class AVPlayerViewController;
/// The controller's transitioning delegate: asked for the dismissal's animation.
struct AVPlayerViewTransitioningDelegate {
  virtual ~AVPlayerViewTransitioningDelegate() = default;
  virtual void AnimationControllerForDismissedController(ViewController* dismissed) = 0;
};

extern const char* const AVLayerVideoGravityResize;
extern const char* const AVLayerVideoGravityResizeAspect;
extern const char* const AVLayerVideoGravityResizeAspectFill;

class AVPlayerViewController : public ViewController {
 public:
  AVPlayerViewController();
  ~AVPlayerViewController() override;
  const char* GetRotationClass() const override { return "AVPlayerViewController"; }
  uint32_t SupportedInterfaceOrientations() const override;
  void SetPlayer(const AVPlayerRef& player) { m_Player = player; }
  const AVPlayerRef& GetPlayer() const { return m_Player; }
  bool showsPlaybackControls = true;
  std::string videoGravity = AVLayerVideoGravityResizeAspect;
  AVPlayerViewTransitioningDelegate* transitioningDelegate = nullptr;
  View& GetOwnView() { return m_View; }

  /// Presented over `from` (its presented controller), not animated here.
  void PresentFrom(ViewController* from);
  /// Dismissed from its presenter; the transitioning delegate is asked first.
  void Dismiss();
  bool IsBeingPresented() const { return false; }
  bool IsBeingDismissed() const { return m_Dismissing; }
  ViewController* Presenter() const { return m_Presenter; }
  /// The player closes the controller by its own controls.
  void CloseByUser() { Dismiss(); }

  /// The orientations every instance answers (the class's method, replaceable).
  static void SetSupportedOrientationsMethod(uint32_t (*method)());

 private:
  View m_View{Rect{}};
  AVPlayerRef m_Player;
  ViewController* m_Presenter = nullptr;
  bool m_Dismissing = false;
};

/// Opens "/System/Library/Frameworks/AVKit.framework"; the class is found while the kit is
/// present (it is unless a test says otherwise).
bool LoadAVKitBundle(const char* path);
void UnloadAVKitBundle();
bool AVKitClassNamed(const char* name);
void SetAVKitPresent(bool present);
