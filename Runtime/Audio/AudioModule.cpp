#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/mixer/AudioMixerGroup.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Player/PlayerLoop.h"

namespace {

/// The audio module as the core sees it: clips fed from web downloads and the script filters of
/// behaviours with "OnAudioFilterRead".
class AudioModule final : public IAudio {
 public:
  Object* CreateAudioClip(AudioWebRequest* source, bool stream, bool secondFlag, int32_t audioType) override {
    if (!source) return nullptr;
    auto* clip =
        static_cast<AudioClip*>(CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (!clip) return nullptr;
    // Only the platform's own request keeps the clip's 3D flag.
    if (!source->IsPlatformRequest()) clip->m_Legacy3D = false;
    clip->ResetToDefaults();
    if (!clip->InitStream(source, nullptr, stream, secondFlag, audioType)) {
      DestroyObject(clip);
      return nullptr;
    }
    return clip;
  }
  void* CreateCustomFilter(Object& behaviour) override {
    return new AudioCustomFilter(static_cast<GameBehaviour*>(&behaviour));
  }
  void* GetOrCreateCustomFilterDSP(void* filter) override {
    return filter ? static_cast<AudioCustomFilter*>(filter)->GetOrCreateDSP() : nullptr;
  }
  void* GetCustomFilterDSP(void* filter) override {
    return filter ? static_cast<AudioCustomFilter*>(filter)->GetDSP() : nullptr;
  }
  void DeleteAudioObject(void* filter) override { delete static_cast<AudioCustomFilter*>(filter); }
  void SetDSPBypass(void* dsp, bool bypass) override {
    auto* unit = static_cast<FMOD::DSP*>(dsp);
    if (AudioCustomFilter* filter = AudioCustomFilter::OfDSP(unit))
      filter->SetBypass(bypass);
    else if (unit)
      unit->setBypass(bypass);
  }
};

AudioModule* s_Module = nullptr;

}  // namespace

void PublishAudioModule() {
  if (s_Module) return;
  s_Module = new AudioModule;
  SetAudioInterface(s_Module);
}

void UnpublishAudioModule() {
  if (!s_Module) return;
  SetAudioInterface(nullptr);
  delete s_Module;
  s_Module = nullptr;
}

void StopAllAudioSources() {
  if (AudioManager* manager = GetAudioManagerPtr())
    manager->GetLiveSources().ForEach([](AudioSource& source) { source.Stop(true); });
}

void RegisterAudioClasses() {
  AddClassImplementation(MakeClassImplementation<AudioManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<SampleClip>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioClip>(
      +[] { AudioClip::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioBehaviour>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioListener>(&AudioListener::InitializeClass, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioSource>(&AudioSource::InitializeClass, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AudioMixerGroup>(nullptr, nullptr, nullptr));
}

void RegisterAudioModule() {
  RegisterAudioClasses();
  InstallAudioScriptingHooks();
  ModuleCallbackLists& modules = GetModuleCallbackLists();
  modules.reserved.Register(+[] {});
  modules.initialize.Register(&PublishAudioModule);
  modules.cleanup.Register(&UnpublishAudioModule);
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
