/*
 * Loads a movie asset in the background, attaches it to an AVPlayer and plays it on screen or into
 * a texture. LoadVideo leads to PrepareAsset on the main queue; the item's status and the player's
 * current item then report separately, and when both are in, BecomeReady opens the gate the play
 * methods check. For a texture, an asset reader decodes frames beside the player, whose clock
 * tells CurFrameTexture how far to read. UnloadPlayer returns the object to its unloaded state.
 */
#include "Classes/Velto/VideoPlayer.h"

#include <cmath>
#include <string>
#include <vector>

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Logging/Log.h"

namespace {
// Shared by all players in the process, so a route change seen by one affects CurFrameTexture in
// the others.
bool s_AudioRouteChanged = false;
}  // namespace

bool VideoPlayer::AudioRouteChanged() { return s_AudioRouteChanged; }

VideoPlayer::VideoPlayer()
    : m_Duration(CMTimeZero()),
      m_CurTime(CMTimeZero()),
      m_CurFrameTimestamp(CMTimeZero()),
      m_LastFrameTimestamp(CMTimeZero()),
      m_Self(std::make_shared<VideoPlayer*>(this)) {}

VideoPlayer::~VideoPlayer() {
  *m_Self = nullptr;
  UnloadPlayer();
}

// Scales the video size by the ratio of video to screen aspect and asks whether, rounded up, it is
// unchanged. 1920x1080 on 1280x720 has ratio 1 and gives true; on 1024x768 the ratio is about
// 1.333, the width becomes about 2560, and the answer is false. Heights must not be zero.
bool VideoPlayer::CheckScalingModeAspectFill(double vw, double vh, double sw, double sh) {
  const double s = sw / sh, v = vw / vh;
  // Each product rounded up in single precision.
  const float w = std::ceil(float(vw * v / s)), h = std::ceil(float(vh * v / s));
  return float(vw) == w && float(vh) == h;
}

float VideoPlayer::DurationSeconds() const {
  return CMTimeIsValid(m_Duration) ? float(CMTimeGetSeconds(m_Duration)) : 0.0f;
}

bool VideoPlayer::LoadVideo(const NSURL& url) {
  AVURLAssetRef asset = AVURLAsset::URLAssetWithURL(url);
  if (!asset) return false;
  // The handler holds only a weak reference, and the pointer is tested after the hop to the main
  // queue, on the thread where the player is destroyed, so it cannot vanish between the test and
  // the call.
  std::weak_ptr<VideoPlayer*> self = m_Self;
  asset->LoadValuesAsynchronouslyForKeys({"tracks", "playable"}, [asset, self] {
    RunLoop::Main().DispatchAsyncMainFromAnyThread([asset, self] {
      if (auto player = self.lock())
        if (*player) (*player)->PrepareAsset(asset);
    });
  });
  return true;
}

void VideoPlayer::PrepareAsset(const AVURLAssetRef& asset) {
  // The keys can fail separately, so each is asked. The checks come before the old item is
  // touched: a load that fails here leaves the previous movie in place.
  for (const char* key : {"tracks", "playable"}) {
    NSErrorRef error;
    if (asset->StatusOfValueForKey(key, &error) == AVKeyValueStatusFailed) {
      ReportError(error, "prepareAsset");
      return;
    }
  }
  if (!asset->IsPlayable()) {
    ReportErrorWithString("Item cannot be played", "prepareAsset");
    return;
  }
  if (m_PlayerItem) {
    // The observers are keyed by this, so they must leave the old item before it is dropped;
    // otherwise its status changes would still reach OnItemStatus.
    m_PlayerItem->RemoveStatusObserver(this);
    NotificationCenter::Default().RemoveObserver(this, AVPlayerItemDidPlayToEndTimeNotification);
    m_PlayerItem.reset();
  }
  m_PlayerItem = AVPlayerItem::PlayerItemWithAsset(asset);
  const AVPlayerItem* item = m_PlayerItem.get();
  NotificationCenter::Default().AddObserver(this, AVPlayerItemDidPlayToEndTimeNotification,
                                            [this, item](const Notification& n) {
                                              // The notification is posted for any item in the
                                              // process; comparing the sender keeps another
                                              // player's ending from finishing this movie. The raw
                                              // item pointer is only compared, never followed.
                                              if (n.object == item && delegate)
                                                delegate->OnPlayerDidFinishPlayingVideo();
                                            });
  m_PlayerItem->AddStatusObserver(this, true, [this](AVPlayerItemStatus status) { OnItemStatus(status); });
  // The player is made once and kept for later loads, so its observers and the audio session are
  // set up only the first time.
  if (!m_Player) {
    m_Player = AVPlayer::PlayerWithPlayerItem(m_PlayerItem);
    m_Player->AddCurrentItemObserver(this, true, [this](const AVPlayerItemRef& current) { OnCurrentItem(current); });
    m_Player->allowsExternalPlayback = false;
    AVAudioSession::SharedInstance().SetActive(true, nullptr);
    NotificationCenter::Default().AddObserver(this, AVAudioSessionRouteChangeNotification,
                                              [](const Notification&) { s_AudioRouteChanged = true; });
  }
  // A later load finds the old item still in the player and swaps it; a player just made already
  // holds the new one and is only moved to the start.
  if (m_Player->CurrentItem() != m_PlayerItem)
    m_Player->ReplaceCurrentItemWithPlayerItem(m_PlayerItem);
  else
    m_Player->SeekToTime(CMTimeZero());
}

// One half of readiness; OnItemStatus is the other. They may arrive in either order, and whichever
// comes second calls BecomeReady.
void VideoPlayer::OnCurrentItem(const AVPlayerItemRef& item) {
  if (!item) return;
  m_ItemReady = true;
  if (m_AssetReady) BecomeReady();
}

void VideoPlayer::OnItemStatus(AVPlayerItemStatus status) {
  if (status == AVPlayerItemStatusReadyToPlay) {
    const std::vector<AVAssetTrack> tracks = m_PlayerItem->Asset()->TracksWithMediaType(AVMediaTypeVideo);
    // The size comes from the first video track; an asset with sound only leaves it unchanged.
    if (!tracks.empty()) m_VideoWidth = tracks[0].naturalWidth, m_VideoHeight = tracks[0].naturalHeight;
    m_Duration = m_PlayerItem ? m_PlayerItem->Duration() : CMTimeZero();
    m_AssetReady = true;
    if (m_ItemReady) BecomeReady();
  } else if (status == AVPlayerItemStatusFailed) {
    ReportError(m_PlayerItem->Error(), "prepareAsset");
  }
}

void VideoPlayer::BecomeReady() {
  // Set before the delegate hears of it, so that the delegate can start playback from inside
  // OnPlayerReady.
  m_PlayerReady = true;
  if (delegate) delegate->OnPlayerReady();
}

// Needs an existing player, which the callers ensure by testing m_PlayerReady. Resetting both
// stamps lets the first decoded frame after zero count as new in CurFrameTexture.
bool VideoPlayer::StartPlaying() {
  m_LastFrameTimestamp = m_CurFrameTimestamp = CMTimeZero();
  m_Player->Play();
  return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view) {
  if (!m_PlayerReady) return false;
  // With a null view the movie still plays; it is just not attached anywhere.
  if (view) view->SetPlayer(m_Player);
  return StartPlaying();
}

bool VideoPlayer::PlayToTexture() {
  // The reader is prepared before the player starts, so a failure returns false with the player
  // untouched.
  if (!m_PlayerReady || !PrepareReader()) return false;
  return StartPlaying();
}

bool VideoPlayer::PlayVideoPlayer() {
  if (!m_PlayerReady) return false;
  return StartPlaying();
}

bool VideoPlayer::PrepareReader() {
  if (!m_PlayerReady) return false;
  // An AVAssetReader goes through its range once, so each start to a texture needs a new reader
  // and output.
  CleanupAssetReader();
  const AVURLAssetRef& asset = m_PlayerItem->Asset();
  if (!asset->URL().IsFileURL()) {
    ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
    return false;
  }
  NSErrorRef error;
  m_Reader = AVAssetReader::AssetReaderWithAsset(asset, &error);
  if (error) ReportError(error, "prepareReader");
  // Uses the duration stored by OnItemStatus, one reason readiness is required first.
  if (m_Reader) m_Reader->SetTimeRange(CMTimeZero(), m_Duration);
  const std::vector<AVAssetTrack> tracks = asset->TracksWithMediaType(AVMediaTypeVideo);
  if (tracks.empty()) return false;
  m_VideoOut = std::make_shared<AVAssetReaderTrackOutput>(tracks[0], kCVPixelFormatType_32BGRA);
  // The output may then hand out its own buffers instead of copies, so samples must be treated as
  // read-only.
  m_VideoOut->alwaysCopiesSampleData = false;
  if (m_Reader && m_Reader->CanAddOutput(m_VideoOut)) {
    m_Reader->AddOutput(m_VideoOut);
    if (m_Reader->StartReading()) {
      // Textures and the sample left from an earlier run are released before the sampling state is
      // initialised again.
      CleanupCVTextureCache();
      VideoSamplingInit(&m_VideoSampling);
      return true;
    }
    ReportError(m_Reader->Error(), "prepareReader");
    return false;
  }
  ReportErrorWithString("canAddOutput returned false", "prepareReader");
  return false;
}

// Returns the texture to draw at the player's current time. With frames 0.04 s apart, the last
// decoded at 0.96 and the player at 1.00, the loop reads the frame at 1.00, goes on because that
// is not yet later, and stops at 1.04, which is sampled and returned.
intptr_t VideoPlayer::CurFrameTexture() {
  if (!m_Reader) return 0;
  intptr_t result = VideoSamplingCurrentTexture(&m_VideoSampling);
  const CMTime now = m_Player ? m_Player->CurrentTime() : CMTimeZero();
  // The platform pauses on a route change; a texture player keeps going.
  if (s_AudioRouteChanged && m_Player && m_Player->Rate() == 0) m_Player->SetRate(1.0f);
  // Asked again at the same player time, or once reading has stopped, it hands back the texture it
  // already had.
  if (CMTimeCompare(now, m_CurTime) == 0 || m_Reader->Status() != AVAssetReaderStatusReading) return result;
  m_CurTime = now;
  // Decodes ahead until a frame's time passes the player's; frames already late are skipped.
  while (m_Reader->Status() == AVAssetReaderStatusReading && CMTimeCompare(m_CurFrameTimestamp, m_CurTime) <= 0) {
    // The old sample is let go before the next is requested, so two decoded frames are not held
    // here at once.
    m_CMSampleBuffer.reset();
    m_CMSampleBuffer = m_VideoOut->CopyNextSampleBuffer();
    // No sample means the reader has finished or failed; the textures are released and 0 tells the
    // caller there is nothing to draw.
    if (!m_CMSampleBuffer) {
      CleanupCVTextureCache();
      return 0;
    }
    m_CurFrameTimestamp = m_CMSampleBuffer->presentationTimeStamp;
  }
  // Uploads only a frame newer than the last one sampled; otherwise the earlier texture stays in
  // result.
  if (CMTimeCompare(m_LastFrameTimestamp, m_CurFrameTimestamp) < 0) {
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    int32_t width = 0, height = 0;
    result = VideoSamplingSample(&m_VideoSampling, m_CMSampleBuffer, &width, &height);
    m_VideoWidth = width, m_VideoHeight = height;
  }
  return result;
}

bool VideoPlayer::IsPlaying() const { return m_PlayerReady && m_Player && m_Player->Rate() != 0; }
void VideoPlayer::Pause() {
  if (m_PlayerReady && IsPlaying()) m_Player->Pause();
}
void VideoPlayer::Resume() {
  if (m_PlayerReady && m_Player->Rate() == 0) m_Player->Play();
}
void VideoPlayer::Rewind() { SeekToTimestamp(CMTimeZero()); }
// A timescale of 1 counts in whole seconds, so a position such as 2.5 is not kept exactly.
void VideoPlayer::SeekTo(float seconds) { SeekToTimestamp(CMTimeMakeWithSeconds(seconds, 1)); }
void VideoPlayer::SeekToTimestamp(const CMTime& time) {
  if (m_Player) m_Player->SeekToTime(time);
  m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

// Volume is applied through a mix with one entry per audio track, effective from time zero. It
// replaces the item's previous mix, and a newly loaded item needs its own call.
bool VideoPlayer::SetAudioVolume(float volume) {
  if (!m_PlayerReady) return false;
  auto mix = std::make_shared<AVAudioMix>();
  for (const AVAssetTrack& track : m_PlayerItem->Asset()->TracksWithMediaType(AVMediaTypeAudio))
    mix->inputParameters.push_back(AVAudioMixInputParameters{track.trackID, volume, CMTimeZero()});
  m_PlayerItem->audioMix = mix;
  return true;
}

void VideoPlayer::CleanupCVTextureCache() {
  m_CMSampleBuffer.reset();
  VideoSamplingRelease(&m_VideoSampling);
}

void VideoPlayer::CleanupAssetReader() {
  if (m_Reader) m_Reader->CancelReading();
  m_Reader.reset();
  m_VideoOut.reset();
}

// Observers are taken off before the pause and release, so neither step can call back into this
// object.
void VideoPlayer::CleanupPlayer() {
  if (m_Player) {
    NotificationCenter::Default().RemoveObserver(this, AVAudioSessionRouteChangeNotification);
    if (const AVPlayerItemRef& current = m_Player->CurrentItem()) current->RemoveStatusObserver(this);
    m_Player->RemoveCurrentItemObserver(this);
    m_Player->Pause();
    m_Player.reset();
  }
  if (m_PlayerItem) {
    NotificationCenter::Default().RemoveObserver(this, AVPlayerItemDidPlayToEndTimeNotification);
    m_PlayerItem->RemoveStatusObserver(this);
    m_PlayerItem.reset();
  }
}

// Can be called repeatedly or before a load, since each cleanup step tests what it releases.
// Clearing the three flags makes the play methods return false until another load becomes ready.
void VideoPlayer::UnloadPlayer() {
  CleanupCVTextureCache();
  CleanupAssetReader();
  CleanupPlayer();
  m_VideoWidth = m_VideoHeight = 0;
  m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = CMTimeZero();
  m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

void VideoPlayer::ReportError(const NSErrorRef& error, const char* category) {
  PrintLog("[%s]Error: %s\n", category, error ? error->localizedDescription.c_str() : "");
  if (error && error->localizedFailureReason) PrintLog("%s\n", error->localizedFailureReason->c_str());
  // The delegate comes last because it may end the playback in reply, as AVKitVideoPlayback does
  // by calling Finish; nothing in this method uses the player afterwards.
  if (delegate) delegate->OnPlayerError(error);
}

void VideoPlayer::ReportErrorWithString(const char* text, const char* category) {
  PrintLog("[%s]Error: %s\n", category, text);
  if (delegate) delegate->OnPlayerError(nullptr);
}
