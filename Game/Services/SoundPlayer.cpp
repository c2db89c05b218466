/*
 * Plays music and single sounds through two audio sources on one host component, and keeps the
 * audio settings in PlayerPrefs. The state is static and set up by StaticCtor; Init then makes the
 * component the host, adds the sources and takes the volumes from the stored settings. The play
 * and stop methods call EnsureHost first, since the sources exist only after Init. A music change
 * or stop runs as a fade coroutine, with fadeRoutine holding the latest one so that the next can
 * replace it.
 */
#include "Game/Services/SoundPlayer.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/GameSettings.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
// Length of one fade step; the volume changes ten times a second.
constexpr float kFadeStepSeconds = 0.1f;

bool StoredFlag(const char* key, int32_t defaultValue) {
  // Only a stored 1 means on. The default counts while the key is absent.
  return VE::PlayerPrefs::GetInt(MakeManagedString(key), defaultValue) == 1;
}
void StoreFlag(const char* key, bool on) { VE::PlayerPrefs::SetInt(MakeManagedString(key), on ? 1 : 0); }
bool SourcePresent(VE::AudioSource* source) { return VE::Object::ImplicitToBool(source); }
}  // namespace

void SoundPlayer::StaticCtor() {
  option3Changed = nullptr;
  host = nullptr;
  clipCache = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, VE::AudioClip*>>();
  musicSource = nullptr;
  soundSource = nullptr;
  // Empty text stands for "no music"; PlayMusicBody and StopMusicBody keep to this and don't store
  // null.
  currentMusic = MakeManagedString("");
  fadeRoutine = nullptr;
  musicVolume = 1.0f;
  soundVolume = 1.0f;
}

void SoundPlayer::Init() {
  host = this;
  VE::GameObject* object = get_gameObject();
  // The sources stay silent until a sound is asked for: added while the host is inactive, with
  // play-on-awake off, so neither starts playing (and warning that it has no clip) as it joins.
  const bool active = object->get_activeSelf();
  object->SetActive(false);
  musicSource = object->AddComponentGeneric<VE::AudioSource>();
  musicSource->set_playOnAwake(false);
  soundSource = object->AddComponentGeneric<VE::AudioSource>();
  soundSource->set_playOnAwake(false);
  // The object gets back the active state it had before, so a host that was inactive is not
  // switched on here.
  object->SetActive(active);
  musicVolume = IsMusicOn() ? 1.0f : 0.0f;
  soundVolume = IsSoundOn() ? 1.0f : 0.0f;
  // Registers this component as the named sound player, so GameHelpers can reach it through the
  // interface.
  GameHelpers::SetSoundPlayer(ManagedCastChecked<INamedSoundPlayer>(this));
}

void SoundPlayer::PlayNamedSoundOfHost(ManagedString* name) { PlayNamedSound(name); }

void SoundPlayer::EnsureHostBody() {
  if (VE::Object::ImplicitToBool(host)) return;
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("SoundPlayer"));
  // The new component is not stored here, because Init sets host itself. The play methods use the
  // sources right after this, so Init must have run by the time the component has been added.
  object->AddComponentGeneric<SoundPlayer>();
  VE::Object::DontDestroyOnLoad(object);
  object->get_transform()->SetParent(ServicesParent::GetOrCreate(), true);
}

VE::AudioClip* SoundPlayer::GetClipBody(ManagedString* name) {
  // The dictionary does not accept a null key, so a missing name has to leave before the lookup.
  if (!name) return nullptr;
  VE::AudioClip* clip = nullptr;
  if (clipCache->TryGetValue(name, clip)) return clip;
  const std::string path = std::string(game_content::resource_folders::kSounds) + RuntimeApi::StringToUTF8(name);
  clip = VE::Resources::LoadGeneric<VE::AudioClip>(MakeManagedString(path.c_str()));
  if (!VE::Object::ImplicitToBool(clip)) clip = nullptr;
  // A failed load is cached as null too, so a missing clip is searched for once and not at each
  // play.
  clipCache->set_Item(name, clip);
  return clip;
}

void SoundPlayer::PlayMusicBody(ManagedString* name, bool loop, float fadeDuration, float delay) {
  EnsureHost();
  // A request for the music already chosen changes nothing, not even the loop flag, so a screen
  // can ask again without restarting the tune.
  if (ManagedStrings::Equals(name, currentMusic)) return;
  currentMusic = name ? name : MakeManagedString("");
  musicSource->set_clip(GetClip(name));
  musicSource->set_loop(loop);
  // The old fade has to stop first, or two coroutines would change the volume of the same source
  // against each other.
  if (fadeRoutine) host->StopCoroutineHandle(fadeRoutine);
  fadeRoutine = host->StartCoroutineEnumerator(host->Fade(musicSource, true, fadeDuration, delay));
}

void SoundPlayer::StopMusicBody(float fadeDuration) {
  EnsureHost();
  if (fadeRoutine) host->StopCoroutineHandle(fadeRoutine);
  // Forgetting the name lets the same music start again after the fade-out.
  currentMusic = MakeManagedString("");
  fadeRoutine = host->StartCoroutineEnumerator(host->Fade(musicSource, false, fadeDuration, 0.0f));
}

CoroutineBody SoundPlayer::FadeBody(VE::AudioSource* source, bool fadeIn, float duration, float delay) {
  // The volumes are read after the delay, so a music setting changed in the meantime still counts
  // for this fade.
  if (delay > 0.0f) co_yield RuntimeApi::New<VE::WaitForSeconds>(delay);
  const float start = fadeIn ? 0.0f : source->get_volume();
  const float target = fadeIn ? musicVolume : 0.0f;
  if (fadeIn) {
    source->set_volume(0.0f);
    // Playback starts even when the target is 0. With music switched off it runs silently, and
    // SetMusicOn can make it heard by raising the volume alone.
    source->PlayNow();
  }
  if (target == start) co_return;
  // The step count is cut to a whole number. A fade-in of 0.25 s to volume 1 gives 2 steps of 0.5,
  // about 0.2 s in all. Below 0.1 s there are no steps: the loop is skipped, the spare value of
  // stepSize goes unused and the volume jumps to the target.
  int32_t steps = int32_t(duration / kFadeStepSeconds);
  const float stepSize = steps != 0 ? (target - start) / float(steps) : 1.0f;
  while (steps > 0) {
    source->set_volume(source->get_volume() + stepSize);
    --steps;
    co_yield RuntimeApi::New<VE::WaitForSeconds>(kFadeStepSeconds);
  }
  // Sets the exact target, whatever rounding the added steps have left.
  musicSource->set_volume(target);
}

void SoundPlayer::PlaySoundBody(VE::AudioClip* clip) {
  EnsureHost();
  // The volume is set again at each play, so the sound follows the current soundVolume. A null
  // clip, as GetClip gives for a missing file, plays nothing.
  soundSource->set_volume(soundVolume);
  if (clip) soundSource->PlayOneShotFullVolume(clip);
}

bool SoundPlayer::IsMusicOnBody() { return StoredFlag(game_content::preferences::kMusicOn, 1); }
bool SoundPlayer::IsSoundOnBody() { return StoredFlag(game_content::preferences::kSoundOn, 1); }
// This option is off until the player turns it on; the other three start as on.
bool SoundPlayer::IsOption3OnBody() { return StoredFlag(game_content::preferences::kOption3On, 0); }
bool SoundPlayer::IsAudioOnBody() { return StoredFlag(game_content::preferences::kAudioOn, 1); }

// Before the host exists only the stored value and the volume field change; the host's
// wake-up reads them.
void SoundPlayer::SetMusicOnBody(bool on) {
  StoreFlag(game_content::preferences::kMusicOn, on);
  musicVolume = on ? 1.0f : 0.0f;
  if (SourcePresent(musicSource)) musicSource->set_volume(musicVolume);
}

void SoundPlayer::SetSoundOnBody(bool on) {
  StoreFlag(game_content::preferences::kSoundOn, on);
  soundVolume = on ? 1.0f : 0.0f;
  if (SourcePresent(soundSource)) soundSource->set_volume(soundVolume);
}

void SoundPlayer::SetOption3OnBody(bool on) {
  // The old value must be read before the store, or no change could be seen. Listeners are called
  // only on a real change, and by then they read the new value.
  const bool was = IsOption3On();
  StoreFlag(game_content::preferences::kOption3On, on);
  if (was != on)
    if (SoundOptionChanged* changed = option3Changed) changed->Invoke();
}

void SoundPlayer::SetAudioOnBody(bool on) {
  StoreFlag(game_content::preferences::kAudioOn, on);
  const float volume = on ? 1.0f : 0.0f;
  if (SourcePresent(musicSource)) musicSource->set_volume(volume);
  if (SourcePresent(soundSource)) soundSource->set_volume(volume);
}
}  // namespace Game
