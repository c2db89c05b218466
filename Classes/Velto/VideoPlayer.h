#pragma once
// One movie file or stream played through AVFoundation (our stand-in): readiness, the end of
// playback and errors go to a delegate. The movie shows in a view, through a system player
// view controller, or is decoded frame by frame into a texture of the current rendering device
// (local files only). Main thread, except the asset's loading, whose handler only posts the
// preparation to the main queue.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Velto/CMVideoSampling.h"
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/UIKit/UIKit.h"

class VideoPlayerDelegate {
 public:
  virtual ~VideoPlayerDelegate() = default;
  virtual void OnPlayerReady() = 0;
  virtual void OnPlayerDidFinishPlayingVideo() = 0;
  /// The error object, or null for errors that carry only a text.
  virtual void OnPlayerError(const NSErrorRef& error) = 0;
};

/// A view whose layer shows a player.
class VideoPlayerView : public View {
 public:
  using View::View;
  ~VideoPlayerView() override { m_Player.reset(); }
  const AVPlayerRef& GetPlayer() const { return m_Player; }
  void SetPlayer(const AVPlayerRef& player) { m_Player = player; }

 private:
  AVPlayerRef m_Player;
};

class VideoPlayer {
 public:
  VideoPlayer();
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  /// Not owned here: the owner outlives its player.
  VideoPlayerDelegate* delegate = nullptr;

  static bool CanPlayToTexture(const NSURL& url) { return url.IsFileURL(); }
  static bool CheckScalingModeAspectFill(double videoWidth, double videoHeight, double screenWidth,
                                         double screenHeight);

  /// False when no asset could be made; loading goes on asynchronously.
  bool LoadVideo(const NSURL& url);
  bool ReadyToPlay() const { return m_PlayerReady; }
  double VideoWidth() const { return m_VideoWidth; }
  double VideoHeight() const { return m_VideoHeight; }
  CMTime Duration() const { return m_Duration; }
  float DurationSeconds() const;
  bool PlayToView(VideoPlayerView* view);
  bool PlayToTexture();
  bool PlayVideoPlayer();
  /// The texture of the frame due now (GL name or Metal texture, pointer-sized), 0 for none.
  intptr_t CurFrameTexture();
  bool IsPlaying() const;
  void Pause();
  void Resume();
  void Rewind();
  void SeekTo(float seconds);
  void SeekToTimestamp(const CMTime& time);
  bool SetAudioVolume(float volume);
  void UnloadPlayer();
  const AVPlayerRef& GetPlayer() const { return m_Player; }
  const AVPlayerItemRef& GetPlayerItem() const { return m_PlayerItem; }

  void ReportError(const NSErrorRef& error, const char* category);
  void ReportErrorWithString(const char* text, const char* category);

  /// The process-wide route-changed flag (set by any player, never cleared).
  static bool AudioRouteChanged();

 private:
  void PrepareAsset(const AVURLAssetRef& asset);
  void OnItemStatus(AVPlayerItemStatus status);
  void OnCurrentItem(const AVPlayerItemRef& item);
  void BecomeReady();
  bool PrepareReader();
  void CleanupCVTextureCache();
  void CleanupAssetReader();
  void CleanupPlayer();
  bool StartPlaying();

  AVPlayerItemRef m_PlayerItem;
  AVPlayerRef m_Player;
  AVAssetReaderRef m_Reader;
  AVAssetReaderTrackOutputRef m_VideoOut;
  CMSampleBufferRef m_CMSampleBuffer;
  CMVideoSampling m_VideoSampling;
  CMTime m_Duration, m_CurTime, m_CurFrameTimestamp, m_LastFrameTimestamp;
  double m_VideoWidth = 0, m_VideoHeight = 0;
  bool m_PlayerReady = false, m_AssetReady = false, m_ItemReady = false;
  /// Cleared when the player goes: a load still in flight then finds nothing to prepare.
  std::shared_ptr<VideoPlayer*> m_Self;
};
