/*
 * Runs a script's audio filter method as a DSP unit inside the kit's mixer. Each filter captures
 * its owner's method, instance handle and ID when built, then creates a unit whose user data
 * points back to it. For every block the kit calls the read callback, which copies the input into
 * a managed array, invokes the script and copies the result out. All filters share one cached
 * array under the filter mutex, and an atomic flag tells the callback whether the owner is
 * enabled. Teardown releases the units before the array they use.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitCall.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

// Gives null while the scripting manager or its float class is unavailable; callers must handle
// that.
ScriptingArrayPtr NewManagedFloatArray(int32_t length) {
  AssemblyManager* scripting = FindAssemblyManager();
  if (!scripting || !scripting->GetCommonClasses().floatClass) return nullptr;
  return ScriptingArray::New(scripting->GetCommonClasses().floatClass, sizeof(float), length);
}

namespace {
constexpr const char* kSourcePath = "Runtime/Audio/AudioCustomFilter";

// The cached filter array (under the filter mutex).
uint32_t s_FilterArrayHandle = 0;
// Counted in floats over all channels, not in frames.
int32_t s_FilterArrayLength = 0;

// Every live filter (main thread), so that the kit's stop can take their units first.
std::vector<AudioCustomFilter*>& Filters() {
  static std::vector<AudioCustomFilter*> filters;
  return filters;
}

/// The cached array when its length is n, else a fresh one of n elements (not cached).
ScriptingArrayPtr GetFilterArray(int32_t n) {
  // A block of 1024 frames with two channels needs 2048 floats and hits a cache of that length.
  // Any other size costs a managed allocation per block, made on the thread that runs the
  // callback.
  if (s_FilterArrayHandle && s_FilterArrayLength == n)
    return reinterpret_cast<ScriptingArrayPtr>(GetScriptingGCHandleTarget(s_FilterArrayHandle));
  return NewManagedFloatArray(n);
}
}  // namespace

void AllocateScriptFilterArray() {
  AudioManager* manager = GetAudioManagerPtr();
  if (!manager || manager->IsAudioDisabled() || !manager->GetFMODSystem()) return;
  // The kit is asked first: its mixer takes the filter mutex under the kit's lock.
  unsigned int length = 0;
  int blocks = 0, outputs = 0, inputs = 0;
  manager->GetFMODSystem()->getDSPBufferSize(&length, &blocks);
  manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr);
  ScriptBufferManager& buffers = GetScriptBufferManager();
  std::lock_guard<std::recursive_mutex> filter(buffers.FilterMutex());
  std::lock_guard<std::recursive_mutex> reader(buffers.PCMReaderMutex());
  // Sized for the larger of the output and input channel counts: 1024 frames with 2 outputs and 1
  // input give 2048.
  const int32_t n = static_cast<int32_t>(length) * std::max(outputs, inputs);
  // Every newly made unit comes through here, so an unchanged format must cost nothing.
  if (s_FilterArrayHandle && s_FilterArrayLength == n) return;
  ScriptingArrayPtr array = NewManagedFloatArray(n);
  // The new array is made before the old handle is freed, so a failed allocation leaves the
  // previous cache usable.
  if (!array) return;
  if (s_FilterArrayHandle) FreeScriptingGCHandle(s_FilterArrayHandle);
  s_FilterArrayHandle = CreateScriptingGCHandle(reinterpret_cast<ScriptingObjectPtr>(array));
  s_FilterArrayLength = n;
}

void ReleaseScriptFilterArray() {
  ScriptBufferManager& buffers = GetScriptBufferManager();
  std::lock_guard<std::recursive_mutex> filter(buffers.FilterMutex());
  if (s_FilterArrayHandle) FreeScriptingGCHandle(s_FilterArrayHandle);
  // Handle and length are cleared together, so the next allocation request builds a new array
  // instead of matching the old length.
  s_FilterArrayHandle = 0;
  s_FilterArrayLength = 0;
}

// The enabled state has to be read before Init, which uses it to choose the unit's bypass. Method,
// instance handle and ID are copied so that the read callback never has to touch the owner object.
AudioCustomFilter::AudioCustomFilter(GameBehaviour* owner) : m_Owner(owner) {
  Filters().push_back(this);
  if (owner) {
    m_OwnerEnabled = owner->GetEnabled();
    m_Method = owner->GetCachedMethod(kScriptOnAudioFilterRead).m_Method;
    m_OwnerInstanceID = owner->GetInstanceID();
    if (ScriptingObjectPtr instance = owner->GetInstance()) m_Instance = CreateScriptingGCHandle(instance);
  }
  Init();
}

AudioCustomFilter::~AudioCustomFilter() {
  // The unit goes first because its callback resolves the instance handle that is freed next.
  Cleanup();
  if (m_Instance) FreeScriptingGCHandle(m_Instance);
  Filters().erase(std::remove(Filters().begin(), Filters().end(), this), Filters().end());
}

void ReleaseAllScriptFilterUnits() {
  // Filters stay registered and keep their enabled flag, so GetOrCreateDSP can make each unit
  // again after the kit restarts. ReleaseUnit does not change the list being walked.
  for (AudioCustomFilter* filter : Filters()) filter->ReleaseUnit();
  ReleaseScriptFilterArray();
}

void AudioCustomFilter::ReleaseUnit() {
  if (!m_DSP) return;
  m_PlayingSource = nullptr;
  m_UsingListener = nullptr;
  { std::lock_guard<std::recursive_mutex> wait(GetScriptBufferManager().FilterMutex()); }
  // The filter mutex is no longer held here. The mixer takes it under the kit's own lock, so
  // calling into the kit while holding it could deadlock.
  VELTO_AUDIO_KIT_CALL(m_DSP->release());
  m_DSP = nullptr;
}

// Makes the unit if there is none; with audio disabled or no kit system it changes nothing, and a
// later GetOrCreateDSP tries again.
void AudioCustomFilter::Init() {
  const AudioManager* manager = GetAudioManagerPtr();
  if (!manager || manager->IsAudioDisabled() || !manager->GetFMODSystem()) return;
  if (!m_DSP) {
    FMOD_DSP_DESCRIPTION dspdesc{};
    // The description is zeroed and the copy stops one byte short, so the name stays terminated.
    std::strncpy(dspdesc.name, "ScriptFilter", sizeof dspdesc.name - 1);
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    // The callback and OfDSP find the filter through this pointer, so the object must stay at its
    // address while the unit exists.
    dspdesc.userdata = this;
    FMOD_RESULT result = GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP);
    VELTO_AUDIO_KIT_CALL(result);
    if (result != FMOD_OK) {
      m_DSP = nullptr;
    } else {
      // Bypassed unless its owner is enabled (a unit remade after a restart keeps its state).
      m_DSP->setBypass(!m_OwnerEnabled.load(std::memory_order_relaxed));
    }
    AllocateScriptFilterArray();
  }
  // Kept for the callback, which attaches the kit's thread to this domain before touching managed
  // objects.
  m_Domain = GetCurrentManagedDomain();
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP() {
  if (!m_DSP) Init();
  return m_DSP;
}

void AudioCustomFilter::SetBypass(bool bypass) {
  // The flag is stored even without a unit, so one made later starts in the right state.
  m_OwnerEnabled.store(!bypass, std::memory_order_relaxed);
  if (m_DSP) VELTO_AUDIO_KIT_CALL(m_DSP->setBypass(bypass));
}

void AudioCustomFilter::Cleanup() {
  if (!m_DSP) return;
  // The source is stopped while the unit still exists. With no unit the whole method does nothing,
  // and the enabled flag keeps its value.
  if (m_PlayingSource) m_PlayingSource->Stop(true);
  m_PlayingSource = nullptr;
  // A block already running finishes before the unit goes; later blocks see the filter off.
  m_OwnerEnabled.store(false, std::memory_order_relaxed);
  ReleaseUnit();
}

// The user data is cast unchecked, so pass only units made by Init; null or a failed query gives
// null.
AudioCustomFilter* AudioCustomFilter::OfDSP(FMOD::DSP* dsp) {
  void* data = nullptr;
  if (!dsp || dsp->getUserData(&data) != FMOD_OK) return nullptr;
  return static_cast<AudioCustomFilter*>(data);
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                            int inChannels, int /*outChannels*/) {
  void* data = nullptr;
  if (!state || !state->instance || state->instance->getUserData(&data) != FMOD_OK || !data) return FMOD_OK;
  auto* filter = static_cast<AudioCustomFilter*>(data);
  // A cheap test that spares disabled filters the attach and the lock. It is repeated under the
  // mutex, because the owner may be disabled while this thread waits.
  if (!filter->m_OwnerEnabled.load(std::memory_order_relaxed)) return FMOD_OK;
  filter->m_InCallback.store(1, std::memory_order_relaxed);
  const bool attach = !CurrentThreadIsMainThread();
  if (attach) AttachCurrentThreadToManagedDomain(filter->m_Domain);
  {
    // Held through the script call because every filter may be using the same cached array; script
    // filters therefore run one at a time.
    std::lock_guard<std::recursive_mutex> guard(GetScriptBufferManager().FilterMutex());
    const size_t n = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
    bool written = false;
    ScriptingObjectPtr instance = filter->m_Instance ? GetScriptingGCHandleTarget(filter->m_Instance) : nullptr;
    if (filter->m_OwnerEnabled.load(std::memory_order_relaxed) && instance && filter->m_Method) {
      if (ScriptingArrayPtr array = GetFilterArray(static_cast<int32_t>(n))) {
        auto* samples = static_cast<float*>(ScriptingArray::ElementAddress(array, 0, sizeof(float)));
        // The script edits the samples in place: 1024 frames of two channels are 2048 floats, or
        // 8192 bytes, copied in and, on success, back out.
        std::memcpy(samples, in, n * sizeof(float));
        ScriptingInvocation invocation(MakeScriptingMethod(filter->m_Method));
        invocation.targetObject = instance;
        invocation.instanceIDForException = filter->m_OwnerInstanceID;
        invocation.arguments.AddArray(array);
        invocation.arguments.AddInt(inChannels);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (!exception) {
          std::memcpy(out, samples, n * sizeof(float));
          written = true;
        }
      }
    }
    // A throwing script leaves silence, never the previous block.
    if (!written) std::memset(out, 0, n * sizeof(float));
  }
  filter->m_InCallback.store(0, std::memory_order_relaxed);
  // Detaching waits until the block above has finished with its managed objects, and undoes only
  // an attach made here; the main thread is left alone.
  if (attach) DetachCurrentThreadFromManagedRuntime();
  return FMOD_OK;
}

FMOD::DSP* GetComponentFilterDSP(Component& component, bool create) {
  // The class check is what makes the downcast below valid; other components yield null.
  if (!IsDerivedFrom(component.GetClassID(), kGameBehaviourClassID)) return nullptr;
  auto& behaviour = static_cast<GameBehaviour&>(component);
  return static_cast<FMOD::DSP*>(create ? behaviour.GetOrCreateAudioCustomFilter() : behaviour.GetAudioFilterDSP());
}
