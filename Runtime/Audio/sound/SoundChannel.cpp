#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>

namespace {
constexpr const char* kSourcePath = "Runtime/Audio/sound/SoundChannel";
#define VELTO_CHANNEL_CALL(call) ReportFMODCall((call), kSourcePath, __LINE__, #call)

enum : uint16_t {
  kDirtyGroup = 1u << 12,
  kDirtyPan = 1u << 8,
  kDirtyPositionPCM = 1u << 9,
  kDirtyPriority = 1u << 11,
  kDirtyMute = 1u << 13,
  kDirtyLoop = 1u << 14,
  kDirtyAny = 1u << 15,
};
uint16_t DelayBits(int type) { return static_cast<uint16_t>((1u << type) | (1u << (type + 4))); }
}  // namespace

void ReleaseChannelSharedData(SoundChannelInstance::SharedData* data) {
  if (data && data->m_RefCount.fetch_sub(1) == 1) delete data;
}

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel) {
  if (!(dirtyB & kDirtyAny)) return;
  dirtyB = static_cast<uint16_t>(dirtyB & ~kDirtyAny);
  if (dirtyB & kDirtyMute) VELTO_CHANNEL_CALL(channel->setMute(mute));
  if (dirtyB & kDirtyLoop) channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
  if (dirtyB & kDirtyPositionPCM) VELTO_CHANNEL_CALL(channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM));
  if (dirtyA & kDirtyGroup) VELTO_CHANNEL_CALL(channel->setChannelGroup(group));
  if (dirtyB & kDirtyPriority) VELTO_CHANNEL_CALL(channel->setPriority(priority));
  for (int type = FMOD_DELAYTYPE_DSPCLOCK_START; type <= FMOD_DELAYTYPE_DSPCLOCK_PAUSE; ++type) {
    if (!(dirtyB & (1u << type))) continue;
    ReportFMODCall(channel->setDelay(static_cast<FMOD_DELAYTYPE>(type), delayHi[type], delayLo[type]), kSourcePath,
                   __LINE__, "channel->setDelay(type, delayhi[type], delaylo[type])");
    dirtyB = static_cast<uint16_t>(dirtyB & ~DelayBits(type));
  }
  if (dirtyB & kDirtyPan) VELTO_CHANNEL_CALL(channel->setPan(pan));
  dirtyA = static_cast<uint16_t>(dirtyA & ~kDirtyGroup);
  dirtyB = static_cast<uint16_t>(dirtyB & ~(kDirtyMute | kDirtyLoop | kDirtyPositionPCM | kDirtyPriority | kDirtyPan));
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_Handle(handle), m_Paused(paused), m_Instance(handle.Get()) {
  m_UserData.m_Tag = SoundChannelUserDataTag();
  m_UserData.m_Owner = this;
  m_UserData.m_TypeText = kSoundChannelTypeText;
  m_Shared = new SharedData;
  m_Shared->m_Target = this;
  m_Manager = GetSoundManager();
  if (m_Manager) m_Manager->AddChannel(this);
}

SoundChannelInstance::~SoundChannelInstance() {
  if (m_OnEnded) m_OnEnded(m_Owner, m_Shared);
  m_OnEnded = nullptr;
  if (SoundHandle::Instance* instance = m_Instance) {
    auto drop = [this](std::vector<SoundChannelInstance*>& list) {
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    };
    drop(instance->m_Channels);
    drop(instance->m_PendingChannels);
  }
  if (m_Manager) m_Manager->RemoveChannel(this);
  m_Shared->m_Target = nullptr;
  ReleaseChannelSharedData(m_Shared);
  m_Shared = nullptr;
  m_Handle.Release();
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel) {
  AssertMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
  m_FMODChannel = channel;
  if (!channel) return;
  FMOD::Channel* fmodchannel = channel;
  VELTO_CHANNEL_CALL(fmodchannel->setUserData(&m_UserData));
  VELTO_CHANNEL_CALL(fmodchannel->setCallback(FMODChannelCallback));
  VELTO_CHANNEL_CALL(fmodchannel->getFrequency(&m_BaseFrequency));
  ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters() {
  if (!m_FMODChannel) return;
  m_Buffer.Apply(m_FMODChannel);
  UpdateVolume();
  UpdatePitch();
  UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume() {
  if (!m_FMODChannel) return;
  float mixVolume = m_SourceVolume * m_Gain[0] * m_Gain[1];
  if (m_Flags & 1u) mixVolume *= m_OneShotVolume;
  VELTO_CHANNEL_CALL(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch() {
  if (!m_FMODChannel) return;
  VELTO_CHANNEL_CALL(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState() {
  if (!m_FMODChannel) return;
  const bool paused = m_Paused || m_SecondPaused;
  VELTO_CHANNEL_CALL(m_FMODChannel->setPaused(paused));
}

void SoundChannelInstance::Stop() {
  AssertMainThread("void SoundChannelInstance::Stop()");
  if (m_InPendingList) {
    if (m_OnEnded) m_OnEnded(m_Owner, m_Shared);
    m_OnEnded = nullptr;
    m_Owner = nullptr;
    m_StoppedWhilePending = true;
  }
  if (m_FMODChannel) VELTO_CHANNEL_CALL(m_FMODChannel->stop());
}

void SoundChannelInstance::Update() {
  if (!m_FMODChannel || !(m_Buffer.dirtyB & kDirtyPositionPCM)) return;
  if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
    m_Buffer.dirtyB = static_cast<uint16_t>(m_Buffer.dirtyB & ~kDirtyPositionPCM);
}

#define VELTO_BUFFERED_SET(bits, store, call)          \
  store;                                              \
  if (!m_FMODChannel) {                               \
    m_Buffer.bits;                                    \
    m_Buffer.dirtyB |= kDirtyAny;                     \
    return FMOD_OK;                                   \
  }                                                   \
  const FMOD_RESULT result = (call);                  \
  ReportFMODCall(result, kSourcePath, __LINE__, #call); \
  return result

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group) {
  VELTO_BUFFERED_SET(dirtyA |= kDirtyGroup, m_Buffer.group = group, m_FMODChannel->setChannelGroup(group));
}
FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, uint32_t hi, uint32_t lo) {
  if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE) return FMOD_ERR_INVALID_PARAM;
  m_Buffer.delayHi[type] = hi;
  m_Buffer.delayLo[type] = lo;
  VELTO_BUFFERED_SET(dirtyB |= DelayBits(type), (void)0, m_FMODChannel->setDelay(type, hi, lo));
}
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, uint32_t* hi, uint32_t* lo) {
  if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE) return FMOD_ERR_INVALID_PARAM;
  if (hi) *hi = m_Buffer.delayHi[type];
  if (lo) *lo = m_Buffer.delayLo[type];
  return FMOD_OK;
}
FMOD_RESULT SoundChannelInstance::setMute(bool mute) {
  VELTO_BUFFERED_SET(dirtyB |= kDirtyMute, m_Buffer.mute = mute, m_FMODChannel->setMute(mute));
}
FMOD_RESULT SoundChannelInstance::setPan(float pan) {
  VELTO_BUFFERED_SET(dirtyB |= kDirtyPan, m_Buffer.pan = pan, m_FMODChannel->setPan(pan));
}
FMOD_RESULT SoundChannelInstance::setPriority(int32_t priority) {
  VELTO_BUFFERED_SET(dirtyB |= kDirtyPriority, m_Buffer.priority = priority, m_FMODChannel->setPriority(priority));
}
FMOD_RESULT SoundChannelInstance::SetLoop(bool loop) {
  VELTO_BUFFERED_SET(dirtyB |= kDirtyLoop, m_Buffer.loop = loop,
                     m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}
#undef VELTO_BUFFERED_SET

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t samples) {
  m_Buffer.positionPCM = samples;
  if (!m_FMODChannel) {
    m_Buffer.dirtyB |= kDirtyPositionPCM | kDirtyAny;
    return FMOD_OK;
  }
  const FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
  if (result == FMOD_OK) m_Buffer.dirtyB = static_cast<uint16_t>(m_Buffer.dirtyB & ~kDirtyPositionPCM);
  else if (result == FMOD_ERR_NOTREADY) m_Buffer.dirtyB |= kDirtyPositionPCM | kDirtyAny;
  else ReportFMODCall(result, kSourcePath, __LINE__, "result");
  return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing) {
  if (!m_FMODChannel) {
    if (playing) *playing = false;
    return FMOD_OK;
  }
  return m_FMODChannel->isPlaying(playing);
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*) {
  AssertMainThread(
      "static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, FMOD_CHANNEL_CALLBACKTYPE, void *, void *)");
  if (!channel) return FMOD_OK;
  FMOD::Channel* fmodchannel = channel;
  SoundUserDataGeneric* userData = nullptr;
  VELTO_CHANNEL_CALL(fmodchannel->getUserData((void**)&userData));
  if (!userData || userData->m_Tag != SoundChannelUserDataTag() || type != FMOD_CHANNEL_CALLBACKTYPE_END ||
      !userData->m_Owner)
    return FMOD_OK;
  VELTO_CHANNEL_CALL(fmodchannel->setUserData(NULL));
  auto* instance = static_cast<SoundChannelInstance*>(userData->m_Owner);
  instance->m_FMODChannel = nullptr;
  delete instance;
  return FMOD_OK;
}

SoundChannel::SoundChannel(SoundChannelInstance::SharedData* data) : m_Data(data) {
  if (m_Data) m_Data->m_RefCount.fetch_add(1);
}
SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Data) {}
SoundChannel& SoundChannel::operator=(const SoundChannel& other) {
  if (other.m_Data) other.m_Data->m_RefCount.fetch_add(1);
  ReleaseChannelSharedData(m_Data);
  m_Data = other.m_Data;
  return *this;
}
SoundChannel::~SoundChannel() { ReleaseChannelSharedData(m_Data); }
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused) {
  auto* instance = new SoundChannelInstance(handle, paused);
  return SoundChannel(instance->GetSharedData());
}
SoundChannelInstance* SoundChannel::operator->() const {
  AssertMainThread("SoundChannelInstance *SoundChannel::operator->() const");
  return Get();
}
