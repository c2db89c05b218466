/*
 * Plays and reads clips kept as folders of PNG frames beside a text manifest. An asset has to be
 * loaded first: Load parses the manifest, counts the frames and builds the tracks that make it
 * playable, and an item or reader made from an unplayable asset fails. The player decodes nothing;
 * it works out its position from the run loop's clock and schedules a check for the item's end.
 * The reader instead steps through the frame files and decodes one per call.
 */
#include "Platform/AVFoundation/AVFoundation.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

const char* const AVMediaTypeVideo = "vide";
const char* const AVMediaTypeAudio = "soun";
const char* const AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";

// --- CoreMedia -----------------------------------------------------------------------------------

CMTime CMTimeZero() { return CMTime{0, 1, kCMTimeFlags_Valid, 0}; }

// A zero or negative timescale yields a time without the valid flag, which CMTimeGetSeconds turns
// into NaN.
CMTime CMTimeMake(int64_t value, int32_t timescale) {
  return CMTime{value, timescale, timescale > 0 ? kCMTimeFlags_Valid : 0u, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale) {
  // NaN, infinity and a timescale of zero or less give a default CMTime, which is invalid.
  if (!std::isfinite(seconds) || timescale <= 0) return CMTime{};
  return CMTimeMake(int64_t(std::round(seconds * timescale)), timescale);  // std::round: halves away from zero
}

int32_t CMTimeCompare(const CMTime& a, const CMTime& b) {
  const bool av = CMTimeIsValid(a), bv = CMTimeIsValid(b);
  if (!av || !bv) return av == bv ? 0 : (av ? 1 : -1);
  __extension__ typedef __int128 Wide;  // exact cross products of any value and timescale
  // Cross multiplication avoids division and rounding: 1/2 against 300/600 compares 600 with 600
  // and gives 0. The sign is right because a valid time from CMTimeMake has a positive timescale.
  const Wide left = Wide(a.value) * b.timescale, right = Wide(b.value) * a.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// NaN marks an invalid time, so callers test the result with std::isfinite before using it as a
// limit.
double CMTimeGetSeconds(const CMTime& time) {
  return CMTimeIsValid(time) ? double(time.value) / double(time.timescale) : std::nan("");
}

// --- PNG frames ----------------------------------------------------------------------------------

CVImageBufferRef DecodePNGFrame(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  // Set after the header is read, because that step fills in the file's own format. PNG_IMAGE_SIZE
  // below then counts four bytes per pixel, and the read converts to BGRA.
  image.format = PNG_FORMAT_BGRA;
  auto frame = std::make_shared<CVImageBuffer>();
  frame->width = image.width, frame->height = image.height;
  frame->bytes.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which matches the buffer size.
  if (!png_image_finish_read(&image, nullptr, frame->bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return frame;
}

namespace {
// Pads to at least four digits: 7 gives frame_0007.png and 12345 gives frame_12345.png. The writer
// and the loader share this function, so their names agree.
std::string FrameName(int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04lld.png", static_cast<long long>(index));
  return name;
}
}  // namespace

bool WriteVideoClip(const std::string& folder, uint32_t width, uint32_t height, double rate,
                    const std::vector<std::vector<uint8_t>>& framesBGRA, int32_t audioTracks) {
  std::error_code error;
  // The error code is not looked at; a folder that could not be made shows up when the manifest
  // fails to open.
  std::filesystem::create_directories(folder, error);
  std::ofstream manifest(folder + "/manifest.txt");
  if (!manifest) return false;
  manifest << "size " << width << " " << height << "\nrate " << rate << "\nduration "
           << double(framesBGRA.size()) / rate << "\n";
  if (audioTracks > 0) manifest << "audio " << audioTracks << "\n";
  if (!manifest) return false;
  for (size_t i = 0; i < framesBGRA.size(); ++i) {
    // Each frame must be exactly width * height * 4 bytes, so 16 for a 2 by 2 frame. Widening to
    // size_t first keeps the product out of 32-bit arithmetic.
    if (framesBGRA[i].size() != size_t(width) * height * 4) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width, image.height = height, image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&image, (folder + "/" + FrameName(int64_t(i))).c_str(), 0, framesBGRA[i].data(), 0,
                                 nullptr))
      return false;
  }
  return true;
}

// --- assets --------------------------------------------------------------------------------------

namespace {
// Guards s_Loads, which holds the loading threads until WaitForLoads joins them.
std::mutex s_LoadsMutex;
std::vector<std::thread> s_Loads;

NSErrorRef MakeError(const std::string& description, std::optional<std::string> reason = std::nullopt) {
  return std::make_shared<NSError>(NSError{description, std::move(reason)});
}
}  // namespace

AVURLAssetRef AVURLAsset::URLAssetWithURL(const NSURL& url) {
  if (url.absoluteString.empty()) return nullptr;
  auto asset = std::make_shared<AVURLAsset>();
  asset->m_URL = url;
  return asset;
}

// The keys are ignored, as one load fills in everything. The thread captures a bare this and does
// not own the asset, so the caller must keep it alive until the handler has returned.
void AVURLAsset::LoadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(s_LoadsMutex);
  s_Loads.emplace_back([this, handler = std::move(handler)] {
    Load();
    handler();
  });
}

void AVURLAsset::WaitForLoads() {
  std::vector<std::thread> loads;
  {
    std::lock_guard<std::mutex> lock(s_LoadsMutex);
    // The list is taken under the lock but joined outside it. A handler that starts another load
    // needs the same mutex, and joining while holding it would deadlock. Such a load lands in
    // s_Loads and waits for the next call.
    loads.swap(s_Loads);
  }
  for (std::thread& load : loads) load.join();
}

void AVURLAsset::Load() {
  // The stand-in's network: a non-file URL's path past its host names a local clip folder.
  std::string folder = m_URL.IsFileURL() ? m_URL.Path() : std::string();
  if (!m_URL.IsFileURL()) {
    const size_t scheme = m_URL.absoluteString.find("://");
    // Searching from scheme + 3 skips the separator's own slashes, so the first slash found is the
    // one after the host.
    const size_t path = scheme == std::string::npos ? std::string::npos : m_URL.absoluteString.find('/', scheme + 3);
    if (path != std::string::npos) folder = m_URL.absoluteString.substr(path);
  }
  std::ifstream manifest(folder + "/manifest.txt");
  // Means that a load was attempted, not that it succeeded; StatusOfValueForKey tells the two
  // apart by m_Error.
  m_Loaded = true;
  if (!manifest) {
    m_Error = MakeError("The operation could not be completed", std::string("The file does not exist."));
    return;
  }
  // These starting values fail the check below, so a manifest without a size, rate or duration
  // line is rejected. A missing audio line just means no audio tracks.
  double width = 0, height = 0, rate = 0, duration = -1;
  int32_t audio = 0;
  std::string line;
  // Lines may come in any order, and unknown keys are skipped.
  while (std::getline(manifest, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "size")
      words >> width >> height;
    else if (key == "rate")
      words >> rate;
    else if (key == "duration")
      words >> duration;
    else if (key == "audio")
      words >> audio;
  }
  const bool valid = width >= 1 && height >= 1 && width <= 16384 && height <= 16384 && std::isfinite(rate) &&
                     rate > 0 && std::isfinite(duration) && duration >= 0 && audio >= 0 && audio <= 16;
  if (!valid) {
    m_Error = MakeError("Cannot Open", std::string("This media format is not supported."));
    return;
  }
  m_Rate = rate;
  m_Duration = CMTimeMakeWithSeconds(duration, 600);
  // The count stops at the expected number or at the first gap. At 1.5 seconds and a rate of 30,
  // 45 frames are expected; if frame_0003.png is missing the count is 3, even when later files
  // exist.
  const int64_t expected = int64_t(std::llround(duration * rate));
  while (m_FrameCount < expected && std::filesystem::exists(folder + "/" + FrameName(m_FrameCount))) ++m_FrameCount;
  // Track ids run on from 1 with video first. With no frames there is no video track, and the
  // first audio track gets id 1.
  int32_t id = 1;
  if (m_FrameCount > 0) m_Tracks.push_back(AVAssetTrack{id++, AVMediaTypeVideo, width, height});
  for (int32_t i = 0; i < audio; ++i) m_Tracks.push_back(AVAssetTrack{id++, AVMediaTypeAudio, 0, 0});
  // A clip with audio tracks alone is playable. One with neither frames nor audio loads without an
  // error but is not.
  m_Playable = !m_Tracks.empty();
  m_FolderPath = folder;
}

// The key is ignored, since the whole asset has one status. The error is written only on failure.
AVKeyValueStatus AVURLAsset::StatusOfValueForKey(const std::string&, NSErrorRef* error) const {
  if (!m_Loaded) return AVKeyValueStatusUnknown;
  if (m_Error) {
    if (error) *error = m_Error;
    return AVKeyValueStatusFailed;
  }
  return AVKeyValueStatusLoaded;
}

// Compares the text of the media type, not the pointer.
std::vector<AVAssetTrack> AVURLAsset::TracksWithMediaType(const char* mediaType) const {
  std::vector<AVAssetTrack> tracks;
  for (const AVAssetTrack& track : m_Tracks)
    if (track.mediaType == mediaType) tracks.push_back(track);
  return tracks;
}

std::string AVURLAsset::FramePath(int64_t index) const { return m_FolderPath + "/" + FrameName(index); }

// --- player item and player ----------------------------------------------------------------------

AVPlayerItemRef AVPlayerItem::PlayerItemWithAsset(const AVURLAssetRef& asset) {
  auto item = std::make_shared<AVPlayerItem>();
  item->m_Asset = asset;
  // The status is decided here from the asset as it stands, so load the asset before making the
  // item.
  if (asset && asset->IsPlayable()) {
    item->m_Status = AVPlayerItemStatusReadyToPlay;
  } else {
    item->m_Status = AVPlayerItemStatusFailed;
    item->m_Error = MakeError("Cannot Open");
  }
  return item;
}

void AVPlayerItem::AddStatusObserver(const void* observer, bool initial,
                                     std::function<void(AVPlayerItemStatus)> callback) {
  m_StatusObservers.emplace_back(observer, callback);
  if (initial) callback(m_Status);
}

// The pointer serves only as a key: all entries added with it go at once, and an unknown one
// changes nothing.
void AVPlayerItem::RemoveStatusObserver(const void* observer) {
  m_StatusObservers.erase(std::remove_if(m_StatusObservers.begin(), m_StatusObservers.end(),
                                         [observer](const auto& entry) { return entry.first == observer; }),
                          m_StatusObservers.end());
}

AVPlayerRef AVPlayer::PlayerWithPlayerItem(const AVPlayerItemRef& item) {
  auto player = std::make_shared<AVPlayer>();
  player->m_Item = item;
  // The rate starts at 0, so a new player is paused at zero seconds.
  player->m_BaseClock = player->Now();
  return player;
}

// Scheduled end checks share this flag and return at once when it is false.
AVPlayer::~AVPlayer() { *m_Alive = false; }

double AVPlayer::Now() const { return RunLoop::Main().GetNow(); }

void AVPlayer::ReplaceCurrentItemWithPlayerItem(const AVPlayerItemRef& item) {
  m_Item = item;
  m_BaseSeconds = 0, m_BaseClock = Now();
  // Makes the end check scheduled for the previous item do nothing.
  ++m_Generation;
  // Iterates over a copy, so a callback can add or remove observers without invalidating the loop.
  const auto observers = m_ItemObservers;
  for (const auto& entry : observers) entry.second(m_Item);
  // The rate is kept across the change, so a playing player goes straight on with the new item and
  // needs a new end check.
  if (m_Rate > 0) ScheduleEnd();
}

void AVPlayer::AddCurrentItemObserver(const void* observer, bool initial,
                                      std::function<void(const AVPlayerItemRef&)> callback) {
  m_ItemObservers.emplace_back(observer, callback);
  if (initial) callback(m_Item);
}

void AVPlayer::RemoveCurrentItemObserver(const void* observer) {
  m_ItemObservers.erase(std::remove_if(m_ItemObservers.begin(), m_ItemObservers.end(),
                                       [observer](const auto& entry) { return entry.first == observer; }),
                        m_ItemObservers.end());
}

CMTime AVPlayer::CurrentTime() const {
  if (!m_Item) return CMTimeZero();
  // Position is the base plus elapsed clock time times the rate: base 2, rate 0.5 and 3 seconds on
  // the clock give 3.5. The result is held between zero and the duration; an unknown duration is
  // NaN and sets no upper limit.
  double seconds = m_BaseSeconds + (Now() - m_BaseClock) * m_Rate;
  const double duration = CMTimeGetSeconds(m_Item->Duration());
  if (std::isfinite(duration)) seconds = std::min(seconds, duration);
  return CMTimeMakeWithSeconds(std::max(seconds, 0.0), 600);
}

void AVPlayer::SetRate(float rate) {
  // Must come before the clock and rate change, because CurrentTime uses the old values of both.
  // After 4 seconds at rate 1, a pause stores 4 here; with the new rate of 0 already set, those
  // seconds would be lost.
  m_BaseSeconds = CMTimeGetSeconds(CurrentTime());
  m_BaseClock = Now();
  m_Rate = rate;
  ++m_Generation;
  if (m_Rate > 0) ScheduleEnd();
}

void AVPlayer::SeekToTime(const CMTime& time) {
  // Invalid and negative times go to the start. A time past the end is stored as it is, but
  // CurrentTime holds it at the duration, so a playing player ends with no delay left.
  m_BaseSeconds = CMTimeIsValid(time) ? std::max(0.0, CMTimeGetSeconds(time)) : 0.0;
  m_BaseClock = Now();
  ++m_Generation;
  if (m_Rate > 0) ScheduleEnd();
}

// Callers check for a rate above 0 first, since the remaining time is divided by it. An item of 10
// seconds at position 4 and rate 2 ends after 3 seconds on the clock.
void AVPlayer::ScheduleEnd() {
  if (!m_Item) return;
  const double duration = CMTimeGetSeconds(m_Item->Duration());
  if (!std::isfinite(duration)) return;
  const double remaining = (duration - CMTimeGetSeconds(CurrentTime())) / m_Rate;
  // A weak reference, so a pending check does not keep the player alive.
  std::weak_ptr<AVPlayer> weak = weak_from_this();
  const uint64_t generation = m_Generation;
  std::shared_ptr<bool> alive = m_Alive;
  RunLoop::Main().PerformAfterDelay(
      [weak, generation, alive] {
        if (!*alive) return;
        AVPlayerRef player = weak.lock();
        // Each seek, rate change or item change raises m_Generation, so only the check from the
        // latest one acts.
        if (!player || player->m_Generation != generation || !player->m_Item) return;
        // The item ended: the player stops there and says so.
        player->m_BaseSeconds = CMTimeGetSeconds(player->m_Item->Duration());
        player->m_BaseClock = player->Now();
        player->m_Rate = 0;
        ++player->m_Generation;
        // All state is settled before the post, so a handler sees a stopped player at the end of
        // its item. To loop, it has to seek and also play again, as the rate is now 0. The local
        // reference keeps the item alive if a handler replaces it.
        AVPlayerItemRef item = player->m_Item;
        NotificationCenter::Default().Post(AVPlayerItemDidPlayToEndTimeNotification, item.get());
      },
      std::max(remaining, 0.0));
}

AVAudioSession& AVAudioSession::SharedInstance() {
  static AVAudioSession session;
  return session;
}

// Succeeds in every case and leaves the error argument untouched.
bool AVAudioSession::SetActive(bool active, NSErrorRef*) {
  m_Active = active;
  return true;
}

// --- asset reader --------------------------------------------------------------------------------

AVAssetReaderRef AVAssetReader::AssetReaderWithAsset(const AVURLAssetRef& asset, NSErrorRef* error) {
  if (!asset || !asset->IsPlayable()) {
    if (error) *error = MakeError("Cannot Open");
    return nullptr;
  }
  auto reader = std::make_shared<AVAssetReader>();
  reader->m_Asset = asset;
  reader->m_Start = CMTimeZero();
  // The range covers the whole asset unless SetTimeRange replaces it.
  reader->m_RangeDuration = asset->Duration();
  return reader;
}

AVAssetReader::~AVAssetReader() {
  // Outputs are shared and can outlive the reader, but point back to it without owning it. Once
  // cleared, CopyNextSampleBuffer on such an output returns null.
  for (const AVAssetReaderTrackOutputRef& output : m_Outputs) output->m_Reader = nullptr;
}

// An output can join only before reading starts and only one reader at a time. BGRA is required
// because DecodePNGFrame produces nothing else.
bool AVAssetReader::CanAddOutput(const AVAssetReaderTrackOutputRef& output) const {
  return output && m_Status == AVAssetReaderStatusUnknown && output->m_Reader == nullptr &&
         output->PixelFormat() == kCVPixelFormatType_32BGRA;
}

void AVAssetReader::AddOutput(const AVAssetReaderTrackOutputRef& output) {
  // A refused output is dropped silently; ask CanAddOutput first to find out.
  if (!CanAddOutput(output)) return;
  output->m_Reader = this;
  m_Outputs.push_back(output);
}

bool AVAssetReader::StartReading() {
  // A reader starts once. A second call fails it even in the middle of reading, with the same
  // error as having no outputs.
  if (m_Status != AVAssetReaderStatusUnknown || m_Outputs.empty()) {
    m_Status = AVAssetReaderStatusFailed;
    m_Error = MakeError("Operation Stopped", std::string("The reader has no output to read into."));
    return false;
  }
  // The first frame is rounded up: a start of 0.5 seconds at a rate of 30 gives frame 15, and 0.51
  // gives frame 16. An invalid start is NaN, which std::max with 0.0 as its first argument turns
  // into 0.
  m_Status = AVAssetReaderStatusReading;
  // Frames before the range's start are skipped.
  for (const AVAssetReaderTrackOutputRef& output : m_Outputs)
    output->m_Next = int64_t(std::ceil(std::max(0.0, CMTimeGetSeconds(m_Start)) * m_Asset->FrameRate()));
  return true;
}

void AVAssetReader::CancelReading() {
  // A completed or failed reader keeps its status.
  if (m_Status == AVAssetReaderStatusReading || m_Status == AVAssetReaderStatusUnknown)
    m_Status = AVAssetReaderStatusCancelled;
}

CMSampleBufferRef AVAssetReaderTrackOutput::CopyNextSampleBuffer() {
  AVAssetReader* reader = m_Reader;
  if (!reader || reader->m_Status != AVAssetReaderStatusReading) return nullptr;
  const AVURLAsset& asset = *reader->m_Asset;
  const double end = CMTimeGetSeconds(reader->m_Start) + CMTimeGetSeconds(reader->m_RangeDuration);
  const double time = double(m_Next) / asset.FrameRate();
  // The end is exclusive: a range of 0 to 1 second at a rate of 30 yields frames 0 to 29. The
  // status belongs to the reader, so the first output to get here ends reading for all of them.
  if (m_Next >= asset.FrameCount() || time >= end) {
    reader->m_Status = AVAssetReaderStatusCompleted;
    return nullptr;
  }
  CVImageBufferRef frame = DecodePNGFrame(asset.FramePath(m_Next));
  if (!frame) {
    reader->m_Status = AVAssetReaderStatusFailed;
    reader->m_Error = MakeError("Cannot Decode", std::string("A frame of the clip could not be read."));
    return nullptr;
  }
  auto sample = std::make_shared<CMSampleBuffer>();
  // In 600ths of a second, frame 1 at a rate of 30 is stamped 20/600.
  sample->presentationTimeStamp = CMTimeMakeWithSeconds(time, 600);
  sample->imageBuffer = std::move(frame);
  ++m_Next;
  return sample;
}
