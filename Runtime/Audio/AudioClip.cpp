// Sections: shared helpers; SampleClip; AudioClip; kit callbacks; the audio manager's stop and
// restart.

#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Runtime/Audio/AudioClipMode.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"

namespace {

constexpr const char* kSourcePath = "Runtime/Audio/AudioClip";
// A macro, not a function, so that __LINE__ gives the line of the failing call instead of a line
// in a helper.
#define VELTO_CLIP_CALL(result, call) ReportFMODCall((result), kSourcePath, __LINE__, call)

// Null both without a manager and with audio disabled, the exact opposite of AudioDisabled.
// LoadAudioData and UnloadAudioData depend on that: once AudioDisabled has returned false they
// dereference this result without a test.
AudioManager* RunningAudio() {
  AudioManager* audio = GetAudioManagerPtr();
  return audio && !audio->IsAudioDisabled() ? audio : nullptr;
}
bool AudioDisabled() {
  AudioManager* audio = GetAudioManagerPtr();
  return !audio || audio->IsAudioDisabled();
}

ScopedThreadAttach::AttachCall s_Attach = nullptr;
ScopedThreadAttach::DetachCall s_Detach = nullptr;

void LogNonLegacy(const char* signature) {
  ErrorString(FormatString("Trying to call %s on non-legacy AudioClip!", signature));
}

// The handle record of a web-fed sound's file: 8 zero bytes, the request, the read position
// and the estimated size. It holds a reference on the request while the kit has it open.
struct WWWFileRecord {
  uint8_t zero[8] = {};
  AudioWebRequest* request = nullptr;
  uint32_t position = 0;
  uint32_t estimatedSize = 0;
};
// 8 zero bytes, an 8-byte pointer and two 4-byte numbers make 24. With 4-byte pointers the sum is
// 20 and the build stops here.
static_assert(sizeof(WWWFileRecord) == 24, "the web file record is 24 bytes");

// Keeps the request's partial data locked for a scope. Size and data pointer have to be read under
// one lock, as a size taken earlier may not belong to the pointer taken later. The request must
// outlive the guard.
struct PartialDataLock {
  explicit PartialDataLock(AudioWebRequest* r) : request(r) { request->LockPartialData(); }
  ~PartialDataLock() { request->UnlockPartialData(); }
  AudioWebRequest* request;
};

// The negated comparison also sends NaN to 0. Values from 4294967295 up are capped, because
// converting an out-of-range double to an integer is undefined: 5e9 gives 0xFFFFFFFF.
uint32_t ClampTo32(double value) {
  if (!(value > 0.0)) return 0;
  return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

// --- shared helpers ------------------------------------------------------------------------------

std::recursive_mutex& GetClipQueueLock() {
  // Recursive because moviepcmread holds it while it calls GetQueuedAudioData, which takes it
  // again on the same thread.
  static std::recursive_mutex* s_Lock = new std::recursive_mutex;  // kept for the kit threads to the end
  return *s_Lock;
}

ScriptBufferManager& GetScriptBufferManager() {
  static ScriptBufferManager* s_Manager = new ScriptBufferManager;
  return *s_Manager;
}

// The shared array is used only on an exact length match; other lengths get the caller's scratch,
// zero-filled. The result therefore lives no longer than scratch, and the shared array must be
// used under PCMReaderMutex, as ScriptPCMReadCallback does.
float* ScriptBufferManager::GetPCMReaderArray(size_t length, std::vector<float>* scratch) {
  if (length == m_PCMReaderArray.size()) return m_PCMReaderArray.data();
  scratch->assign(length, 0.0f);
  return scratch->data();
}

void ScopedThreadAttach::SetCalls(AttachCall attach, DetachCall detach) {
  s_Attach = attach;
  s_Detach = detach;
}
// Does nothing on the main thread, when already attached, or when no attach call is set.
// m_Attached records what the attach call reported, so End detaches only a thread this object
// attached.
void ScopedThreadAttach::Begin(void* domain) {
  if (m_Attached || CurrentThreadIsMainThread() || !s_Attach) return;
  m_Attached = s_Attach(domain);
}
void ScopedThreadAttach::End() {
  if (!m_Attached) return;
  // Cleared before the detach call, which makes a second End harmless.
  m_Attached = false;
  if (s_Detach) s_Detach();
}

// --- SampleClip ----------------------------------------------------------------------------------

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
SampleClip::~SampleClip() = default;

int32_t SampleClip::GetLoadState() const {
  if (AudioDisabled()) return 0;
  return m_Sound.GetLoadState();
}

template <class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

VELTO_INSTANTIATE_TRANSFER(SampleClip)
VELTO_IMPLEMENT_TRANSFER_SLOTS(SampleClip)

// --- AudioClip -----------------------------------------------------------------------------------

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

// Once OnBeforeDestroy has run, the pending instance is already null and only the legacy data is
// left to free.
AudioClip::~AudioClip() {
  if (m_PendingInstance) delete m_PendingInstance;
  m_PendingInstance = nullptr;
  delete m_Legacy;
}

// The order of these calls and the two Align calls fix the stored layout. Moving a field or
// dropping an Align makes a plain binary read take later fields from the wrong bytes.
template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_LoadType, "m_LoadType");
  transfer.Transfer(m_Channels, "m_Channels");
  transfer.Transfer(m_Frequency, "m_Frequency");
  transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
  transfer.Transfer(m_Length, "m_Length");
  transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
  transfer.Align();
  transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
  transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
  transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
  transfer.Transfer(m_Legacy3D, "m_Legacy3D");
  transfer.Align();
  transfer.Transfer(m_Resource, "m_Resource");
  transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
}

VELTO_INSTANTIATE_TRANSFER(AudioClip)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AudioClip)

void AudioClip::InitializeClass() {
  // The unary plus turns the captureless lambda into a plain function pointer. The cast inside is
  // unchecked, so the query may only be given clips that really are AudioClips.
  SetSampleClipFactsQuery(+[](const SampleClip* clip) {
    const auto* audio = static_cast<const AudioClip*>(clip);
    return SampleClipFacts{audio->m_CompressionFormat, audio->m_Length, audio->m_Frequency, audio->GetInstanceID()};
  });
}

AudioClip::LegacyData& AudioClip::GetOrCreateLegacy() {
  if (!m_Legacy) m_Legacy = new LegacyData;
  return *m_Legacy;
}

FMOD_MODE AudioClip::GetMode() const {
  AudioClipLoadFields fields;
  fields.loadType = m_LoadType;
  fields.channels = m_Channels;
  fields.length = m_Length;
  fields.compressionFormat = m_CompressionFormat;
  fields.tracker = m_IsTrackerFormat;
  fields.loadInBackground = m_LoadInBackground;
  fields.instanceID = GetInstanceID();
  return GetAudioClipMode(fields);
}

uint32_t AudioClip::GetStreamKind() const {
  // Only the stream bit of the mode matters here: the effective load type, without the logs.
  int32_t loadType = m_LoadType;
  // A stereo clip of load type 2 lasting 0.3 s drops to 1 and is not streamed, while one of
  // exactly 0.5 s stays at 2. A six-channel clip of load type 1 with a nonzero compression format
  // rises to 2.
  if (m_Channels <= 2 && loadType == 2 && m_Length < 0.5f)
    loadType = 1;
  else if (m_Channels >= 3 && loadType == 1 && m_CompressionFormat != 0)
    loadType = 2;
  AudioClipLoadFields fields;
  // The fields carry the stored load type, not the adjusted one; the adjustment reaches the call
  // only through the stream bit.
  fields.loadType = m_LoadType;
  fields.tracker = m_IsTrackerFormat;
  return GetAudioClipStreamKind(loadType == 2 ? FMOD_CREATESTREAM : 0u, fields);
}

// Works on a copy, so m_Resource keeps its stored path and the offset and size carry over
// unchanged. An unresolvable path yields an empty source, which CreateSoundHandle and
// CompleteLoadedData take as nothing to load.
StreamedResource AudioClip::ResolvedResource() const {
  StreamedResource resolved = m_Resource;
  CoreString path;
  // Relative to the data folder (the current directory once the engine started).
  if (!m_Resource.ResolveSourcePath("", path)) path.clear();
  resolved.m_Source = path;
  return resolved;
}

void AudioClip::CreateSoundHandle() {
  AudioManager* audio = RunningAudio();
  if (!audio || !audio->GetSoundManager()) return;
  // A clip that is not preloaded gets no sound until LoadAudioData sets m_LoadedOnDemand. Like the
  // other early returns here, this leaves m_Sound as it was, so a caller wanting a fresh result
  // has to release it first, as Reload does.
  if (!m_PreloadAudioData && !m_LoadedOnDemand) return;
  if (m_Resource.m_Source.empty()) return;
  const StreamedResource resource = ResolvedResource();
  if (resource.m_Source.empty()) return;
  m_Sound = audio->GetSoundManager()->GetHandle(resource, m_SubsoundIndex, GetMode(), GetStreamKind(), this, false);
}

void AudioClip::CompleteLoadedData() {
  Super::CompleteLoadedData();
  AudioManager* audio = RunningAudio();
  if (!audio || !audio->GetSoundManager() || !m_PreloadAudioData || m_Resource.m_Source.empty()) return;
  // The sound made here waits in m_PendingInstance until OnLoadComplete integrates it. A second
  // call before that keeps the first instance, since overwriting the pointer would leak it.
  if (m_PendingInstance) return;
  const StreamedResource resource = ResolvedResource();
  if (resource.m_Source.empty()) return;
  audio->GetSoundManager()->CreateFMODSound(&m_PendingInstance, resource.m_Source.c_str(), GetMode(), this,
                                            resource.m_Size, resource.m_Offset);
}

void AudioClip::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // With bit 2 set (mode 2 or 3, say) the sound prepared by CompleteLoadedData is taken over, and
  // nothing happens if there is none. Without the bit (mode 1) the sound is built from scratch by
  // Reload.
  if (mode & 2) {
    if (!m_PendingInstance) return;
    SoundHandle::Instance* pending = m_PendingInstance;
    // Cleared before the instance is handed over, so that neither the destructor nor
    // DropPendingSound can delete what now belongs to the sound handle.
    m_PendingInstance = nullptr;
    AudioManager* audio = RunningAudio();
    if (!audio || !audio->GetSoundManager()) {
      delete pending;
      return;
    }
    m_Sound = audio->GetSoundManager()->IntegrateFMODSound(pending, ResolvedResource(), GetStreamKind(),
                                                           m_SubsoundIndex, SoundHandle::kLoading);
    return;
  }
  Reload();
}

// Picks the source in a fixed order: a clip without legacy data loads from its resource, then come
// web request, movie and script reader, and legacy data with none of these falls back to the
// resource. The resource path stores into m_Sound itself and returns a copy; the others only
// return the new handle, and Reload stores it.
SoundHandle AudioClip::CreateSound() {
  AudioManager* audio = RunningAudio();
  SoundManager* sounds = audio ? audio->GetSoundManager() : nullptr;
  if (!sounds) return SoundHandle();
  if (!m_Legacy) {
    CreateSoundHandle();
    return m_Sound;
  }
  LegacyData& legacy = *m_Legacy;
  if (legacy.fedFromOutside && legacy.request) {
    // An unstreamed web clip needs the whole download, so at progress 0.4 it gets an empty handle
    // and has to be reloaded later. A streamed one goes on with whatever has arrived.
    if (!legacy.streamed && legacy.request->GetProgress() < 1.0f) return SoundHandle();
    SoundHandle::Instance* instance =
        audio->CreateFMODSoundFromWWW(legacy.request, legacy.streamed, legacy.secondFlag, legacy.audioType,
                                      legacy.format, m_Channels, m_Frequency, this);
    return instance ? sounds->GetHandleFromFMODSound(instance, 0, this) : SoundHandle();
  }
  if (legacy.fedFromOutside && legacy.movie) {
    SoundHandle::Instance* instance = audio->CreateFMODSoundFromMovie(this, legacy.stream);
    return instance ? sounds->GetHandleFromFMODSound(instance, 0, this) : SoundHandle();
  }
  if (legacy.scriptGenerated) {
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.suggestedsoundtype = legacy.audioType;
    exinfo.format = static_cast<FMOD_SOUND_FORMAT>(legacy.format);
    exinfo.defaultfrequency = m_Frequency;
    exinfo.numchannels = m_Channels;
    // The length is in bytes, 4 per float sample: 2 channels of 44100 samples give 352800.
    exinfo.length = static_cast<unsigned int>(m_Channels) * static_cast<unsigned int>(legacy.samples) * 4u;
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    const FMOD_MODE mode = legacy.stream ? 0x4D2u : 0x552u;
    SoundHandle made;
    const FMOD_RESULT result = sounds->CreateSoundInternal(GetName(), mode, &exinfo, made, 0, this);
    // A failure is reported but not returned; the caller sees it only as an empty handle.
    VELTO_CLIP_CALL(result, "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
    return made;
  }
  CreateSoundHandle();
  return m_Sound;
}

// The old sound is released first because CreateSoundHandle may return early without touching
// m_Sound; otherwise the stale handle would pass for a successful reload. With audio disabled the
// current handle is left alone and the result is false.
bool AudioClip::Reload() {
  if (AudioDisabled()) return false;
  if (RunningAudio()) ReleaseSound();
  m_Sound = CreateSound();
  return static_cast<bool>(m_Sound);
}

void AudioClip::ReleaseSound() { m_Sound = SoundHandle(); }

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime) {
  if (AudioDisabled()) return SoundChannel();
  // A clip that has no sound yet, for example because its download was incomplete, gets another
  // attempt whenever a channel is requested.
  if (!m_Sound) Reload();
  SoundChannel channel = m_Sound.CreateChannel(paused);
  if (channel.IsValid() && startTime != 0) {
    // The 64-bit start clock goes in as two 32-bit halves, high first: 0x100000002 is passed as 1
    // and 2. A start time of 0 sets no delay.
    const FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(startTime >> 32),
                                                 static_cast<uint32_t>(startTime));
    VELTO_CLIP_CALL(
        result, "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Velto_HiWord(startTime), Velto_LoWord(startTime))");
  }
  return channel;
}

// False means there was nothing to do, because the clip is preloaded or already loaded on demand.
// True only says the request was accepted: it is also returned with audio disabled, and a sound
// that could not be created does not change it.
bool AudioClip::LoadAudioData() {
  if (AudioDisabled()) return true;
  if (m_LoadedOnDemand || m_PreloadAudioData) return false;
  // Must be set before CreateSoundHandle, which refuses a clip that is neither preloaded nor
  // marked as loaded on demand.
  m_LoadedOnDemand = true;
  CreateSoundHandle();
  if (SoundManager* sounds = RunningAudio()->GetSoundManager()) sounds->RegisterModifiedClip(this);
  return true;
}

bool AudioClip::UnloadAudioData() {
  if (AudioDisabled()) return true;
  if (m_PreloadAudioData) {
    ErrorStringObject("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().",
                      GetInstanceID());
    return false;
  }
  if (!m_LoadedOnDemand) return false;
  const SoundHandle::LoadState state = m_Sound.GetLoadState();
  // A failed load counts as finished, so unloading it gives no warning. In other states the
  // warning is logged and the unload still goes ahead.
  if (state != SoundHandle::kLoaded && state != SoundHandle::kLoadFailed)
    WarningStringObject(
        "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts "
        "may be doing too many dynamic load/unload operations which will negatively affect performance.",
        GetInstanceID());
  m_LoadedOnDemand = false;
  // Read before the handle is cleared, as m_Sound cannot name its instance afterwards and
  // UnloadDynamicClip needs it.
  SoundHandle::Instance* instance = m_Sound.Get();
  m_Sound = SoundHandle();
  if (SoundManager* sounds = RunningAudio()->GetSoundManager()) sounds->UnloadDynamicClip(this, instance);
  return true;
}

void AudioClip::OnBeforeDestroy() {
  {
    // A kit callback running the clip's script reader finishes first; later ones find no clip.
    std::lock_guard<std::recursive_mutex> reader(GetScriptBufferManager().PCMReaderMutex());
    // Both mutexes are held while the clip is detached: the reader mutex shuts out the script
    // callbacks, the queue lock shuts out moviepcmread. Code that needs both has to take them in
    // this order, or two threads can deadlock.
    std::lock_guard<std::recursive_mutex> queue(GetClipQueueLock());
    if (SoundHandle::Instance* instance = m_Sound.Get()) {
      instance->m_Clip = nullptr;
      // The instances form a closed ring, so the walk stops on returning to the start; an instance
      // alone in its ring points to itself and the loop body does not run. One left with its
      // m_Clip would lead a later callback to a destroyed clip.
      for (SoundHandle::Instance* at = instance->m_RingNext; at != instance; at = at->m_RingNext) at->m_Clip = nullptr;
    }
    if (m_PendingInstance) m_PendingInstance->m_Clip = nullptr;
  }
  // Done after the locks are dropped, so a callback waiting on either mutex can proceed; it then
  // finds a null clip and returns an error.
  ReleaseSound();
  if (m_PendingInstance) {
    delete m_PendingInstance;
    m_PendingInstance = nullptr;
  }
  if (m_Legacy && m_Legacy->request) {
    // The request may outlive this Release, since an open WWWFileRecord holds its own reference,
    // so its pointer back to the clip is cleared first.
    m_Legacy->request->SetAudioClip(nullptr);
    m_Legacy->request->Release();
    m_Legacy->request = nullptr;
  }
  // Asks for the manager itself, not RunningAudio, so the clip is unregistered even while audio is
  // disabled.
  if (AudioManager* audio = GetAudioManagerPtr())
    if (SoundManager* sounds = audio->GetSoundManager()) sounds->UnregisterModifiedClip(this);
  Super::OnBeforeDestroy();
}

bool AudioClip::InitStream(AudioWebRequest* request, void* movie, bool stream, bool secondFlag, int32_t audioType) {
  LegacyData& legacy = GetOrCreateLegacy();
  if (request) {
    const int32_t type = ResolveAudioTypeForURL(request->GetUrl(), audioType, stream, GetInstanceID());
    // An unresolved type stops before the request is referenced or stored, so an earlier source
    // stays in place.
    if (type == 0) return false;
    legacy.audioType = type;
    request->SetAudioClip(this);
    // The new reference is taken before the old one is released. If the same request is passed
    // again, the other order could destroy it in between.
    request->AddRef();
    if (legacy.request) legacy.request->Release();
    legacy.request = request;
    legacy.fedFromOutside = true;
    legacy.streamed = stream;
    legacy.stream = stream;
    legacy.secondFlag = secondFlag;
    {
      std::lock_guard<std::recursive_mutex> guard(GetClipQueueLock());
      legacy.queue.reserve(65536);
    }
    Reload();
  } else if (movie) {
    legacy.movie = movie;
    legacy.fedFromOutside = true;
    legacy.stream = stream;
    Reload();
  }
  // True means the source was accepted, not that a sound exists; a web clip still downloading has
  // none yet.
  return true;
}

bool AudioClip::InitScriptGenerated(int32_t samples, int32_t channels, int32_t frequency, bool stream,
                                    AudioClipScriptMethods* methods) {
  if (samples <= 0 || channels < 1 || channels > 8 || frequency < 1000 || frequency > 192000 || !methods) {
    ErrorStringObject(
        "A script-generated clip needs a positive length, 1 to 8 channels, a rate of 1000 to 192000 Hz "
        "and a reader.",
        GetInstanceID());
    return false;
  }
  LegacyData& legacy = GetOrCreateLegacy();
  legacy.scriptGenerated = true;
  legacy.samples = samples;
  legacy.stream = stream;
  legacy.methods = methods;
  legacy.format = FMOD_SOUND_FORMAT_PCMFLOAT;
  m_Channels = channels;
  m_Frequency = frequency;
  // The sample count is per channel: 88200 samples at 44100 Hz last 2 seconds, in mono and stereo
  // alike.
  m_Length = static_cast<float>(samples) / static_cast<float>(frequency);
  return Reload();
}

bool AudioClip::InitScriptGenerated(int32_t samples, int32_t channels, int32_t frequency, bool stream,
                                    std::unique_ptr<AudioClipScriptMethods> methods) {
  // A literal nullptr picks the raw-pointer overload, since the unique_ptr one would need a
  // user-defined conversion, so this does not call itself.
  if (!methods) return InitScriptGenerated(samples, channels, frequency, stream, nullptr);  // its error
  LegacyData& legacy = GetOrCreateLegacy();
  {
    // A kit thread may be reading through the methods being replaced.
    std::lock_guard<std::recursive_mutex> guard(GetScriptBufferManager().PCMReaderMutex());
    // Moving the owned pointer below frees the old methods, so a legacy.methods that refers to
    // them is redirected first, under the mutex the script callbacks hold. A borrowed pointer is
    // left for the call below to replace.
    if (legacy.methods == legacy.ownedMethods.get()) legacy.methods = methods.get();
    legacy.ownedMethods = std::move(methods);
  }
  return InitScriptGenerated(samples, channels, frequency, stream, legacy.ownedMethods.get());
}

// Delivers the full size or nothing: with 1000 bytes queued, a request for 1024 returns false and
// the 1000 stay for the next call. On success the bytes are taken from the front, so data leaves
// in the order QueueAudioData added it. The destination pointer is read but not changed.
bool AudioClip::GetQueuedAudioData(void** destination, unsigned int size) {
  if (AudioDisabled()) return false;
  if (!m_Legacy) {
    LogNonLegacy("bool AudioClip::GetQueuedAudioData(void **, unsigned int)");
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(GetClipQueueLock());
  std::vector<uint8_t>& queue = m_Legacy->queue;
  if (queue.size() < size) return false;
  if (size) std::memcpy(*destination, queue.data(), size);
  queue.erase(queue.begin(), queue.begin() + size);
  return true;
}

void AudioClip::QueueAudioData(const void* data, size_t size) {
  LegacyData& legacy = GetOrCreateLegacy();
  std::lock_guard<std::recursive_mutex> guard(GetClipQueueLock());
  const auto* bytes = static_cast<const uint8_t*>(data);
  legacy.queue.insert(legacy.queue.end(), bytes, bytes + size);
}

// Judges by the text after the last dot, ignoring case: "song.MP3" is supported, "song.mp3?x=1" is
// not because its extension reads "mp3?x=1". Without a dot the extension is empty and matches
// nothing.
bool AudioClip::IsSupportedTypeForURL(const std::string& url) {
  const size_t dot = url.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : url.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {"mp2", "mp3", "wav", "it", "xm", "s3m", "mod"})
    if (extension == known) return true;
  return false;
}

// --- kit callbacks -------------------------------------------------------------------------------

SoundHandle::Instance* AudioClip::InstanceOfSound(FMOD_SOUND* sound) {
  void* data = nullptr;
  if (!sound || sound->getUserData(&data) != FMOD_OK || !data) return nullptr;
  const auto* user = static_cast<const SoundUserDataGeneric*>(data);
  // The tag shows that the user data was set for a sound instance; without this test the cast
  // below could reinterpret some other owner.
  if (user->m_Tag != SoundInstanceUserDataTag()) return nullptr;
  return static_cast<SoundHandle::Instance*>(user->m_Owner);
}

FMOD_RESULT AudioClip::WWWSoundOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata) {
  // The name is not text here but the request's address in disguise, so whoever creates the sound
  // must pass the AudioWebRequest pointer as its name.
  auto* request = reinterpret_cast<AudioWebRequest*>(const_cast<char*>(name));
  if (!request) return FMOD_ERR_INVALID_PARAM;
  PartialDataLock lock(request);
  const size_t arrived = request->GetPartialSize();
  if (arrived == 0) return FMOD_ERR_NOTREADY;
  const float progress = request->GetProgress();
  // Before any progress is known the estimate is what has arrived (never a division by zero).
  const uint32_t estimate = progress <= 0.0f ? ClampTo32(static_cast<double>(arrived))
                                             : ClampTo32(static_cast<double>(arrived) * (1.0 / progress));
  if (filesize) *filesize = estimate;
  auto* record = new WWWFileRecord;
  record->request = request;
  record->estimatedSize = estimate;
  request->AddRef();  // the record's own: the clip may let go while the kit still reads
  *handle = record;
  if (userdata) *userdata = request;
  return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSoundClose(void* handle, void*) {
  auto* record = static_cast<WWWFileRecord*>(handle);
  if (!record) return FMOD_ERR_INVALID_PARAM;
  // Gives back the reference WWWSoundOpen took, which may be the last one, so the record's request
  // must not be used after this.
  record->request->Release();
  delete record;
  return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSoundRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*) {
  auto* record = static_cast<WWWFileRecord*>(handle);
  if (!record) return FMOD_ERR_INVALID_PARAM;
  PartialDataLock lock(record->request);
  // The record's position is 32-bit: bytes past 4 GiB are never reached.
  const size_t arrived = std::min<size_t>(record->request->GetPartialSize(), 0xFFFFFFFFu);
  if (arrived < record->position) return FMOD_ERR_NOTREADY;
  // With 1000 bytes arrived, position 900 and size 256, this copies 100 bytes, moves the position
  // to 1000 and returns end of file. The count in *read is valid along with that result.
  const size_t count = std::min<size_t>(arrived - record->position, size);
  if (count) std::memcpy(buffer, record->request->GetPartialData() + record->position, count);
  record->position += static_cast<uint32_t>(count);
  if (read) *read = static_cast<unsigned int>(count);
  return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSoundSeek(void* handle, unsigned int position, void*) {
  auto* record = static_cast<WWWFileRecord*>(handle);
  if (!record) return FMOD_ERR_INVALID_PARAM;
  PartialDataLock lock(record->request);
  // The target must lie within both the bytes that have arrived and the estimate made at opening.
  // A position equal to the arrived size is accepted if the estimate allows it.
  if (position > record->request->GetPartialSize() || position > record->estimatedSize)
    return FMOD_ERR_FILE_COULDNOTSEEK;
  record->position = position;
  return FMOD_OK;
}

FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND* sound, void* data, unsigned int length) {
  std::lock_guard<std::recursive_mutex> guard(GetClipQueueLock());  // the clip cannot go meanwhile
  SoundHandle::Instance* instance = InstanceOfSound(sound);
  AudioClip* clip = instance ? static_cast<AudioClip*>(instance->GetSampleClip()) : nullptr;
  if (!clip) return FMOD_ERR_FILE_NOTFOUND;
  if (!clip->m_Legacy) {
    LogNonLegacy("static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
    return FMOD_ERR_FILE_NOTFOUND;
  }
  // &data is the address of the local parameter, through which the queue is copied into the kit's
  // buffer. Too little queued data becomes "not ready" and consumes nothing.
  return clip->GetQueuedAudioData(&data, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int length) {
  ScriptBufferManager& buffers = GetScriptBufferManager();
  // Taken before the clip is looked up: a clip being destroyed detaches its sound under it.
  std::lock_guard<std::recursive_mutex> guard(buffers.PCMReaderMutex());
  SoundHandle::Instance* instance = InstanceOfSound(sound);
  AudioClip* clip = instance ? static_cast<AudioClip*>(instance->GetSampleClip()) : nullptr;
  if (!clip) return FMOD_ERR_FILE_EOF;
  if (!clip->m_Legacy) {
    LogNonLegacy("static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
    return FMOD_ERR_FILE_EOF;
  }
  AudioClipScriptMethods* methods = clip->m_Legacy->methods;
  // Without a reader the callback reports success and leaves the kit's buffer untouched.
  if (!methods) return FMOD_OK;
  ScopedThreadAttach attach;
  attach.Begin(methods->GetDomain());
  std::vector<float> scratch;
  // The kit counts in bytes and the reader in floats: a length of 4096 asks for 1024 samples,
  // counted across all channels.
  const size_t count = length / 4;
  float* samples = buffers.GetPCMReaderArray(count, &scratch);
  std::string exception;
  if (!methods->ReadPCM(samples, count, &exception)) {
    if (!exception.empty()) ErrorStringObject(exception, clip->GetInstanceID());  // the kit's buffer stays as it was
  } else if (count) {
    std::memcpy(data, samples, count * 4);
  }
  attach.End();
  return FMOD_OK;
}

FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int, unsigned int position, FMOD_TIMEUNIT) {
  // The same mutex as the read callback, so the script's reader is not moved in the middle of a
  // read. It also keeps the clip from being detached until this returns.
  std::lock_guard<std::recursive_mutex> guard(GetScriptBufferManager().PCMReaderMutex());
  SoundHandle::Instance* instance = InstanceOfSound(sound);
  AudioClip* clip = instance ? static_cast<AudioClip*>(instance->GetSampleClip()) : nullptr;
  if (!clip) return FMOD_ERR_FILE_COULDNOTSEEK;
  if (!clip->m_Legacy) {
    LogNonLegacy(
        "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)");
    return FMOD_ERR_FILE_COULDNOTSEEK;
  }
  AudioClipScriptMethods* methods = clip->m_Legacy->methods;
  if (!methods) return FMOD_OK;
  ScopedThreadAttach attach;
  attach.Begin(methods->GetDomain());
  std::string exception;
  // A failed call that leaves an exception text is logged, but the kit is still told that the seek
  // succeeded.
  if (!methods->SetPosition(static_cast<int32_t>(position), &exception) && !exception.empty())
    ErrorStringObject(exception, clip->GetInstanceID());
  attach.End();
  return FMOD_OK;
}

// --- the audio manager's stop and restart --------------------------------------------------------

void ReleaseAllClipSounds() {
  dynamic_array<Object*> clips;
  FindObjectsOfClass(AudioClip::kClassID, clips, false);
  for (Object* object : clips) {
    auto* clip = static_cast<AudioClip*>(object);
    clip->ReleaseSound();
    clip->DropPendingSound();  // made for the sound manager that is going
  }
}

void AudioClip::DropPendingSound() {
  delete m_PendingInstance;
  m_PendingInstance = nullptr;
}

void ReloadAllClips() {
  dynamic_array<Object*> clips;
  FindObjectsOfClass(AudioClip::kClassID, clips, false);
  // Null when audio is not running. The clips are still walked then, but a Reload ends at its
  // first test and makes no sound.
  SoundManager* sounds = RunningAudio() ? RunningAudio()->GetSoundManager() : nullptr;
  for (Object* object : clips) {
    auto* clip = static_cast<AudioClip*>(object);
    if (sounds) sounds->UnregisterModifiedClip(clip);
    PersistentManager* persistent = GetPersistentManager();
    // A clip with a file behind it is read again from there, which restores its stored fields. The
    // others exist only in memory, so just their sound is rebuilt from the current fields and
    // legacy data.
    if (clip->IsPersistent() && persistent)
      persistent->ReloadFromDisk(*clip);
    else
      clip->Reload();
  }
}
