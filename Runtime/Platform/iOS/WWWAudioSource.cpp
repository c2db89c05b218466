#include "Runtime/Platform/iOS/WWWAudioSource.h"

#include <atomic>
#include <string>

#include "Platform/Curl/WWWConnection.h"
#include "Runtime/Audio/AudioWebRequest.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Platform/iOS/WebRequestHandlers.h"

namespace {

// The request seen by a clip: one request reference for as long as the clip or the sound kit's
// open files hold this source.
class WWWAudioSource final : public AudioWebRequest {
 public:
  explicit WWWAudioSource(WWW& request) : m_Request(request) { m_Request.AddRef(); }
  WWWAudioSource(const WWWAudioSource&) = delete;
  WWWAudioSource& operator=(const WWWAudioSource&) = delete;

  void LockPartialData() override { m_Request.LockPartialData(); }
  void UnlockPartialData() override { m_Request.UnlockPartialData(); }
  const uint8_t* GetPartialData() const override { return m_Request.GetPartialData(); }
  size_t GetPartialSize() const override { return size_t(m_Request.GetPartialSize()); }
  float GetProgress() const override { return m_Request.GetProgress(); }
  // The clip reads its type from the URL and names it in its messages.
  std::string GetUrl() const override { return RedactURLUserInfo(m_Request.GetUrl()); }
  void AddRef() override { m_Count.fetch_add(1, std::memory_order_relaxed); }
  void Release() override {
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~WWWAudioSource();
    FreeMemory(this, kMemWebRequest);
  }
  void SetAudioClip(AudioClip* clip) override { m_Request.SetOwner(clip); }
  bool IsPlatformRequest() const override { return m_Request.GetType() == 1; }

 private:
  ~WWWAudioSource() override { m_Request.Release(); }

  WWW& m_Request;
  std::atomic<int32_t> m_Count{1};
};

}  // namespace

Object* CreateAudioClipFromWWW(WWW& request, bool stream, bool secondFlag, int32_t audioType) {
  IAudio* audio = GetAudioInterface();
  if (!audio) return nullptr;
  auto* source = NewWebRequestObject<WWWAudioSource>(request);
  Object* clip = audio->CreateAudioClip(source, stream, secondFlag, audioType);
  source->Release();  // the clip holds its own
  return clip;
}
