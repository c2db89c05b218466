/*
 * Builds a capture session for one camera and passes its frames on as textures. InitCapture wires
 * device, input and output together and picks the frame rate and preset; Start and Pause only run
 * or halt that session, and Stop takes it apart. While it runs, the output calls back with a
 * sample buffer, the sampling record turns it into a texture, and the engine's capture texture
 * receives that together with userData.
 */
#include "Classes/Velto/CameraCapture.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Classes/VeltoAppController.h"
#include "Runtime/Textures/CameraCaptureTexture.h"

namespace {
constexpr const char* kCaptureSource = "Classes/Velto/CameraCapture";

struct PresetRow {
  const char* preset;
  int32_t width;
};
/// Built once, on first use, in this order.
const std::vector<PresetRow>& PresetTable() {
  static const std::vector<PresetRow> table = {{AVCaptureSessionPreset352x288, 352},
                                               {AVCaptureSessionPreset640x480, 640},
                                               {AVCaptureSessionPreset1280x720, 1280},
                                               {AVCaptureSessionPreset1920x1080, 1920}};
  return table;
}
}  // namespace

int32_t QueryCapturePermission(int32_t kind) {
  // Kinds other than 1 are answered as authorized without asking the system.
  if (kind != 1 || !AVCaptureDevice::RespondsToAuthorizationStatus()) return 1;
  switch (AVCaptureDevice::AuthorizationStatusForMediaType(AVMediaTypeVideo)) {
    case AVAuthorizationStatusNotDetermined: return 0;
    case AVAuthorizationStatusAuthorized: return 1;
    default: return 2;
  }
}

CameraCaptureController::~CameraCaptureController() {
  // A session exists only between a successful InitCapture and Stop, so this skips the teardown
  // for a controller that was never set up or is already stopped.
  if (m_CaptureSession) Stop();
}

bool CameraCaptureController::InitCapture(const AVCaptureDeviceRef& device, int32_t width, int32_t height, float fps) {
  // A rate that is no positive number cannot pick a range nor make a frame duration.
  if (!std::isfinite(fps) || fps <= 0) return false;
  // Only a refusal ends the set-up; an undetermined permission (0) passes.
  if (QueryCapturePermission(1) == 2) return false;
  m_CaptureDevice = device;
  m_CaptureInput = AVCaptureDeviceInput::DeviceInputWithDevice(device, nullptr);
  m_CaptureOutput = std::make_shared<AVCaptureVideoDataOutput>();
  if (!m_CaptureInput || !m_CaptureOutput) {
    m_CaptureDevice.reset(), m_CaptureInput.reset(), m_CaptureOutput.reset();
    return false;
  }
  m_CaptureOutput->alwaysDiscardsLateVideoFrames = true;
  // When the lock is refused the rate settings stay as they are and the session is built all the
  // same.
  if (device->LockForConfiguration(nullptr)) {
    if (const AVFrameRateRange* range = PickFrameRateRange(fps)) {
      // The limits of the chosen range are written, not the requested rate: for 30 in a range of 1
      // to 60 the frame duration may lie between 1/60 s and 1 s.
      if (device->answersActiveVideoMinFrameDuration) device->activeVideoMinFrameDuration = range->minFrameDuration;
      if (device->answersActiveVideoMaxFrameDuration) device->activeVideoMaxFrameDuration = range->maxFrameDuration;
    } else {
      // Without a range the output limits the rate instead: 30 gives a shortest frame duration of
      // 1/30 s.
      m_CaptureOutput->minFrameDuration = CMTimeMake(1, int32_t(fps));
    }
    device->UnlockForConfiguration();
  }
  m_CaptureOutput->SetSampleBufferDelegate(this);
  m_CaptureOutput->pixelFormat = kCVPixelFormatType_32BGRA;
  m_CaptureSession = std::make_shared<AVCaptureSession>();
  m_CaptureSession->AddInput(m_CaptureInput);
  m_CaptureSession->AddOutput(m_CaptureOutput);
  // The preset is chosen last because PickPresetFromWidth asks the session what it can take, and
  // that depends on the input added above.
  m_CaptureSession->SetSessionPreset(PickPresetFromWidth(width, height));
  VideoSamplingInit(&m_CMVideoSampling);
  m_Width = m_Height = 0;
  return true;
}

void CameraCaptureController::Start() {
  if (m_CaptureSession) m_CaptureSession->StartRunning();
}
void CameraCaptureController::Pause() {
  if (m_CaptureSession) m_CaptureSession->StopRunning();
}

void CameraCaptureController::Stop() {
  if (m_CaptureSession) {
    // Frames are halted and the delegate is cleared before the sampling record is released, so
    // that no frame is sampled into a cache that is gone.
    m_CaptureSession->StopRunning();
    m_CaptureSession->RemoveInput(m_CaptureInput);
    m_CaptureSession->RemoveOutput(m_CaptureOutput);
  }
  if (m_CaptureOutput) m_CaptureOutput->SetSampleBufferDelegate(nullptr);
  m_CaptureDevice.reset(), m_CaptureInput.reset(), m_CaptureOutput.reset(), m_CaptureSession.reset();
  VideoSamplingRelease(&m_CMVideoSampling);
}

std::string CameraCaptureController::PickPresetFromWidth(int32_t width, int32_t) const {
  // Starts far from the table's widths so that the first usable row wins. For width 700 the
  // distances are 348, 60, 580 and 1220, which picks 640. The comparison is strict, so a tie keeps
  // the smaller preset: 496 lies 144 from both 352 and 640 and gives 352.
  int32_t bestWidth = -10000;
  const PresetRow* chosen = nullptr;
  for (const PresetRow& row : PresetTable()) {
    if (std::abs(width - row.width) < std::abs(width - bestWidth) && m_CaptureSession &&
        m_CaptureSession->CanSetSessionPreset(row.preset)) {
      chosen = &row;
      bestWidth = row.width;
    }
  }
  if (!chosen) {
    PlatformAssertionFailure(kCaptureSource, 128, "Cannot pick capture preset");
    return AVCaptureSessionPresetHigh;
  }
  return chosen->preset;
}

const AVFrameRateRange* CameraCaptureController::PickFrameRateRange(float fps) const {
  if (!m_CaptureDevice || !m_CaptureDevice->answersActiveFormat || !m_CaptureDevice->activeFormat) return nullptr;
  const std::vector<AVFrameRateRange>& ranges = m_CaptureDevice->activeFormat->videoSupportedFrameRateRanges;
  const AVFrameRateRange* best = nullptr;
  float bestDistance = 0;
  for (const AVFrameRateRange& range : ranges) {
    // The requested rate clamped into the range, so a range that contains it has distance 0. For
    // 30, a range of 2 to 24 gives 24 and distance 6, while 1 to 60 gives 30 and distance 0. Equal
    // distances keep the earlier range.
    const float nearest = fps > float(range.maxFrameRate)    ? float(range.maxFrameRate)
                          : fps <= float(range.minFrameRate) ? float(range.minFrameRate)
                                                             : fps;
    const float distance = std::fabs(fps - nearest);
    if (!best || distance < bestDistance) {
      // A NaN stored as the best distance would make the later comparisons false and lock in that
      // range.
      if (std::isnan(distance)) continue;
      best = &range, bestDistance = distance;
    }
  }
  if (!best) {
    PlatformAssertionFailure(kCaptureSource, 159, "Cannot pick frame rate range");
    // The result points into the active format's own list, so it must not be kept beyond that
    // list.
    return ranges.empty() ? nullptr : &ranges.front();
  }
  return best;
}

void CameraCaptureController::CaptureOutputDidOutputSampleBuffer(AVCaptureVideoDataOutput*,
                                                                 const CMSampleBufferRef& sampleBuffer) {
  int32_t width = 0, height = 0;
  const intptr_t texture = VideoSamplingSample(&m_CMVideoSampling, sampleBuffer, &width, &height);
  // Taken over even when no texture came out; a sample without an image sets both to 0.
  m_Width = uint64_t(width), m_Height = uint64_t(height);
  CameraCaptureTexture::SetFrame(texture, userData);
}
