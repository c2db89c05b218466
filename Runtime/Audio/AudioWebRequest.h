#pragma once
// A download a clip can be fed from (the web request). The partial-data lock guards the
// arrived bytes; the kit's file threads read them while the download goes on. Header only, so
// that the web layer implements it without linking audio.

#include <cstddef>
#include <cstdint>
#include <string>

class AudioClip;

class AudioWebRequest {
 public:
  virtual ~AudioWebRequest() = default;
  virtual void LockPartialData() = 0;
  virtual void UnlockPartialData() = 0;
  /// The bytes arrived so far (under the partial-data lock).
  virtual const uint8_t* GetPartialData() const = 0;
  virtual size_t GetPartialSize() const = 0;
  /// 0..1; 1 once the download is complete.
  virtual float GetProgress() const = 0;
  virtual std::string GetUrl() const = 0;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  /// Tells the request which clip it feeds (null when the clip lets go).
  virtual void SetAudioClip(AudioClip* clip) = 0;
  /// True for the platform's own web request.
  virtual bool IsPlatformRequest() const { return false; }
};
