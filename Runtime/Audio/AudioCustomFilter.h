#pragma once
// The script filter's side that sources and listeners use: the record behind a script filter
// unit (its user data) naming the source that plays it or the listener whose output carries
// it, and the lookup of a component's filter unit. The unit and its read callback are made by
// the audio module's custom-filter operations; until that module publishes itself no
// behaviour has a unit and these lookups find none.

#include "Platform/FMOD/FMOD.h"

class AudioListener;
class AudioSource;
class Component;

class AudioCustomFilter {
 public:
  virtual ~AudioCustomFilter() = default;

  /// The filter behind a unit (its user data), or null.
  static AudioCustomFilter* OfDSP(FMOD::DSP* dsp);

  AudioSource* GetPlayingSource() const { return m_PlayingSource; }
  void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
  AudioListener* GetUsingListener() const { return m_UsingListener; }
  void SetUsingListener(AudioListener* listener) { m_UsingListener = listener; }

 private:
  AudioSource* m_PlayingSource = nullptr;
  AudioListener* m_UsingListener = nullptr;
};

/// The script filter unit of a script behaviour (made on request when `create` is set), or
/// null for other components and scripts without one.
FMOD::DSP* GetComponentFilterDSP(Component& component, bool create);
