/*
 * Sends channel parameters to FMOD, or holds them back until there is an FMOD channel to take
 * them. The setters write m_Buffer first, then either set a dirty bit or call the kit directly.
 * SetFMODChannel attaches the kit channel, replays the marked values through
 * ParameterBuffer::Apply, and sends volume, pitch and pause last. A seek the kit refuses as not
 * ready keeps its mark until Update gets it through. FMOD's end callback deletes the instance,
 * while the counted SharedData block lives on as long as a SoundChannel points at it.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>

namespace {
constexpr const char* kSourcePath = "Runtime/Audio/sound/SoundChannel";
#define VELTO_CHANNEL_CALL(call) ReportFMODCall((call), kSourcePath, __LINE__, #call)

// Word A.
enum : uint16_t {
  kDirtyPosition = 1u << 0,
  kDirtyVelocity = 1u << 1,
  kDirtyConeOrientation = 1u << 2,
  kDirtyConeSettings = 7u << 3,
  kDirtyDoppler = 1u << 6,
  kDirtyMinDistance = 1u << 7,
  kDirtyMaxDistance = 1u << 8,
  kDirtyPanLevel = 1u << 9,
  kDirtySpread = 1u << 10,
  kDirtyCallback = 1u << 11,
  kDirtyGroup = 1u << 12,
};
// Word B.
enum : uint16_t {
  kDirtyPan = 1u << 8,
  kDirtyPositionPCM = 1u << 9,
  kDirtyPositionMS = 1u << 10,
  kDirtyPriority = 1u << 11,
  kDirtyReverb = 1u << 12,
  kDirtyMute = 1u << 13,
  kDirtyLoop = 1u << 14,
  // Gate for the whole buffer: Apply returns at once without it, so code that marks a value in
  // either word must set this bit too.
  kDirtyAny = 1u << 15,
};
// Each delay type takes one bit in the low four and a twin four places up: type 1 gives 0x02 |
// 0x20 = 0x22. Valid types are 0 to 3; a larger one would run into the pan and position bits.
uint16_t DelayBits(int type) { return static_cast<uint16_t>((1u << type) | (1u << (type + 4))); }
void Clear(uint16_t& word, uint16_t bits) { word = static_cast<uint16_t>(word & ~bits); }

// What the kit may be given of the buffered 3D values.
void KitDistances(float minDist, float maxDist, float* kitMin, float* kitMax) {
  *kitMin = std::max(minDist, 0.0f);
  *kitMax = std::max(maxDist, *kitMin);
}
}  // namespace

// fetch_sub returns the count before the drop, so 1 means this was the last reference. A null
// block is accepted.
void ReleaseChannelSharedData(SoundChannelInstance::SharedData* data) {
  if (data && data->m_RefCount.fetch_sub(1) == 1) delete data;
}

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel) {
  if (!(dirtyB & kDirtyAny)) return;
  Clear(dirtyB, kDirtyAny);
  if (dirtyB & kDirtyMute) VELTO_CHANNEL_CALL(channel->setMute(mute));
  if (dirtyA & kDirtyCallback) VELTO_CHANNEL_CALL(channel->setCallback(callback));
  if (dirtyB & kDirtyLoop) channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
  // If both positions are marked, both are sent and the millisecond one takes effect, since it
  // comes second.
  if (dirtyB & kDirtyPositionPCM) VELTO_CHANNEL_CALL(channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM));
  if (dirtyB & kDirtyPositionMS) VELTO_CHANNEL_CALL(channel->setPosition(positionMS, FMOD_TIMEUNIT_MS));
  if (dirtyA & kDirtyGroup) VELTO_CHANNEL_CALL(channel->setChannelGroup(group));
  if (dirtyB & kDirtyPriority) VELTO_CHANNEL_CALL(channel->setPriority(priority));
  if (dirtyB & kDirtyReverb) VELTO_CHANNEL_CALL(channel->setReverbProperties(&reverb));
  uint32_t* delayhi = delayHi;
  uint32_t* delaylo = delayLo;
  if (dirtyB & (1u << FMOD_DELAYTYPE_DSPCLOCK_START))
    VELTO_CHANNEL_CALL(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START],
                                         delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
  if (dirtyB & (1u << FMOD_DELAYTYPE_DSPCLOCK_END))
    VELTO_CHANNEL_CALL(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END],
                                         delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
  if (dirtyB & (1u << FMOD_DELAYTYPE_DSPCLOCK_PAUSE))
    VELTO_CHANNEL_CALL(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE],
                                         delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
  for (int type = FMOD_DELAYTYPE_END_MS; type <= FMOD_DELAYTYPE_DSPCLOCK_PAUSE; ++type) Clear(dirtyB, DelayBits(type));
  if (dirtyB & kDirtyPan) VELTO_CHANNEL_CALL(channel->setPan(pan));
  // A buffered velocity goes with a buffered position only.
  FMOD_VECTOR pos = position, vel = velocity;
  if (dirtyA & kDirtyPosition) VELTO_CHANNEL_CALL(channel->set3DAttributes(&pos, &vel));
  FMOD_VECTOR orientation = coneOrientation;
  if (dirtyA & kDirtyConeOrientation) VELTO_CHANNEL_CALL(channel->set3DConeOrientation(&orientation));
  const float insideconeangle = coneInsideAngle, outsideconeangle = coneOutsideAngle, outsidevolume = coneOutsideVolume;
  if (dirtyA & kDirtyConeSettings)
    VELTO_CHANNEL_CALL(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
  const float dopplerlevel = dopplerLevel;
  if (dirtyA & kDirtyDoppler) VELTO_CHANNEL_CALL(channel->set3DDopplerLevel(dopplerlevel));
  // Either bit sends the pair, since the kit takes both distances in one call. A recorded minimum
  // of 5 with a maximum of 3 goes out as 5 and 5, a minimum of -1 as 0.
  if (dirtyA & (kDirtyMinDistance | kDirtyMaxDistance)) {
    float minDist = 0, maxDist = 0;
    KitDistances(minDistance, maxDistance, &minDist, &maxDist);
    VELTO_CHANNEL_CALL(channel->set3DMinMaxDistance(minDist, maxDist));
  }
  // The buffer keeps the value as the caller gave it, so the clamp that set3DPanLevel applies to a
  // direct call has to be applied again on replay. A recorded 1.5 is sent as 1.
  const float panlevel = std::clamp(panLevel, 0.0f, 1.0f);
  if (dirtyA & kDirtyPanLevel) VELTO_CHANNEL_CALL(channel->set3DPanLevel(panlevel));
  const float angle = std::clamp(spread, 0.0f, 360.0f);
  if (dirtyA & kDirtySpread) VELTO_CHANNEL_CALL(channel->set3DSpread(angle));
  dirtyA = 0;
  Clear(dirtyB,
        kDirtyMute | kDirtyLoop | kDirtyPositionPCM | kDirtyPositionMS | kDirtyPriority | kDirtyReverb | kDirtyPan);
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_Handle(handle), m_Paused(paused), m_Instance(handle.Get()) {
  // The tag lets FMODChannelCallback tell a channel's user data from a sound's before it casts
  // m_Owner.
  m_UserData.m_Tag = SoundChannelUserDataTag();
  m_UserData.m_Owner = this;
  m_UserData.m_TypeText = kSoundChannelTypeText;
  m_Shared = new SharedData;
  m_Shared->m_Target = this;
  m_Manager = GetSoundManager();
  if (m_Manager) m_Manager->AddChannel(this);
}

// The order matters: the owner is told while the weak block still leads to this instance, then the
// channel leaves the lists of its sound and of the manager, then the weak references turn empty.
// The sound handle goes last.
SoundChannelInstance::~SoundChannelInstance() {
  if (m_OnEnded) m_OnEnded(m_Owner, m_Shared);
  m_OnEnded = nullptr;
  // Null when the sound went first: its destructor clears m_Instance before it deletes or stops
  // its channels, so no dead lists are touched here.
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
  // Letting go of the handle can leave the sound unreferenced and get it disposed, so the channel
  // must be off its lists by now.
  m_Handle.Release();
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel) {
  AssertMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
  m_FMODChannel = channel;
  if (!channel) return;
  FMOD::Channel* fmodchannel = channel;
  VELTO_CHANNEL_CALL(fmodchannel->setUserData(&m_UserData));
  VELTO_CHANNEL_CALL(fmodchannel->setCallback(FMODChannelCallback));
  // UpdatePitch multiplies by this rate, so it has to be read before ApplyBufferedParameters runs.
  VELTO_CHANNEL_CALL(fmodchannel->getFrequency(&m_BaseFrequency));
  ApplyBufferedParameters();
}

// Pause has to come last: the kit channel was started paused, and letting it run before position,
// volume and pitch are set would make its first moments audible with the wrong values.
void SoundChannelInstance::ApplyBufferedParameters() {
  if (!m_FMODChannel) return;
  m_Buffer.Apply(m_FMODChannel);
  UpdateVolume();
  UpdatePitch();
  UpdatePauseState();
}

// Multiplies the volume factors into the one value the kit takes. A source volume of 0.5 with
// gains of 0.8 and 1 gives 0.4; a one-shot volume of 0.5 halves that to 0.2. Code that changes a
// factor must call this again.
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

// A pending channel has no kit channel whose end could be reported, so the owner is told here and
// the instance is only marked; PlayPendingChannels then skips it and the sound's destructor
// deletes it. A playing one is stopped in the kit, and the end callback does the rest.
void SoundChannelInstance::Stop() {
  AssertMainThread("void SoundChannelInstance::Stop()");
  if (m_InPendingList) {
    if (m_OnEnded) m_OnEnded(m_Owner, m_Shared);
    // Cleared so that the destructor does not tell the owner a second time.
    m_OnEnded = nullptr;
    m_Owner = nullptr;
    m_StoppedWhilePending = true;
  }
  // The kit's end callback deletes this instance, so nothing may use a member after this call.
  if (m_FMODChannel) VELTO_CHANNEL_CALL(m_FMODChannel->stop());
}

// Sends seeks that are still marked, once per manager update. A failure leaves the mark for the
// next round, without a log entry.
void SoundChannelInstance::Update() {
  AssertMainThread("void SoundChannelInstance::Update()");
  if (!m_FMODChannel) return;
  if ((m_Buffer.dirtyB & kDirtyPositionPCM) &&
      m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
    Clear(m_Buffer.dirtyB, kDirtyPositionPCM);
  if ((m_Buffer.dirtyB & kDirtyPositionMS) &&
      m_FMODChannel->setPosition(m_Buffer.positionMS, FMOD_TIMEUNIT_MS) == FMOD_OK)
    Clear(m_Buffer.dirtyB, kDirtyPositionMS);
}

// Records the value; without a kit channel marks it dirty (word and bits) and succeeds, else
// clears the mark and calls the kit.
#define VELTO_BUFFERED_SET(signature, word, bits, store, call) \
  AssertMainThread(signature);                                 \
  store;                                                       \
  if (!m_FMODChannel) {                                        \
    m_Buffer.word |= (bits);                                   \
    m_Buffer.dirtyB |= kDirtyAny;                              \
    return FMOD_OK;                                            \
  }                                                            \
  Clear(m_Buffer.word, (bits));                                \
  const FMOD_RESULT result = (call);                           \
  ReportFMODCall(result, kSourcePath, __LINE__, #call);        \
  return result

// The buffer keeps the bare pointer, so a group set before the kit channel exists must still be
// alive when it is replayed.
FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)", dirtyA, kDirtyGroup,
                     m_Buffer.group = group, m_FMODChannel->setChannelGroup(group));
}
// The type indexes four-element arrays and forms the dirty bits, so it is checked before anything
// is stored.
FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, uint32_t hi, uint32_t lo) {
  if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE) return FMOD_ERR_INVALID_PARAM;
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)", dirtyB,
                     DelayBits(type), (m_Buffer.delayHi[type] = hi, m_Buffer.delayLo[type] = lo),
                     m_FMODChannel->setDelay(type, hi, lo));
}
// Answers from the buffer without asking the kit: the last values passed to setDelay, or zeros.
// Either output may be null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, uint32_t* hi, uint32_t* lo) {
  AssertMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int *, unsigned int *)");
  if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE) return FMOD_ERR_INVALID_PARAM;
  if (hi) *hi = m_Buffer.delayHi[type];
  if (lo) *lo = m_Buffer.delayLo[type];
  return FMOD_OK;
}
FMOD_RESULT SoundChannelInstance::setMute(bool mute) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::setMute(bool)", dirtyB, kDirtyMute, m_Buffer.mute = mute,
                     m_FMODChannel->setMute(mute));
}
FMOD_RESULT SoundChannelInstance::setPan(float pan) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::setPan(float)", dirtyB, kDirtyPan, m_Buffer.pan = pan,
                     m_FMODChannel->setPan(pan));
}
FMOD_RESULT SoundChannelInstance::setPriority(int32_t priority) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::setPriority(int)", dirtyB, kDirtyPriority,
                     m_Buffer.priority = priority, m_FMODChannel->setPriority(priority));
}
FMOD_RESULT SoundChannelInstance::SetLoop(bool loop) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::SetLoop(bool)", dirtyB, kDirtyLoop, m_Buffer.loop = loop,
                     m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}
FMOD_RESULT SoundChannelInstance::set3DConeOrientation(const FMOD_VECTOR& orientation) {
  FMOD_VECTOR copy = orientation;
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR *)", dirtyA,
                     kDirtyConeOrientation, m_Buffer.coneOrientation = orientation,
                     m_FMODChannel->set3DConeOrientation(&copy));
}
FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle,
                                                    float outsidevolume) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::set3DConeSettings(float, float, float)", dirtyA,
                     kDirtyConeSettings,
                     (m_Buffer.coneInsideAngle = insideconeangle, m_Buffer.coneOutsideAngle = outsideconeangle,
                      m_Buffer.coneOutsideVolume = outsidevolume),
                     m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
}
FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)", dirtyA, kDirtyDoppler,
                     m_Buffer.dopplerLevel = dopplerlevel, m_FMODChannel->set3DDopplerLevel(dopplerlevel));
}
// The clamped pair is for the kit only. Passing -2 and -3 records them unchanged but sends 0 and
// 0; Apply repeats the clamp if the call was buffered.
FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance) {
  float minDist = 0, maxDist = 0;
  KitDistances(minDistance, maxDistance, &minDist, &maxDist);
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)", dirtyA,
                     kDirtyMinDistance | kDirtyMaxDistance,
                     (m_Buffer.minDistance = minDistance, m_Buffer.maxDistance = maxDistance),
                     m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
}
FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level) {
  const float panlevel = std::clamp(level, 0.0f, 1.0f);
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)", dirtyA, kDirtyPanLevel,
                     m_Buffer.panLevel = level, m_FMODChannel->set3DPanLevel(panlevel));
}
FMOD_RESULT SoundChannelInstance::set3DSpread(float spread) {
  const float angle = std::clamp(spread, 0.0f, 360.0f);
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::set3DSpread(float)", dirtyA, kDirtySpread,
                     m_Buffer.spread = spread, m_FMODChannel->set3DSpread(angle));
}
FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK callback) {
  VELTO_BUFFERED_SET("FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK)", dirtyA, kDirtyCallback,
                     m_Buffer.callback = callback, m_FMODChannel->setCallback(callback));
}
#undef VELTO_BUFFERED_SET

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel) {
  AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, const FMOD_VECTOR *)");
  if (pos) m_Buffer.position = *pos;
  if (vel) m_Buffer.velocity = *vel;
  // A null vector is neither stored nor marked. A position alone gives 1, a velocity alone 2, both
  // 3.
  const uint16_t bits = static_cast<uint16_t>((pos ? kDirtyPosition : 0) | (vel ? kDirtyVelocity : 0));
  if (!m_FMODChannel) {
    m_Buffer.dirtyA |= bits;
    m_Buffer.dirtyB |= kDirtyAny;
    return FMOD_OK;
  }
  Clear(m_Buffer.dirtyA, bits);
  const FMOD_RESULT result = m_FMODChannel->set3DAttributes(pos, vel);
  ReportFMODCall(result, kSourcePath, __LINE__, "m_FMODChannel->set3DAttributes(pos, vel)");
  return result;
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties) {
  AssertMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES *)");
  if (properties) m_Buffer.reverb = *properties;
  if (!m_FMODChannel) {
    if (properties) {
      m_Buffer.dirtyB |= kDirtyReverb | kDirtyAny;
    }
    return FMOD_OK;
  }
  Clear(m_Buffer.dirtyB, kDirtyReverb);
  const FMOD_RESULT result = m_FMODChannel->setReverbProperties(properties);
  ReportFMODCall(result, kSourcePath, __LINE__, "m_FMODChannel->setReverbProperties(prop)");
  return result;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) {
  AssertMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)");
  if (!properties) return FMOD_ERR_INVALID_PARAM;
  *properties = m_Buffer.reverb;
  if (!m_FMODChannel) return FMOD_OK;
  const FMOD_RESULT result = m_FMODChannel->getReverbProperties(properties);
  ReportFMODCall(result, kSourcePath, __LINE__, "m_FMODChannel->getReverbProperties(prop)");
  return result;
}

// Seeking has its own path because the kit may refuse it as not ready. That refusal is no error
// here: the position stays marked and Update sends it again. Other failures are logged, and the
// caller gets FMOD_OK in each case.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t samples) {
  AssertMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
  m_Buffer.positionPCM = samples;
  if (!m_FMODChannel) {
    m_Buffer.dirtyB |= kDirtyPositionPCM | kDirtyAny;
    return FMOD_OK;
  }
  const FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
  if (result == FMOD_OK)
    Clear(m_Buffer.dirtyB, kDirtyPositionPCM);
  else if (result == FMOD_ERR_NOTREADY)
    m_Buffer.dirtyB |= kDirtyPositionPCM | kDirtyAny;
  else
    ReportFMODCall(result, kSourcePath, __LINE__, "result");
  return FMOD_OK;
}

// Works like SetPositionPCM with its own value and mark. Neither call cancels the other's mark, so
// both can wait at once.
FMOD_RESULT SoundChannelInstance::SetPositionMS(uint32_t milliseconds) {
  AssertMainThread("FMOD_RESULT SoundChannelInstance::SetPositionMS(unsigned int)");
  m_Buffer.positionMS = milliseconds;
  if (!m_FMODChannel) {
    m_Buffer.dirtyB |= kDirtyPositionMS | kDirtyAny;
    return FMOD_OK;
  }
  const FMOD_RESULT result = m_FMODChannel->setPosition(milliseconds, FMOD_TIMEUNIT_MS);
  if (result == FMOD_OK)
    Clear(m_Buffer.dirtyB, kDirtyPositionMS);
  else if (result == FMOD_ERR_NOTREADY)
    m_Buffer.dirtyB |= kDirtyPositionMS | kDirtyAny;
  else
    ReportFMODCall(result, kSourcePath, __LINE__, "result");
  return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing) {
  if (!m_FMODChannel) {
    if (playing) *playing = false;
    return FMOD_OK;
  }
  return m_FMODChannel->isPlaying(playing);
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*,
                                                      void*) {
  AssertMainThread(
      "static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, FMOD_CHANNEL_CALLBACKTYPE, void *, "
      "void *)");
  if (!channel) return FMOD_OK;
  FMOD::Channel* fmodchannel = channel;
  SoundUserDataGeneric* userData = nullptr;
  VELTO_CHANNEL_CALL(fmodchannel->getUserData((void**)&userData));
  // Kit user data is an untyped pointer, so the tag is tested before m_Owner is cast. Events other
  // than the end of a channel are answered with FMOD_OK and change nothing.
  if (!userData || userData->m_Tag != SoundChannelUserDataTag() || type != FMOD_CHANNEL_CALLBACKTYPE_END ||
      !userData->m_Owner)
    return FMOD_OK;
  // The record lives inside the instance about to be deleted, so the kit must forget it first, or
  // a later callback on this channel would read freed memory.
  VELTO_CHANNEL_CALL(fmodchannel->setUserData(NULL));
  auto* instance = static_cast<SoundChannelInstance*>(userData->m_Owner);
  instance->m_FMODChannel = nullptr;
  delete instance;
  return FMOD_OK;
}

// Takes a reference on the block, not on the instance: holding a SoundChannel does not keep the
// channel playing or alive.
SoundChannel::SoundChannel(SoundChannelInstance::SharedData* data) : m_Data(data) {
  if (m_Data) m_Data->m_RefCount.fetch_add(1);
}
SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Data) {}
// The new block is counted before the old one is released, so assigning a SoundChannel to itself
// cannot free the block in between.
SoundChannel& SoundChannel::operator=(const SoundChannel& other) {
  if (other.m_Data) other.m_Data->m_RefCount.fetch_add(1);
  ReleaseChannelSharedData(m_Data);
  m_Data = other.m_Data;
  return *this;
}
SoundChannel::~SoundChannel() { ReleaseChannelSharedData(m_Data); }
// The returned reference does not own the instance. The caller must put it on a sound's list or
// delete it, as SoundHandle::Instance::CreateChannel does.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused) {
  auto* instance = new SoundChannelInstance(handle, paused);
  return SoundChannel(instance->GetSharedData());
}
// Yields null for an ended channel, so check IsValid before using the arrow on a reference that
// was kept.
SoundChannelInstance* SoundChannel::operator->() const {
  AssertMainThread("SoundChannelInstance *SoundChannel::operator->() const");
  return Get();
}
