// The system object: configuration, start and close, sounds, channel groups, DSP units, the
// per-frame update that delivers channel end notices, and the sound opening (blocking or on the
// loader thread).
//
// Sections: outputs and drivers; the system object; start, close and update; settings, 3D and
// groups; DSP units; queries and the capture; inner records; C entry points.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/FMOD/Internal.h"

namespace FMOD {

// --- outputs and drivers -------------------------------------------------------------------------

namespace {

// The process-wide default that a system falls back to while its own output is still AUTODETECT.
// It is atomic because SetDefaultOutputType writes it without taking any system's lock.
std::atomic<int32_t> s_DefaultOutput{FMOD_OUTPUTTYPE_AUTODETECT};
std::mutex s_CaptureLock;
FMOD_CAPTURE_DRIVER s_Capture;

struct MemoryHooks {
  FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
  FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
  FMOD_MEMORY_FREECALLBACK free = nullptr;
} s_Memory;

using Lock = std::lock_guard<std::recursive_mutex>;

// The output a system will use: its own choice, else the process default, else SDL.
FMOD_OUTPUTTYPE EffectiveOutput(FMOD_OUTPUTTYPE chosen) {
  // A system set to CAPTURE gets CAPTURE whatever the default is. One left at AUTODETECT gets the
  // default, or SDL when that is AUTODETECT too, so the result is never AUTODETECT.
  if (chosen != FMOD_OUTPUTTYPE_AUTODETECT) return chosen;
  const auto fallback = static_cast<FMOD_OUTPUTTYPE>(s_DefaultOutput.load());
  return fallback != FMOD_OUTPUTTYPE_AUTODETECT ? fallback : FMOD_OUTPUTTYPE_SDL;
}

}  // namespace

// Returns a copy, so the caller sees one consistent driver even if SetCaptureDriver replaces it a
// moment later. System methods call this while holding their own lock, so code under s_CaptureLock
// must never take a system's lock.
FMOD_CAPTURE_DRIVER CaptureDriver() {
  std::lock_guard<std::mutex> guard(s_CaptureLock);
  return s_Capture;
}
void SetCaptureDriver(const FMOD_CAPTURE_DRIVER& driver) {
  std::lock_guard<std::mutex> guard(s_CaptureLock);
  s_Capture = driver;
}
// Reaches only systems that have not started: init writes the resolved type into the system, which
// from then on ignores the default until close.
void SetDefaultOutputType(FMOD_OUTPUTTYPE type) { s_DefaultOutput = type; }

// Defined by the outputs.
int32_t SdlDriverCount();
FMOD_RESULT SdlOpen(System::Impl& sys);
void SdlClose(System::Impl& sys);

// Puts the record back to its defaults for reuse, keeping its address and its system. The caller
// holds the system's lock.
void Channel::Impl::Reset() {
  // Saved first, because the assignment below overwrites every field, the owner included.
  System::Impl* owner = sys;
  *this = Channel::Impl{};
  // The assignment also replaced the face with the temporary's, so it is bound to this record
  // again. Without this the public handle would not lead back here.
  face = Channel(this);
  sys = owner;
}

// --- the system object ---------------------------------------------------------------------------

System::System() : m_Impl(new Impl) { m_Impl->face = this; }
System::~System() { delete m_Impl; }

// Ends the object's life: the pointer and all handles got from this system are dead afterwards.
// Output and loader are stopped first, so that neither works on the sounds while they are
// released.
FMOD_RESULT System::release() {
  close();
  m_Impl->StopLoader();
  // Sounds the caller did not release go with the system.
  while (!m_Impl->sounds.empty()) m_Impl->sounds.back()->face.release();
  delete this;
  return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  int /*blockalign*/) {
  Lock guard(m_Impl->lock);
  // The four callbacks are replaced together under one lock, nulls included, so no reader holding
  // the lock sees a mixed set.
  m_Impl->fileOpen = useropen;
  m_Impl->fileClose = userclose;
  m_Impl->fileRead = userread;
  m_Impl->fileSeek = userseek;
  return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output) {
  Lock guard(m_Impl->lock);
  // The type is fixed while the system runs, since init has already resolved it and started that
  // output. After close a new choice is accepted.
  if (m_Impl->initialized) return FMOD_ERR_INITIALIZED;
  m_Impl->output = output;
  return FMOD_OK;
}
FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) {
  if (!output) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  *output = m_Impl->output;
  return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* numdrivers) {
  if (!numdrivers) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  // Asks about the output that would be used now, so the count can change after setOutput or
  // SetDefaultOutputType. NOSOUND always reports one driver.
  switch (EffectiveOutput(m_Impl->output)) {
    case FMOD_OUTPUTTYPE_NOSOUND: *numdrivers = 1; break;
    case FMOD_OUTPUTTYPE_CAPTURE: *numdrivers = CaptureDriver().driverCount; break;
    default: *numdrivers = SdlDriverCount(); break;
  }
  return FMOD_OK;
}
FMOD_RESULT System::getDriver(int* driver) {
  if (!driver) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  *driver = m_Impl->driver;
  return FMOD_OK;
}
FMOD_RESULT System::setDriver(int driver) {
  int count = 0;
  getNumDrivers(&count);
  // Driver 0 is accepted even when no device is present, because the count is raised to at least
  // 1. With three drivers the valid values are 0 to 2.
  if (driver < 0 || driver >= std::max(count, 1)) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  m_Impl->driver = driver;
  return FMOD_OK;
}
FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid) {
  int count = 0;
  getNumDrivers(&count);
  // Stricter than setDriver: with no devices even id 0 is refused, as there is nothing to
  // describe.
  if (id < 0 || id >= count) return FMOD_ERR_INVALID_PARAM;
  // snprintf cuts the name to namelen - 1 characters and always terminates it, so a short buffer
  // gives a shortened name and no error.
  if (name && namelen > 0) std::snprintf(name, static_cast<size_t>(namelen), "Output %d", id);
  // The first word is id + 1, which makes the GUIDs of different drivers differ and keeps that
  // word non-zero for driver 0.
  if (guid) *guid = FMOD_GUID{{static_cast<uint32_t>(id) + 1, 0x56454c54u, 0, 0}};
  return FMOD_OK;
}
FMOD_RESULT System::getDriverCaps(int /*id*/, uint32_t* caps, int* controlpaneloutputrate,
                                  FMOD_SPEAKERMODE* controlpanelspeakermode) {
  Lock guard(m_Impl->lock);
  const bool capture = EffectiveOutput(m_Impl->output) == FMOD_OUTPUTTYPE_CAPTURE;
  const FMOD_CAPTURE_DRIVER driver = CaptureDriver();
  if (caps) *caps = 0;
  // The id plays no part: a capture output reports its driver's rate and speaker mode, and other
  // outputs report fixed values.
  if (controlpaneloutputrate) *controlpaneloutputrate = capture ? driver.sampleRate : 48000;
  if (controlpanelspeakermode) *controlpanelspeakermode = capture ? driver.speakerMode : 2;
  return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE mode) {
  Lock guard(m_Impl->lock);
  if (m_Impl->initialized) return FMOD_ERR_INITIALIZED;
  if (mode < 0 || mode > 7) return FMOD_ERR_INVALID_PARAM;
  m_Impl->speakerMode = mode;
  return FMOD_OK;
}
FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* mode) {
  if (!mode) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  *mode = m_Impl->speakerMode;
  return FMOD_OK;
}
FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers) {
  Lock guard(m_Impl->lock);
  if (m_Impl->initialized) return FMOD_ERR_INITIALIZED;
  // The length set here is also the largest block that stepCapture mixes at a time. As with the
  // other start settings, it cannot change while the system runs.
  if (bufferlength < 16 || bufferlength > 16384 || numbuffers < 2) return FMOD_ERR_INVALID_PARAM;
  m_Impl->bufferLength = bufferlength;
  m_Impl->bufferCount = numbuffers;
  return FMOD_OK;
}
FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers) {
  Lock guard(m_Impl->lock);
  if (bufferlength) *bufferlength = m_Impl->bufferLength;
  if (numbuffers) *numbuffers = m_Impl->bufferCount;
  return FMOD_OK;
}
FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT /*format*/, int /*numoutputchannels*/,
                                      int /*maxinputchannels*/, int resamplemethod) {
  Lock guard(m_Impl->lock);
  if (m_Impl->initialized) return FMOD_ERR_INITIALIZED;
  // The upper limit depends on the output in effect at this call, so choose the output before the
  // rate. On an SDL output 96000 passes and 96001 is refused; a capture driver brings its own
  // limit.
  const int32_t maxRate =
      EffectiveOutput(m_Impl->output) == FMOD_OUTPUTTYPE_CAPTURE ? CaptureDriver().maxSampleRate : 96000;
  if (samplerate < 8000 || samplerate > maxRate) return FMOD_ERR_INVALID_PARAM;
  m_Impl->sampleRate = samplerate;
  m_Impl->resampler = resamplemethod;
  return FMOD_OK;
}
FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                      int* maxinputchannels, int* resamplemethod, int* bits) {
  Lock guard(m_Impl->lock);
  if (samplerate) {
    // Before the start the rate is the driver's.
    *samplerate = (!m_Impl->initialized && EffectiveOutput(m_Impl->output) == FMOD_OUTPUTTYPE_CAPTURE)
                      ? CaptureDriver().sampleRate
                      : m_Impl->sampleRate;
  }
  // Format, channel counts and bits are constants of this mixer: stereo 32-bit float, whatever was
  // passed to setSoftwareFormat.
  if (format) *format = FMOD_SOUND_FORMAT_PCMFLOAT;
  if (numoutputchannels) *numoutputchannels = 2;
  if (maxinputchannels) *maxinputchannels = 8;
  if (resamplemethod) *resamplemethod = m_Impl->resampler;
  if (bits) *bits = 32;
  return FMOD_OK;
}
FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels) {
  Lock guard(m_Impl->lock);
  if (m_Impl->initialized) return FMOD_ERR_INITIALIZED;
  if (numsoftwarechannels < 0 || numsoftwarechannels > 4096) return FMOD_ERR_INVALID_PARAM;
  m_Impl->softwareChannels = numsoftwarechannels;
  return FMOD_OK;
}

// --- start, close and update ---------------------------------------------------------------------

FMOD_RESULT System::init(int maxchannels, uint32_t /*flags*/, void* /*extradriverdata*/) {
  {
    Lock guard(m_Impl->lock);
    if (m_Impl->initialized) return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095) return FMOD_ERR_INVALID_PARAM;
    // Stores the resolved type, so later calls see a concrete output and a change of the process
    // default cannot affect a running system.
    m_Impl->output = EffectiveOutput(m_Impl->output);
    m_Impl->channels.clear();
    // Each channel is allocated on its own, so its address holds until the vector is cleared. The
    // end notices and the public handles rely on such raw pointers.
    for (int i = 0; i < maxchannels; ++i) {
      auto channel = std::make_unique<Channel::Impl>();
      channel->sys = m_Impl;
      m_Impl->channels.push_back(std::move(channel));
    }
    // The root of the unit graph. The master group's head unit feeds it.
    m_Impl->soundCard = m_Impl->MakeDSP("Sound Card", true);
    m_Impl->master = m_Impl->MakeGroup("ChannelGroup");
    // A connection is recorded at both ends, here as the card's input and below as the head's
    // output. Code that changes one list must change the other.
    m_Impl->soundCard->inputs.push_back(m_Impl->master->head);
    m_Impl->master->head->outputs.push_back(m_Impl->soundCard);
    m_Impl->dspClock = 0;
    m_Impl->initialized = true;
  }
  // The output starts outside the system's lock, as close stops it: an SDL device pulls each
  // block holding its own lock and takes the system's to mix, so opening or starting the device
  // while holding the system's lock would take the two in the other order.
  if (FMOD_RESULT res = m_Impl->StartOutput()) {
    // Undoes the set-up above so that init can be tried again. The two raw pointers point into the
    // lists just cleared, so they have to be nulled with them.
    Lock guard(m_Impl->lock);
    m_Impl->initialized = false;
    m_Impl->channels.clear();
    m_Impl->groups.clear();
    m_Impl->dsps.clear();
    m_Impl->master = nullptr;
    m_Impl->soundCard = nullptr;
    return res;
  }
  return FMOD_OK;
}

FMOD_RESULT System::close() {
  // Output and loader are stopped before the lock is taken. StopLoader blocks until the loads in
  // flight are done, and a load that needed the lock could never finish if it were held here.
  m_Impl->StopOutput();
  m_Impl->StopLoader();
  Lock guard(m_Impl->lock);
  // Closing a system that is not running succeeds, which lets release call close whether or not
  // the caller already did.
  if (!m_Impl->initialized) return FMOD_OK;
  m_Impl->initialized = false;
  // The notices are raw pointers to channels, so they are dropped together with the channels they
  // point to.
  m_Impl->endNotices.clear();
  m_Impl->channels.clear();
  m_Impl->groups.clear();
  // Units still alive are released with the system: their release callbacks run.
  for (const auto& dsp : m_Impl->dsps)
    if (!dsp->builtin && dsp->description.release) dsp->description.release(&dsp->state);
  // Only now may the records go: each release callback above was handed the state stored inside
  // its record.
  m_Impl->dsps.clear();
  m_Impl->master = nullptr;
  m_Impl->soundCard = nullptr;
  // Back to the state before init: the next start chooses its output again.
  m_Impl->output = FMOD_OUTPUTTYPE_AUTODETECT;
  return FMOD_OK;
}

FMOD_RESULT System::update() {
  // Device changes (set by the output's thread) reach the system callback here.
  if (m_Impl->deviceListChanged.exchange(false)) {
    // The exchange clears the flag as it reads it, so several device changes between two updates
    // give one callback. A change that comes during the callback is reported by the next update.
    FMOD_SYSTEM_CALLBACK callback = nullptr;
    {
      Lock guard(m_Impl->lock);
      callback = m_Impl->systemCallback;
    }
    if (callback) callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
  }
  // Channels whose end has still to be reported. The swap empties the shared list, so an end noted
  // while the callbacks run waits for the next update.
  std::vector<Channel::Impl*> ended;
  {
    Lock guard(m_Impl->lock);
    if (!m_Impl->initialized) return FMOD_ERR_UNINITIALIZED;
    ended.swap(m_Impl->endNotices);
  }
  // The end callbacks run without the lock: they call back into their channel.
  for (Channel::Impl* channel : ended) {
    // Read afresh for each channel, since an earlier callback in this loop may have changed it.
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    {
      Lock guard(m_Impl->lock);
      callback = channel->callback;
    }
    if (callback) callback(&channel->face, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    // The reset comes after the callback, so the callback can still query the channel it is told
    // about. Only then does the record become free.
    Lock guard(m_Impl->lock);
    channel->Reset();
  }
  // The 3D pass: the callback reads engine state, so it runs here and the mixer only reads
  // the gains it left.
  FMOD_3D_ROLLOFFCALLBACK rolloff = nullptr;
  // The float does two jobs: it holds the distance when collected, then the gain that the rolloff
  // callback returns for it.
  std::vector<std::pair<Channel::Impl*, float>> due;
  {
    Lock guard(m_Impl->lock);
    rolloff = m_Impl->rolloffCallback;
    if (rolloff)
      for (const auto& channel : m_Impl->channels) {
        // Skips free channels, those that have ended and those whose pan level gives no 3D share,
        // so the callback is not called for them.
        if (!channel->inUse || channel->ended || channel->panLevel <= 0.0f) continue;
        const FMOD_VECTOR& a = channel->pos;
        const FMOD_VECTOR& l = m_Impl->listenerPos;
        const float dx = a.x - l.x, dy = a.y - l.y, dz = a.z - l.z;
        // Plain straight-line distance in position units, without the distance factor. A channel
        // at (3, 0, 4) with the listener at the origin gives 5.
        due.emplace_back(channel.get(), std::sqrt(dx * dx + dy * dy + dz * dz));
      }
  }
  // Called without the lock, so the callback may call back into the system or the channel.
  for (auto& [channel, distance] : due) distance = rolloff(&channel->face, distance);
  Lock guard(m_Impl->lock);
  // The use flag is checked again because the channel may have stopped while the lock was free.
  // Gains are forced into 0 to 1: 1.7 becomes 1, -0.2 becomes 0, and NaN or infinity becomes 1.
  for (const auto& [channel, gain] : due)
    if (channel->inUse) channel->customRolloff = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 1.0f;
  return FMOD_OK;
}

// --- settings, 3D and groups ---------------------------------------------------------------------

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype) {
  if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES && filebuffersizetype != FMOD_TIMEUNIT_MS &&
                              filebuffersizetype != FMOD_TIMEUNIT_PCM && filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES))
    return FMOD_ERR_INVALID_PARAM;
  return FMOD_OK;
}
FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback) {
  Lock guard(m_Impl->lock);
  m_Impl->systemCallback = callback;
  return FMOD_OK;
}
FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback) {
  Lock guard(m_Impl->lock);
  m_Impl->rolloffCallback = callback;
  return FMOD_OK;
}
FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) {
  // The Doppler and rolloff scales may be 0, but the distance factor must be above 0.
  if (dopplerscale < 0 || distancefactor <= 0 || rolloffscale < 0) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  m_Impl->dopplerScale = dopplerscale;
  m_Impl->distanceFactor = distancefactor;
  m_Impl->rolloffScale = rolloffscale;
  return FMOD_OK;
}
FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up) {
  // There is a single listener, number 0. A null vector leaves that attribute as it was, so a
  // caller can move the listener without repeating its orientation.
  if (listener != 0) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  if (pos) m_Impl->listenerPos = *pos;
  if (vel) m_Impl->listenerVel = *vel;
  if (forward) m_Impl->listenerForward = *forward;
  if (up) m_Impl->listenerUp = *up;
  return FMOD_OK;
}
FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group) {
  if (!group) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  // The master group exists only between init and close. The handle given out here dies with
  // close, which destroys the groups.
  if (!m_Impl->master) return FMOD_ERR_UNINITIALIZED;
  *group = &m_Impl->master->face;
  return FMOD_OK;
}
FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group) {
  if (!group) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  if (!m_Impl->initialized) return FMOD_ERR_UNINITIALIZED;
  // A null name becomes an empty one, because MakeGroup assigns it to a std::string, which cannot
  // take null. MakeGroup does not place the group in the tree; the parent and child links are set
  // here.
  ChannelGroup::Impl* made = m_Impl->MakeGroup(name ? name : "");
  // A new group plays into the master group until it is moved.
  m_Impl->master->children.push_back(made);
  made->parent = m_Impl->master;
  *group = &made->face;
  return FMOD_OK;
}
FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo) {
  // One atomic load gives both halves, so they belong to the same moment and no lock is needed. A
  // clock of 4294967301 gives hi 1 and lo 5.
  const uint64_t clock = m_Impl->dspClock.load();
  if (hi) *hi = static_cast<unsigned int>(clock >> 32);
  if (lo) *lo = static_cast<unsigned int>(clock);
  return FMOD_OK;
}

// --- DSP units -----------------------------------------------------------------------------------

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp) {
  if (!description || !dsp) return FMOD_ERR_INVALID_PARAM;
  DSP::Impl* made = nullptr;
  {
    Lock guard(m_Impl->lock);
    made = m_Impl->MakeDSP(description->name, false);
    // The description is copied, so the caller's may be a local, as in createDSPByType. What its
    // pointers refer to is not copied: the parameter descriptions must outlive the unit.
    made->description = *description;
    // Set before create runs, so that the callback can already reach its unit through the state.
    made->state.instance = &made->face;
    made->userData = description->userdata;
  }
  if (description->create) {
    if (FMOD_RESULT res = description->create(&made->state)) {
      // A unit whose creation failed is dropped without its release callback.
      Lock guard(m_Impl->lock);
      // The record is searched for by address, because other units may have been added or removed
      // while the lock was free.
      m_Impl->dsps.erase(
          std::remove_if(m_Impl->dsps.begin(), m_Impl->dsps.end(), [made](const auto& d) { return d.get() == made; }),
          m_Impl->dsps.end());
      return res;
    }
  }
  *dsp = &made->face;
  return FMOD_OK;
}
namespace {
// The kit's one-pole low-pass unit: its state is the cut-off and the last output per side.
struct LowpassState {
  float cutoff = 5000.0f;
  float last[2] = {0, 0};
  int32_t rate = 48000;
};
FMOD_DSP_PARAMETERDESC s_LowpassParameter = {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "The cut-off in Hz."};
FMOD_RESULT LowpassCreate(FMOD_DSP_STATE* state) {
  state->plugindata = new LowpassState;
  return FMOD_OK;
}
FMOD_RESULT LowpassRelease(FMOD_DSP_STATE* state) {
  delete static_cast<LowpassState*>(state->plugindata);
  state->plugindata = nullptr;
  return FMOD_OK;
}
FMOD_RESULT LowpassReset(FMOD_DSP_STATE* state) {
  auto* lp = static_cast<LowpassState*>(state->plugindata);
  // Clears only the filter's memory. The cut-off and the rate stay, so the unit goes on with the
  // same settings from silence.
  lp->last[0] = lp->last[1] = 0;
  return FMOD_OK;
}
FMOD_RESULT LowpassRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int, int outchannels) {
  auto* lp = static_cast<LowpassState*>(state->plugindata);
  // The share of the gap to the input that each sample closes. At 5000 Hz and a rate of 48000 it
  // is 1 - exp(-0.654), about 0.48, so a step from 0 to 1 gives 0.48, then 0.73. Higher cut-offs
  // bring it nearer to 1.
  const float a = 1.0f - std::exp(-2.0f * 3.14159265f * lp->cutoff / static_cast<float>(lp->rate));
  for (unsigned int i = 0; i < length; ++i)
    for (int c = 0; c < outchannels && c < 2; ++c) {
      // Samples are interleaved: frame 3, side 1 of a stereo block is at 3 * 2 + 1 = 7. The bound
      // of 2 in the loop matches the two slots of the filter's memory.
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(outchannels) + static_cast<size_t>(c);
      lp->last[c] += a * (in[at] - lp->last[c]);
      out[at] = lp->last[c];
    }
  return FMOD_OK;
}
FMOD_RESULT LowpassSet(FMOD_DSP_STATE* state, int index, float value) {
  if (index != 0) return FMOD_ERR_INVALID_PARAM;
  // Out-of-range values are clamped, not refused: 5 becomes 10 and 30000 becomes 22000, the limits
  // given in the parameter's description.
  static_cast<LowpassState*>(state->plugindata)->cutoff = std::clamp(value, 10.0f, 22000.0f);
  return FMOD_OK;
}
FMOD_RESULT LowpassGet(FMOD_DSP_STATE* state, int index, float* value, char* text) {
  if (index != 0) return FMOD_ERR_INVALID_PARAM;
  if (value) *value = static_cast<LowpassState*>(state->plugindata)->cutoff;
  // The text buffer must have room for 16 bytes. Thanks to the clamp the longest text is
  // "22000.0", which fits with its terminator.
  if (text) std::snprintf(text, 16, "%.1f", static_cast<double>(static_cast<LowpassState*>(state->plugindata)->cutoff));
  return FMOD_OK;
}
}  // namespace

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp) {
  if (!dsp) return FMOD_ERR_INVALID_PARAM;
  // The simple low-pass is the one built-in type. It is made through createDSP like a caller's own
  // unit, so it is released by its callback in close.
  if (type != FMOD_DSP_TYPE_LOWPASS_SIMPLE) return FMOD_ERR_UNSUPPORTED;
  FMOD_DSP_DESCRIPTION description{};
  std::snprintf(description.name, sizeof(description.name), "%s", "FMOD Lowpass Simple");
  description.create = &LowpassCreate;
  description.release = &LowpassRelease;
  description.reset = &LowpassReset;
  description.read = &LowpassRead;
  description.numparameters = 1;
  description.paramdesc = &s_LowpassParameter;
  description.setparameter = &LowpassSet;
  description.getparameter = &LowpassGet;
  const FMOD_RESULT result = createDSP(&description, dsp);
  if (result == FMOD_OK) {
    Lock guard(m_Impl->lock);
    // createDSP succeeded, so LowpassCreate has run and plugindata points to a LowpassState. The
    // rate is copied in here because the create callback does not know it.
    static_cast<LowpassState*>((*dsp)->impl()->state.plugindata)->rate = m_Impl->sampleRate;
  }
  return result;
}

// --- queries and the capture ---------------------------------------------------------------------

FMOD_RESULT System::getChannelsPlaying(int* channels) {
  if (!channels) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  int count = 0;
  // Adds 1 for each channel in use and not ended. Five in use, two of them ended and waiting for
  // update, count as 3.
  for (const auto& channel : m_Impl->channels) count += channel->inUse && !channel->ended;
  *channels = count;
  return FMOD_OK;
}
FMOD_RESULT System::setUserData(void* userdata) {
  m_Impl->userData = userdata;
  return FMOD_OK;
}
FMOD_RESULT System::getUserData(void** userdata) {
  if (!userdata) return FMOD_ERR_INVALID_PARAM;
  *userdata = m_Impl->userData;
  return FMOD_OK;
}
// Pulls the given number of frames through the mixer on the caller's thread and appends them to
// out. A null out still advances the mix, only without keeping the samples.
FMOD_RESULT System::stepCapture(unsigned int frames, std::vector<float>* out) {
  {
    Lock guard(m_Impl->lock);
    if (!m_Impl->initialized) return FMOD_ERR_UNINITIALIZED;
    if (m_Impl->output != FMOD_OUTPUTTYPE_CAPTURE) return FMOD_ERR_INVALID_PARAM;
  }
  std::vector<float> block;
  while (frames > 0) {
    // Mixes at most one buffer length at a time, the last block possibly shorter: 2500 frames with
    // a buffer of 1024 go as 1024, 1024 and 452. Each frame takes two floats.
    const unsigned int n = std::min(frames, m_Impl->bufferLength);
    block.assign(static_cast<size_t>(n) * 2, 0.0f);
    m_Impl->Mix(block.data(), n);
    if (out) out->insert(out->end(), block.begin(), block.end());
    frames -= n;
  }
  return FMOD_OK;
}
// Only sets a flag, so the output's thread can call it without the system's lock. The callback
// itself runs later, on the thread that calls update.
void System::NotifyDeviceListChanged() { m_Impl->deviceListChanged = true; }

// --- inner records -------------------------------------------------------------------------------

ChannelGroup::Impl* System::Impl::MakeGroup(const char* name) {
  auto group = std::make_unique<ChannelGroup::Impl>();
  group->sys = this;
  group->name = name;
  // The head unit is owned by the system's unit list, not by the group, so both lists have to be
  // cleared together.
  group->head = MakeDSP(name, true);
  groups.push_back(std::move(group));
  return groups.back().get();
}

DSP::Impl* System::Impl::MakeDSP(const char* name, bool builtin) {
  auto dsp = std::make_unique<DSP::Impl>();
  dsp->sys = this;
  // Reads at most 32 characters, so a name that fills its array without a terminator is not read
  // past its end. A 40-character name keeps its first 32, and null gives an empty name.
  dsp->name = name ? std::string(name, strnlen(name, 32)) : std::string();
  dsp->builtin = builtin;
  dsps.push_back(std::move(dsp));
  return dsps.back().get();
}

// Lets all loads in flight finish, then ends the loader thread. It may be called again, or when no
// thread was ever started.
void System::Impl::StopLoader() {
  {
    std::unique_lock<std::mutex> guard(loaderLock);
    // The wait gives up loaderLock while it sleeps, so the loader can take it to report a finished
    // load.
    loaderDone.wait(guard, [this] { return loadsInFlight == 0; });
    loaderStop = true;
  }
  loaderWake.notify_all();
  // Joined without loaderLock, which the loader must take again to wake and see the stop flag;
  // holding it here would hang both threads.
  if (loaderThread.joinable()) loaderThread.join();
  std::lock_guard<std::mutex> guard(loaderLock);
  // Cleared once the thread is gone, so that a loader started later does not stop at once.
  loaderStop = false;
}

}  // namespace FMOD

// --- C entry points ------------------------------------------------------------------------------

FMOD_RESULT FMOD_Memory_Initialize(void* /*pool*/, int /*poollen*/, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                   FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                   uint32_t /*memtypeflags*/) {
  // Alloc and free must be given together or both be null; two nulls clear the hooks. The realloc
  // hook may be missing either way.
  if ((useralloc == nullptr) != (userfree == nullptr)) return FMOD_ERR_INVALID_PARAM;
  FMOD::s_Memory.alloc = useralloc;
  FMOD::s_Memory.realloc = userrealloc;
  FMOD::s_Memory.free = userfree;
  return FMOD_OK;
}

// The caller owns the new system and ends it with release, which deletes it. It still needs init
// before it can play.
FMOD_RESULT FMOD_System_Create(FMOD::System** system) {
  if (!system) return FMOD_ERR_INVALID_PARAM;
  *system = new FMOD::System();
  return FMOD_OK;
}

// The strings are literals, so the caller must not free them and may keep the pointer.
const char* FMOD_ErrorString(FMOD_RESULT result) {
  switch (result) {
    case FMOD_OK: return "No errors.";
    case FMOD_ERR_CHANNEL_ALLOC: return "No free channel could be allocated.";
    case FMOD_ERR_FILE_BAD: return "The sound data is damaged or could not be read.";
    case FMOD_ERR_FILE_COULDNOTSEEK: return "The file could not seek to the position.";
    case FMOD_ERR_FILE_EOF: return "The end of the data was reached before the request was filled.";
    case FMOD_ERR_FILE_NOTFOUND: return "The file was not found.";
    case FMOD_ERR_FORMAT: return "The sound format is not supported (no decoder).";
    case FMOD_ERR_INITIALIZED: return "The operation is not allowed after the system started.";
    case FMOD_ERR_FILE_NOHANDLE: return "The file handle is not valid.";
    case FMOD_ERR_INVALID_HANDLE: return "The handle is not valid.";
    case FMOD_ERR_INVALID_PARAM: return "A parameter is not valid.";
    case FMOD_ERR_MEMORY: return "Not enough memory.";
    case FMOD_ERR_NOTREADY: return "The data is not ready yet.";
    case FMOD_ERR_OUTPUT_INIT: return "The output device could not be started.";
    case FMOD_ERR_UNINITIALIZED: return "The system is not started.";
    case FMOD_ERR_UNSUPPORTED: return "The operation is not supported.";
    default: break;
  }
  // Codes from 1 to 95 without a text of their own get a general message. Negative codes and those
  // from 96 up are reported as unknown.
  if (result > 0 && result < 96) return "The sound kit reported a failure.";
  return "Unknown error.";
}
