#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Scripting/GameBehaviour.h"

AudioCustomFilter* AudioCustomFilter::OfDSP(FMOD::DSP* dsp) {
  void* data = nullptr;
  if (!dsp || dsp->getUserData(&data) != FMOD_OK) return nullptr;
  return static_cast<AudioCustomFilter*>(data);
}

FMOD::DSP* GetComponentFilterDSP(Component& component, bool create) {
  if (!IsDerivedFrom(component.GetClassID(), kGameBehaviourClassID)) return nullptr;
  auto& behaviour = static_cast<GameBehaviour&>(component);
  return static_cast<FMOD::DSP*>(create ? behaviour.GetOrCreateAudioCustomFilter() : behaviour.GetAudioFilterDSP());
}
