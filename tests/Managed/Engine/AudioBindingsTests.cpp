// VeltoEngine.AudioSource through its managed wrapper on an engine audio source over a started
// audio manager: the nine internal calls, their warnings and the missing-object error.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Managed/Engine/Audio.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {

namespace VE = VeltoEngine;

class AudioBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    SetCurrentThreadAsMainThread();
    FMOD_CAPTURE_DRIVER driver;
    driver.sampleRate = 44100;
    FMOD::SetCaptureDriver(driver);
    m_Manager = InstallManager<AudioManager>(kAudioManagerSlot);
    m_Manager->m_SampleRate = 44100;
    m_Manager->ApplySettings();
    ASSERT_TRUE(m_Manager->IsRunning());
    if (!GetFileSystem()) CreateFileSystem();
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(ProcessTempDir().c_str());
    std::vector<FMOD::ContainerEntry> entries(1);
    entries[0].rate = 44100;
    entries[0].pcm.assign(44100, 8000);
    const std::vector<uint8_t> container = FMOD::WriteSoundContainer(entries);
    FILE* file = std::fopen((ProcessTempDir() + "flat.resource").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(container.data(), 1, container.size(), file);
    std::fclose(file);
    m_Clip = static_cast<::AudioClip*>(CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Clip->m_Channels = 1;
    m_Clip->m_Frequency = 44100;
    m_Clip->m_Resource.m_Source = "flat.resource";
    m_Clip->m_Resource.m_Size = container.size();
    m_Clip->OnLoadComplete(kLoadCompleteAfterCreation);
    GameObject* gameObject = MakeGameObjectWithFlags("Speaker", false, 0, "Transform", "AudioSource", nullptr);
    m_Source = static_cast<::AudioSource*>(gameObject->QueryComponentExactClass(kAudioSourceClassID));
    m_Source->SetPlayOnAwake(false);
    m_Source->m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
    gameObject->Activate();
    m_Wrapper = static_cast<VE::AudioSource*>(GetOrCreateScriptingWrapper(m_Source));
    ASSERT_NE(m_Wrapper, nullptr);
  }
  void TearDown() override {
    DestroyGameObjectHierarchy(m_Source->GetGameObject());
    DestroyObject(m_Clip);
    SetCurrentDirectory(m_PreviousDirectory.c_str());
    BindingTest::TearDown();
  }
  VE::AudioClip* ClipWrapper() { return static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(m_Clip)); }
  void Frame() {
    m_Manager->Update();
    m_Manager->GetSoundManager()->Update();
  }

  AudioManager* m_Manager = nullptr;
  ::AudioClip* m_Clip = nullptr;
  ::AudioSource* m_Source = nullptr;
  VE::AudioSource* m_Wrapper = nullptr;
  std::string m_PreviousDirectory;
};

TEST_F(AudioBindings, SettersReachTheSource) {
  m_Wrapper->set_volume(0.25f);
  EXPECT_FLOAT_EQ(m_Wrapper->get_volume(), 0.25f);
  m_Wrapper->set_volume(4.0f);
  EXPECT_FLOAT_EQ(m_Source->GetVolume(), 1.0f);
  m_Wrapper->set_pitch(1.5f);
  EXPECT_FLOAT_EQ(m_Source->GetPitch(), 1.5f);
  m_Wrapper->set_loop(true);
  EXPECT_TRUE(m_Source->GetLoop());
  m_Wrapper->set_playOnAwake(true);
  EXPECT_TRUE(m_Source->GetPlayOnAwake());
  m_Wrapper->set_priority(-5);
  EXPECT_EQ(m_Source->GetPriority(), 0);
  m_Wrapper->set_clip(ClipWrapper());
  EXPECT_EQ(m_Source->GetAudioClip(), m_Clip);
  m_Wrapper->set_clip(nullptr);
  EXPECT_EQ(m_Source->GetAudioClip(), nullptr);
}

TEST_F(AudioBindings, NonFinitePitchFromScriptIsIgnoredWithItsWarning) {
  m_Wrapper->set_pitch(2.0f);
  LogCapture log;
  m_Wrapper->set_pitch(std::nanf(""));
  m_Wrapper->set_pitch(-INFINITY);
  EXPECT_FLOAT_EQ(m_Source->GetPitch(), 2.0f);
  EXPECT_EQ(log.Count("Attempt to set pitch to NaN value from script ignored!"), 1u);
  EXPECT_EQ(log.Count("Attempt to set pitch to infinite value from script ignored!"), 1u);
}

TEST_F(AudioBindings, PlayWithADelayStartsThatManySamplesLaterAndWarnsOnce) {
  m_Wrapper->set_clip(ClipWrapper());
  LogCapture log;
  m_Wrapper->Play(44100);
  EXPECT_EQ(log.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"), 1u);
  Frame();
  std::vector<float> out;
  m_Manager->GetFMODSystem()->stepCapture(44100 + 512, &out);
  size_t first = 0;
  while (first < out.size() && out[first] == 0.0f) first += 2;
  EXPECT_EQ(first / 2, 44100u);
  log.Clear();
  m_Wrapper->Play();
  EXPECT_EQ(log.Count("Delayed playback"), 0u);
}

TEST_F(AudioBindings, PlayOneShotPlaysAClipAndIgnoresADestroyedOne) {
  m_Wrapper->PlayOneShot(ClipWrapper(), 0.5f);
  EXPECT_EQ(m_Source->GetOneShotCount(), 1u);
  auto* gone = static_cast<::AudioClip*>(CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  VE::AudioClip* goneWrapper = static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(gone));
  DestroyObject(gone);
  LogCapture log;
  m_Wrapper->PlayOneShot(goneWrapper, 1.0f);
  EXPECT_EQ(m_Source->GetOneShotCount(), 1u);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AudioBindings, ADestroyedSourceRaisesTheMissingObjectError) {
  VE::AudioSource* wrapper = m_Wrapper;
  GameObject& gameObject = m_Source->GetGameObject();
  GameObject* replacement = MakeGameObjectWithFlags("Other", false, 0, "Transform", "AudioSource", nullptr);
  m_Source = static_cast<::AudioSource*>(replacement->QueryComponentExactClass(kAudioSourceClassID));
  DestroyGameObjectHierarchy(gameObject);
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->set_volume(0.5f); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->Play(0); }), "<nothing raised>");
}

}  // namespace
