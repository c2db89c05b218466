#pragma once
// One camera through AVFoundation capture (our stand-in's synthetic camera): every frame
// becomes a texture of the current rendering device through CMVideoSampling and goes to the
// engine's camera capture texture. The session preset follows the requested width, the
// device's frame-rate range the requested rate. Nothing in the system creates a controller
// yet. Main thread (frames arrive on the main queue).

#include <cstdint>
#include <string>

#include "Classes/Velto/CMVideoSampling.h"
#include "Platform/AVFoundation/Capture.h"

/// The camera (kind 1) permission: 0 not determined, 1 authorized, 2 denied or restricted;
/// authorized where the system cannot say.
int32_t QueryCapturePermission(int32_t kind);

class CameraCaptureController : public AVCaptureVideoDataOutputSampleBufferDelegate {
 public:
  CameraCaptureController() = default;
  ~CameraCaptureController() override;
  CameraCaptureController(const CameraCaptureController&) = delete;
  CameraCaptureController& operator=(const CameraCaptureController&) = delete;

  /// True when the session was built (not running yet). `userData` is the engine's capture
  /// texture record, not owned.
  bool InitCapture(const AVCaptureDeviceRef& device, int32_t width, int32_t height, float fps);
  void Start();
  void Pause();
  /// Tears the session down; InitCapture again before the next Start.
  void Stop();
  std::string PickPresetFromWidth(int32_t width, int32_t height) const;
  /// A range of the device's active format, or none.
  const AVFrameRateRange* PickFrameRateRange(float fps) const;
  void CaptureOutputDidOutputSampleBuffer(AVCaptureVideoDataOutput* output,
                                          const CMSampleBufferRef& sampleBuffer) override;

  void* userData = nullptr;
  uint64_t Width() const { return m_Width; }
  uint64_t Height() const { return m_Height; }
  const AVCaptureSessionRef& CaptureSession() const { return m_CaptureSession; }
  const AVCaptureVideoDataOutputRef& CaptureOutput() const { return m_CaptureOutput; }
  const AVCaptureDeviceRef& CaptureDevice() const { return m_CaptureDevice; }

 private:
  AVCaptureDeviceRef m_CaptureDevice;
  AVCaptureSessionRef m_CaptureSession;
  AVCaptureDeviceInputRef m_CaptureInput;
  AVCaptureVideoDataOutputRef m_CaptureOutput;
  CMVideoSampling m_CMVideoSampling;
  uint64_t m_Width = 0, m_Height = 0;
};
