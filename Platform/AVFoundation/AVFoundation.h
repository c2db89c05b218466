#pragma once
// Our AVFoundation and CoreMedia stand-in. A clip is a folder holding "manifest.txt" (lines
// "size W H", "rate FPS", "duration SECONDS", optionally "audio N" audio tracks) and its frames
// "frame_0000.png", "frame_0001.png", ... shown at i / rate seconds; WriteVideoClip writes one.
// Players run on the main run loop's clock (RunLoop::Main().GetNow(), which the host or a test
// advances) and post the end of their item there. Asset loading completes on a thread of its
// own; everything else runs on the main thread. Objects are shared references, as the kit's
// are reference counted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// --- CoreMedia -----------------------------------------------------------------------------------

struct CMTime {
  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;
  int64_t epoch = 0;
};
constexpr uint32_t kCMTimeFlags_Valid = 1u;
/// Zero seconds, valid.
CMTime CMTimeZero();
CMTime CMTimeMake(int64_t value, int32_t timescale);
/// The nearest value for the timescale, halves rounded away from zero (2.5 s at 1 is 3).
CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale);
/// -1, 0 or 1; an invalid time is earlier than any valid one.
int32_t CMTimeCompare(const CMTime& a, const CMTime& b);
double CMTimeGetSeconds(const CMTime& time);
inline bool CMTimeIsValid(const CMTime& time) { return (time.flags & kCMTimeFlags_Valid) != 0; }

/// A decoded frame: 32-bit BGRA pixels, rows top first.
struct CVImageBuffer {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
using CVImageBufferRef = std::shared_ptr<CVImageBuffer>;

struct CMSampleBuffer {
  CMTime presentationTimeStamp;
  CVImageBufferRef imageBuffer;
};
using CMSampleBufferRef = std::shared_ptr<CMSampleBuffer>;

constexpr uint32_t kCVPixelFormatType_32BGRA = 1111970369u;  // 'BGRA'

// --- Foundation pieces ---------------------------------------------------------------------------

struct NSError {
  std::string localizedDescription;
  std::optional<std::string> localizedFailureReason;
};
using NSErrorRef = std::shared_ptr<const NSError>;

struct NSURL {
  std::string absoluteString;
  static NSURL FileURLWithPath(const std::string& path) { return NSURL{"file://" + path}; }
  static NSURL URLWithString(const std::string& text) { return NSURL{text}; }
  bool IsFileURL() const { return absoluteString.rfind("file://", 0) == 0; }
  std::string Path() const { return IsFileURL() ? absoluteString.substr(7) : std::string(); }
};

// --- assets --------------------------------------------------------------------------------------

struct AVAssetTrack {
  int32_t trackID = 0;
  std::string mediaType;  // AVMediaTypeVideo or AVMediaTypeAudio
  double naturalWidth = 0, naturalHeight = 0;
};
extern const char* const AVMediaTypeVideo;
extern const char* const AVMediaTypeAudio;

enum AVKeyValueStatus : int32_t {
  AVKeyValueStatusUnknown = 0,
  AVKeyValueStatusLoading = 1,
  AVKeyValueStatusLoaded = 2,
  AVKeyValueStatusFailed = 3
};

class AVURLAsset;
using AVURLAssetRef = std::shared_ptr<AVURLAsset>;
class AVURLAsset {
 public:
  /// Null for an empty URL.
  static AVURLAssetRef URLAssetWithURL(const NSURL& url);
  const NSURL& URL() const { return m_URL; }
  /// Reads the manifest on the loading thread, then runs the handler there.
  void LoadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> handler);
  /// Waits for every load in flight (tests).
  static void WaitForLoads();
  /// Reads the manifest on the calling thread (the movie player's own loading).
  void LoadNow() { Load(); }
  AVKeyValueStatus StatusOfValueForKey(const std::string& key, NSErrorRef* error) const;
  bool IsPlayable() const { return m_Playable; }
  std::vector<AVAssetTrack> TracksWithMediaType(const char* mediaType) const;
  CMTime Duration() const { return m_Duration; }
  double FrameRate() const { return m_Rate; }
  /// The frame file of index i.
  std::string FramePath(int64_t index) const;
  int64_t FrameCount() const { return m_FrameCount; }

 private:
  void Load();
  NSURL m_URL;
  bool m_Loaded = false;
  NSErrorRef m_Error;
  bool m_Playable = false;
  std::vector<AVAssetTrack> m_Tracks;
  CMTime m_Duration;
  double m_Rate = 0;
  int64_t m_FrameCount = 0;
  std::string m_FolderPath;
};

/// Writes a clip folder: the manifest and one PNG per frame (BGRA bytes each).
bool WriteVideoClip(const std::string& folder, uint32_t width, uint32_t height, double rate,
                    const std::vector<std::vector<uint8_t>>& framesBGRA, int32_t audioTracks = 0);
/// Decodes a PNG file into BGRA; null when it cannot be read.
CVImageBufferRef DecodePNGFrame(const std::string& path);

// --- player item and player ----------------------------------------------------------------------

extern const char* const AVPlayerItemDidPlayToEndTimeNotification;
extern const char* const AVAudioSessionRouteChangeNotification;

struct AVAudioMixInputParameters {
  int32_t trackID = 0;
  float volume = 1;
  CMTime time;
};
struct AVAudioMix {
  std::vector<AVAudioMixInputParameters> inputParameters;
};

enum AVPlayerItemStatus : int32_t {
  AVPlayerItemStatusUnknown = 0,
  AVPlayerItemStatusReadyToPlay = 1,
  AVPlayerItemStatusFailed = 2
};

class AVPlayerItem;
using AVPlayerItemRef = std::shared_ptr<AVPlayerItem>;
class AVPlayerItem {
 public:
  static AVPlayerItemRef PlayerItemWithAsset(const AVURLAssetRef& asset);
  const AVURLAssetRef& Asset() const { return m_Asset; }
  AVPlayerItemStatus Status() const { return m_Status; }
  NSErrorRef Error() const { return m_Error; }
  CMTime Duration() const { return m_Asset ? m_Asset->Duration() : CMTimeZero(); }
  /// Key-value observation of "status" (the callback gets the new status; with `initial`, at
  /// once as well).
  void AddStatusObserver(const void* observer, bool initial, std::function<void(AVPlayerItemStatus)> callback);
  void RemoveStatusObserver(const void* observer);
  size_t CountStatusObservers() const { return m_StatusObservers.size(); }
  std::shared_ptr<AVAudioMix> audioMix;

 private:
  AVURLAssetRef m_Asset;
  AVPlayerItemStatus m_Status = AVPlayerItemStatusUnknown;
  NSErrorRef m_Error;
  std::vector<std::pair<const void*, std::function<void(AVPlayerItemStatus)>>> m_StatusObservers;
};

class AVPlayer;
using AVPlayerRef = std::shared_ptr<AVPlayer>;
class AVPlayer : public std::enable_shared_from_this<AVPlayer> {
 public:
  static AVPlayerRef PlayerWithPlayerItem(const AVPlayerItemRef& item);
  ~AVPlayer();
  const AVPlayerItemRef& CurrentItem() const { return m_Item; }
  void ReplaceCurrentItemWithPlayerItem(const AVPlayerItemRef& item);
  /// Key-value observation of "currentItem".
  void AddCurrentItemObserver(const void* observer, bool initial, std::function<void(const AVPlayerItemRef&)> callback);
  void RemoveCurrentItemObserver(const void* observer);
  size_t CountCurrentItemObservers() const { return m_ItemObservers.size(); }
  void Play() { SetRate(1.0f); }
  void Pause() { SetRate(0.0f); }
  float Rate() const { return m_Rate; }
  void SetRate(float rate);
  /// The item's time on the run loop's clock, held at the item's end.
  CMTime CurrentTime() const;
  void SeekToTime(const CMTime& time);
  bool allowsExternalPlayback = true;

 private:
  void ScheduleEnd();
  double Now() const;
  AVPlayerItemRef m_Item;
  float m_Rate = 0;
  double m_BaseSeconds = 0;   // item time when the rate last changed
  double m_BaseClock = 0;     // run-loop clock then
  uint64_t m_Generation = 0;  // invalidates scheduled end checks
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
  std::vector<std::pair<const void*, std::function<void(const AVPlayerItemRef&)>>> m_ItemObservers;
};

class AVAudioSession {
 public:
  static AVAudioSession& SharedInstance();
  bool SetActive(bool active, NSErrorRef* error);
  bool IsActive() const { return m_Active; }

 private:
  bool m_Active = false;
};

// --- asset reader --------------------------------------------------------------------------------

enum AVAssetReaderStatus : int32_t {
  AVAssetReaderStatusUnknown = 0,
  AVAssetReaderStatusReading = 1,
  AVAssetReaderStatusCompleted = 2,
  AVAssetReaderStatusFailed = 3,
  AVAssetReaderStatusCancelled = 4
};

class AVAssetReaderTrackOutput;
using AVAssetReaderTrackOutputRef = std::shared_ptr<AVAssetReaderTrackOutput>;
class AVAssetReader;
using AVAssetReaderRef = std::shared_ptr<AVAssetReader>;

class AVAssetReaderTrackOutput {
 public:
  AVAssetReaderTrackOutput(const AVAssetTrack& track, uint32_t pixelFormat)
      : m_Track(track), m_PixelFormat(pixelFormat) {}
  bool alwaysCopiesSampleData = true;
  /// The next frame in the reader's time range, decoded; null at the end (the reader is then
  /// completed) or when the reader is not reading.
  CMSampleBufferRef CopyNextSampleBuffer();
  uint32_t PixelFormat() const { return m_PixelFormat; }

 private:
  friend class AVAssetReader;
  AVAssetTrack m_Track;
  uint32_t m_PixelFormat;
  AVAssetReader* m_Reader = nullptr;
  int64_t m_Next = 0;
};

class AVAssetReader {
 public:
  static AVAssetReaderRef AssetReaderWithAsset(const AVURLAssetRef& asset, NSErrorRef* error);
  ~AVAssetReader();
  void SetTimeRange(const CMTime& start, const CMTime& duration) { m_Start = start, m_RangeDuration = duration; }
  bool CanAddOutput(const AVAssetReaderTrackOutputRef& output) const;
  void AddOutput(const AVAssetReaderTrackOutputRef& output);
  bool StartReading();
  void CancelReading();
  AVAssetReaderStatus Status() const { return m_Status; }
  NSErrorRef Error() const { return m_Error; }

 private:
  friend class AVAssetReaderTrackOutput;
  AVURLAssetRef m_Asset;
  CMTime m_Start, m_RangeDuration;
  std::vector<AVAssetReaderTrackOutputRef> m_Outputs;
  AVAssetReaderStatus m_Status = AVAssetReaderStatusUnknown;
  NSErrorRef m_Error;
};
