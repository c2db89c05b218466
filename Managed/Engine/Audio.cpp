// Internal calls of VeltoEngine.AudioSource over the engine's audio source. A destroyed source
// raises the missing-object exception.
#include "Managed/Engine/Audio.h"

#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

::AudioSource& Source(ScriptingObjectPtr self) { return NativeReceiver<::AudioSource>(self); }
/// The source's instance id for a warning, 0 when its native object is gone.
int32_t InstanceIDForWarning(ScriptingObjectPtr self) {
  // Uses the optional lookup, not Source, so that composing a warning does not itself raise for a
  // missing object.
  Object* native = OptionalNativeObject(self);
  return native ? native->GetInstanceID() : 0;
}

float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self) { return Source(self).GetVolume(); }
void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float value) { Source(self).SetVolume(value); }

void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float value) {
  // Infinite and NaN pitches are dropped with a warning before the source is looked up, so for
  // such values a destroyed source gets the warning and no exception.
  if (std::isinf(value)) {
    WarningStringObject("Attempt to set pitch to infinite value from script ignored!", InstanceIDForWarning(self));
    return;
  }
  if (std::isnan(value)) {
    WarningStringObject("Attempt to set pitch to NaN value from script ignored!", InstanceIDForWarning(self));
    return;
  }
  Source(self).SetPitch(value);
}

void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip) {
  ::AudioSource& source = Source(self);
  // With no native object, or one that is not an AudioClip, the cast gives null, and that null is
  // still handed to the source.
  source.SetAudioClip(dynamic_cast<::AudioClip*>(OptionalNativeObject(clip)));
}

void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay) {
  // The warning does not stop playback; the delay is still honoured below.
  if (delay != 0)
    WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                        InstanceIDForWarning(self));
  // The delay is divided by 44100 and negated: 22050 reaches the source as -0.5, and 0 as a zero
  // that compares equal to 0.0.
  Source(self).Play(-static_cast<double>(delay) / 44100.0);
}

void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale) {
  ::AudioSource& source = Source(self);
  // Unlike the clip setter, a missing clip makes this a no-op. The source is resolved first, so a
  // destroyed one raises even then.
  if (auto* native = dynamic_cast<::AudioClip*>(OptionalNativeObject(clip))) source.PlayOneShot(native, volumeScale);
}

void AudioSource_Set_Custom_PropLoop(ScriptingObjectPtr self, bool value) { Source(self).SetLoop(value); }
void AudioSource_Set_Custom_PropPlayOnAwake(ScriptingObjectPtr self, bool value) { Source(self).SetPlayOnAwake(value); }
void AudioSource_Set_Custom_PropPriority(ScriptingObjectPtr self, int32_t value) { Source(self).SetPriority(value); }

}  // namespace

// Adjacent string literals are joined, so "get_volume" registers as
// "VeltoEngine.AudioSource::get_volume"; the name argument must therefore be a literal.
#define VELTO_AUDIO_SOURCE_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.AudioSource::" name, function)
VELTO_AUDIO_SOURCE_CALL("get_volume", AudioSource_Get_Custom_PropVolume);
VELTO_AUDIO_SOURCE_CALL("set_volume", AudioSource_Set_Custom_PropVolume);
VELTO_AUDIO_SOURCE_CALL("set_pitch", AudioSource_Set_Custom_PropPitch);
VELTO_AUDIO_SOURCE_CALL("set_clip", AudioSource_Set_Custom_PropClip);
VELTO_AUDIO_SOURCE_CALL("Play", AudioSource_CUSTOM_Play);
VELTO_AUDIO_SOURCE_CALL("PlayOneShot", AudioSource_CUSTOM_PlayOneShot);
VELTO_AUDIO_SOURCE_CALL("set_loop", AudioSource_Set_Custom_PropLoop);
VELTO_AUDIO_SOURCE_CALL("set_playOnAwake", AudioSource_Set_Custom_PropPlayOnAwake);
VELTO_AUDIO_SOURCE_CALL("set_priority", AudioSource_Set_Custom_PropPriority);
#undef VELTO_AUDIO_SOURCE_CALL
