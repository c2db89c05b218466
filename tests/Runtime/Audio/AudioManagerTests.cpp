// The audio manager: settings held to their ranges, the sound system's start on the capture
// output with its groups and master tick unit, restarts, pause bookkeeping and the disabled state.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// SetUp creates the manager with default settings but does not start it. Tests can therefore
// change fields or the capture driver first and then call Start, which is when those settings take
// effect.
class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capture driver is shared by the whole process, and some tests install their own, so each
    // test begins by putting the default one back.
    FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
    m_Manager = static_cast<AudioManager*>(
        CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(m_Manager, nullptr);
    SetManagerInSlot(kAudioManagerSlot, m_Manager);
    m_Manager->ResetToDefaults();
  }
  void TearDown() override {
    SetManagerInSlot(kAudioManagerSlot, nullptr);
    DestroyObject(m_Manager);
  }
  // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
  void Start() {
    m_Manager->ApplySettings();
    ASSERT_TRUE(m_Manager->IsRunning());
  }
  // Mixes exactly the given number of frames. The capture output advances by these calls, which is
  // why the tests can compare clocks and pause spans with exact numbers. EXPECT_EQ is used because
  // the fatal ASSERT form needs a function that returns void.
  std::vector<float> Step(unsigned int frames) {
    std::vector<float> out;
    EXPECT_EQ(m_Manager->GetFMODSystem()->stepCapture(frames, &out), FMOD_OK);
    return out;
  }

  AudioManager* m_Manager = nullptr;
};

TEST_F(AudioManagerTest, ConsistencyHoldsEverySettingToItsRange) {
  // Each row puts one field outside its range and expects the nearest bound: 5000 virtual voices
  // become 4095, and -3 become 1. The lambdas capture nothing, so they fit the plain function
  // pointers.
  struct Case {
    const char* field;
    void (*set)(AudioManager&);
    bool (*check)(const AudioManager&);
  } cases[] = {
      {"Default Speaker Mode 0 -> 1", [](AudioManager& m) { m.m_DefaultSpeakerMode = 0; },
       [](const AudioManager& m) { return m.m_DefaultSpeakerMode == 1; }},
      {"Default Speaker Mode 9 -> 7", [](AudioManager& m) { m.m_DefaultSpeakerMode = 9; },
       [](const AudioManager& m) { return m.m_DefaultSpeakerMode == 7; }},
      {"m_VirtualVoiceCount 5000 -> 4095", [](AudioManager& m) { m.m_VirtualVoiceCount = 5000; },
       [](const AudioManager& m) { return m.m_VirtualVoiceCount == 4095; }},
      {"m_VirtualVoiceCount -3 -> 1", [](AudioManager& m) { m.m_VirtualVoiceCount = -3; },
       [](const AudioManager& m) { return m.m_VirtualVoiceCount == 1; }},
      {"m_RealVoiceCount 0 -> 1", [](AudioManager& m) { m.m_RealVoiceCount = 0; },
       [](const AudioManager& m) { return m.m_RealVoiceCount == 1; }},
      {"m_RealVoiceCount 300 -> 255", [](AudioManager& m) { m.m_RealVoiceCount = 300; },
       [](const AudioManager& m) { return m.m_RealVoiceCount == 255; }},
      {"m_Volume -1 -> 0", [](AudioManager& m) { m.m_Volume = -1; },
       [](const AudioManager& m) { return m.m_Volume == 0; }},
      {"m_Volume 2 -> 1", [](AudioManager& m) { m.m_Volume = 2; },
       [](const AudioManager& m) { return m.m_Volume == 1; }},
      {"Rolloff Scale 11 -> 10", [](AudioManager& m) { m.m_RolloffScale = 11; },
       [](const AudioManager& m) { return m.m_RolloffScale == 10; }},
      {"Doppler Factor -1 -> 0", [](AudioManager& m) { m.m_DopplerFactor = -1; },
       [](const AudioManager& m) { return m.m_DopplerFactor == 0; }},
      {"m_SampleRate 100000 -> 96000", [](AudioManager& m) { m.m_SampleRate = 100000; },
       [](const AudioManager& m) { return m.m_SampleRate == 96000; }},
      {"m_DSPBufferSize 9000 -> 8192", [](AudioManager& m) { m.m_DSPBufferSize = 9000; },
       [](const AudioManager& m) { return m.m_DSPBufferSize == 8192; }},
  };
  for (const Case& c : cases) {
    // Starting from the defaults for each row leaves a single field out of range, so a failure
    // points at that field.
    m_Manager->ResetToDefaults();
    c.set(*m_Manager);
    m_Manager->CheckConsistency();
    EXPECT_TRUE(c.check(*m_Manager)) << c.field;
  }
}

TEST_F(AudioManagerTest, StartBuildsTheGroupTreeAndAppliesTheVolumeToTheUseVolumeGroups) {
  // Set before the start, so the start itself has to pass the volume on to the new groups.
  m_Manager->m_Volume = 0.5f;
  Start();
  float volume = 0;
  m_Manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
  EXPECT_EQ(volume, 0.5f);
  m_Manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
  EXPECT_EQ(volume, 0.5f);
  // This group stays at 1 while the manager's volume is 0.5, which is what separates it from the
  // two groups above.
  m_Manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
  EXPECT_EQ(volume, 1.0f);
  // The master head's first input is the tick unit; below it the groups.
  FMOD::DSP* head = nullptr;
  FMOD::DSP* tick = nullptr;
  FMOD::DSP* below = nullptr;
  m_Manager->GetMasterGroup()->getDSPHead(&head);
  ASSERT_EQ(head->getInput(0, &tick, nullptr), FMOD_OK);
  char name[32] = {};
  tick->getInfo(name, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(name, "MasterDSP");
  // The tick unit sits between the master head and the groups, so their mix passes through it on
  // the way out.
  ASSERT_EQ(tick->getInput(0, &below, nullptr), FMOD_OK);
  below->getInfo(name, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(name, "FX_IgnoreVol");
}

TEST_F(AudioManagerTest, TheMasterTickCountsEveryMixedSample) {
  Start();
  // The host info is shared by the process and may hold ticks from earlier tests, so only the
  // difference is checked. The DSP clock starts at 0 with the new sound system and is compared
  // directly.
  const uint64_t before = GetAudioEffectHostInfo().currentTick;
  Step(3000);
  EXPECT_EQ(GetAudioEffectHostInfo().currentTick - before, 3000u);
  EXPECT_EQ(m_Manager->GetDSPClock(), 3000u);
}

TEST_F(AudioManagerTest, OutputSettingsFollowTheDriver) {
  // Each row pairs a driver with a request and gives what the sound system should end up with. A
  // requested rate of 0 takes the driver's rate, as in the first three rows, which run at 48000. A
  // request for 96000 on a driver limited to 44100 ends at 44100, while 22050 is within the limit
  // and is used.
  struct Case {
    const char* what;
    int32_t driverSpeakerMode, requestedSpeakerMode, driverRate, maxRate, requestedRate;
    int32_t appliedSpeakerMode, appliedRate;
  } cases[] = {
      {"mode 5 on a stereo driver applies 2", 2, 5, 48000, 96000, 0, 2, 48000},
      {"mode 7 stays 7", 2, 7, 48000, 96000, 0, 7, 48000},
      {"a mode the driver has stays", 5, 3, 48000, 96000, 0, 3, 48000},
      {"a rate refused with 37 falls back to the driver's", 2, 2, 44100, 44100, 96000, 2, 44100},
      {"an accepted rate is used", 2, 2, 44100, 96000, 22050, 2, 22050},
  };
  for (const Case& c : cases) {
    FMOD_CAPTURE_DRIVER driver;
    driver.speakerMode = c.driverSpeakerMode;
    driver.sampleRate = c.driverRate;
    driver.maxSampleRate = c.maxRate;
    FMOD::SetCaptureDriver(driver);
    // Each row needs a start under its own driver, so it gets its own manager. The fixture's
    // manager stays unstarted, and this one is destroyed at the end of the row.
    AudioManager* manager = static_cast<AudioManager*>(
        CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->ResetToDefaults();
    manager->m_DefaultSpeakerMode = c.requestedSpeakerMode;
    manager->m_SampleRate = c.requestedRate;
    // Opened just before the start, so it holds only what the start logs. Falling back to another
    // mode or rate has to happen without a message.
    LogCapture log;
    manager->ApplySettings();
    ASSERT_TRUE(manager->IsRunning()) << c.what;
    EXPECT_TRUE(log.Lines().empty()) << c.what << ": " << log.Text();
    FMOD_SPEAKERMODE mode = 0;
    manager->GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(mode, c.appliedSpeakerMode) << c.what;
    // The applied copy keeps the request, so the next apply does not restart.
    EXPECT_EQ(manager->GetAppliedOutputSettings().speakerMode, c.requestedSpeakerMode) << c.what;
    int rate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, c.appliedRate) << c.what;
    DestroyObject(manager);
  }
}

TEST_F(AudioManagerTest, AVolumeChangeDoesNotRestartADSPBufferChangeDoes) {
  Start();
  m_Manager->m_Volume = 0.25f;
  m_Manager->ApplySettings();
  // Only the volume differs from what was applied, so it is set on the running system and no
  // restart is counted.
  EXPECT_EQ(m_Manager->GetRestartCount(), 0);
  EXPECT_EQ(m_Manager->GetAppliedVolume(), 0.25f);
  // The buffer size cannot be taken over by the running system here, so this apply counts one
  // restart, and the new system has to report 512.
  m_Manager->m_DSPBufferSize = 512;
  m_Manager->ApplySettings();
  EXPECT_EQ(m_Manager->GetRestartCount(), 1);
  ASSERT_TRUE(m_Manager->IsRunning());
  unsigned int length = 0;
  m_Manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
  EXPECT_EQ(length, 512u);
  float volume = 0;
  m_Manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
  EXPECT_EQ(volume, 0.25f);  // the restarted groups get the volume again
}

TEST_F(AudioManagerTest, APauseAddsExactlyItsSpanToThePausedTotal) {
  Start();
  Step(100);
  m_Manager->SetPause(true);
  Step(1000);
  // The listener pause begins at clock 1100, inside a pause that began at 100.
  m_Manager->SetListenerPause(true);  // does not move the recorded start
  EXPECT_EQ(m_Manager->GetPauseStart(), 100u);
  Step(24);
  m_Manager->SetListenerPause(false);
  m_Manager->SetPause(false);
  // The clock went from 100 to 1124 while at least one pause held: 1000 + 24 = 1024. The
  // overlapping listener pause is not added a second time.
  EXPECT_EQ(m_Manager->GetPausedTotal(), 1024u);
  EXPECT_TRUE(!m_Manager->IsPaused(false));
  m_Manager->SetListenerPause(true);
  EXPECT_TRUE(m_Manager->IsPaused(false));
  // With true, the listener pause is left out of the answer, and no other pause is set at this
  // point.
  EXPECT_FALSE(m_Manager->IsPaused(true));
}

TEST_F(AudioManagerTest, NoDriverStartsOnTheNoSoundOutput) {
  FMOD_CAPTURE_DRIVER driver;
  // Replaces the driver from SetUp before the start. Having no driver is not a failed start: Start
  // still expects the manager to be running.
  driver.driverCount = 0;
  FMOD::SetCaptureDriver(driver);
  Start();
  FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
  m_Manager->GetFMODSystem()->getOutput(&output);
  EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
}

TEST_F(AudioManagerTest, DisabledAudioNeverStarts) {
  m_Manager->m_DisableAudio = true;
  m_Manager->ApplySettings();
  EXPECT_FALSE(m_Manager->IsRunning());
  // There is no sound system at all in this state, so Update and GetDSPClock have to work without
  // one; the clock then reads 0.
  EXPECT_EQ(m_Manager->GetFMODSystem(), nullptr);
  m_Manager->Update();  // does nothing
  EXPECT_EQ(m_Manager->GetDSPClock(), 0u);
}

TEST_F(AudioManagerTest, DeviceChangesNotifyOnceAndNestedNoticesStopAtTwo) {
  // The handler is a plain function pointer and cannot capture, so its results go to statics. They
  // outlive one run of the test, hence the reset of the count below.
  static int s_Calls = 0;
  static bool s_Device = false;
  s_Calls = 0;
  AudioManager::SetConfigurationChangedHandler(+[](bool device) {
    ++s_Calls;
    s_Device = device;
  });
  Start();
  ASSERT_EQ(AudioManager::SystemCallback(m_Manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED,
                                         nullptr, nullptr),
            FMOD_OK);
  m_Manager->Update();
  EXPECT_EQ(s_Calls, 1);
  EXPECT_TRUE(s_Device);
  // No new change has come in since the last Update, so the handler must not run again.
  m_Manager->Update();
  EXPECT_EQ(s_Calls, 1);

  // A handler that causes another change each time: the outer notice and one nested one.
  s_Calls = 0;
  static AudioManager* s_Manager = nullptr;
  s_Manager = m_Manager;
  // Each call reports a new change and asks for the notice again, which would recurse without end
  // if nothing stopped it. The outer call makes the count 1, the nested one 2, and the third
  // request is refused with the "called recursively" message.
  AudioManager::SetConfigurationChangedHandler(+[](bool) {
    ++s_Calls;
    AudioManager::SystemCallback(s_Manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr,
                                 nullptr);
    s_Manager->InvokeOnAudioConfigurationChanged();
  });
  LogCapture log;
  AudioManager::SystemCallback(m_Manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr,
                               nullptr);
  m_Manager->InvokeOnAudioConfigurationChanged();
  EXPECT_EQ(s_Calls, 2);
  EXPECT_NE(log.Text().find("called recursively"), std::string::npos);
  // The handler is static and would stay set after this test, still using s_Manager, which
  // TearDown destroys.
  AudioManager::SetConfigurationChangedHandler(nullptr);
}

}  // namespace
