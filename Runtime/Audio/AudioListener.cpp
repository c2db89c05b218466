/*
 * Passes the listener's position, velocity and orientation to the audio manager and puts the
 * filters of its game object on the manager's FX group. AddToManager registers the listener,
 * attaches the filters and sends a first update; after that either Update or FixedUpdate does the
 * work, depending on the velocity update mode. The position kept from one update gives the
 * velocity in the next. A component added later triggers ApplyFilters again through the registered
 * message.
 */
#include "Runtime/Audio/AudioListener.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCall.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
constexpr const char* kSourcePath = "Runtime/Audio/AudioListener";

/// The built-in filter side of a component derived from the filter base, or null.
AudioBuiltinFilter* BuiltinFilterOf(Component* component) {
  if (!component || !IsDerivedFrom(component->GetClassID(), kAudioFilterClassID)) return nullptr;
  return dynamic_cast<AudioBuiltinFilter*>(component);
}

void HandleDidAddComponent(Object* receiver, int32_t, MessageData&) {
  static_cast<AudioListener*>(receiver)->ApplyFilters();
}
}  // namespace

AudioBehaviour::AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
AudioBehaviour::~AudioBehaviour() = default;

template <class TransferFunction>
void AudioBehaviour::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
AudioListener::~AudioListener() = default;

template <class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

void AudioListener::InitializeClass() {
  RegisterMessageCallback(kAudioListenerClassID, kOnDidAddComponent, &HandleDidAddComponent, kMessageParameterNone);
}

void AudioListener::AddToManager() {
  // The first update then reports no velocity.
  if (const Transform* transform = GetTransform()) m_LastPosition = transform->GetPosition();
  AudioManager* manager = GetAudioManagerPtr();
  if (!manager) return;
  manager->AddAudioListener(this);
  ApplyFilters();
  DoUpdate();
}

void AudioListener::RemoveFromManager() {
  if (AudioManager* manager = GetAudioManagerPtr()) manager->RemoveAudioListener(this);
}

int32_t AudioListener::ResolveUpdateMode() {
  // Mode 0 means undecided: it is settled on first use and stored, so a nonzero choice is not
  // looked at again.
  if (m_VelocityUpdateMode == 0) m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
  return m_VelocityUpdateMode;
}

void AudioListener::Update() {
  // Mode 2 follows the frame and mode 1 the fixed step, so a given mode is served by only one of
  // the two hooks.
  if (ResolveUpdateMode() == 2) DoUpdate();
}
void AudioListener::FixedUpdate() {
  if (ResolveUpdateMode() == 1) DoUpdate();
}

// Without a transform or manager m_LastPosition stays as it was, and the next update measures from
// there. For the low-pass at the end, level 0.5 gives 22000 - 10995 = 11005 Hz.
void AudioListener::DoUpdate() {
  const Transform* transform = GetTransform();
  AudioManager* manager = GetAudioManagerPtr();
  if (!transform || !manager) return;
  const Vector3f position = transform->GetPosition();
  m_WorldToLocal = transform->GetWorldToLocalMatrix();
  const TimeManager* time = GetTimeManager();
  // A frame time near zero would blow up the velocity, so the factor falls back to 1. Otherwise
  // 0.5 units in 0.02 s give 0.5 × 50 = 25 units per second.
  const float inverseDelta = time && time->GetDeltaTime() > 0.00001f ? time->GetInvDeltaTime() : 1.0f;
  m_LastVelocity = (position - m_LastPosition) * inverseDelta;
  const Vector3f up = NormalizeSafe(transform->TransformDirection(Vector3f(0, 1, 0)));
  const Vector3f forward = NormalizeSafe(transform->TransformDirection(Vector3f(0, 0, 1)));
  manager->SetListenerAttributes(position, m_LastVelocity, forward, up);
  // Stored only after the velocity is worked out; any earlier and the difference would be zero.
  m_LastPosition = position;
  // A low-pass filter on the listener follows its level: 22 kHz open down to 10 Hz.
  if (const GameObject* gameObject = GetGameObjectPtr())
    if (const AudioBuiltinFilter* lowPass =
            BuiltinFilterOf(gameObject->QueryComponentDerivedFrom(kAudioLowPassFilterClassID)))
      if (FMOD::DSP* dsp = lowPass->GetFilterDSP())
        VELTO_AUDIO_KIT_CALL(
            dsp->setParameter(0, 22000.0f - 21990.0f * std::clamp(lowPass->GetLowPassLevel(), 0.0f, 1.0f)));
}

void AudioListener::ApplyFilters() {
  AudioManager* manager = GetAudioManagerPtr();
  GameObject* gameObject = GetGameObjectPtr();
  if (!manager || !manager->IsRunning() || !gameObject) return;
  for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i) {
    Component& component = gameObject->GetComponentAtIndex(i);
    FMOD::DSP* dsp = nullptr;
    AudioCustomFilter* filter = nullptr;
    if (const AudioBuiltinFilter* builtin = BuiltinFilterOf(&component)) {
      dsp = builtin->GetFilterDSP();
    } else {
      // The script's unit is made here if it does not exist yet; components that are no filter
      // give null and are skipped.
      dsp = GetComponentFilterDSP(component, true);
      filter = AudioCustomFilter::OfDSP(dsp);
    }
    if (!dsp) continue;
    // A script filter a source already uses stays with that source.
    if (filter && filter->GetPlayingSource()) continue;
    if (filter) filter->SetUsingListener(this);
    // This method runs again whenever a component is added, so the unit may already be attached;
    // it is taken off before it goes back on.
    VELTO_AUDIO_KIT_CALL(dsp->remove());
    VELTO_AUDIO_KIT_CALL(GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
  }
}

void AudioListener::RemoveFilters() {
  GameObject* gameObject = GetGameObjectPtr();
  if (!gameObject) return;
  // Only built-in filters give up their units here; script filters are left as they are.
  for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    if (AudioBuiltinFilter* builtin = BuiltinFilterOf(&gameObject->GetComponentAtIndex(i))) builtin->ReleaseFilterDSP();
}

VELTO_INSTANTIATE_TRANSFER(AudioBehaviour)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AudioBehaviour)
VELTO_INSTANTIATE_TRANSFER(AudioListener)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AudioListener)
