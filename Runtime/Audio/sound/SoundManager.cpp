// Sections: handles; instances; the manager.

#include "Runtime/Audio/sound/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

// The CRC32 of this text is the tag put in a sound's user data, and the next text does the same
// for channels. The two must differ, or the channel callback could take one kind for the other.
const char kSoundInstanceTypeText[] =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
const char kSoundChannelTypeText[] =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";

namespace {
SampleClipFactsQuery s_ClipFacts = nullptr;
constexpr const char* kSourcePath = "Runtime/Audio/sound/SoundManager";

uint32_t Crc(const char* text) { return CRC32End(CRC32Update(CRC32Begin(), text, std::strlen(text))); }

SampleClipFacts FactsOf(const SampleClip* clip) { return s_ClipFacts && clip ? s_ClipFacts(clip) : SampleClipFacts{}; }

void RemoveFrom(std::vector<SoundHandle::Instance*>& list, SoundHandle::Instance* instance) {
  list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

// Sorts a refused play by its result: out of channels is counted instead of logged each time, not
// ready is a warning because the play stays pending, and any other result is an error.
void LogPlayFailure(SoundManager& manager, FMOD_RESULT result, const SampleClip* clip) {
  const int32_t id = FactsOf(clip).instanceID;
  if (result == FMOD_ERR_CHANNEL_ALLOC)
    manager.NoteOutOfChannels(id);
  else if (result == FMOD_ERR_NOTREADY)
    WarningStringObject(
        FormatString("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result))
            .c_str(),
        id);
  else
    ErrorStringObject(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)), id);
}
}  // namespace

void SetSampleClipFactsQuery(SampleClipFactsQuery query) { s_ClipFacts = query; }
uint32_t SoundInstanceUserDataTag() {
  static const uint32_t s_Tag = Crc(kSoundInstanceTypeText);
  return s_Tag;
}
uint32_t SoundChannelUserDataTag() {
  static const uint32_t s_Tag = Crc(kSoundChannelTypeText);
  return s_Tag;
}

// Only logs. The calling function carries on afterwards, so this does not protect its data from
// another thread.
void AssertMainThread(const char* signature) {
  if (!CurrentThreadIsMainThread())
    ErrorString(FormatString("Function %s may only be called from main thread!", signature));
}

void ReportFMODCall(FMOD_RESULT result, const char* file, int line, const char* call) {
  if (result != FMOD_OK)
    ErrorString(FormatString("%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result)));
}

SoundManager* GetSoundManager() {
  AssertMainThread("SoundManager *GetSoundManager()");
  AudioManager* audio = GetAudioManagerPtr();
  return audio ? audio->GetSoundManager() : nullptr;
}

// --- handles -------------------------------------------------------------------------------------

SoundHandle::SoundHandle(Instance* instance) {
  if (!instance || !instance->m_Shared) return;
  m_Data = instance->m_Shared;
  m_Data->m_RefCount.fetch_add(1);
}
SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data) {
  if (m_Data) m_Data->m_RefCount.fetch_add(1);
}
SoundHandle& SoundHandle::operator=(const SoundHandle& other) {
  if (other.m_Data) other.m_Data->m_RefCount.fetch_add(1);
  Release();
  m_Data = other.m_Data;
  return *this;
}
SoundHandle::~SoundHandle() { Release(); }
// Gives up the reference and lets the sound decide whether it is still needed. m_Data is cleared
// first, so a second Release does nothing. The target is read before the count drops, because the
// block may be gone after that. A block deleted here has no instance left to notify, since a live
// instance holds a reference of its own.
void SoundHandle::Release() {
  SharedData* data = m_Data;
  if (!data) return;
  m_Data = nullptr;
  Instance* target = data->m_Target;
  if (data->m_RefCount.fetch_sub(1) == 1) {
    delete data;
    return;
  }
  if (target) target->ReleaseIfNotReferenced();
}
SoundHandle::Instance* SoundHandle::operator->() const {
  AssertMainThread("SoundHandleAPI *SoundHandle::operator->() const");
  return Get();
}
SoundHandle::LoadState SoundHandle::GetLoadState() const {
  AssertMainThread("SoundHandle::LoadState SoundHandleAPI::GetLoadState() const");
  const Instance* instance = Get();
  return instance ? instance->m_LoadState : kLoadNone;
}
// Passes itself by reference, because playing a busy stream points this handle at a newly opened
// sound. An empty handle gives an empty channel.
SoundChannel SoundHandle::CreateChannel(bool paused) {
  Instance* instance = Get();
  if (!instance) return SoundChannel();
  return instance->CreateChannel(*this, paused);
}

// --- instances -----------------------------------------------------------------------------------

SoundHandle::Instance::Instance(SoundManager& manager, SampleClip* clip) : m_Manager(manager), m_Clip(clip) {
  m_UserData.m_Tag = SoundInstanceUserDataTag();
  m_UserData.m_Owner = this;
  m_UserData.m_TypeText = kSoundInstanceTypeText;
  m_Shared = new SharedData;
  m_Shared->m_Target = this;
}

// Takes the channel list away first, since each channel's destructor would otherwise erase from
// the list being walked. Channels without a kit channel are deleted here; playing ones are stopped
// and deleted by the end callback. Clearing m_Instance beforehand keeps them from reaching back
// into this object.
SoundHandle::Instance::~Instance() {
  // Channels stopped while pending go with the sound; the others end through the kit.
  std::vector<SoundChannelInstance*> channels;
  channels.swap(m_Channels);
  for (SoundChannelInstance* channel : channels) {
    channel->m_Instance = nullptr;
    if (channel->IsStoppedWhilePending() || !channel->GetFMODChannel()) {
      channel->m_Handle = SoundHandle();  // the sound is going: no release back into it
      delete channel;
    } else {
      channel->Stop();
    }
  }
  m_PendingChannels.clear();
  if (m_Shared) {
    m_Shared->m_Target = nullptr;
    if (m_Shared->m_RefCount.fetch_sub(1) == 1) delete m_Shared;
    m_Shared = nullptr;
  }
  LeaveRing();
  // When m_FSB is set, m_Sound is a subsound of it and goes with its container, so only one of the
  // two is released.
  if (m_FSB)
    ReportFMODCall(m_FSB->release(), kSourcePath, __LINE__, "m_FSB->release()");
  else if (m_Sound)
    ReportFMODCall(m_Sound->release(), kSourcePath, __LINE__, "m_Sound->release()");
  m_Manager.MoveTo(this, SoundManager::kNoList);
}

void SoundHandle::Instance::LeaveRing() {
  m_RingPrev->m_RingNext = m_RingNext;
  m_RingNext->m_RingPrev = m_RingPrev;
  m_RingNext = m_RingPrev = this;
}

// Moves the load on by at most one stage per call. kLoading waits for the container and then picks
// the subsound; kLoadingSubsound waits for that and ends in kLoaded. A container that yields no
// subsound is itself the sound and goes straight to kLoaded. If the state cannot be queried,
// nothing changes and the next update asks again.
void SoundHandle::Instance::UpdateLoadState() {
  FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
  if (m_LoadState == kLoading && m_FSB) {
    if (m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK) return;
    if (state == FMOD_OPENSTATE_ERROR) {
      m_LoadState = kLoadFailed;
    } else if (state == FMOD_OPENSTATE_READY) {
      FMOD::Sound* sub = nullptr;
      int count = 0;
      if (m_FSB->getNumSubSounds(&count) == FMOD_OK && count > 0) m_FSB->getSubSound(m_SubsoundIndex, &sub);
      if (sub) {
        m_Sound = sub;
        m_LoadState = kLoadingSubsound;
      } else {
        m_Sound = m_FSB;
        m_FSB = nullptr;
        m_LoadState = kLoaded;
      }
    }
  } else if (m_LoadState == kLoadingSubsound && m_Sound) {
    if (m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK) return;
    if (state == FMOD_OPENSTATE_ERROR) {
      m_LoadState = kLoadFailed;
    } else if (state == FMOD_OPENSTATE_READY) {
      ReportFMODCall(m_Sound->setUserData(&m_UserData), kSourcePath, __LINE__, "m_Sound->setUserData(&m_UserData)");
      // In a non-blocking load the subsound was not known yet when IntegrateFMODSound set the loop
      // points, so it gets them here.
      if (m_FSB) m_Manager.ApplyFormatSevenLoop(*this, m_Sound);
      m_LoadState = kLoaded;
    }
  }
}

// A count of 1 is the instance's own reference, so no handle is left. A sound that is still
// loading is left alone, whatever its count.
void SoundHandle::Instance::ReleaseIfNotReferenced() {
  if (m_Shared && m_Shared->m_RefCount.load() == 1 && (m_LoadState == kLoaded || m_LoadState == kLoadFailed))
    m_Manager.DisposeSound(this);
}

// Ends the sound for its users at once: channels are stopped, handles read empty and the ring is
// left. The object itself stays until SoundManager::Update deletes it. The local handle keeps the
// count above 1 while channels let go of theirs, so ReleaseIfNotReferenced does not step in
// halfway.
void SoundHandle::Instance::Dispose() {
  SoundHandle self(this);
  std::vector<SoundChannelInstance*> channels = m_Channels;
  for (SoundChannelInstance* channel : channels) channel->Stop();
  if (m_Shared) {
    m_Shared->m_Target = nullptr;
    if (m_Shared->m_RefCount.fetch_sub(1) == 1) delete m_Shared;
    m_Shared = nullptr;
  }
  LeaveRing();
  m_Manager.DisposeSound(this);
}

// Has three outcomes: a playing channel when the sound is loaded, a pending one when it is loading
// or the kit is not ready, and an empty reference when the play fails. Channels that survive go
// into m_Channels, pending ones also into m_PendingChannels, which PlayPendingChannels works
// through.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused) {
  if (m_LoadState == kLoadFailed) return SoundChannel();
  if (m_Disposed) {
    ErrorString("Error: Trying to play disposed sound!\n");
    return SoundChannel();
  }
  if ((m_UserFlags & SoundManager::kStreamed) && !m_Channels.empty()) {
    // A stream plays once at a time: a second play opens the resource again.
    SoundHandle fresh = m_Manager.GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_UserFlags, m_Clip, true);
    Instance* made = fresh.Get();
    if (!made) return SoundChannel();
    if (made->m_LoadState == kLoadFailed) {
      made->Dispose();
      return SoundChannel();
    }
    // Links the new sound in right after this one, so DynamicUnload finds every copy from any
    // member. The old neighbour must be updated before m_RingNext is overwritten, or it could no
    // longer be reached.
    made->m_RingNext = m_RingNext;
    made->m_RingPrev = this;
    m_RingNext->m_RingPrev = made;
    m_RingNext = made;
    // Moves the caller's handle to the new copy. The first play continues, as its channel holds
    // its own handle.
    handle = fresh;
    // The copy has no channels yet, so this call goes past the stream branch and does not open
    // another one.
    if (made->m_LoadState == kLoaded) return made->CreateChannel(handle, paused);
    SoundChannel channel = SoundChannel::Create(handle, paused);
    made->m_PendingChannels.push_back(channel.Get());
    channel->m_InPendingList = true;
    made->m_Channels.push_back(channel.Get());
    return channel;
  }
  if (m_LoadState == kLoaded) {
    SoundChannel channel = SoundChannel::Create(handle, paused);
    FMOD::Channel* fmod = nullptr;
    // Started paused, so that SetFMODChannel can apply the buffered parameters before anything is
    // heard; it also lifts the pause if the channel is not meant to be paused.
    const FMOD_RESULT result = m_Manager.GetSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmod);
    if (result == FMOD_OK) {
      m_Manager.NoteChannelFound();
      channel->SetFMODChannel(fmod);
      m_Channels.push_back(channel.Get());
      return channel;
    }
    LogPlayFailure(m_Manager, result, m_Clip);
    if (result == FMOD_ERR_NOTREADY) {
      m_PendingChannels.push_back(channel.Get());
      channel->m_InPendingList = true;
      m_Channels.push_back(channel.Get());
      return channel;
    }
    // The unplayed channel goes at once: it never had a kit channel.
    delete channel.Get();
    return SoundChannel();
  }
  SoundChannel channel = SoundChannel::Create(handle, paused);
  m_PendingChannels.push_back(channel.Get());
  channel->m_InPendingList = true;
  m_Channels.push_back(channel.Get());
  return channel;
}

// --- the manager ---------------------------------------------------------------------------------

SoundManager::SoundManager(FMOD::System* system) : m_System(system) {}

// Warns about the first refusal only and counts the rest, stopping at INT32_MAX. NoteChannelFound
// reports them when a play succeeds again: after 5 refusals it speaks of 4 more, as the first was
// already logged.
void SoundManager::NoteOutOfChannels(int32_t instanceID) {
  const bool first = m_PlaysRefused == 0;
  if (m_PlaysRefused < INT32_MAX) ++m_PlaysRefused;
  if (first) WarningStringObject("Ran out of virtual channels. Sound will not be played.", instanceID);
}

void SoundManager::NoteChannelFound() {
  if (m_PlaysRefused > 1)
    WarningString(
        FormatString("Ran out of virtual channels: %d more sounds were not played either", m_PlaysRefused - 1));
  m_PlaysRefused = 0;
}

// Gives loading sounds up to 500 rounds of 10 ms, about 5 seconds, to finish. The remaining ones
// are marked failed so that Update may delete them without waiting for a load. The lists are
// walked as copies, because disposing a sound or deleting a channel changes the originals.
SoundManager::~SoundManager() {
  NoteChannelFound();
  for (int guard = 0; !m_Loading.empty() && guard < 500; ++guard) {
    Update();
    m_System->update();
    if (!m_Loading.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever still loads after that is disposed with the rest (the kit's release waits for it).
  for (Instance* instance : std::vector<Instance*>(m_Loading)) instance->m_LoadState = SoundHandle::kLoadFailed;
  for (Instance* instance : std::vector<Instance*>(m_Loading)) DisposeSound(instance);
  for (Instance* instance : std::vector<Instance*>(m_Loaded)) instance->Dispose();
  FlushDisposedSounds();
  for (SoundChannelInstance* channel : std::list<SoundChannelInstance*>(m_Channels)) {
    channel->m_Handle = SoundHandle();
    delete channel;
  }
  m_Channels.clear();
  m_ModifiedClips.clear();
}

// Keeps an instance in one list at most, with m_List naming it. Changing a list without updating
// m_List would leave a stale pointer behind when the instance is deleted, since its destructor
// relies on this to take it out.
void SoundManager::MoveTo(Instance* instance, ListKind list) {
  switch (instance->m_List) {
    case kLoadingList: RemoveFrom(m_Loading, instance); break;
    case kLoadedList: RemoveFrom(m_Loaded, instance); break;
    case kDisposedList: RemoveFrom(m_Disposed, instance); break;
    default: break;
  }
  instance->m_List = list;
  switch (list) {
    case kLoadingList: m_Loading.push_back(instance); break;
    case kLoadedList: m_Loaded.push_back(instance); break;
    case kDisposedList: m_Disposed.push_back(instance); break;
    default: break;
  }
}

// Opens the resource and wraps it in a new instance, which the caller gets in no list yet, with
// the kit sound in m_FSB. If the kit rejects the format, it tries once more with the suggested
// type set to 0. A record passed in info is used instead of length and offset, and is written to:
// its userdata is always set.
FMOD_RESULT SoundManager::CreateFMODSound(Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip,
                                          uint64_t length, uint64_t offset, FMOD_CREATESOUNDEXINFO* info) {
  if (!out) return FMOD_ERR_INVALID_PARAM;
  FMOD_CREATESOUNDEXINFO local{};
  if (!info) {
    local.cbsize = sizeof(local);
    local.length = static_cast<unsigned int>(length);
    local.fileoffset = static_cast<unsigned int>(offset);
    if (!(mode & FMOD_NONBLOCKING)) local.suggestedsoundtype = 8;
    info = &local;
  }
  auto* instance = new Instance(*this, clip);
  instance->m_LoadState = (mode & FMOD_NONBLOCKING) ? SoundHandle::kLoading : SoundHandle::kLoadingSubsound;
  instance->m_Mode = mode;
  info->userdata = &instance->m_UserData;
  FMOD::Sound* sound = nullptr;
  FMOD_RESULT result = m_System->createSound(path, mode, info, &sound);
  if (result == FMOD_ERR_FORMAT) {
    info->suggestedsoundtype = 0;
    result = m_System->createSound(path, mode, info, &sound);
  }
  if (result != FMOD_OK) {
    ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path ? path : "",
                             FMOD_ErrorString(result)));
    delete instance;
    return result;
  }
  sound->setUserData(&instance->m_UserData);
  instance->m_FSB = sound;
  *out = instance;
  return FMOD_OK;
}

// Shares only sounds that are already loaded, marked kShareable and equal in resource, subsound,
// mode and flags. Two requests made while the first still loads therefore open the resource twice.
// forceNew skips the search, which a second play of a stream needs.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode,
                                    uint32_t userFlags, SampleClip* clip, bool forceNew) {
  AssertMainThread(
      "SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)");
  if (!forceNew) {
    for (Instance* instance : m_Loaded) {
      if (instance->m_Resource == resource && instance->m_SubsoundIndex == subsoundIndex && instance->m_Mode == mode &&
          (instance->m_UserFlags & kShareable) && instance->m_UserFlags == userFlags)
        return SoundHandle(instance);
    }
  }
  Instance* instance = nullptr;
  if (CreateFMODSound(&instance, resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset) != FMOD_OK)
    return SoundHandle();
  SoundHandle::LoadState state = SoundHandle::kLoading;
  if (!(mode & FMOD_NONBLOCKING)) {
    FMOD::Sound* sub = nullptr;
    int count = 0;
    if (instance->m_FSB->getNumSubSounds(&count) == FMOD_OK && count > 0)
      instance->m_FSB->getSubSound(subsoundIndex, &sub);
    // With a subsound, m_FSB stays set as the container that owns it. Without one the opened sound
    // is the playable one, so it moves to m_Sound and m_FSB must become null.
    if (sub) {
      instance->m_Sound = sub;
      sub->setUserData(&instance->m_UserData);
    } else {
      instance->m_Sound = instance->m_FSB;
      instance->m_FSB = nullptr;
    }
    state = SoundHandle::kLoaded;
  }
  return IntegrateFMODSound(instance, resource, userFlags, subsoundIndex, state);
}

// Fills in the identity that GetHandle later compares and puts the instance in the list for its
// state. Until this has run, Update does not see the sound.
SoundHandle SoundManager::IntegrateFMODSound(Instance* instance, const StreamedResource& resource, uint32_t userFlags,
                                             int32_t subsoundIndex, SoundHandle::LoadState state) {
  instance->m_UserFlags = userFlags;
  instance->m_SubsoundIndex = subsoundIndex;
  instance->m_LoadState = state;
  instance->m_Resource = resource;
  MoveTo(instance, state == SoundHandle::kLoaded ? kLoadedList : kLoadingList);
  ApplyFormatSevenLoop(*instance, instance->m_FSB ? instance->m_FSB : instance->m_Sound);
  // The subsound plays, not its container: it gets the loop points too.
  if (instance->m_FSB && instance->m_Sound) ApplyFormatSevenLoop(*instance, instance->m_Sound);
  return SoundHandle(instance);
}

void SoundManager::ApplyFormatSevenLoop(Instance& instance, FMOD::Sound* sound) {
  const SampleClipFacts facts = FactsOf(instance.m_Clip);
  if (!sound || facts.compressionFormat != 7) return;
  // This format's decoder starts 2112 samples early: the loop skips them.
  const auto end = static_cast<unsigned int>(facts.length * static_cast<float>(facts.frequency)) + 2112u;
  ReportFMODCall(sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM), kSourcePath, __LINE__,
                 "sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM)");
}

// Treats the opened sound itself as the playable one, without looking for subsounds, hence the
// index of -1. On failure the caller's handle is emptied and the kit's result returned.
FMOD_RESULT SoundManager::CreateSoundInternal(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info,
                                              SoundHandle& handle, uint32_t userFlags, SampleClip* clip) {
  Instance* instance = nullptr;
  const FMOD_RESULT result = CreateFMODSound(&instance, path, mode, clip, 0, 0, info);
  if (result != FMOD_OK) {
    handle = SoundHandle();
    return result;
  }
  instance->m_Sound = instance->m_FSB;
  instance->m_FSB = nullptr;
  handle = IntegrateFMODSound(instance, StreamedResource{}, userFlags, -1, SoundHandle::kLoaded);
  return FMOD_OK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(Instance* instance, uint32_t userFlags, SampleClip* /*clip*/) {
  if (!instance || (!instance->m_FSB && !instance->m_Sound)) return SoundHandle();
  FMOD::Sound* sound = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
  // Two instances must not own the same kit sound, as each would release it. If another loaded one
  // has it, that one's handle is returned and the passed instance is left as it was.
  for (Instance* loaded : m_Loaded)
    if (loaded != instance && loaded->m_Sound == sound) return SoundHandle(loaded);
  instance->m_Sound = sound;
  instance->m_FSB = nullptr;
  return IntegrateFMODSound(instance, StreamedResource{}, userFlags, -1, SoundHandle::kLoaded);
}

FMOD_RESULT SoundManager::PlayPaused(Instance& instance, FMOD::Channel** channel) {
  return m_System->playSound(FMOD_CHANNEL_FREE, instance.m_Sound, true, channel);
}

// Starts the waiting channels of a loaded sound. Returns false only when there was nothing left to
// start, because each channel was stopped while pending or none waited; Update then disposes a
// sound that has just loaded.
bool SoundManager::PlayPendingChannels(Instance& instance) {
  bool tried = false;
  std::vector<SoundChannelInstance*> pending;
  // Works on a swapped-out list, because plays that are not ready are put back into
  // m_PendingChannels and deleting a channel erases from it.
  pending.swap(instance.m_PendingChannels);
  for (SoundChannelInstance* channel : pending) {
    if (channel->IsStoppedWhilePending()) {
      channel->m_InPendingList = false;
      continue;
    }
    tried = true;
    FMOD::Channel* fmod = nullptr;
    const FMOD_RESULT result = PlayPaused(instance, &fmod);
    if (result == FMOD_OK) {
      NoteChannelFound();
      channel->m_InPendingList = false;
      channel->SetFMODChannel(fmod);  // applies the buffered parameters, volume, pitch, pause
    } else {
      LogPlayFailure(*this, result, instance.m_Clip);
      if (result == FMOD_ERR_NOTREADY) {
        instance.m_PendingChannels.push_back(channel);  // tried again at the next update
        continue;
      }
      // Refused for good (no channel free, a kit error): it will not be played, and goes now
      // rather than wait with every other refused play for a channel, stacking up without end.
      // Its handle may be the sound's last: the sound is then disposed.
      channel->m_InPendingList = false;
      delete channel;
    }
  }
  return tried;
}

// Only marks and moves the sound, so it may be called from within the loops over channels and
// sounds; Update does the deleting. A second call has no effect.
void SoundManager::DisposeSound(Instance* instance) {
  if (!instance || instance->m_Disposed) return;
  instance->m_Disposed = true;
  MoveTo(instance, kDisposedList);
}

void SoundManager::UpdateChannels() {
  for (SoundChannelInstance* channel : std::list<SoundChannelInstance*>(m_Channels)) channel->Update();
}

// Runs one round in a fixed order: channel seeks, loads with their pending plays, retries for
// loaded sounds, then deletion. Disposal comes last so that sounds given up earlier in the round
// can go in the same one, after the loops are done with their pointers.
void SoundManager::Update() {
  AssertMainThread("void SoundManager::Update()");
  UpdateChannels();
  for (Instance* instance : std::vector<Instance*>(m_Loading)) {
    ++instance->m_UpdateCount;
    instance->UpdateLoadState();
    if (instance->m_LoadState == SoundHandle::kLoaded) {
      if (instance->m_PendingChannels.empty()) {
        MoveTo(instance, kLoadedList);
        continue;
      }
      // Moving a disposed sound to the loaded list would take it off the disposed list with
      // m_Disposed still set. DisposeSound would then ignore it from that point on, and it would
      // not be deleted.
      if (!PlayPendingChannels(*instance))
        DisposeSound(instance);
      else if (!instance->m_Disposed)  // its refused plays may have let go of it
        MoveTo(instance, kLoadedList);
    } else if (instance->m_LoadState == SoundHandle::kLoadFailed) {
      DisposeSound(instance);
    }
  }
  // Plays refused as not ready by a loaded sound are retried every update.
  for (Instance* instance : std::vector<Instance*>(m_Loaded)) {
    if (!instance->m_PendingChannels.empty()) PlayPendingChannels(*instance);
  }
  std::vector<Instance*> disposed;
  disposed.swap(m_Disposed);
  for (Instance* instance : disposed) {
    instance->m_List = kNoList;
    if (instance->m_LoadState == SoundHandle::kLoaded || instance->m_LoadState == SoundHandle::kLoadFailed) {
      delete instance;
    } else {
      // Disposed while loading: kept until its load ends, then destroyed here.
      instance->UpdateLoadState();
      // A container that has just become ready leaves the subsound to wait for, so a second poll
      // can finish both stages in one round. The deletion follows in a later round, where the
      // state is tested first.
      if (instance->m_LoadState == SoundHandle::kLoadingSubsound) instance->UpdateLoadState();
      MoveTo(instance, kDisposedList);
    }
  }
}

// Pumps Update and the kit until the disposed list is empty, as a sound disposed while loading can
// only be deleted after its load ends. Gives up after 5 seconds and returns false; the sounds left
// over stay in the list.
bool SoundManager::FlushDisposedSounds() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!m_Disposed.empty()) {
    Update();
    m_System->update();
    if (m_Disposed.empty()) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ErrorString(FormatString("Gave up waiting for %d disposed sounds to finish loading.",
                               static_cast<int>(m_Disposed.size())));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Keeps each clip once, so registering it twice still needs one removal. The pointers are only
// compared here, not followed.
void SoundManager::RegisterModifiedClip(SampleClip* clip) {
  if (std::find(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip) == m_ModifiedClips.end())
    m_ModifiedClips.push_back(clip);
}

void SoundManager::UnregisterModifiedClip(SampleClip* clip) {
  m_ModifiedClips.erase(std::remove(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip), m_ModifiedClips.end());
}

bool SoundManager::IsModifiedClip(const SampleClip* clip) const {
  return std::find(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip) != m_ModifiedClips.end();
}

void SoundManager::DynamicUnload(Instance* instance) {
  if (!instance) return;
  std::vector<Instance*> ring;
  // The ring is written down before anything is disposed, because Dispose takes a sound out of it
  // and the walk would end early. The noted pointers stay valid, since Dispose does not delete.
  for (Instance* at = instance->m_RingNext; at != instance; at = at->m_RingNext) ring.push_back(at);
  instance->Dispose();
  for (Instance* member : ring) member->Dispose();
}

void SoundManager::UnloadDynamicClip(SampleClip* clip, Instance* instance) {
  DynamicUnload(instance);
  m_ModifiedClips.erase(std::remove(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip), m_ModifiedClips.end());
}
