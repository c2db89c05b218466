#pragma once
// The audio components' base and the ear of the scene. An enabled listener is registered with
// the audio manager, tells the kit (listener 0) where it is, how fast it moves and where it
// faces, and hangs the script filters of its game object into "FX_IgnoreVol". With several
// enabled listeners each writes the kit's listener in turn; the last update of a frame wins.
// Main thread only.

#include <cstdint>

#include "Runtime/Audio/AudioRegistry.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"

namespace FMOD {
class DSP;
}

/// Ids of the built-in filter components: their base and its low-pass kind.
inline constexpr int32_t kAudioFilterClassID = 181;
inline constexpr int32_t kAudioLowPassFilterClassID = 169;

/// What the listener needs of a built-in filter component (a class derived from 181; this build
/// registers none of them, so only such a class's implementer provides one): its kit unit and,
/// for the low-pass kind, its current level.
class AudioBuiltinFilter {
 public:
  virtual FMOD::DSP* GetFilterDSP() const = 0;
  /// Releases the unit (the kit is stopping).
  virtual void ReleaseFilterDSP() = 0;
  virtual float GetLowPassLevel() const { return 0.0f; }

 protected:
  ~AudioBuiltinFilter() = default;
};

class AudioBehaviour : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)

 public:
  AudioBehaviour(MemoryLabel label, ObjectCreationMode mode);
  ~AudioBehaviour() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

class AudioListener : public AudioBehaviour {
  VELTO_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)

 public:
  AudioListener(MemoryLabel label, ObjectCreationMode mode);
  ~AudioListener() override;

  void AddToManager() override;
  void RemoveFromManager() override;
  /// The frame hook (mode 2) and the fixed-step hook (mode 1), run by the audio manager.
  void Update() override;
  void FixedUpdate() override;

  /// Pushes position, velocity, forward and up to the kit.
  void DoUpdate();
  /// Connects the game object's filter units (built-in and script ones) to "FX_IgnoreVol".
  void ApplyFilters();
  /// Lets the built-in filter components of the game object release their units.
  void RemoveFilters();

  const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
  const Vector3f& GetLastPosition() const { return m_LastPosition; }
  const Vector3f& GetLastVelocity() const { return m_LastVelocity; }
  int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
  AudioListNode<AudioListener>& GetNode() { return m_Node; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

 private:
  int32_t ResolveUpdateMode();

  Vector3f m_LastPosition{0, 0, 0};
  Vector3f m_LastVelocity{0, 0, 0};
  int32_t m_VelocityUpdateMode = 0;  // 0 automatic (resolved on first use), 1 fixed steps, 2 frames
  Matrix4x4f m_WorldToLocal{Matrix4x4f::kInitIdentity};
  AudioListNode<AudioListener> m_Node{this};
};
