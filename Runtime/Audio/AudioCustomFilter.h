#pragma once
// The script filter: a script whose class has "OnAudioFilterRead" is wrapped in an
// AudioCustomFilter that owns a kit unit; the unit's read callback hands each block to the
// script as a managed float array and copies the script's result back. The unit sits on a
// source's wet group or on the listener's output. The read callback runs on the kit's mixer
// thread (attached to the managed runtime for the block); everything else on the main thread.
//
// The unit runs only while its owner is enabled, mirrored in an atomic by SetBypass. Cleanup
// waits for a block in progress (the filter mutex) before it releases the unit. A script that
// throws gets its exception logged and its block written as silence.

#include <atomic>
#include <cstdint>

#include "Platform/FMOD/FMOD.h"

class AudioListener;
class AudioSource;
class Component;
class GameBehaviour;
struct ManagedArray;
struct ManagedMethod;

/// A new managed float array, or null before the managed classes exist.
ManagedArray* NewManagedFloatArray(int32_t length);

class AudioCustomFilter {
 public:
  explicit AudioCustomFilter(GameBehaviour* owner);
  virtual ~AudioCustomFilter();
  AudioCustomFilter(const AudioCustomFilter&) = delete;
  AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

  /// Makes the unit (bypassed) unless audio is disabled; stores the scripting domain.
  void Init();
  FMOD::DSP* GetOrCreateDSP();
  FMOD::DSP* GetDSP() const { return m_DSP; }
  /// Stops a source that plays the unit, then releases the unit.
  void Cleanup();
  /// Releases the unit (after a block in progress) and forgets its users; a later
  /// GetOrCreateDSP makes a new one.
  void ReleaseUnit();
  /// The unit's bypass switch, following the owner's enabled state.
  void SetBypass(bool bypass);

  /// The filter behind a unit (its user data), or null.
  static AudioCustomFilter* OfDSP(FMOD::DSP* dsp);
  static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                  int outChannels);

  GameBehaviour* GetOwner() const { return m_Owner; }
  AudioSource* GetPlayingSource() const { return m_PlayingSource; }
  void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
  AudioListener* GetUsingListener() const { return m_UsingListener; }
  void SetUsingListener(AudioListener* listener) { m_UsingListener = listener; }
  bool IsInCallback() const { return m_InCallback.load(std::memory_order_relaxed) != 0; }

 private:
  void* m_Domain = nullptr;
  FMOD::DSP* m_DSP = nullptr;
  GameBehaviour* m_Owner = nullptr;
  std::atomic<uint16_t> m_InCallback{0};
  AudioSource* m_PlayingSource = nullptr;
  AudioListener* m_UsingListener = nullptr;
  // Read by the mixer thread: the owner's enabled state, its script method and managed object.
  std::atomic<bool> m_OwnerEnabled{false};
  const ManagedMethod* m_Method = nullptr;
  uint32_t m_Instance = 0;  // strong handle
  int32_t m_OwnerInstanceID = 0;
};

/// The script filter unit of a script behaviour (made on request when `create` is set), or
/// null for other components and scripts without one.
FMOD::DSP* GetComponentFilterDSP(Component& component, bool create);

/// The filter array of the script sample-buffer cache: made for the kit's block (DSP buffer
/// length × the larger of the output and maximum input channel counts) under both locks, and
/// let go when the kit stops.
void AllocateScriptFilterArray();
void ReleaseScriptFilterArray();
/// The kit's stop: every filter lets its unit go (remade on demand after a restart).
void ReleaseAllScriptFilterUnits();
