/*
 * Simulates a camera: devices, inputs and a session that makes its own frames. Authorization is
 * held in process-wide settings, and flags on a device make locking it or creating an input fail.
 * A running session builds a plain frame in the preset's size on each CaptureFrame call and queues
 * it on the main run loop, where the output's delegate receives it.
 */
#include "Platform/AVFoundation/Capture.h"

#include <algorithm>
#include <atomic>

#include "Platform/UIKit/RunLoop.h"

const char* const AVCaptureSessionPreset352x288 = "AVCaptureSessionPreset352x288";
const char* const AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
const char* const AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
const char* const AVCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
const char* const AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";

namespace {
// Shared by the whole process and atomic, so they can be set on one thread and read on another.
std::atomic<int32_t> s_Authorization{AVAuthorizationStatusAuthorized};
std::atomic<bool> s_RespondsToAuthorization{true};

// A preset not named here, AVCaptureSessionPresetHigh included, gets 1280 by 720.
void PresetSize(const std::string& preset, uint32_t& width, uint32_t& height) {
  if (preset == AVCaptureSessionPreset352x288)
    width = 352, height = 288;
  else if (preset == AVCaptureSessionPreset640x480)
    width = 640, height = 480;
  else if (preset == AVCaptureSessionPreset1920x1080)
    width = 1920, height = 1080;
  else
    width = 1280, height = 720;
}
}  // namespace

AVFrameRateRange AVFrameRateRange::Make(double minRate, double maxRate) {
  AVFrameRateRange range;
  range.minFrameRate = minRate, range.maxFrameRate = maxRate;
  // The limits swap over, as the highest rate has the shortest frame. At 600000 units a second, 30
  // frames a second last 20000 units and 60 last 10000. A rate of 0 divides to infinity and gives
  // an invalid time.
  range.minFrameDuration = CMTimeMakeWithSeconds(1.0 / maxRate, 600000);
  range.maxFrameDuration = CMTimeMakeWithSeconds(1.0 / minRate, 600000);
  return range;
}

// The media type is ignored; one status answers for all of them.
AVAuthorizationStatus AVCaptureDevice::AuthorizationStatusForMediaType(const char*) {
  return AVAuthorizationStatus(s_Authorization.load());
}
void AVCaptureDevice::SetAuthorizationStatus(AVAuthorizationStatus status) { s_Authorization = status; }
bool AVCaptureDevice::RespondsToAuthorizationStatus() { return s_RespondsToAuthorization.load(); }
void AVCaptureDevice::SetRespondsToAuthorizationStatus(bool responds) { s_RespondsToAuthorization = responds; }

bool AVCaptureDevice::LockForConfiguration(NSErrorRef* error) {
  // A failed attempt leaves m_Locked as it was.
  if (lockFails) {
    if (error) *error = std::make_shared<NSError>(NSError{"The device is in use by another application", std::nullopt});
    return false;
  }
  m_Locked = true;
  return true;
}

AVCaptureDeviceInputRef AVCaptureDeviceInput::DeviceInputWithDevice(const AVCaptureDeviceRef& device,
                                                                    NSErrorRef* error) {
  // A null device fails in the same way as one marked with inputFails, so an input made here has a
  // device.
  if (!device || device->inputFails) {
    if (error) *error = std::make_shared<NSError>(NSError{"Cannot use the camera", std::nullopt});
    return nullptr;
  }
  auto input = std::make_shared<AVCaptureDeviceInput>();
  input->m_Device = device;
  return input;
}

void AVCaptureSession::AddInput(const AVCaptureDeviceInputRef& input) {
  // Null is ignored, but an input added twice is stored twice; RemoveInput then drops both.
  if (input) m_Inputs.push_back(input);
}
void AVCaptureSession::RemoveInput(const AVCaptureDeviceInputRef& input) {
  m_Inputs.erase(std::remove(m_Inputs.begin(), m_Inputs.end(), input), m_Inputs.end());
}
void AVCaptureSession::AddOutput(const AVCaptureVideoDataOutputRef& output) {
  if (output) m_Outputs.push_back(output);
}
void AVCaptureSession::RemoveOutput(const AVCaptureVideoDataOutputRef& output) {
  m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
}

// One input that supports the preset is enough. A session without inputs supports none.
bool AVCaptureSession::CanSetSessionPreset(const std::string& preset) const {
  for (const AVCaptureDeviceInputRef& input : m_Inputs) {
    const auto& presets = input->Device()->supportedPresets;
    if (std::find(presets.begin(), presets.end(), preset) != presets.end()) return true;
  }
  return false;
}

// True means that a frame was queued for at least one output, not that a delegate has received it;
// that happens when the main run loop runs the block.
bool AVCaptureSession::CaptureFrame() {
  if (!m_Running) return false;
  bool delivered = false;
  for (const AVCaptureVideoDataOutputRef& output : m_Outputs) {
    if (!output->Delegate()) continue;
    uint32_t width = 0, height = 0;
    PresetSize(m_Preset, width, height);
    auto frame = std::make_shared<CVImageBuffer>();
    frame->width = width, frame->height = height;
    // Every byte, alpha included, gets the same value, so neighbouring frames differ in shade. The
    // value wraps at 256: frame 6 is 240 and frame 7 is 280 - 256 = 24.
    frame->bytes.assign(size_t(width) * height * 4, uint8_t(m_Frames * 40));
    auto sample = std::make_shared<CMSampleBuffer>();
    // Timestamps count frames at 30 a second, whatever the real time between calls: frame 45 is
    // stamped 1.5 seconds.
    sample->presentationTimeStamp = CMTimeMake(int64_t(m_Frames), 30);
    sample->imageBuffer = frame;
    // The queued block does not keep the output alive. The delegate is checked again on delivery
    // because it can be cleared after queuing.
    std::weak_ptr<AVCaptureVideoDataOutput> weak = output;
    RunLoop::Main().DispatchAsyncMain([weak, sample] {
      if (AVCaptureVideoDataOutputRef target = weak.lock())
        if (target->Delegate()) target->Delegate()->CaptureOutputDidOutputSampleBuffer(target.get(), sample);
    });
    delivered = true;
  }
  // Raised once per call on a running session, so outputs served together share a timestamp. Calls
  // without a delegate count too and leave a gap in the times.
  ++m_Frames;
  return delivered;
}
