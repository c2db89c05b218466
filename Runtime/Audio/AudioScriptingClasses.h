#pragma once
// The managed methods and classes the audio code calls back into: the clip's sample-reader and
// set-position invokers, the configuration-changed invoker of the audio settings and the camera
// device class. The table is built on first use on the main thread and again whenever the
// managed classes are set up; kit threads only read it.

#include <cstdint>
#include <memory>

#include "Runtime/Scripting/ScriptingTypes.h"

class AudioClip;
class AudioClipScriptMethods;

struct AudioScriptingClasses {
  ScriptingMethodPtr invokePCMReaderCallback_Internal;
  ScriptingMethodPtr invokePCMSetPositionCallback_Internal;
  ScriptingMethodPtr invokeOnAudioConfigurationChanged;
  ScriptingClassPtr webCamDevice = nullptr;
};

/// The current table, built (and its set-up and tear-down registered with the managed class
/// callbacks) on the first call.
const AudioScriptingClasses& GetAudioScriptingClasses();

/// The script methods of a clip whose managed object holds the sample callbacks: each read
/// fills a managed float array through the clip's reader, each seek reaches its set-position
/// callback. Null when the clip has no managed object.
std::unique_ptr<AudioClipScriptMethods> CreateManagedAudioClipScriptMethods(AudioClip& clip);
/// Makes the clip script-generated over its managed callbacks; false (with the clip's error)
/// when it cannot be.
bool InitManagedScriptGeneratedClip(AudioClip& clip, int32_t samples, int32_t channels, int32_t frequency, bool stream);

/// The audio manager's configuration notice reaching AudioSettings.InvokeOnAudioConfigurationChanged
/// (nothing before the managed classes exist).
void InvokeManagedAudioConfigurationChanged(bool deviceWasChanged);
/// Installs the notice and the kit threads' managed attach for the script sample callbacks
/// (module registration).
void InstallAudioScriptingHooks();
