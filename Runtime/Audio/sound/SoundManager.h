#pragma once
// The owner of every kit sound made for clips. A clip holds a SoundHandle, a counted reference
// to a shared SoundHandle::Instance (the kit sound, its load state, its channels); the manager
// creates sounds (blocking or non-blocking), shares loaded ones, follows loads to completion,
// defers plays until the sound is ready, and destroys sounds only in its per-frame update.
// Main thread only.

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Serialization/StreamedResource.h"  // the resource a sound comes from: path, offset, size

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;

/// What the sound manager reads of its owning clip (the clip side installs the query).
struct SampleClipFacts {
  int32_t compressionFormat = 0;
  float length = 0.0f;
  int32_t frequency = 0;
  int32_t instanceID = 0;
};
using SampleClipFactsQuery = SampleClipFacts (*)(const SampleClip* clip);
void SetSampleClipFactsQuery(SampleClipFactsQuery query);

/// Tagged user data attached to kit sounds and channels: the tag is the CRC-32 of the type text.
struct SoundUserDataGeneric {
  uint32_t m_Tag = 0;
  void* m_Owner = nullptr;
  const char* m_TypeText = nullptr;
};
uint32_t SoundInstanceUserDataTag();
uint32_t SoundChannelUserDataTag();
extern const char kSoundInstanceTypeText[];
extern const char kSoundChannelTypeText[];

/// Logs "Function %s may only be called from main thread!" off the main thread.
void AssertMainThread(const char* signature);
/// The kit-call report: "%s(%d) : Error executing %s (%s)".
void ReportFMODCall(FMOD_RESULT result, const char* file, int line, const char* call);

class SoundHandle {
 public:
  enum LoadState : int32_t { kLoadNone = 0, kLoading = 1, kLoadingSubsound = 2, kLoaded = 3, kLoadFailed = 4 };
  class Instance;

  /// The weak-reference block: the instance holds one reference, each handle one more.
  struct SharedData {
    std::atomic<int32_t> m_RefCount{1};
    Instance* m_Target = nullptr;
  };

  SoundHandle() = default;
  explicit SoundHandle(Instance* instance);
  SoundHandle(const SoundHandle& other);
  SoundHandle& operator=(const SoundHandle& other);
  ~SoundHandle();
  void Release();
  Instance* operator->() const;
  Instance* Get() const { return m_Data ? m_Data->m_Target : nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  LoadState GetLoadState() const;
  /// A channel of the sound (empty when the handle is empty or the sound failed).
  SoundChannel CreateChannel(bool paused);

 private:
  SharedData* m_Data = nullptr;
};

class SoundHandle::Instance {
 public:
  Instance(SoundManager& manager, SampleClip* clip);
  ~Instance();

  void UpdateLoadState();
  void ReleaseIfNotReferenced();
  void Dispose();
  SoundChannel CreateChannel(SoundHandle& handle, bool paused);
  SampleClip* GetSampleClip() const { return m_Clip; }
  LoadState GetLoadState() const { return m_LoadState; }
  FMOD::Sound* GetFMODSound() const { return m_Sound; }
  bool IsDisposed() const { return m_Disposed; }
  int32_t GetUpdateCount() const { return m_UpdateCount; }

  SoundManager& m_Manager;
  SoundUserDataGeneric m_UserData;
  int32_t m_SubsoundIndex = -1;
  FMOD::Sound* m_FSB = nullptr;
  FMOD::Sound* m_Sound = nullptr;
  LoadState m_LoadState = kLoadNone;
  FMOD_MODE m_Mode = 0;
  SampleClip* m_Clip = nullptr;
  uint32_t m_UserFlags = 0;
  StreamedResource m_Resource;
  std::vector<SoundChannelInstance*> m_Channels;
  std::vector<SoundChannelInstance*> m_PendingChannels;
  Instance* m_RingNext = this;
  Instance* m_RingPrev = this;
  int32_t m_UpdateCount = 0;
  bool m_Disposed = false;
  SharedData* m_Shared = nullptr;
  int32_t m_List = 0;  // which manager list holds it

  void LeaveRing();
};

class SoundManager {
 public:
  using Instance = SoundHandle::Instance;
  enum UserFlags : uint32_t { kShareable = 1, kStreamed = 2 };
  enum ListKind : int32_t { kNoList = 0, kLoadingList = 1, kLoadedList = 2, kDisposedList = 3 };

  explicit SoundManager(FMOD::System* system);
  ~SoundManager();

  SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode, uint32_t userFlags,
                        SampleClip* clip, bool forceNew);
  FMOD_RESULT CreateSoundInternal(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, SoundHandle& handle,
                                  uint32_t userFlags, SampleClip* clip);
  SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t userFlags, SampleClip* clip);
  SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t userFlags,
                                 int32_t subsoundIndex, SoundHandle::LoadState state);
  FMOD_RESULT CreateFMODSound(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip,
                              uint64_t length, uint64_t offset, FMOD_CREATESOUNDEXINFO* info = nullptr);
  void DisposeSound(SoundHandle::Instance* instance);
  void Update();
  void UpdateChannels();
  /// Updates until nothing waits for destruction; gives up with an error after 5 s.
  bool FlushDisposedSounds();
  void RegisterModifiedClip(SampleClip* clip);
  void UnregisterModifiedClip(SampleClip* clip);
  bool IsModifiedClip(const SampleClip* clip) const;
  void UnloadDynamicClip(SampleClip* clip, SoundHandle::Instance* instance);
  void DynamicUnload(SoundHandle::Instance* instance);

  FMOD::System* GetSystem() const { return m_System; }
  size_t GetLoadingCount() const { return m_Loading.size(); }
  size_t GetLoadedCount() const { return m_Loaded.size(); }
  size_t GetDisposedCount() const { return m_Disposed.size(); }
  const std::list<SoundChannelInstance*>& GetChannels() const { return m_Channels; }

  // Channel list membership (SoundChannelInstance joins at construction, leaves at destruction).
  void AddChannel(SoundChannelInstance* channel) { m_Channels.push_back(channel); }
  void RemoveChannel(SoundChannelInstance* channel) { m_Channels.remove(channel); }
  /// Loop points of a compression-format-7 clip's sound (start 2112, end length + 2112).
  void ApplyFormatSevenLoop(SoundHandle::Instance& instance, FMOD::Sound* sound);
  /// Plays the instance's sound paused; logs the failures the way every play does.
  FMOD_RESULT PlayPaused(SoundHandle::Instance& instance, FMOD::Channel** channel);
  /// A play refused for want of a channel: the first of a run logs "Ran out of virtual channels.
  /// Sound will not be played." (with the clip's or source's instance id), the others are counted.
  void NoteOutOfChannels(int32_t instanceID);
  /// A play found a channel (or the manager stops): the run of refusals ends, its count logged
  /// in one line when more than its first were refused.
  void NoteChannelFound();

 private:
  friend class SoundHandle::Instance;
  void MoveTo(SoundHandle::Instance* instance, ListKind list);
  /// Plays every pending channel not stopped meanwhile; false when none was tried.
  bool PlayPendingChannels(SoundHandle::Instance& instance);

  FMOD::System* m_System;
  std::list<SoundChannelInstance*> m_Channels;
  std::vector<SoundHandle::Instance*> m_Loading;
  std::vector<SoundHandle::Instance*> m_Loaded;
  std::vector<SoundHandle::Instance*> m_Disposed;
  std::vector<SampleClip*> m_ModifiedClips;
  int32_t m_PlaysRefused = 0;  // of the current run of plays refused for want of a channel
};

/// The audio manager's sound manager, or null while the sound system is stopped.
SoundManager* GetSoundManager();
