#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/PlayerLoop.h"

void RegisterAudioClasses() {
  AddClassImplementation(MakeClassImplementation<AudioManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<SampleClip>(nullptr, nullptr, nullptr));
  AddClassImplementation(
      MakeClassImplementation<AudioClip>(+[] { AudioClip::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioBehaviour>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioListener>(&AudioListener::InitializeClass, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioSource>(&AudioSource::InitializeClass, nullptr, nullptr));
}

void RegisterAudioModule() {
  RegisterAudioClasses();
  PlayerLoopServices& loop = GetPlayerLoopServices();
  loop.audioFixedUpdate = +[] {
    if (AudioManager* manager = GetAudioManagerPtr()) manager->FixedUpdate();
  };
  loop.audioUpdate = +[] {
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager) return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager()) sounds->Update();
  };
}

void SetAudioPlayerPause(bool paused) {
  if (AudioManager* manager = GetAudioManagerPtr()) manager->SetPause(paused);
}
