// VeltoEngine.AudioSource through its managed wrapper on an engine audio source over a started
// audio manager: the nine internal calls, their warnings and the missing-object error.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "Managed/Engine/Audio.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "tests/Managed/Engine/AudioTestScripts.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ProcessTempDir.h"

// Defines a counting variant of the scripted sample reader, then a fixture whose tests drive
// managed audio calls against a running audio manager. A test changes the source through its
// managed wrapper or directly, lets Frame carry the state to the sound system, and pulls mixed
// samples with Render to compare them with known levels. Script filters and readers are managed
// objects whose counters show how often and with what block size they ran. Play, Frame and Render
// belong in that order when output is compared. Hooks, managed events and the capture driver
// outlive a single test object, so tests that set them put them back.
void AudioScripts::PCMFeeder::ReadCounting(ManagedArrayOf<float>* data) {
  Read(data);
  ++blocks;
  lastLength = data->Length();
  // The flag is raised and not lowered here, so a single call off the main thread is remembered
  // through later calls on it.
  if (!CurrentThreadIsMainThread()) offMainThread = true;
}

namespace {

namespace VE = VeltoEngine;

// The clip holds one constant value, 8000, so its output is 8000 / 32768, about 0.2441, wherever
// playback stands. A test can therefore read a gain straight off a sample: 0.4883 means doubled
// once, 0 means silenced.
class AudioBindings : public BindingTest {
 protected:
  // Order matters here: the object model comes first because everything else is an object in it,
  // the manager must run before the clip and source are made, and the source is configured before
  // its game object is activated.
  void SetUp() override {
    BindingTest::SetUp();
    m_Manager = StartCapturedAudioManager(44100);
    m_Slots.push_back(kAudioManagerSlot);  // the base teardown takes it out before the objects go
    ASSERT_TRUE(m_Manager->IsRunning());
    // The file system is shared by the process and may already exist from an earlier test, so it
    // is created only when absent.
    if (!GetFileSystem()) CreateFileSystem();
    // The working directory belongs to the whole process; the old path is copied into a string so
    // that TearDown can restore it after the temporary one has replaced it.
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(ProcessTempDir().c_str());
    m_Clip = MakeContainerClip(ProcessTempDir(), "flat.resource", std::vector<int16_t>(44100, 8000), 44100);
    ASSERT_NE(m_Clip, nullptr);
    GameObject* gameObject = MakeGameObjectWithFlags("Speaker", false, 0, "Transform", "AudioSource", nullptr);
    m_Source = static_cast<::AudioSource*>(gameObject->QueryComponentExactClass(kAudioSourceClassID));
    // Set before Activate, so that activation does not start playback by itself and each test
    // decides when the source plays.
    m_Source->SetPlayOnAwake(false);
    // A pan level of 0 keeps position out of the mix, which lets the tests expect the clip's plain
    // level in both output channels.
    m_Source->m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
    gameObject->Activate();
    m_Wrapper = static_cast<VE::AudioSource*>(GetOrCreateScriptingWrapper(m_Source));
    ASSERT_NE(m_Wrapper, nullptr);
    PublishAudioModule();
  }
  // Destroys whatever object m_Source belongs to, so a test that destroys the source itself must
  // first point m_Source at a living one. The source goes before the clip it may still refer to,
  // and the base teardown then clears the manager slot and the remaining objects.
  void TearDown() override {
    DestroyGameObjectHierarchy(m_Source->GetGameObject());
    DestroyObject(m_Clip);
    SetCurrentDirectory(m_PreviousDirectory.c_str());
    BindingTest::TearDown();
    // After the behaviours: their filters are deleted through the module.
    UnpublishAudioModule();
  }
  VE::AudioClip* ClipWrapper() { return static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(m_Clip)); }
  // Runs one engine tick without rendering: the delay test calls it after Play and still finds all
  // 44100 silent frames in the capture that follows. The manager updates first, then the sound
  // manager it owns the access to.
  void Frame() {
    m_Manager->Update();
    m_Manager->GetSoundManager()->Update();
  }

  // Attaches the script through the managed AddComponent, as game code would, and returns the
  // managed instance so that a test can read its counters. The cast is unchecked: Script must be
  // the class whose type object is passed.
  template <class Script>
  Script* AddScript(::GameObject& gameObject) {
    auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(&gameObject));
    return static_cast<Script*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<Script>())));
  }
  // Advances the mixer by the given number of frames and returns interleaved stereo samples.
  // Render(1000) gives 2000 floats, and frame i starts at index 2 * i.
  std::vector<float> Render(unsigned int frames) {
    std::vector<float> out;
    m_Manager->GetFMODSystem()->stepCapture(frames, &out);
    return out;
  }

  AudioManager* m_Manager = nullptr;
  ::AudioClip* m_Clip = nullptr;
  ::AudioSource* m_Source = nullptr;
  // Belongs to the source made in SetUp. It does not follow when a test points m_Source at another
  // source.
  VE::AudioSource* m_Wrapper = nullptr;
  std::string m_PreviousDirectory;
};

TEST_F(AudioBindings, SettersReachTheSource) {
  m_Wrapper->set_volume(0.25f);
  EXPECT_FLOAT_EQ(m_Wrapper->get_volume(), 0.25f);
  // Out-of-range values are clamped rather than refused: 4.0 becomes 1.0, where a refusal would
  // have left 0.25. Priority -5 likewise becomes 0 below.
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
  // A known pitch goes in first, so the final check can tell an ignored write from one that stored
  // something or fell back to another value.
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
  EXPECT_EQ(log.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"),
            1u);
  Frame();
  std::vector<float> out;
  // The capture runs 512 frames past the delay so that the first audible frame falls inside it.
  m_Manager->GetFMODSystem()->stepCapture(44100 + 512, &out);
  size_t first = 0;
  while (first < out.size() && out[first] == 0.0f) first += 2;
  // The scan steps two floats per frame over the left channel, so halving the index gives the
  // frame. Were everything silent, the scan would end at frame 44612 and fail the check.
  EXPECT_EQ(first / 2, 44100u);
  log.Clear();
  m_Wrapper->PlayNow();
  EXPECT_EQ(log.Count("Delayed playback"), 0u);
  Frame();
  const std::vector<float> now = Render(64);
  EXPECT_NE(now[0], 0.0f) << "no delay: the clip sounds from the first sample";
}

// The one-shot overload without a scale plays at exactly 1, beside one played at a half.
TEST_F(AudioBindings, PlayOneShotFullVolumePassesExactlyOne) {
  m_Wrapper->PlayOneShot(ClipWrapper(), 0.5f);
  m_Wrapper->PlayOneShotFullVolume(ClipWrapper());
  ASSERT_EQ(m_Source->GetOneShotCount(), 2u);
  // Both scales are exactly representable as floats, so strict equality is meant: the second must
  // be 1 itself, not a value near it. Index 0 is the earlier call.
  EXPECT_EQ(m_Source->GetOneShot(0)->m_OneShotVolume, 0.5f);
  EXPECT_EQ(m_Source->GetOneShot(1)->m_OneShotVolume, 1.0f);
}

TEST_F(AudioBindings, PlayOneShotPlaysAClipAndIgnoresADestroyedOne) {
  m_Wrapper->PlayOneShot(ClipWrapper(), 0.5f);
  EXPECT_EQ(m_Source->GetOneShotCount(), 1u);
  auto* gone = static_cast<::AudioClip*>(
      CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The wrapper is taken while the clip is alive; afterwards the managed object remains but the
  // engine clip behind it is gone.
  VE::AudioClip* goneWrapper = static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(gone));
  DestroyObject(gone);
  LogCapture log;
  m_Wrapper->PlayOneShot(goneWrapper, 1.0f);
  // The count is still that of the first, valid one-shot. A destroyed clip argument is dropped
  // with no log line at all, whereas a destroyed source raises an error in the next test.
  EXPECT_EQ(m_Source->GetOneShotCount(), 1u);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AudioBindings, ADestroyedSourceRaisesTheMissingObjectError) {
  VE::AudioSource* wrapper = m_Wrapper;
  GameObject& gameObject = m_Source->GetGameObject();
  GameObject* replacement = MakeGameObjectWithFlags("Other", false, 0, "Transform", "AudioSource", nullptr);
  // m_Source moves to the replacement before the original is destroyed, because TearDown goes
  // through m_Source to find the object to delete.
  m_Source = static_cast<::AudioSource*>(replacement->QueryComponentExactClass(kAudioSourceClassID));
  DestroyGameObjectHierarchy(gameObject);
  // Checks only that the expected exception type was raised, not its text. The lambda uses the old
  // wrapper, whose engine source no longer exists.
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->set_volume(0.5f); }),
            "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->Play(0); }), "<nothing raised>");
}

// A clip fed by script plays what its managed reader writes; a raising reader leaves the kit's
// buffer as it was and is logged against the clip; a seek reaches the set-position callback;
// without callbacks the clip is silent and hears of no seek.
TEST_F(AudioBindings, AScriptFedClipPlaysWhatItsManagedReaderWrites) {
  using Reader = VE::AudioClip::PCMReaderDelegate;
  using Seeker = VE::AudioClip::PCMSetPositionDelegate;
  auto* clip = static_cast<::AudioClip*>(
      CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* wrapper = static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(clip));
  auto* feeder = RuntimeApi::New<AudioScripts::PCMFeeder>();
  // The callbacks must be in place before the clip is initialised, since making the sound already
  // calls the reader. Set afterwards, they would miss the samples that are played below.
  wrapper->SetPCMCallbacks(MakeDelegate<Reader, &AudioScripts::PCMFeeder::Read>(feeder),
                           MakeDelegate<Seeker, &AudioScripts::PCMFeeder::Seek>(feeder));
  ASSERT_TRUE(InitManagedScriptGeneratedClip(*clip, 44100, 1, 44100, true));
  m_Source->SetAudioClip(clip);
  m_Source->Play();
  Frame();
  const std::vector<float> out = Render(1000);
  ASSERT_EQ(out.size(), 2000u);
  // The reader writes a ramp that repeats every 100 samples: frame 99 is 0.99 and frame 100 is 0
  // again. Only the left channel is compared.
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_NEAR(out[2 * i], static_cast<float>(i % 100) / 100.0f, 1e-6) << i;

  FMOD::Sound* sound = clip->GetSoundHandle().Get()->GetFMODSound();
  EXPECT_EQ(::AudioClip::ScriptPCMSetPositionCallback(sound, 0, 77, FMOD_TIMEUNIT_PCM), FMOD_OK);
  EXPECT_EQ(feeder->lastPosition, 77);

  float buffer[16];
  // 9.0 lies outside the ramp's range of 0 to 0.99, so samples the reader did not touch stay
  // recognisable.
  std::fill(std::begin(buffer), std::end(buffer), 9.0f);
  {
    // Within this scope a script exception is logged and execution goes on, which the deliberate
    // failure needs. The braces end both this setting and the log capture before the later checks.
    FatalScriptingExceptionsScope notFatal(false);
    wrapper->SetPCMCallbacks(MakeDelegate<Reader, &AudioScripts::PCMFeeder::Fail>(feeder), nullptr);
    LogCapture log;
    // The length is in bytes: 16 floats make 64. The callback reports success to the kit even
    // though the managed reader raised.
    EXPECT_EQ(::AudioClip::ScriptPCMReadCallback(sound, buffer, sizeof buffer), FMOD_OK);
    EXPECT_EQ(log.Count("reader failed"), 1u);
  }
  for (float v : buffer) EXPECT_EQ(v, 9.0f);
  wrapper->SetPCMCallbacks(nullptr, nullptr);
  EXPECT_EQ(::AudioClip::ScriptPCMReadCallback(sound, buffer, sizeof buffer), FMOD_OK);
  for (float v : buffer) EXPECT_EQ(v, 0.0f) << "no reader: silence, not the failed block's scribble";
  EXPECT_EQ(::AudioClip::ScriptPCMSetPositionCallback(sound, 0, 5, FMOD_TIMEUNIT_PCM), FMOD_OK);
  // Still 77 from the earlier seek: position 5 went nowhere, because the seek delegate had been
  // replaced by null.
  EXPECT_EQ(feeder->lastPosition, 77);
  // The source lets go of the clip before the clip is destroyed, as TearDown will still touch the
  // source.
  m_Source->SetAudioClip(nullptr);
  DestroyObject(clip);
}

// The audio manager's configuration notice reaches the managed listeners in order, with the
// device flag; with none nothing happens.
TEST_F(AudioBindings, AConfigurationChangeReachesTheManagedListeners) {
  using Listener = VE::AudioSettings::ConfigurationChangeDelegate;
  const AudioScriptingClasses& table = GetAudioScriptingClasses();
  EXPECT_TRUE(table.invokePCMReaderCallback_Internal);
  EXPECT_TRUE(table.invokePCMSetPositionCallback_Internal);
  EXPECT_TRUE(table.invokeOnAudioConfigurationChanged);
  EXPECT_NE(table.webCamDevice, nullptr);
  InstallAudioScriptingHooks();
  std::vector<int> heard;
  // The event is static and outlives a test, so it is emptied first to make the no-listener step
  // mean what it says.
  VE::AudioSettings::OnAudioConfigurationChanged = nullptr;
  AudioManager::SystemCallback(m_Manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr,
                               nullptr);
  m_Manager->Update();  // no listener: nothing
  // The two listeners write different codes, so one comparison covers order and flag. {1, 11}
  // means first then second, both told true; the reverse order would give {11, 1} and a false flag
  // {0, 10}.
  VE::AudioSettings::OnAudioConfigurationChanged = ManagedCastChecked<Listener>(RuntimeApi::DelegateCombine(
      System::MakeCallableDelegate<Listener>([&heard](bool device) { heard.push_back(device ? 1 : 0); }),
      System::MakeCallableDelegate<Listener>([&heard](bool device) { heard.push_back(device ? 11 : 10); })));
  AudioManager::SystemCallback(m_Manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr,
                               nullptr);
  m_Manager->Update();
  EXPECT_EQ(heard, (std::vector<int>{1, 11}));
  m_Manager->Update();
  EXPECT_EQ(heard.size(), 2u) << "one notice per change";
  // The listeners hold a reference to the local vector, so they must be removed before this
  // function returns.
  VE::AudioSettings::OnAudioConfigurationChanged = nullptr;
  AudioManager::SetConfigurationChangedHandler(nullptr);
}

TEST_F(AudioBindings, ADoublingFilterOnTheWetGroupDoublesTheSource) {
  m_Source->SetAudioClip(m_Clip);
  auto* doubler = AddScript<AudioScripts::Doubler>(m_Source->GetGameObject());
  ASSERT_NE(doubler, nullptr);
  m_Source->Play();
  Frame();
  const std::vector<float> out = Render(2048);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 2.0f * 8000.0f / 32768.0f, 1e-6) << i;
  // 2048 frames reach the script as two blocks of 1024. With two channels each block is an array
  // of 2048 floats, so the length counts samples and not frames.
  EXPECT_EQ(doubler->blocks, 2);
  EXPECT_EQ(doubler->lastLength, 2048);
  EXPECT_EQ(doubler->lastChannels, 2);
  // A block of another length reaches the script through an array of exactly that length.
  Render(300);
  EXPECT_EQ(doubler->lastLength, 600);
}

// Disabling the source lets its object's script filters release their units; playing it
// again makes new ones that run as before.
TEST_F(AudioBindings, ADisabledSourceReleasesItsFiltersUnitsAndAReplayMakesNewOnes) {
  m_Source->SetAudioClip(m_Clip);
  auto* doubler = AddScript<AudioScripts::Doubler>(m_Source->GetGameObject());
  ASSERT_NE(doubler, nullptr);
  m_Source->Play();
  Frame();
  // Index 2 is the script: Transform is at 0, AudioSource at 1, and the added component comes
  // after them.
  Component& script = m_Source->GetGameObject().GetComponentAtIndex(2);
  EXPECT_NE(GetComponentFilterDSP(script, false), nullptr);
  m_Source->SetEnabled(false);
  // Checked without a Frame in between, so disabling has to release the unit and the wet group
  // immediately.
  EXPECT_EQ(GetComponentFilterDSP(script, false), nullptr);
  EXPECT_EQ(m_Source->GetWetGroup(), nullptr);
  m_Source->SetEnabled(true);
  m_Source->Play();
  Frame();
  const std::vector<float> out = Render(1024);
  // Also shows that the filter was attached once and not stacked: two doublings would give about
  // 0.977 instead of 0.488.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 2.0f * 8000.0f / 32768.0f, 1e-6) << i;
}

TEST_F(AudioBindings, AThrowingFilterWritesSilenceAndLogsEveryBlock) {
  FatalScriptingExceptionsScope notFatal(false);
  m_Source->SetAudioClip(m_Clip);
  AddScript<AudioScripts::Thrower>(m_Source->GetGameObject());
  m_Source->Play();
  Frame();
  LogCapture log;
  // Three blocks of 1024 frames, hence the three log entries expected below: a failing filter is
  // tried again on each block, not switched off after its first error.
  const std::vector<float> out = Render(3 * 1024);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(log.Count("filter failed"), 3u);
}

TEST_F(AudioBindings, ASourceWithoutAClipPlaysItsFirstFilterAndStopsWhenTheFilterGoes) {
  // The order of adding matters: with no clip the first filter becomes the playing unit, and the
  // doubler added next processes its output.
  auto* generator = AddScript<AudioScripts::Generator>(m_Source->GetGameObject());
  AddScript<AudioScripts::Doubler>(m_Source->GetGameObject());
  m_Source->Play();
  ASSERT_NE(m_Source->GetPlayingDSP(), nullptr);
  Frame();
  const std::vector<float> out = Render(1024);
  // The generator's 0.25, through the wet group's doubler.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.5f, 1e-6) << i;
  // Both checks below follow without a Frame, so destroying the script stops the channel at once.
  VE::Object::DestroyImmediate(generator, false);
  EXPECT_EQ(m_Source->GetPlayingDSP(), nullptr);
  EXPECT_FALSE(m_Source->GetChannel().IsValid());
}

// A filter's play refused for want of a channel counts in the same run as a clip's: one warning,
// then the run's count once a play finds a channel again.
TEST_F(AudioBindings, AFiltersPlayPastTheChannelsIsCountedWithTheClipsRefusals) {
  GameObject* other = MakeGameObjectWithFlags("Generator", false, 0, "Transform", "AudioSource", nullptr);
  auto* generated = static_cast<::AudioSource*>(other->QueryComponentExactClass(kAudioSourceClassID));
  generated->SetPlayOnAwake(false);
  other->Activate();
  AddScript<AudioScripts::Generator>(*other);
  LogCapture log;
  for (int32_t i = 0; i <= m_Manager->m_VirtualVoiceCount; ++i) m_Source->PlayOneShot(m_Clip);  // one past them
  // These three refusals join the run that the last one-shot started, so they are counted but
  // print nothing yet.
  for (int i = 0; i < 3; ++i) generated->Play();
  EXPECT_FALSE(generated->GetChannel().IsValid());
  EXPECT_EQ(log.Count("Ran out of virtual channels"), 1u) << log.Text().substr(0, 2000);
  m_Source->Stop(true);
  // Stopped channels are given up to 100 frames to leave the list; the bound keeps a channel that
  // never leaves from hanging the test.
  for (int i = 0; i < 100 && !m_Manager->GetSoundManager()->GetChannels().empty(); ++i) Frame();
  generated->Play();
  EXPECT_TRUE(generated->GetChannel().IsValid());
  // The 3 are the generator's plays. The refused one-shot is not among them because the run's
  // first warning already reported it.
  EXPECT_EQ(log.Count("Ran out of virtual channels: 3 more sounds were not played either"), 1u) << log.Text();
  // The summary contains the text of the first warning too, so this count covers both lines.
  EXPECT_EQ(log.Count("Ran out of virtual channels"), 2u);
  DestroyGameObjectHierarchy(*other);
}

TEST_F(AudioBindings, AFilterTheListenerUsesIsNotPlayedByASource) {
  GameObject& gameObject = m_Source->GetGameObject();
  AddScript<AudioScripts::Generator>(gameObject);
  AddComponentByName(gameObject, "AudioListener", nullptr);
  auto* listener = static_cast<::AudioListener*>(gameObject.QueryComponentExactClass(kAudioListenerClassID));
  ASSERT_NE(listener, nullptr);
  LogCapture log;
  m_Source->Play();
  EXPECT_TRUE(log.Contains("GameObject has both an AudioSource and an AudioListener attached."));
  // The filter belongs to the listener on the same object, so Play leaves the source with nothing
  // to play.
  EXPECT_EQ(m_Source->GetPlayingDSP(), nullptr);
}

TEST_F(AudioBindings, ADisabledFilterLeavesTheSignalAlone) {
  m_Source->SetAudioClip(m_Clip);
  auto* doubler = AddScript<AudioScripts::Doubler>(m_Source->GetGameObject());
  doubler->set_enabled(false);
  m_Source->Play();
  Frame();
  const std::vector<float> out = Render(1024);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 8000.0f / 32768.0f, 1e-6) << i;
  // Zero blocks means the disabled script was not called at all, rather than called with its
  // result thrown away.
  EXPECT_EQ(doubler->blocks, 0);
}

// The sample reader called from a thread of the sound kit's own, as its mixer calls it: the
// thread attaches to the managed runtime for the call, the reader fills the array it is given,
// and the array's samples reach the kit's buffer. (The kit's stand-in reads a script-fed sound
// whole when it is made, on the thread that makes it; this thread stands in for the mixer.)
TEST_F(AudioBindings, AReaderCallbackOnAThreadOfTheKitFillsItsArray) {
  using Reader = VE::AudioClip::PCMReaderDelegate;
  InstallAudioScriptingHooks();
  auto* clip = static_cast<::AudioClip*>(
      CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* feeder = RuntimeApi::New<AudioScripts::PCMFeeder>();
  static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(clip))
      ->SetPCMCallbacks(MakeDelegate<Reader, &AudioScripts::PCMFeeder::ReadCounting>(feeder), nullptr);
  ASSERT_TRUE(InitManagedScriptGeneratedClip(*clip, 4410, 1, 44100, true));
  EXPECT_FALSE(feeder->offMainThread) << "made on the main thread";
  // Making the clip has already run the reader, so the four calls below are measured from this
  // baseline.
  const int32_t blocksBefore = feeder->blocks;
  FMOD::Sound* sound = clip->GetSoundHandle().Get()->GetFMODSound();
  ASSERT_NE(sound, nullptr);
  constexpr size_t kSamples = 512;
  std::vector<float> buffer(kSamples, 9.0f);
  std::vector<FMOD_RESULT> results;
  // The vectors and the feeder's counters are touched by this thread alone until join, and read by
  // the main thread only after it, so no lock is needed.
  std::thread mixer([&] {
    for (int i = 0; i < 4; ++i)
      results.push_back(::AudioClip::ScriptPCMReadCallback(sound, buffer.data(), kSamples * 4));
  });
  mixer.join();
  EXPECT_EQ(results, std::vector<FMOD_RESULT>(4, FMOD_OK));
  EXPECT_TRUE(feeder->offMainThread);
  EXPECT_EQ(feeder->blocks, blocksBefore + 4);
  EXPECT_EQ(feeder->lastLength, int32_t(kSamples));
  // The last block's ramp, as the reader wrote it into the array.
  const int32_t first = feeder->next - int32_t(kSamples);
  // The feeder's position carries on from block to block, so the last block starts 512 before its
  // current value. If first were 250, buffer[0] must be 0.50 and buffer[50] must be 0.
  for (size_t i = 0; i < kSamples; ++i) ASSERT_EQ(buffer[i], float((first + int32_t(i)) % 100) / 100.0f) << i;
  AudioManager::SetConfigurationChangedHandler(nullptr);
  DestroyObject(clip);
}

TEST_F(AudioBindings, AFilterRunsOnTheMixerThreadOfARealOutput) {
  // No driver: the sound system mixes on its own clock thread ("no sound" output).
  FMOD_CAPTURE_DRIVER none;
  none.driverCount = 0;
  none.sampleRate = 44100;
  FMOD::SetCaptureDriver(none);
  // The driver setting takes effect when the sound system is built, so the system is rebuilt after
  // the setting and before anything is played.
  m_Manager->ReinitializeFMOD();
  ASSERT_TRUE(m_Manager->IsRunning());
  m_Source->SetAudioClip(m_Clip);
  auto* doubler = AddScript<AudioScripts::Doubler>(m_Source->GetGameObject());
  m_Source->Play();
  Frame();
  int blocks = 0;
  // Polls for at most 500 waits of 10 ms, about five seconds, and leaves as soon as four blocks
  // have run.
  for (int attempt = 0; attempt < 500 && blocks < 4; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The mixer thread changes the counter while this loop reads it, so the read is made under the
    // filter mutex. The lock is taken after the sleep so the mixer is not held up meanwhile.
    std::lock_guard<std::recursive_mutex> guard(GetScriptBufferManager().FilterMutex());
    blocks = doubler->blocks;
  }
  EXPECT_GE(blocks, 4);
  // Releasing the filter waits for a block in progress; no block runs the script afterwards.
  VE::Object::DestroyImmediate(doubler, false);
  m_Manager->ReinitializeFMOD();
  // The driver is set globally, outside the fixture, so the default goes back for the tests that
  // follow.
  FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
}

}  // namespace
