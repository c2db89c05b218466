#pragma once
// Full-screen movies over the game view while the engine is paused: MPVideoPlayback over the
// movie player controller, its view on top of the root view; AVKitVideoPlayback over the system
// player view controller (found at run time), presented over the top-most controller and fed
// by a VideoPlayer. Either ends when the movie ends or fails, or when a finger lifts on its
// CancelOnTouchView, and then resumes the engine. One current-playback slot per kind; nothing
// in the system starts a movie yet. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/UI/VeltoViewControllerBase.h"
#include "Classes/Velto/VideoPlayer.h"
#include "Platform/AVFoundation/MediaKits.h"

/// The transparent full-screen view that ends playback when a touch ends on it.
class CancelOnTouchView : public View {
 public:
  explicit CancelOnTouchView(std::function<void()> onTouch);
  bool TakesTouches() const override { return true; }
  /// Ended: the handler runs; began, moved and cancelled touches do nothing.
  void OnTouch(int32_t phase) override;
  bool OnVeltoUpdateViewLayout() override;

 private:
  std::function<void()> m_OnTouch;
};

class MPVideoPlayback : public VeltoViewControllerListener {
 public:
  /// Pauses the engine and starts the movie on the next run-loop turn.
  MPVideoPlayback(const NSURL& url, UIColor bgColor, int64_t controlMode, int64_t scalingMode, bool cancelOnTouch);
  ~MPVideoPlayback() override;
  /// Ends playback and resumes the engine; a second call finds nothing to do.
  void Finish();

  uint32_t AnsweredMethods() const override { return 1u; }  // did layout subviews
  void OnViewControllerNotification(int32_t method, const Notification& notification) override;

  MPMoviePlayerController* GetMoviePlayer() const { return m_MoviePlayer.get(); }
  CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }
  int64_t GetScalingMode() const { return m_ScalingMode; }

  /// The current movie playback slot.
  static MPVideoPlayback* Current();
  static void SetCurrent(MPVideoPlayback* playback);

 private:
  void ActuallyStartTheMovie(const NSURL& url);
  std::recursive_mutex m_Lock;
  std::unique_ptr<MPMoviePlayerController> m_MoviePlayer;
  std::unique_ptr<CancelOnTouchView> m_CancelOnTouchView;
  UIColor m_BgColor;
  int64_t m_ControlMode;
  int64_t m_ScalingMode;
  bool m_CancelOnTouch;
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

class AVKitVideoPlayback : public VideoPlayerDelegate, public AVPlayerViewTransitioningDelegate {
 public:
  /// Whether the player view controller class is available.
  static bool IsSupported();
  AVKitVideoPlayback(const NSURL& url, UIColor bgColor, bool showControls, const std::string& videoGravity,
                     bool cancelOnTouch);
  ~AVKitVideoPlayback() override;
  void Finish();

  void OnPlayerReady() override;
  void OnPlayerDidFinishPlayingVideo() override { Finish(); }
  void OnPlayerError(const NSErrorRef&) override { Finish(); }
  void AnimationControllerForDismissedController(ViewController* dismissed) override;

  AVPlayerViewController* GetVideoViewController() const { return m_VideoViewController.get(); }
  VideoPlayer* GetVideoPlayer() const { return m_VideoPlayer.get(); }
  CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }

  /// The current player-view playback slot.
  static AVKitVideoPlayback* Current();
  static void SetCurrent(AVKitVideoPlayback* playback);

 private:
  static void InitClass();
  void ActuallyStartTheMovie(const NSURL& url);
  std::recursive_mutex m_Lock;
  std::unique_ptr<AVPlayerViewController> m_VideoViewController;
  std::unique_ptr<VideoPlayer> m_VideoPlayer;
  std::unique_ptr<CancelOnTouchView> m_CancelOnTouchView;
  UIColor m_BgColor;
  std::string m_VideoGravity;
  bool m_ShowControls;
  bool m_CancelOnTouch;
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

/// The cancel handlers: finish the playback in the slot, when there is one.
void CancelCurrentMovie();
void CancelCurrentPlayerViewMovie();
