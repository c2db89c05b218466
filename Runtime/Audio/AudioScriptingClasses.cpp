#include "Runtime/Audio/AudioScriptingClasses.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

std::atomic<AudioScriptingClasses*> s_Current{nullptr};
std::mutex s_BuildMutex;
bool s_Registered = false;
// Tables replaced by a rebuild: a kit thread may still read one, so they go at tear-down.
std::vector<AudioScriptingClasses*> s_Retired;

void FreeTable(AudioScriptingClasses* table) {
  table->~AudioScriptingClasses();
  FreeMemory(table, kMemScriptManager);
}

void FreeAudioScriptingClasses() {
  if (AudioScriptingClasses* current = s_Current.exchange(nullptr, std::memory_order_acq_rel)) FreeTable(current);
  for (AudioScriptingClasses* retired : s_Retired) FreeTable(retired);
  s_Retired.clear();
}

void BuildAudioScriptingClasses() {
  void* memory = AllocateMemory(sizeof(AudioScriptingClasses), kMemScriptManager, alignof(AudioScriptingClasses),
                                __FILE__, __LINE__);
  auto* table = new (memory) AudioScriptingClasses();
  const char* kAssembly = "VeltoEngine.dll";
  table->invokePCMReaderCallback_Internal =
      FindScriptingMethodOrError(kAssembly, "VeltoEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
  table->invokePCMSetPositionCallback_Internal =
      FindScriptingMethodOrError(kAssembly, "VeltoEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
  table->invokeOnAudioConfigurationChanged =
      FindScriptingMethodOrError(kAssembly, "VeltoEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
  table->webCamDevice = FindScriptingClass(kAssembly, "VeltoEngine", "WebCamDevice");
  if (AudioScriptingClasses* previous = s_Current.exchange(table, std::memory_order_acq_rel))
    s_Retired.push_back(previous);
}

/// A clip's script methods over its managed callbacks. Both calls come under the PCM-reader
/// lock; the reader's managed array is kept while the block length stays the same.
class ManagedClipMethods final : public AudioClipScriptMethods {
 public:
  ManagedClipMethods(ScriptingObjectPtr clip, int32_t instanceID)
      : m_Clip(CreateScriptingGCHandle(clip)), m_InstanceID(instanceID), m_Domain(GetCurrentManagedDomain()) {}
  ~ManagedClipMethods() override {
    FreeScriptingGCHandle(m_Clip);
    if (m_Array) FreeScriptingGCHandle(m_Array);
  }
  ManagedClipMethods(const ManagedClipMethods&) = delete;
  ManagedClipMethods& operator=(const ManagedClipMethods&) = delete;

  bool ReadPCM(float* samples, size_t count, std::string*) override {
    const ScriptingMethodPtr method = GetAudioScriptingClasses().invokePCMReaderCallback_Internal;
    ScriptingObjectPtr clip = GetScriptingGCHandleTarget(m_Clip);
    if (!method || !clip) return false;  // nothing managed to read from: the buffer stays
    ScriptingArrayPtr array = ArrayOfLength(count);
    if (!array) return false;
    auto* managed = static_cast<float*>(ScriptingArray::ElementAddress(array, 0, sizeof(float)));
    // The array is reused: cleared first, so a clip without a reader (or one that writes
    // nothing) plays silence, never an earlier block.
    if (count) std::memset(managed, 0, count * sizeof(float));
    if (!Invoke(method, clip, [array](ScriptingArguments& arguments) { arguments.AddArray(array); })) return false;
    if (count) std::memcpy(samples, managed, count * sizeof(float));
    return true;
  }
  bool SetPosition(int32_t position, std::string*) override {
    const ScriptingMethodPtr method = GetAudioScriptingClasses().invokePCMSetPositionCallback_Internal;
    ScriptingObjectPtr clip = GetScriptingGCHandleTarget(m_Clip);
    if (!method || !clip) return false;
    return Invoke(method, clip, [position](ScriptingArguments& arguments) { arguments.AddInt(position); });
  }
  void* GetDomain() const override { return m_Domain; }

 private:
  /// The call with its exception logged against the clip; false when it raised.
  template <class AddArguments>
  bool Invoke(ScriptingMethodPtr method, ScriptingObjectPtr clip, AddArguments add) const {
    ScriptingInvocation invocation(method);
    invocation.targetObject = clip;
    invocation.instanceIDForException = m_InstanceID;
    add(invocation.arguments);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
  }
  ScriptingArrayPtr ArrayOfLength(size_t count) {
    if (m_Array && m_ArrayLength == count)
      return reinterpret_cast<ScriptingArrayPtr>(GetScriptingGCHandleTarget(m_Array));
    ScriptingArrayPtr array = NewManagedFloatArray(static_cast<int32_t>(count));
    if (!array) return nullptr;
    if (m_Array) FreeScriptingGCHandle(m_Array);
    m_Array = CreateScriptingGCHandle(reinterpret_cast<ScriptingObjectPtr>(array));
    m_ArrayLength = count;
    return array;
  }

  uint32_t m_Clip = 0;
  int32_t m_InstanceID = 0;
  void* m_Domain = nullptr;
  uint32_t m_Array = 0;
  size_t m_ArrayLength = 0;
};

}  // namespace

const AudioScriptingClasses& GetAudioScriptingClasses() {
  if (AudioScriptingClasses* current = s_Current.load(std::memory_order_acquire)) return *current;
  std::lock_guard<std::mutex> lock(s_BuildMutex);
  if (!s_Current.load(std::memory_order_acquire)) {
    BuildAudioScriptingClasses();
    if (!s_Registered) {
      s_Registered = true;
      RegisterModuleScriptingClassCallbacks(&BuildAudioScriptingClasses, &FreeAudioScriptingClasses);
    }
  }
  return *s_Current.load(std::memory_order_acquire);
}

std::unique_ptr<AudioClipScriptMethods> CreateManagedAudioClipScriptMethods(AudioClip& clip) {
  ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&clip);
  if (!wrapper) return nullptr;
  GetAudioScriptingClasses();  // built here, on the main thread, before a kit thread reads it
  return std::make_unique<ManagedClipMethods>(wrapper, clip.GetInstanceID());
}

bool InitManagedScriptGeneratedClip(AudioClip& clip, int32_t samples, int32_t channels, int32_t frequency,
                                    bool stream) {
  return clip.InitScriptGenerated(samples, channels, frequency, stream, CreateManagedAudioClipScriptMethods(clip));
}

void InvokeManagedAudioConfigurationChanged(bool deviceWasChanged) {
  if (!GetCurrentManagedDomain()) return;  // no managed runtime: no listener can exist
  const ScriptingMethodPtr method = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged;
  if (!method) return;
  ScriptingInvocation invocation(method);
  invocation.arguments.AddBoolean(deviceWasChanged);
  invocation.Invoke(nullptr);
}

void InstallAudioScriptingHooks() {
  AudioManager::SetConfigurationChangedHandler(&InvokeManagedAudioConfigurationChanged);
  ScopedThreadAttach::SetCalls(
      +[](void* domain) {
        if (!domain) return false;
        AttachCurrentThreadToManagedDomain(domain);
        return true;
      },
      &DetachCurrentThreadFromManagedRuntime);
}
