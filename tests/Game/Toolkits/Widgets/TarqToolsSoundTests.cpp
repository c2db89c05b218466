// The toolkit's sound player over a started audio manager: the listener found or made on the
// main camera, one shared source on it, the same clip never started twice within 0.1 s, the
// stored volume read once and written only when it changes.
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Managed/Engine/Audio.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqTools;

// Plays real clips through the toolkit's sound player and inspects the native source behind the
// managed one it returns. The fixture starts the audio manager, builds two clips in a temporary
// directory and gives the preferences a file of their own. The player keeps its listener, volume,
// last clip and last start time in static fields, so these are reset before each case, and the
// cases also set them directly to stand for elapsed time or a new run.
class TarqSoundTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    m_Manager = StartCapturedAudioManager(44100);
    m_Slots.push_back(kAudioManagerSlot);
    ASSERT_TRUE(m_Manager->IsRunning());
    InstallManager<TimeManager>(kTimeManagerSlot);
    // An existing file system is reused; the current directory is remembered because it is shared
    // by the whole process and is put back in TearDown.
    if (!GetFileSystem()) CreateFileSystem();
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(ProcessTempDir().c_str());
    // Two clips are needed because the repeat rule compares clips: one to be refused and another
    // that may still play.
    for (const char* name : {"beep.resource", "boop.resource"}) {
      m_Clips.push_back(MakeContainerClip(ProcessTempDir(), name, std::vector<int16_t>(4410, 8000), 44100));
      ASSERT_NE(m_Clips.back(), nullptr);
    }
    PublishAudioModule();
    m_Prefs = ProcessTempDir() + "toolkit-sound-preferences";
    // Any file left under this name is removed before the store is pointed at it, so a case starts
    // with nothing stored.
    std::filesystem::remove(m_Prefs);
    PreferenceStore::SetFilePath(m_Prefs);
    // The player's state is static: every case starts from its first use.
    TarqTools::audioListener = nullptr;
    TarqTools::volumeLoaded = false;
    TarqTools::soundVolume = 1.0f;
    TarqTools::lastSoundClip = nullptr;
    TarqTools::lastSoundTime = 0.0f;
  }
  // The static references are cleared before the objects they point to are destroyed. Game
  // objects, and the sources on them, go before the clips those sources play, and the audio module
  // is withdrawn last.
  void TearDown() override {
    TarqTools::audioListener = nullptr;
    TarqTools::lastSoundClip = nullptr;
    PreferenceStore::SetFilePath("");
    DestroyRootGameObjects();
    for (AudioClip* clip : m_Clips) DestroyObject(clip);
    SetCurrentDirectory(m_PreviousDirectory.c_str());
    WidgetToolkitTest::TearDown();
    UnpublishAudioModule();
  }
  // Goes through the wrapper already tied to the native clip if there is one, so repeated calls
  // hand the player the same managed clip and its comparison with the last clip works.
  VE::AudioClip* Clip(size_t i) { return static_cast<VE::AudioClip*>(GetOrCreateScriptingWrapper(m_Clips[i])); }
  // The tag is what makes the camera the main one the player looks for.
  VE::Camera* MainCamera() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Main"));
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    object->set_tag(S("MainCamera"));
    return camera;
  }
  // Priority, pitch and running one-shots are read from the engine's own source, which shows that
  // the settings went past the managed object.
  static ::AudioSource* Native(VE::AudioSource* source) { return static_cast<::AudioSource*>(source->NativePointer()); }
  AudioManager* m_Manager = nullptr;
  std::vector<AudioClip*> m_Clips;
  std::string m_PreviousDirectory, m_Prefs;
};

TEST_F(TarqSoundTest, TheFirstSoundPutsAListenerOnTheMainCamera) {
  VE::Camera* camera = MainCamera();
  // Makes sure the listener found later was added by the player and did not come with the camera.
  ASSERT_FALSE(VE::Present(camera->get_gameObject()->GetComponentGeneric<VE::AudioListener>()));
  VE::AudioSource* source = TarqTools::PlaySound(Clip(0), 1.0f, 1.5f);
  ASSERT_TRUE(VE::Present(source));
  VE::AudioListener* listener = camera->get_gameObject()->GetComponentGeneric<VE::AudioListener>();
  ASSERT_TRUE(VE::Present(listener));
  EXPECT_EQ(static_cast<VE::AudioListener*>(TarqTools::audioListener), listener);
  EXPECT_EQ(source->get_gameObject(), camera->get_gameObject());
  EXPECT_EQ(Native(source)->GetPriority(), 50);
  EXPECT_EQ(Native(source)->GetPitch(), 1.5f);
  EXPECT_EQ(Native(source)->GetOneShotCount(), 1u);
}

TEST_F(TarqSoundTest, TheSameClipIsNotStartedTwiceWithinATenthOfASecond) {
  MainCamera();
  VE::AudioSource* first = TarqTools::PlaySound(Clip(0), 1.0f, 1.0f);
  ASSERT_TRUE(VE::Present(first));
  EXPECT_EQ(TarqTools::PlaySound(Clip(0), 1.0f, 1.0f), nullptr) << "the same clip again at once";
  VE::AudioSource* other = TarqTools::PlaySound(Clip(1), 1.0f, 1.0f);
  EXPECT_EQ(other, first) << "another clip plays, through the same source";
  // The refused repeat is not counted: one start from each clip makes two.
  EXPECT_EQ(Native(first)->GetOneShotCount(), 2u);
  // Moving the recorded start back spares the case a real wait. The clip played next is the one
  // played last, so it is the elapsed time alone that lets it through.
  TarqTools::lastSoundTime = TarqTools::lastSoundTime - 0.2f;  // as if 0.2 s had passed
  EXPECT_TRUE(VE::Present(TarqTools::PlaySound(Clip(1), 1.0f, 1.0f)));
  EXPECT_EQ(TarqTools::PlaySound(nullptr, 1.0f, 1.0f), nullptr) << "no clip, nothing played";
}

TEST_F(TarqSoundTest, TheStoredVolumeScalesAndGates) {
  MainCamera();
  // The fixture has left the volume at 1, so this is no change and must not create the key.
  TarqTools::SetSoundVolume(1.0f);
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(S(Tarq::Texts::kSoundVolumeKey))) << "the current value writes nothing";
  TarqTools::SetSoundVolume(0.01f);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(S(Tarq::Texts::kSoundVolumeKey), 1.0f), 0.01f);
  // The clip's volume is multiplied by the stored one, 0.5 x 0.01 = 0.005, and the product is
  // tested before a listener is sought.
  EXPECT_EQ(TarqTools::PlaySound(Clip(0), 0.5f, 1.0f), nullptr) << "0.005 is not above 0.01";
  EXPECT_FALSE(VE::Present(static_cast<VE::AudioListener*>(TarqTools::audioListener)))
      << "nothing played, no listener looked for";
  // A new run reads the stored volume once.
  TarqTools::volumeLoaded = false;
  // Set to something other than the stored 0.01, so that the next query can return 0.01 only by
  // reading the preferences.
  TarqTools::soundVolume = 1.0f;
  EXPECT_EQ(TarqTools::GetSoundVolume(), 0.01f);
  // Changes the preference behind the player's back; the cached 0.01 still counts because the
  // volume is marked as loaded.
  VE::PlayerPrefs::SetFloat(S(Tarq::Texts::kSoundVolumeKey), 0.7f);
  EXPECT_EQ(TarqTools::GetSoundVolume(), 0.01f) << "read once";
}

// With no camera there is nothing to carry a listener, so the call returns null even though clip
// and volume would allow the sound.
TEST_F(TarqSoundTest, WithoutAnyCameraNothingPlays) { EXPECT_EQ(TarqTools::PlaySound(Clip(0), 1.0f, 1.0f), nullptr); }

}  // namespace
}  // namespace widget_toolkit_tests
