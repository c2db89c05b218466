// SoundPlayer over a started audio manager: the host object, the clip cache, music with its
// fades (the fade iterator stepped by hand, each step's wait read), one-shot sounds and the
// stored on/off settings; the settings screen's sound toggle with its icon.
#include <gtest/gtest.h>

#include <gc.h>

#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Services/SoundSettings.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Managed/Engine/Audio.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Game/Services/GameServicesTestSupport.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
using namespace game_services_tests;
using Game::SoundPlayer;
namespace VE = VeltoEngine;

class SoundPlayerTest : public GameServicesTest {
 protected:
  // The order matters: the temporary directory becomes the current one before the clips are made
  // in it, and the sounds are shipped last, once the audio manager runs and the player has
  // forgotten the run before. The file system is made only if the process has none yet.
  void SetUp() override {
    GameServicesTest::SetUp();
    m_Manager = StartCapturedAudioManager(44100);
    m_Slots.push_back(kAudioManagerSlot);
    ASSERT_TRUE(m_Manager->IsRunning());
    if (!GetFileSystem()) CreateFileSystem();
    // The member is a std::string and so keeps its own copy of the path, which stays good after
    // the directory changes. TearDown goes back to it, so later tests don't run in the temporary
    // directory.
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(ProcessTempDir().c_str());
    PublishAudioModule();
    SoundPlayer::ForgetRunState();
    Ship(game_content::sounds::kClick, 2000);
    Ship(game_content::sounds::kMenuMusic, 44100);
  }
  void TearDown() override {
    SoundPlayer::ForgetRunState();
    SetCurrentDirectory(m_PreviousDirectory.c_str());
    GameServicesTest::TearDown();
    UnpublishAudioModule();
  }
  // Makes a clip of constant samples at 44100 a second and registers it under "sounds/" and its
  // name, the path under which the player looks it up. SetUp's 2000 samples last about 45 ms and
  // its 44100 one second. A name that was not shipped has no clip.
  void Ship(const std::string& name, size_t samples) {
    ::AudioClip* clip =
        MakeContainerClip(ProcessTempDir(), (name + ".resource").c_str(), std::vector<int16_t>(samples, 4000), 44100);
    ASSERT_NE(clip, nullptr);
    clip->SetName(name.c_str());
    m_Resources->AddResource((std::string("sounds/") + name).c_str(), clip);
  }
  /// Steps the iterator to its end: the seconds of each wait it yields, and the music volume
  /// after each step.
  struct Steps {
    std::vector<float> waits;
    std::vector<float> volumes;
  };
  // Does by hand what the engine does with a coroutine, but lets no time pass: each wait is noted
  // and the next step taken at once. The last volume is read after the iterator has ended, so
  // volumes always has one entry more than waits; a fade that never waits still gives one.
  Steps Run(System::Collections::IEnumerator* fade, VE::AudioSource* source) {
    Steps steps;
    while (fade->MoveNext()) {
      auto* wait = ManagedCast<VE::WaitForSeconds>(fade->get_Current());
      EXPECT_NE(wait, nullptr) << "every step waits seconds";
      // A step that yields something else is noted as -1, so the entries of waits and volumes stay
      // paired. The limit further down ends a fade that would go on for ever, and the test fails
      // instead of hanging.
      steps.waits.push_back(wait ? wait->seconds : -1.0f);
      steps.volumes.push_back(source->get_volume());
      if (steps.waits.size() > 1000) break;
    }
    steps.volumes.push_back(source->get_volume());
    return steps;
  }
  AudioManager* m_Manager = nullptr;
  std::string m_PreviousDirectory;
};

// The host is made on demand, by EnsureHost or by a first playback, and afterwards reused: a named
// sound and then music leave the same host under the same parent. Music and sounds have a source
// each, so that the volume of one can change without the other.
TEST_F(SoundPlayerTest, TheFirstPlaybackMakesOneSurvivingHostWithTwoSourcesUnderTheServicesParent) {
  EXPECT_EQ(SoundPlayer::Host(), nullptr);
  {
    // Its sources join silent: none starts playing without a clip.
    LogCapture log;
    SoundPlayer::EnsureHost();
    EXPECT_EQ(log.Text(), "");
  }
  EXPECT_TRUE(SoundPlayer::Host()->get_gameObject()->get_activeSelf());
  SoundPlayer::PlayNamedSound(S(game_content::sounds::kClick));
  SoundPlayer* host = SoundPlayer::Host();
  ASSERT_TRUE(VE::Object::ImplicitToBool(host));
  VE::GameObject* object = host->get_gameObject();
  EXPECT_EQ(Text(object->get_name()), "SoundPlayer");
  VE::Transform* parent = object->get_transform()->get_parent();
  ASSERT_TRUE(VE::Object::ImplicitToBool(parent));
  EXPECT_EQ(Text(parent->get_gameObject()->get_name()), game_content::texts::kServicesParent);
  EXPECT_EQ(object->GetComponentsGeneric<VE::AudioSource>()->GetLength(), 2u);
  EXPECT_NE(SoundPlayer::MusicSource(), SoundPlayer::SoundSource());
  SoundPlayer::PlayMusic(S(game_content::sounds::kMenuMusic), true, 0.0f, 0.0f);
  EXPECT_EQ(SoundPlayer::Host(), host) << "made once";
  EXPECT_EQ(VE::GameObject::Find(S(game_content::texts::kServicesParent)), parent->get_gameObject());
}

TEST_F(SoundPlayerTest, ClipsAreCachedByNameAndAMissingOneCachesItsNull) {
  VE::AudioClip* click = SoundPlayer::GetClip(S(game_content::sounds::kClick));
  ASSERT_TRUE(VE::Object::ImplicitToBool(click));
  EXPECT_EQ(SoundPlayer::GetClip(S(game_content::sounds::kClick)), click);
  EXPECT_EQ(SoundPlayer::GetClip(S("no_such_sound")), nullptr);
  // Ships the clip after the failed lookup. The name would now be found, but the null kept for it
  // answers first, so a sound has to be there before it is first asked for.
  Ship("no_such_sound", 100);
  EXPECT_EQ(SoundPlayer::GetClip(S("no_such_sound")), nullptr) << "the null entry stays";
  SoundPlayer::PlayNamedSound(S("no_such_sound"));  // plays nothing, no failure
  SoundPlayer::PlaySound(nullptr);
}

TEST_F(SoundPlayerTest, PlayingACachedSoundByNameAllocatesNothing) {
  ManagedString* name = S(game_content::sounds::kClick);
  // The first play makes the host and fills the clip cache, both of which allocate, so it comes
  // before the count is taken. The name is made once outside the loop for the same reason.
  SoundPlayer::PlayNamedSound(name);
  // This is the collector's running total of bytes allocated, which a collection does not lower,
  // so a difference of 0 means that nothing was allocated and not merely that it was freed again.
  const size_t before = GC_get_total_bytes();
  for (int i = 0; i < 100; ++i) SoundPlayer::PlayNamedSound(name);
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated by 100 plays";
}

TEST_F(SoundPlayerTest, AFadeInOfTwoSecondsTakesTwentyStepsOfAFiftiethThenEndsAtOne) {
  SoundPlayer::EnsureHost();
  VE::AudioSource* music = SoundPlayer::MusicSource();
  music->set_clip(SoundPlayer::GetClip(S(game_content::sounds::kMenuMusic)));
  // The arguments are the source, the direction, the seconds and the delay. Two seconds at 0.1 a
  // wait make 20 steps of 1/20, so the volume is 0.05 at the first wait and 1.0 at the twentieth;
  // each volume is set before its wait.
  const Steps steps = Run(SoundPlayer::Host()->Fade(music, true, 2.0f, 0.0f), music);
  ASSERT_EQ(steps.waits.size(), 20u);
  for (size_t i = 0; i < steps.waits.size(); ++i) {
    EXPECT_FLOAT_EQ(steps.waits[i], 0.1f);
    EXPECT_NEAR(steps.volumes[i], 0.05f * float(i + 1), 1e-5f) << i;
  }
  // Compared exactly, unlike the steps: twenty float additions of 0.05 need not add up to 1, so
  // the fade has to end by setting the target itself.
  EXPECT_EQ(steps.volumes.back(), 1.0f) << "exactly the target at the end";

  // A delay waits first; a fade-out starts from the current volume; below 0.1 s it jumps.
  const Steps delayed = Run(SoundPlayer::Host()->Fade(music, false, 0.5f, 0.25f), music);
  // One wait for the delay and 0.5 / 0.1 = 5 for the fade make six. The volume is still 1.0 during
  // the delay, which is why the first step down, by a fifth to 0.8, is found at index 1.
  ASSERT_EQ(delayed.waits.size(), 6u);
  EXPECT_FLOAT_EQ(delayed.waits[0], 0.25f);
  EXPECT_NEAR(delayed.volumes[1], 0.8f, 1e-5f);
  EXPECT_EQ(delayed.volumes.back(), 0.0f);
  music->set_volume(0.6f);
  const Steps jump = Run(SoundPlayer::Host()->Fade(music, false, 0.05f, 0.0f), music);
  // 0.05 seconds is less than one step of 0.1, so there is no wait at all and the volume goes from
  // 0.6 straight to 0.
  EXPECT_TRUE(jump.waits.empty());
  EXPECT_EQ(jump.volumes.back(), 0.0f);
}

TEST_F(SoundPlayerTest, WithMusicOffAFadeInEndsAtOnceAndTheMusicPlaysSilently) {
  SoundPlayer::EnsureHost();
  SoundPlayer::SetMusicOn(false);
  VE::AudioSource* music = SoundPlayer::MusicSource();
  EXPECT_EQ(music->get_volume(), 0.0f) << "at once, without a fade";
  EXPECT_EQ(SoundPlayer::MusicVolume(), 0.0f);
  // The fade aims at the music volume, not at a fixed 1. With that at 0 there is nothing to rise
  // to, so a fade-in asked for while music is off can't make it heard.
  const Steps steps = Run(SoundPlayer::Host()->Fade(music, true, 2.0f, 0.0f), music);
  EXPECT_TRUE(steps.waits.empty());
  EXPECT_EQ(steps.volumes.back(), 0.0f);
  // Starts at -1, so that the 0 below must have come from the store.
  int32_t stored = -1;
  EXPECT_TRUE(PreferenceStore::GetInt(game_content::preferences::kMusicOn, stored));
  EXPECT_EQ(stored, 0);
  // A host made later reads the stored settings.
  SoundPlayer::ForgetRunState();
  SoundPlayer::EnsureHost();
  EXPECT_EQ(SoundPlayer::MusicVolume(), 0.0f);
  EXPECT_EQ(SoundPlayer::SoundVolume(), 1.0f);
}

TEST_F(SoundPlayerTest, TheSameMusicTwiceKeepsPlayingAndAfterStopMusicItStartsAgain) {
  ManagedString* name = S(game_content::sounds::kMenuMusic);
  SoundPlayer::PlayMusic(name, true, 0.0f, 0.0f);
  VE::AudioSource* music = SoundPlayer::MusicSource();
  EXPECT_EQ(Text(SoundPlayer::CurrentMusic()), game_content::sounds::kMenuMusic);
  // An odd volume as a marker: a restart or a fade would set another one, so finding 0.7 again
  // shows that the second call left the playing music alone.
  music->set_volume(0.7f);
  SoundPlayer::PlayMusic(S(game_content::sounds::kMenuMusic), true, 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(music->get_volume(), 0.7f) << "no restart, no fade";
  // Stopping has to clear the current name as well. If it stayed, the next PlayMusic would take
  // the music for still playing and do nothing.
  SoundPlayer::StopMusic(0.0f);
  EXPECT_EQ(Text(SoundPlayer::CurrentMusic()), "");
  SoundPlayer::PlayMusic(name, true, 0.0f, 0.0f);
  EXPECT_EQ(Text(SoundPlayer::CurrentMusic()), game_content::sounds::kMenuMusic) << "the stopped music starts again";
}

TEST_F(SoundPlayerTest, TheSettingsAreStoredAndTheThirdOptionTellsItsListenerOnChange) {
  int changes = 0;
  SoundPlayer::option3Changed = System::MakeCallableDelegate<Game::SoundOptionChanged>([&changes] { ++changes; });
  // With nothing stored, music and sounds are on and the third option is off; the checks below
  // rely on these defaults.
  EXPECT_TRUE(SoundPlayer::IsMusicOn());
  EXPECT_TRUE(SoundPlayer::IsSoundOn());
  EXPECT_FALSE(SoundPlayer::IsOption3On());
  EXPECT_TRUE(SoundPlayer::IsAudioOn());
  SoundPlayer::SetOption3On(true);
  SoundPlayer::SetOption3On(true);
  EXPECT_TRUE(SoundPlayer::IsOption3On());
  EXPECT_EQ(changes, 1) << "only a change is told";
  SoundPlayer::SetOption3On(false);
  EXPECT_EQ(changes, 2);

  SoundPlayer::EnsureHost();
  // Silences both sources but leaves the music volume field at 1. SetMusicOn(false) differs: it
  // takes the field to 0 as well, as an earlier test shows.
  SoundPlayer::SetAudioOn(false);
  EXPECT_FALSE(SoundPlayer::IsAudioOn());
  EXPECT_EQ(SoundPlayer::MusicSource()->get_volume(), 0.0f);
  EXPECT_EQ(SoundPlayer::SoundSource()->get_volume(), 0.0f);
  EXPECT_EQ(SoundPlayer::MusicVolume(), 1.0f) << "the volume fields stay";
  SoundPlayer::SetSoundOn(false);
  EXPECT_FALSE(SoundPlayer::IsSoundOn());
  SoundPlayer::PlayNamedSound(S(game_content::sounds::kClick));
  EXPECT_EQ(SoundPlayer::SoundSource()->get_volume(), 0.0f);
  SoundPlayer::SetSoundOn(true);
  SoundPlayer::PlayNamedSound(S(game_content::sounds::kClick));
  // The sound source is back at full volume after SetSoundOn(true) and a play, without any call of
  // SetAudioOn(true) in between.
  EXPECT_EQ(SoundPlayer::SoundSource()->get_volume(), 1.0f);
}

TEST_F(SoundPlayerTest, TheHostRegistersAsTheSharedHelpersNamedSoundPlayer) {
  // Clears the registration first, so that the sound played through the helpers below can only
  // reach a player that EnsureHost registered.
  Game::GameHelpers::SetSoundPlayer(nullptr);
  SoundPlayer::EnsureHost();
  // Goes from the managed source to the engine's own object through the instance id, because the
  // number of one-shot sounds is read there. The cast relies on that id belonging to an audio
  // source.
  auto* source = static_cast<::AudioSource*>(InstanceIDToObjectIfLive(SoundPlayer::SoundSource()->InstanceId()));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetOneShotCount(), 0u);
  Game::GameHelpers::PlayNamedSound(S(game_content::sounds::kClick));
  EXPECT_EQ(source->GetOneShotCount(), 1u) << "the helpers' named sound plays on the host's sound source";
  Game::GameHelpers::PlayNamedSound(S("no_such_sound"));
  EXPECT_EQ(source->GetOneShotCount(), 1u) << "a name without a clip plays nothing";
  // The registration is global; clearing it keeps later tests from playing through a host that is
  // gone by then.
  Game::GameHelpers::SetSoundPlayer(nullptr);
}
TEST_F(SoundPlayerTest, TheSoundToggleFlipsItsSettingPlaysTheClickAndShowsTheIcon) {
  int changes = 0;
  SoundPlayer::option3Changed = System::MakeCallableDelegate<Game::SoundOptionChanged>([&changes] { ++changes; });
  auto* object = RuntimeApi::New<VE::GameObject>(S("Toggle"));
  auto* toggle = object->AddComponentGeneric<Game::SoundSettings>();
  toggle->icon = RuntimeApi::New<VE::GameObject>(S("Icon"))->AddComponentGeneric<Tarq::UISprite>();
  namespace sprites = game_content::sprites;
  // Each setting shows its own picture in both states: music's note stays a note.
  const struct {
    int32_t index;
    bool initially;
    // Asks the player for the setting directly, so a toggle that only changed its own picture
    // would be found out.
    bool (*stored)();
    const char *on, *off;
  } cases[] = {{0, true, &SoundPlayer::IsMusicOn, sprites::kMusicOnIcon, sprites::kMusicOffIcon},
               {1, true, &SoundPlayer::IsSoundOn, sprites::kSoundOnIcon, sprites::kSoundOffIcon},
               {2, false, &SoundPlayer::IsOption3On, sprites::kTrackOnIcon, sprites::kTrackOffIcon}};
  for (const auto& c : cases) {
    const std::string on = c.on, off = c.off;
    toggle->settingIndex = c.index;
    EXPECT_EQ(toggle->IsOn(), c.initially) << c.index;
    // The index was just set as a plain field, so the icon has to be brought up to date by hand. A
    // click does it by itself, as the checks after it show.
    toggle->UpdateIcon();
    EXPECT_EQ(Text(toggle->icon->GetSpriteName()), c.initially ? on : off) << c.index;
    // The toolkit's click notification arrives as a message.
    object->SendMessage(S("OnClick"), nullptr, VE::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(c.stored(), !c.initially) << c.index << ": flipped and stored";
    EXPECT_EQ(toggle->IsOn(), !c.initially) << c.index;
    EXPECT_EQ(Text(toggle->icon->GetSpriteName()), c.initially ? off : on) << c.index;
    // The first click came in by name as a message and this one is a direct call; both must do the
    // same. The pair also puts the setting back, so each row starts from the defaults.
    toggle->OnClick();
    EXPECT_EQ(c.stored(), c.initially) << c.index << ": back again";
    EXPECT_EQ(Text(toggle->icon->GetSpriteName()), c.initially ? on : off) << c.index << ": its own icon again";
  }
  EXPECT_EQ(changes, 2) << "the third option told its listener once per click";
  EXPECT_EQ(SoundPlayer::MusicVolume(), 1.0f);
  EXPECT_EQ(SoundPlayer::SoundVolume(), 1.0f);
  auto* source = static_cast<::AudioSource*>(InstanceIDToObjectIfLive(SoundPlayer::SoundSource()->InstanceId()));
  ASSERT_NE(source, nullptr);
  // Three settings with two clicks each. The click that turns the sounds off is counted too, so
  // the click sound is started whatever the setting then is.
  EXPECT_EQ(source->GetOneShotCount(), 6u) << "every click plays the click sound";

  // Any other index is off and flips nothing; a toggle without an icon still flips.
  toggle->settingIndex = 3;
  EXPECT_FALSE(toggle->IsOn());
  toggle->OnClick();
  // The last row left the third option's icon here, so the sound-off picture proves that the icon
  // was redrawn: an unknown index reads as off and gets this picture, while no setting changes.
  EXPECT_EQ(Text(toggle->icon->GetSpriteName()), sprites::kSoundOffIcon);
  EXPECT_TRUE(SoundPlayer::IsMusicOn());
  EXPECT_TRUE(SoundPlayer::IsSoundOn());
  EXPECT_FALSE(SoundPlayer::IsOption3On());
  toggle->icon = nullptr;
  toggle->settingIndex = 0;
  toggle->OnClick();
  EXPECT_FALSE(SoundPlayer::IsMusicOn());
  // Drops the listener while the counter it refers to still exists; the field is static and would
  // otherwise keep a delegate that points to a dead local.
  SoundPlayer::option3Changed = nullptr;
}
}  // namespace
