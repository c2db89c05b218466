// Audio clips fed from a web request's body, downloaded from the loopback peer into a started
// sound system on the capture output: a whole WAV plays as it was sent; a streamed one made
// while the body arrives reads it under the request's lock and plays once it has arrived; a URL
// that names no audio type gives no clip and a message without its user-info.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Platform/iOS/WWWAudioSource.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/TestSupport/HttpPeer.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {

std::vector<int16_t> Tone() {
  std::vector<int16_t> pcm(4800);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = int16_t(std::lround(20000.0 * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0)));
  return pcm;
}

class WWWAudioClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::vector<uint8_t> wav = Wav(Tone(), 1);
    FILE* file = std::fopen((ProcessTempDir() + "tone.wav").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(wav.data(), 1, wav.size(), file);
    std::fclose(file);
    ASSERT_TRUE(s_Peer.Start(false));
  }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  void SetUp() override {
    PublishAudioModule();
    m_Manager = StartCapturedAudioManager(48000);
    ASSERT_TRUE(m_Manager->IsRunning());
  }
  void TearDown() override {
    StopCapturedAudioManager(m_Manager);
    UnpublishAudioModule();
  }
  void ExpectTone(AudioClip& clip) {
    const std::vector<int16_t> tone = Tone();
    const std::vector<float> out = PlayCaptured(*m_Manager, clip, 1000);
    ASSERT_EQ(out.size(), 2000u);
    for (size_t i = 0; i < 1000; ++i) ASSERT_NEAR(out[2 * i], tone[i] / 32768.0f, 1e-4) << i;
  }

  static inline HttpPeer s_Peer;
  AudioManager* m_Manager = nullptr;
};

TEST_F(WWWAudioClip, AWholeDownloadedWavPlaysAsSentAndTheClipHoldsItsRequest) {
  WWW* request = WWW::Create(s_Peer.Url("/file/tone.wav").c_str(), nullptr, 0, {});
  auto* clip = dynamic_cast<AudioClip*>(CreateAudioClipFromWWW(*request, false, false, 0));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(request->GetOwner(), clip);
  EXPECT_EQ(clip->GetLegacyData()->audioType, 20) << "WAV from the extension";
  request->BlockUntilDone();
  ASSERT_EQ(request->GetError(), nullptr);
  request->Release();  // the clip's reference keeps the body
  ASSERT_TRUE(clip->Reload());
  ExpectTone(*clip);
  DestroyObject(clip);
}

TEST_F(WWWAudioClip, AStreamedClipMadeWhileTheBodyArrivesPlaysOnceItHasArrived) {
  // The header and the first samples, then a pause before the rest; the type is given, as the
  // query hides the extension.
  WWW* request = WWW::Create(s_Peer.Url("/file/tone.wav?first=4000&pause=300").c_str(), nullptr, 0, {});
  for (int i = 0; i < 5000 && request->GetSize() < 4000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(request->GetSize(), 4000u);
  auto* clip = dynamic_cast<AudioClip*>(CreateAudioClipFromWWW(*request, true, false, 20));
  ASSERT_NE(clip, nullptr);
  // The sound kit has read what arrived (under the request's lock) while the rest comes.
  request->BlockUntilDone();
  ExpectTone(*clip);
  DestroyObject(clip);
  EXPECT_EQ(request->GetOwner(), nullptr) << "the clip let go";
  request->Release();
}

TEST_F(WWWAudioClip, AUrlNamingNoAudioTypeGivesNoClipAndLogsItWithoutItsUserInfo) {
  WWW* request =
      WWW::Create(("http://user:secret@127.0.0.1:" + std::to_string(s_Peer.Port()) + "/ok").c_str(), nullptr, 0, {});
  LogCapture log;
  EXPECT_EQ(CreateAudioClipFromWWW(*request, false, false, 0), nullptr);
  EXPECT_NE(log.Text().find("Unable to determine the audio type from the URL"), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("secret"), std::string::npos) << log.Text();
  EXPECT_EQ(request->GetOwner(), nullptr);
  request->BlockUntilDone();
  request->Release();

  UnpublishAudioModule();
  WWW* again = WWW::Create(s_Peer.Url("/file/tone.wav").c_str(), nullptr, 0, {});
  EXPECT_EQ(CreateAudioClipFromWWW(*again, false, false, 0), nullptr) << "no audio module";
  again->BlockUntilDone();
  again->Release();
}

}  // namespace
