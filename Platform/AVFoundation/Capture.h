#pragma once
// The camera side of our AVFoundation stand-in: a synthetic capture device with the presets it
// takes, an active format with frame-rate ranges, the permission the device profile gives,
// inputs, the video data output and the session, which makes a BGRA frame of its preset's size
// on request (CaptureFrame) and hands it to the output's delegate on the main queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVFoundation.h"

extern const char* const AVCaptureSessionPreset352x288;
extern const char* const AVCaptureSessionPreset640x480;
extern const char* const AVCaptureSessionPreset1280x720;
extern const char* const AVCaptureSessionPreset1920x1080;
extern const char* const AVCaptureSessionPresetHigh;

struct AVFrameRateRange {
  double minFrameRate = 0, maxFrameRate = 0;
  CMTime minFrameDuration, maxFrameDuration;
  static AVFrameRateRange Make(double minRate, double maxRate);
};
struct AVCaptureDeviceFormat {
  std::vector<AVFrameRateRange> videoSupportedFrameRateRanges;
};

enum AVAuthorizationStatus : int32_t {
  AVAuthorizationStatusNotDetermined = 0,
  AVAuthorizationStatusRestricted = 1,
  AVAuthorizationStatusDenied = 2,
  AVAuthorizationStatusAuthorized = 3
};

class AVCaptureDevice;
using AVCaptureDeviceRef = std::shared_ptr<AVCaptureDevice>;
class AVCaptureDevice {
 public:
  /// The device profile's camera permission (authorized unless set).
  static AVAuthorizationStatus AuthorizationStatusForMediaType(const char* mediaType);
  static void SetAuthorizationStatus(AVAuthorizationStatus status);
  /// Whether the class answers authorizationStatusForMediaType: (older systems do not).
  static bool RespondsToAuthorizationStatus();
  static void SetRespondsToAuthorizationStatus(bool responds);

  std::vector<std::string> supportedPresets{AVCaptureSessionPreset352x288, AVCaptureSessionPreset640x480,
                                            AVCaptureSessionPreset1280x720};
  bool answersActiveFormat = true;
  std::optional<AVCaptureDeviceFormat> activeFormat;
  bool answersActiveVideoMinFrameDuration = true;
  bool answersActiveVideoMaxFrameDuration = true;
  CMTime activeVideoMinFrameDuration, activeVideoMaxFrameDuration;
  bool lockFails = false;
  bool inputFails = false;
  bool LockForConfiguration(NSErrorRef* error);
  void UnlockForConfiguration() { m_Locked = false; }
  bool IsLocked() const { return m_Locked; }

 private:
  bool m_Locked = false;
};

class AVCaptureDeviceInput;
using AVCaptureDeviceInputRef = std::shared_ptr<AVCaptureDeviceInput>;
class AVCaptureDeviceInput {
 public:
  static AVCaptureDeviceInputRef DeviceInputWithDevice(const AVCaptureDeviceRef& device, NSErrorRef* error);
  const AVCaptureDeviceRef& Device() const { return m_Device; }

 private:
  AVCaptureDeviceRef m_Device;
};

class AVCaptureVideoDataOutput;
struct AVCaptureVideoDataOutputSampleBufferDelegate {
  virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
  virtual void CaptureOutputDidOutputSampleBuffer(AVCaptureVideoDataOutput* output,
                                                  const CMSampleBufferRef& sampleBuffer) = 0;
};

class AVCaptureVideoDataOutput;
using AVCaptureVideoDataOutputRef = std::shared_ptr<AVCaptureVideoDataOutput>;
class AVCaptureVideoDataOutput {
 public:
  bool alwaysDiscardsLateVideoFrames = false;
  CMTime minFrameDuration;
  uint32_t pixelFormat = 0;  // the video settings' kCVPixelBufferPixelFormatTypeKey
  /// The main queue is the only queue here.
  void SetSampleBufferDelegate(AVCaptureVideoDataOutputSampleBufferDelegate* delegate) { m_Delegate = delegate; }
  AVCaptureVideoDataOutputSampleBufferDelegate* Delegate() const { return m_Delegate; }

 private:
  AVCaptureVideoDataOutputSampleBufferDelegate* m_Delegate = nullptr;
};

class AVCaptureSession;
using AVCaptureSessionRef = std::shared_ptr<AVCaptureSession>;
class AVCaptureSession : public std::enable_shared_from_this<AVCaptureSession> {
 public:
  void AddInput(const AVCaptureDeviceInputRef& input);
  void RemoveInput(const AVCaptureDeviceInputRef& input);
  void AddOutput(const AVCaptureVideoDataOutputRef& output);
  void RemoveOutput(const AVCaptureVideoDataOutputRef& output);
  /// A preset the input's device takes (without an input, none).
  bool CanSetSessionPreset(const std::string& preset) const;
  void SetSessionPreset(const std::string& preset) { m_Preset = preset; }
  const std::string& SessionPreset() const { return m_Preset; }
  void StartRunning() { m_Running = true; }
  void StopRunning() { m_Running = false; }
  bool IsRunning() const { return m_Running; }
  /// While running: a synthetic frame of the preset's size, delivered to the output's delegate
  /// on the main queue (RunLoop::Main()). False when not running or nothing receives it.
  bool CaptureFrame();
  size_t InputCount() const { return m_Inputs.size(); }
  size_t OutputCount() const { return m_Outputs.size(); }

 private:
  std::vector<AVCaptureDeviceInputRef> m_Inputs;
  std::vector<AVCaptureVideoDataOutputRef> m_Outputs;
  std::string m_Preset = AVCaptureSessionPresetHigh;
  bool m_Running = false;
  uint64_t m_Frames = 0;
};
