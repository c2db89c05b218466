// The platform's media pieces over our AVFoundation stand-in: the video player to a texture on
// the run loop's clock (clips written as PNG frames), its errors and transport, the aspect
// check, full-screen movies with their cancel-on-touch view, and camera capture with its
// preset and frame-rate choices. Apps run in processes of their own (Metal first, so textures
// are readable bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/EngineBridge.h"
#include "Classes/HostInput.h"
#include "Classes/VeltoAppController.h"
#include "Classes/Velto/CameraCapture.h"
#include "Classes/Velto/FullScreenVideoPlayer.h"
#include "Classes/Velto/VideoPlayer.h"
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/AVFoundation/Capture.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Textures/CameraCaptureTexture.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Classes/LaunchedApp.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

/// A clip of solid frames, one colour (B, G, R) each, under a fresh folder.
std::string WriteSolidClip(const std::vector<uint32_t>& colorsBGR, uint32_t width = 4, uint32_t height = 2,
                           double rate = 10) {
  // mkdtemp overwrites the X's in place, so the pattern has to be a writable array; afterwards it
  // holds the folder's real name, which is what the function returns. The caller owns the folder
  // and removes it.
  char pattern[] = "/tmp/velto-clip-XXXXXX";
  // EXPECT rather than ASSERT here, because gtest's ASSERT macros return without a value and
  // cannot be used in a function that returns a string.
  EXPECT_NE(mkdtemp(pattern), nullptr);
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t color : colorsBGR) {
    std::vector<uint8_t> frame(size_t(width) * height * 4);
    // Each colour is packed as 0xBBGGRR and unpacked into B, G, R, A bytes: 0x0000C0 becomes 0, 0,
    // C0, FF, which is red, and 0xC00000 becomes C0, 0, 0, FF, which is blue. Alpha is opaque
    // throughout.
    for (size_t i = 0; i < frame.size(); i += 4)
      frame[i] = uint8_t(color >> 16), frame[i + 1] = uint8_t(color >> 8), frame[i + 2] = uint8_t(color),
      frame[i + 3] = 255;
    frames.push_back(frame);
  }
  EXPECT_TRUE(WriteVideoClip(pattern, width, height, rate, frames));
  return pattern;
}

/// Which of the solid colours (0 red, 1 green, 2 blue) a Metal texture handed out as a
/// pointer-sized value shows; -1 for none.
int ColourOf(intptr_t texture) {
  // A zero texture is how the player says it has no frame, so it reads as no colour instead of
  // being dereferenced.
  if (!texture) return -1;
  // The cast holds only when the app runs on Metal, which is why the tests that read colours start
  // it with the metal flag set. The clips are solid, so the first pixel speaks for the whole
  // frame.
  const uint8_t* bgra = reinterpret_cast<const MTLTexture*>(texture)->levelBytes(0, 0);
  // The bytes lie in B, G, R order, so index 2 is red. Any non-zero value counts, and red is
  // tested first: a mixed colour would report its red, and a black frame gives -1 just as a
  // missing texture does.
  return bgra[2] ? 0 : bgra[1] ? 1 : bgra[0] ? 2 : -1;
}

// Counts the player's callbacks so that a test can check how often each arrived, not just that it
// did. An error without an error object raises both errors and nullErrors.
struct RecordingDelegate : VideoPlayerDelegate {
  int ready = 0, finished = 0, errors = 0, nullErrors = 0;
  void OnPlayerReady() override { ++ready; }
  void OnPlayerDidFinishPlayingVideo() override { ++finished; }
  void OnPlayerError(const NSErrorRef& error) override {
    ++errors;
    nullErrors += error == nullptr;
  }
};

/// Loads the clip, lets the load finish and the preparation run on the main queue.
void LoadAndSettle(VideoPlayer& player, const NSURL& url) {
  // A failed ASSERT leaves only this helper, not the test that called it, so callers check the
  // ready or error count themselves before going on.
  ASSERT_TRUE(player.LoadVideo(url));
  // The wait has to come before the run loop pass, since the pass can only run preparation that
  // the finished load has already queued. Passing the loop's own current time runs what is due
  // without moving the clock.
  AVURLAsset::WaitForLoads();
  RunLoop::Main().RunDue(RunLoop::Main().GetNow());
}

// A 1280 x 720 movie at a height of 750 is 1333.3 wide, so a 1334 screen is a match after
// rounding. At a height of 640 it is 1137.8 wide, almost two pixels more than 1136, and that
// already counts as a different aspect.
TEST(VideoPlayerAspect, FillReplacesFitOnlyWhenTheAspectMatchesWithinRounding) {
  struct Case {
    double sw, sh;
    bool fill;
  } cases[] = {{1334, 750, true}, {1136, 640, false}, {1024, 768, false}, {1280, 720, true}};
  for (const Case& c : cases) EXPECT_EQ(VideoPlayer::CheckScalingModeAspectFill(1280, 720, c.sw, c.sh), c.fill) << c.sw;
}

TEST(VideoPlayerTime, SecondsRoundHalfAwayFromZeroAndInvalidDurationsReadZero) {
  // With a timescale of 1 the value is in whole seconds, so the rounding shows directly in it.
  EXPECT_EQ(CMTimeMakeWithSeconds(2.7, 1).value, 3);
  EXPECT_EQ(CMTimeMakeWithSeconds(2.5, 1).value, 3);
  EXPECT_EQ(CMTimeMakeWithSeconds(-2.5, 1).value, -3);
  // Times compare as fractions: 1/2 and 300/600 are equal although neither their values nor their
  // timescales are.
  EXPECT_EQ(CMTimeCompare(CMTimeMake(1, 2), CMTimeMake(300, 600)), 0);
  // This player never loads anything; the checks below pin down that each call answers with zero
  // or false in that state.
  VideoPlayer player;
  EXPECT_FLOAT_EQ(player.DurationSeconds(), 0.0f);
  EXPECT_FALSE(player.PlayToTexture()) << "not ready: nothing starts";
  EXPECT_FALSE(player.PlayVideoPlayer());
  EXPECT_EQ(player.CurFrameTexture(), 0);
}

// At 10 frames a second the three frames start at 0, 0.1 and 0.2 s. At 0.05 s the first later
// frame is the one at 0.1 (green), at 0.15 s the one at 0.2 (blue), and at 0.25 s none is left.
// The red frame is therefore never seen. The end is reported separately, once the clock has passed
// the clip's 0.3 s.
TEST(VideoPlayerTexture, AThreeFrameClipPlaysInOrderOnTheClockThenEnds) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    const std::string clip = WriteSolidClip({0x0000C0, 0x00C000, 0xC00000});
    RecordingDelegate events;
    VideoPlayer player;
    player.delegate = &events;
    LoadAndSettle(player, NSURL::FileURLWithPath(clip));
    ASSERT_EQ(events.ready, 1);
    EXPECT_FLOAT_EQ(player.DurationSeconds(), 0.3f);
    EXPECT_EQ(player.VideoWidth(), 4);
    ASSERT_TRUE(player.PlayToTexture());
    // Each request shows the first frame later than the player's time, decoding up to it.
    const double start = RunLoop::Main().GetNow();
    EXPECT_EQ(ColourOf(player.CurFrameTexture()), -1) << "the clock has not moved";
    RunLoop::Main().RunDue(start + 0.05);
    EXPECT_EQ(ColourOf(player.CurFrameTexture()), 1);
    EXPECT_EQ(ColourOf(player.CurFrameTexture()), 1) << "the same time: no work, the same frame";
    RunLoop::Main().RunDue(start + 0.15);
    EXPECT_EQ(ColourOf(player.CurFrameTexture()), 2);
    RunLoop::Main().RunDue(start + 0.25);
    EXPECT_EQ(player.CurFrameTexture(), 0) << "the reader ran out of frames";
    RunLoop::Main().RunDue(start + 0.45);
    EXPECT_EQ(events.finished, 1);
    // Again from the start, asked late: the frames whose time passed are dropped.
    player.Rewind();
    ASSERT_TRUE(player.PlayToTexture());
    const double again = RunLoop::Main().GetNow();
    // One jump to 0.15 s without a request in between: the green frame is passed over and blue is
    // the first one shown.
    RunLoop::Main().RunDue(again + 0.15);
    EXPECT_EQ(ColourOf(player.CurFrameTexture()), 2);
    player.UnloadPlayer();
    EXPECT_FALSE(player.ReadyToPlay());
    std::filesystem::remove_all(clip);
    EndApp(app, data);
  });
}

TEST(VideoPlayerTexture, ANetworkURLIsRefusedForTexturesButPlaysOtherwise) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    // One frame a second makes the clip long enough for the seek to 3 s below to land inside it.
    const std::string clip = WriteSolidClip({0x0000C0, 0x00C000, 0xC00000, 0x000040}, 4, 2, 1.0);  // 4 s
    RecordingDelegate events;
    VideoPlayer player;
    player.delegate = &events;
    // The clip's path starts with a slash, so it can follow the host directly. The scheme alone
    // makes this a non-file URL, which loads and becomes ready but cannot be read into a texture.
    LoadAndSettle(player, NSURL::URLWithString("https://clips.example" + clip));
    ASSERT_EQ(events.ready, 1);
    {
      LogCapture log;
      EXPECT_FALSE(player.PlayToTexture());
      EXPECT_TRUE(log.Contains("[prepareReader]Error: non-file url. no video to texture.\n"));
    }
    // The refusal reaches the delegate as an error with a null error object, so a delegate must
    // not assume there is one to read.
    EXPECT_EQ(events.nullErrors, 1);
    EXPECT_FALSE(player.IsPlaying()) << "a failed play changes nothing";
    EXPECT_TRUE(player.PlayVideoPlayer());
    EXPECT_TRUE(player.IsPlaying());
    // Seeks land on whole seconds; a route change keeps a texture player going.
    player.Pause();
    // Rounding decides this case: cutting 2.7 down to whole seconds would give 2. The player is
    // paused first, so the comparison sees only what the seek did.
    player.SeekTo(2.7f);
    EXPECT_EQ(CMTimeCompare(player.GetPlayer()->CurrentTime(), CMTimeMake(3, 1)), 0) << "2.7 s lands on 3 s";
    std::filesystem::remove_all(clip);
    EndApp(app, data);
  });
}

TEST(VideoPlayerErrors, AMissingClipAndAnUnplayableOneAreReported) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    RecordingDelegate events;
    VideoPlayer player;
    player.delegate = &events;
    // The capture has to exist before the load, because both messages are logged while the load
    // settles.
    LogCapture log;
    // LoadVideo itself still returns true for a missing file, as the helper asserts; the failure
    // arrives later through the delegate.
    LoadAndSettle(player, NSURL::FileURLWithPath("/nonexistent/velto-clip"));
    EXPECT_EQ(events.ready, 0);
    EXPECT_EQ(events.errors, 1);
    EXPECT_TRUE(log.Contains("[prepareAsset]Error: The operation could not be completed\n"));
    EXPECT_TRUE(log.Contains("The file does not exist.\n"));
    // An empty URL is refused at once by the return value. This uses a temporary player without
    // the recording delegate, so the counts above are unaffected.
    EXPECT_FALSE(VideoPlayer().LoadVideo(NSURL{}));
    EndApp(app, data);
  });
}

// --- full-screen movies --------------------------------------------------------------------------

TEST(FullScreenMovie, ATapEndingOnTheCancelViewFinishesAndResumesButACancelledTouchDoesNot) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    const std::string clip = WriteSolidClip({0x0000C0, 0x00C000, 0xC00000});
    // Finishing clears the current playback but does not delete the object, so the test keeps its
    // own pointer, still queries it afterwards and deletes it at the end.
    auto* playback =
        new MPVideoPlayback(NSURL::FileURLWithPath(clip), UIColor{0, 0, 0, 1}, 0, MPMovieScalingModeAspectFit, true);
    MPVideoPlayback::SetCurrent(playback);
    EXPECT_TRUE(EngineIsPaused());
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());  // starts the movie
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());  // its availability notifications
    ASSERT_NE(playback->GetCancelOnTouchView(), nullptr);
    ASSERT_EQ(playback->GetCancelOnTouchView()->GetSuperview(), app->GetRootView());
    EXPECT_TRUE(playback->GetMoviePlayer()->IsPlaying());

    HostInput input;
    LogCapture taken;
    // The arguments are the finger, the phase, the position and the time. The phases are 0 began,
    // 1 moved, 3 ended and 4 cancelled.
    input.Touch(1, 0, 10, 10, 1.0);
    EXPECT_TRUE(
        taken.Contains("input: the touch at (10, 10) goes to a view taking touches (a full-screen movie's), "
                       "not to the game"))
        << taken.Text();
    input.Touch(1, 1, 40, 10, 1.1);
    input.Touch(1, 4, 40, 10, 1.2);
    EXPECT_NE(MPVideoPlayback::Current(), nullptr) << "a moved, cancelled touch goes on playing";
    EXPECT_TRUE(EngineIsPaused());
    // A new finger that goes from began to ended is the tap that finishes the movie and lets the
    // engine run again.
    input.Touch(2, 0, 10, 10, 2.0);
    input.Touch(2, 3, 10, 10, 2.1);
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    EXPECT_FALSE(EngineIsPaused());
    EXPECT_EQ(playback->GetCancelOnTouchView(), nullptr);
    playback->Finish();  // twice is harmless
    delete playback;
    std::filesystem::remove_all(clip);
    EndApp(app, data);
  });
}

TEST(FullScreenMovie, AMatchingAspectFillsAndTheEndOfTheMovieResumes) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    const Rect root = app->GetRootView()->GetBounds();
    // The clip takes the root view's own size, so the aspects agree exactly and the requested
    // aspect fit is replaced by fill.
    const std::string clip = WriteSolidClip({0x0000C0, 0x00C000}, uint32_t(root.width), uint32_t(root.height));
    MPVideoPlayback playback(NSURL::FileURLWithPath(clip), UIColor{}, 0, MPMovieScalingModeAspectFit, false);
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());
    EXPECT_EQ(playback.GetScalingMode(), MPMovieScalingModeAspectFill);
    // Unplugging headphones: the movie plays again.
    playback.GetMoviePlayer()->Pause();
    NotificationCenter::Default().Post(AVAudioSessionRouteChangeNotification, nullptr);
    EXPECT_TRUE(playback.GetMoviePlayer()->IsPlaying());
    // Two frames at 10 a second last 0.2 s, so a step of one second is well past the end.
    RunLoop::Main().RunDue(RunLoop::Main().GetNow() + 1.0);
    EXPECT_EQ(playback.GetMoviePlayer(), nullptr) << "finished at the end";
    EXPECT_FALSE(EngineIsPaused());
    std::filesystem::remove_all(clip);
    EndApp(app, data);
  });
}

TEST(FullScreenMovie, ThePlayerViewIsPresentedAndClosingItFinishes) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    ASSERT_TRUE(AVKitVideoPlayback::IsSupported());
    const std::string clip = WriteSolidClip({0x0000C0, 0x00C000});
    auto* playback =
        new AVKitVideoPlayback(NSURL::FileURLWithPath(clip), UIColor{}, true, AVLayerVideoGravityResizeAspect, true);
    AVKitVideoPlayback::SetCurrent(playback);
    EXPECT_TRUE(EngineIsPaused());
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());  // makes the controller and starts loading
    // Without this wait the next pass could run before the asset has loaded, and the controller
    // would not be presented yet.
    AVURLAsset::WaitForLoads();
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());  // ready: presented
    AVPlayerViewController* controller = playback->GetVideoViewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(controller->Presenter(), nullptr);
    EXPECT_NE(controller->GetPlayer(), nullptr);
    controller->CloseByUser();
    EXPECT_EQ(AVKitVideoPlayback::Current(), nullptr);
    EXPECT_FALSE(EngineIsPaused());
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());  // the player is let go
    delete playback;
    std::filesystem::remove_all(clip);
    EndApp(app, data);
  });
}

// --- camera capture ------------------------------------------------------------------------------

AVCaptureDeviceRef MakeCamera() {
  // Every call makes a new device, so settings changed by one test or controller do not carry over
  // to another. The order of the two ranges matters: the frame-rate test refers to them by index.
  auto device = std::make_shared<AVCaptureDevice>();
  device->activeFormat = AVCaptureDeviceFormat{{AVFrameRateRange::Make(2, 30), AVFrameRateRange::Make(2, 60)}};
  return device;
}

// The chosen preset is the one nearest in width: 700 is 60 from 640, and 1000 is 280 from 1280 but
// 360 from 640. 496 is exactly 144 from both 352 and 640, and the tie goes to the smaller. The
// height is passed as 0, so only the width varies.
TEST(CameraCapture, PresetsFollowTheRequestedWidth) {
  struct Case {
    int32_t width;
    const char* preset;
  } cases[] = {{700, AVCaptureSessionPreset640x480},
               {1000, AVCaptureSessionPreset1280x720},
               {496, AVCaptureSessionPreset352x288}};
  for (const Case& c : cases) {
    CameraCaptureController controller;
    ASSERT_TRUE(controller.InitCapture(MakeCamera(), c.width, 0, 30));
    EXPECT_EQ(controller.CaptureSession()->SessionPreset(), c.preset) << c.width;
    controller.Stop();
  }
  // A camera that supports a single preset gets that one, however far it is from the size asked
  // for, instead of a refusal.
  auto onlyFullHD = MakeCamera();
  onlyFullHD->supportedPresets = {AVCaptureSessionPreset1920x1080};
  CameraCaptureController controller;
  ASSERT_TRUE(controller.InitCapture(onlyFullHD, 352, 288, 30));
  EXPECT_EQ(controller.CaptureSession()->SessionPreset(), AVCaptureSessionPreset1920x1080);
}

TEST(CameraCapture, FrameRateRangesAndTheirFallbacks) {
  CameraCaptureController controller;
  auto device = MakeCamera();
  ASSERT_TRUE(controller.InitCapture(device, 640, 480, 60));
  // A reference, not a copy: the checks below compare addresses, and the picked range points into
  // this same list.
  const auto& ranges = device->activeFormat->videoSupportedFrameRateRanges;
  EXPECT_EQ(controller.PickFrameRateRange(60), &ranges[1]);
  // 24 lies inside both 2 to 30 and 2 to 60, so neither range is nearer.
  EXPECT_EQ(controller.PickFrameRateRange(24), &ranges[0]) << "equal distances: the earlier range";
  // The shortest frame duration belongs to the highest rate, so for the second range this is the
  // duration of a frame at 60 a second.
  EXPECT_EQ(CMTimeCompare(device->activeVideoMinFrameDuration, ranges[1].minFrameDuration), 0);
  controller.Stop();

  auto formatless = MakeCamera();
  // A device that does not answer for its active format has no ranges to pick from, so the rate is
  // set on the capture output instead. The timescale is a whole number, and 29.97 is cut to 29,
  // giving 1/29 s a frame.
  formatless->answersActiveFormat = false;
  ASSERT_TRUE(controller.InitCapture(formatless, 640, 480, 29.97f));
  EXPECT_EQ(controller.CaptureOutput()->minFrameDuration.value, 1);
  EXPECT_EQ(controller.CaptureOutput()->minFrameDuration.timescale, 29);
  controller.Stop();

  // NaN needs its own case because every ordered comparison with it is false: a check for rates of
  // zero or less would let it through.
  EXPECT_FALSE(controller.InitCapture(MakeCamera(), 640, 480, std::nanf("")));
  EXPECT_FALSE(controller.InitCapture(MakeCamera(), 640, 480, 0));
  EXPECT_FALSE(controller.InitCapture(MakeCamera(), 640, 480, -5));
}

TEST(CameraCapture, PermissionAndMissingInputRefuseTheSession) {
  CameraCaptureController controller;
  // The authorization status is static and shared by the whole process, so it is put back to
  // authorized below. The checks in between are EXPECTs, which let the test reach that line even
  // when one fails.
  AVCaptureDevice::SetAuthorizationStatus(AVAuthorizationStatusDenied);
  EXPECT_FALSE(controller.InitCapture(MakeCamera(), 640, 480, 30));
  AVCaptureDevice::SetAuthorizationStatus(AVAuthorizationStatusNotDetermined);
  EXPECT_TRUE(controller.InitCapture(MakeCamera(), 640, 480, 30));
  controller.Stop();
  AVCaptureDevice::SetAuthorizationStatus(AVAuthorizationStatusAuthorized);
  auto broken = MakeCamera();
  broken->inputFails = true;
  EXPECT_FALSE(controller.InitCapture(broken, 640, 480, 30));
  // The same controller held a session a moment ago, so this also shows that a failed start leaves
  // none behind.
  EXPECT_EQ(controller.CaptureSession(), nullptr);
}

TEST(CameraCapture, FramesReachTheEngineTextureWithTheirSize) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    // Declared before the controller, so it is destroyed after it: the controller keeps a plain
    // pointer to this record in userData.
    CameraCaptureTexture record;
    CameraCaptureController controller;
    controller.userData = &record;
    ASSERT_TRUE(controller.InitCapture(MakeCamera(), 640, 480, 30));
    EXPECT_FALSE(controller.CaptureSession()->CaptureFrame()) << "not running";
    controller.Start();
    ASSERT_TRUE(controller.CaptureSession()->CaptureFrame());
    // The captured frame reaches the record on the main run loop, so the record is checked only
    // after this pass.
    RunLoop::Main().RunDue(RunLoop::Main().GetNow());
    EXPECT_TRUE(record.updated);
    EXPECT_NE(record.nativeTexture, 0);
    EXPECT_EQ(controller.Width(), 640u);
    EXPECT_EQ(controller.Height(), 480u);
    controller.Pause();
    EXPECT_FALSE(controller.CaptureSession()->IsRunning());
    controller.Stop();
    EndApp(app, data);
  });
}

}  // namespace
