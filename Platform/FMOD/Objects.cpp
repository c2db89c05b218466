// Sounds (opening from files, memory, raw PCM or a reader callback; blocking or on the loader
// thread), channels, channel groups and DSP units.
//
// Sections: sounds; channels; channel groups; DSP units.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/FMOD/Internal.h"

namespace FMOD {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Reads the whole resource (from the offset, for the length when one is given) through the
// creation record's file callbacks, else the system's, else the C library.
FMOD_RESULT ReadResource(System::Impl& sys, const std::string& name, const char* userName,
                         const FMOD_CREATESOUNDEXINFO& info, std::vector<uint8_t>* bytes) {
  // The four callbacks are picked as one set, keyed on useropen alone, so a handle opened by the
  // record's callback is not passed to the system's read, seek or close.
  FMOD_FILE_OPENCALLBACK open = info.useropen ? info.useropen : sys.fileOpen;
  FMOD_FILE_CLOSECALLBACK close = info.useropen ? info.userclose : sys.fileClose;
  FMOD_FILE_READCALLBACK read = info.useropen ? info.userread : sys.fileRead;
  FMOD_FILE_SEEKCALLBACK seek = info.useropen ? info.userseek : sys.fileSeek;
  // Open and read are both required for this path; seek and close may be null and are tested
  // before use. Without the pair the code falls through to the C library.
  if (open && read) {
    unsigned int size = 0;
    void* handle = nullptr;
    // Starts as the record's userdata, but open receives its address and may replace it; the later
    // callbacks get whatever value it holds afterwards.
    void* user = info.userdata;
    // A failed open returns at once without calling close, since there is no handle to give back.
    if (FMOD_RESULT res = open(info.useropen ? userName : name.c_str(), 0, &size, &handle, &user)) return res;
    FMOD_RESULT res = FMOD_OK;
    if (info.fileoffset && seek) res = seek(handle, info.fileoffset, user);
    if (res == FMOD_OK) {
      // The clamp to zero stops the unsigned subtraction from wrapping when the offset lies past
      // the end. With size 1000 and offset 200, left is 800, so a length of 0 reads 800 bytes, a
      // length of 300 reads 300 and a length of 900 is cut to 800. An offset of 1200 gives 0 and
      // skips the read.
      const unsigned int left = size > info.fileoffset ? size - info.fileoffset : 0;
      unsigned int want = info.length ? std::min(info.length, left) : left;
      bytes->resize(want);
      unsigned int got = 0;
      res = want ? read(handle, bytes->data(), want, &got, user) : FMOD_OK;
      // Reaching the end of the file while reading counts as success; the bytes that did arrive
      // are kept.
      if (res == FMOD_ERR_FILE_EOF) res = FMOD_OK;
      // Trims the buffer to what was delivered. The min keeps a callback that reports more than it
      // was asked for from growing the buffer with zero bytes.
      bytes->resize(std::min(got, want));
    }
    // Runs after a failed seek or read too, because by this point the handle is open.
    if (close) close(handle, user);
    return res;
  }
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return FMOD_ERR_FILE_NOTFOUND;
  FMOD_RESULT res = FMOD_OK;
  if (std::fseek(file, 0, SEEK_END) != 0) res = FMOD_ERR_FILE_BAD;
  const long end = res == FMOD_OK ? std::ftell(file) : -1;
  // The order of the tests matters: a negative end (failed seek or ftell) is caught before it is
  // cast to unsigned, where it would look like a huge size. An offset equal to the size passes and
  // yields an empty result.
  if (end < 0 || static_cast<unsigned long>(end) < info.fileoffset ||
      std::fseek(file, static_cast<long>(info.fileoffset), SEEK_SET) != 0) {
    res = FMOD_ERR_FILE_BAD;
  } else {
    const auto left = static_cast<size_t>(end) - info.fileoffset;
    bytes->resize(info.length ? std::min<size_t>(info.length, left) : left);
    // Unlike the callback path, a short read is an error here, because the size was measured on
    // the same open file just before. An empty request skips fread and succeeds.
    if (!bytes->empty() && std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) res = FMOD_ERR_FILE_BAD;
  }
  std::fclose(file);
  return res;
}

// Takes loaderLock itself, and that mutex is not recursive, so callers must not hold it. Waiters
// on loaderDone are woken when the count returns to zero, so a load has to publish its final state
// before it counts itself down.
void CountLoad(System::Impl& sys, int delta) {
  std::lock_guard<std::mutex> guard(sys.loaderLock);
  sys.loadsInFlight += delta;
  if (sys.loadsInFlight == 0) sys.loaderDone.notify_all();
}

}  // namespace

// Does the loading for both the blocking and the loader thread path of createSound. The slow
// reading and parsing run without the system lock; the lock is taken at the end, just to publish
// the data. It does not set openState, which is left to the caller.
FMOD_RESULT System::Impl::OpenSound(Sound::Impl* sound, std::string name, const char* userName,
                                    std::vector<uint8_t> memory, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO info) {
  std::vector<std::shared_ptr<SoundData>> parts;
  FMOD_RESULT res = FMOD_OK;
  if (mode & FMOD_OPENUSER) {
    // Sound data produced by the reader callback, read in whole at creation.
    auto data = std::make_shared<SoundData>();
    std::vector<uint8_t> bytes(info.length);
    // Fills the buffer in pieces of at most 16384 bytes: a length of 40000 asks for 16384, 16384
    // and then 7232. Without a callback the loop does not run and the buffer stays zeroed.
    for (unsigned int at = 0; at < info.length && info.pcmreadcallback;) {
      const unsigned int n = std::min(info.length - at, 16384u);
      info.pcmreadcallback(&sound->face, bytes.data() + at, n);
      at += n;
    }
    // An unset format is read as float samples in this branch; the FMOD_OPENRAW branch below
    // passes the format on unchanged.
    res = ReadRawPCM(bytes.data(), bytes.size(), info.numchannels, info.defaultfrequency,
                     info.format == FMOD_SOUND_FORMAT_NONE ? FMOD_SOUND_FORMAT_PCMFLOAT : info.format, data.get());
    parts.push_back(std::move(data));
  } else {
    std::vector<uint8_t> bytes = std::move(memory);
    // With FMOD_OPENMEMORY the bytes were already copied by createSound, so nothing is read here.
    if (!(mode & FMOD_OPENMEMORY)) res = ReadResource(*this, name, userName, info, &bytes);
    if (res == FMOD_OK && (mode & FMOD_OPENRAW)) {
      auto data = std::make_shared<SoundData>();
      res = ReadRawPCM(bytes.data(), bytes.size(), info.numchannels, info.defaultfrequency, info.format, data.get());
      parts.push_back(std::move(data));
    } else if (res == FMOD_OK) {
      bool container = false;
      // A stream keeps its Vorbis bytes encoded, shared by the sound and its channels' windows.
      std::shared_ptr<const std::vector<uint8_t>> streamed;
      // This move empties bytes, so the code below must go through the read reference, which names
      // whichever vector now holds the data. Sharing ownership lets the encoded bytes outlive this
      // call.
      if (mode & FMOD_CREATESTREAM) streamed = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      const std::vector<uint8_t>& read = streamed ? *streamed : bytes;
      res = ReadSoundBytes(read.data(), read.size(), &parts, &container, streamed);
      if (res == FMOD_OK && container) {
        // Each part becomes a subsound owned by the container through a unique_ptr. The parent
        // link is what makes Sound::release refuse a subsound and stop channels that play one when
        // the container goes. The list is filled without the system lock; readers are held off by
        // the openState test in getNumSubSounds and getSubSound.
        for (const auto& part : parts) {
          auto sub = std::make_unique<Sound::Impl>();
          sub->sys = this;
          sub->data = part;
          sub->mode = mode & ~FMOD_NONBLOCKING;
          sub->parent = sound;
          sound->subsounds.push_back(std::move(sub));
        }
      }
    }
  }
  Lock guard(lock);
  // A container takes its first part as its own data too, so playing it or asking its length works
  // on that part. A successful read must leave at least one part, as front() on an empty vector is
  // undefined.
  if (res == FMOD_OK) sound->data = parts.front();
  return res;
}

FMOD_RESULT System::createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) {
  if (!sound || !nameOrData) return FMOD_ERR_INVALID_PARAM;
  // Stays zeroed when no record is given, which means no callbacks, offset 0 and length 0, that
  // is, the whole resource.
  FMOD_CREATESOUNDEXINFO info{};
  if (exinfo) {
    // The size field must match this build's structure exactly; otherwise the copy below would
    // read fields the caller laid out differently.
    if (exinfo->cbsize != static_cast<int32_t>(sizeof(FMOD_CREATESOUNDEXINFO))) return FMOD_ERR_INVALID_PARAM;
    info = *exinfo;
  }
  // Both modes take their byte count from the record's length, so they cannot work without one.
  if ((mode & (FMOD_OPENMEMORY | FMOD_OPENUSER)) && !exinfo) return FMOD_ERR_INVALID_PARAM;
  {
    // The lock is held just for this check and dropped before loading, so a long blocking load
    // does not hold up other calls that need it.
    Lock guard(m_Impl->lock);
    if (!m_Impl->initialized) return FMOD_ERR_UNINITIALIZED;
  }
  // A raw pointer owned by hand: it is deleted below if a blocking load fails, and otherwise by
  // Sound::release.
  auto* made = new Sound::Impl;
  made->sys = m_Impl;
  made->mode = mode;
  if (exinfo) made->userData = exinfo->userdata;
  // With the creation record's own open callback the name is the caller's handle, passed back
  // to that callback as it is (never read as text here).
  const char* userName = info.useropen ? nameOrData : nullptr;
  std::string name = (mode & (FMOD_OPENMEMORY | FMOD_OPENUSER)) || userName ? std::string() : std::string(nameOrData);
  std::vector<uint8_t> memory;
  if (mode & FMOD_OPENMEMORY) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(nameOrData);
    // Copies the caller's buffer, so it may be freed or reused once createSound returns, even
    // while a non-blocking load is still pending. A userName handle is not copied and has to stay
    // valid until the open callback has run.
    memory.assign(bytes, bytes + info.length);
  }
  if (mode & FMOD_NONBLOCKING) {
    // Set before the job is queued, since the loader thread may finish and store the final state
    // before this function returns.
    made->openState = FMOD_OPENSTATE_LOADING;
    // Counted before the job becomes visible; otherwise a quick loader could count down first and
    // take the total below zero. The call also has to stay outside the block below, which holds
    // the same non-recursive loaderLock.
    CountLoad(*m_Impl, 1);
    Impl* sys = m_Impl;
    {
      std::lock_guard<std::mutex> guard(sys->loaderLock);
      // The strings, bytes and record are moved or copied into the job because it outlives this
      // call. The lambda is mutable so that it can move them on into OpenSound.
      sys->loaderJobs.push_back(
          [sys, made, name = std::move(name), userName, memory = std::move(memory), mode, info]() mutable {
            const FMOD_RESULT res = sys->OpenSound(made, std::move(name), userName, std::move(memory), mode, info);
            // The state is stored before the count goes down: Sound::release sleeps on loaderDone
            // and tests openState when woken. In the opposite order it could wake, still see
            // LOADING and go back to sleep with no further signal due.
            made->openState = res == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
            CountLoad(*sys, -1);
          });
      // The thread is started on the first non-blocking load. Testing and starting it under
      // loaderLock keeps two callers from each starting one.
      if (!sys->loaderThread.joinable()) {
        sys->loaderThread = std::thread([sys] {
          std::unique_lock<std::mutex> wait(sys->loaderLock);
          for (;;) {
            // The predicate is tested before sleeping, so a job queued before the thread first
            // waits is not missed.
            sys->loaderWake.wait(wait, [sys] { return sys->loaderStop || !sys->loaderJobs.empty(); });
            // An empty queue here means loaderStop was set. Jobs still queued at that moment are
            // run first, and the thread exits once none remain.
            if (sys->loaderJobs.empty()) return;
            auto job = std::move(sys->loaderJobs.front());
            sys->loaderJobs.pop_front();
            // The job must run unlocked: it ends in CountLoad, which takes loaderLock and would
            // deadlock, and holding the lock would also block createSound for the length of the
            // load.
            wait.unlock();
            job();
            wait.lock();
          }
        });
      }
    }
    sys->loaderWake.notify_one();
    Lock guard(sys->lock);
    sys->sounds.push_back(made);
    *sound = &made->face;
    // Success here means that the load was queued. A later failure shows as FMOD_OPENSTATE_ERROR
    // in getOpenState, and the sound object still exists until the caller releases it.
    return FMOD_OK;
  }
  if (FMOD_RESULT res = m_Impl->OpenSound(made, std::move(name), userName, std::move(memory), mode, info)) {
    // Also frees subsounds that were already attached. The sound has not been added to the
    // system's list yet, so nothing else refers to it.
    delete made;
    return res;
  }
  Lock guard(m_Impl->lock);
  m_Impl->sounds.push_back(made);
  *sound = &made->face;
  return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound) {
  return createSound(nameOrData, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Returns the first unused slot in index order, or null when all are taken. A channel that has
// ended but is still marked inUse does not count as free. The caller must hold the system lock
// until it has marked the slot, or two plays could get the same one.
Channel::Impl* System::Impl::FreeChannel() {
  for (const auto& candidate : channels)
    if (!candidate->inUse) return candidate.get();
  return nullptr;
}

FMOD_RESULT System::playSound(int channelid, Sound* sound, bool paused, Channel** channel) {
  if (!sound || !channel) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  if (!m_Impl->initialized) return FMOD_ERR_UNINITIALIZED;
  Sound::Impl* impl = sound->impl();
  // Rejects sounds that are still loading and also those whose load failed.
  if (impl->openState != FMOD_OPENSTATE_READY) return FMOD_ERR_NOTREADY;
  if (!impl->data) return FMOD_ERR_INVALID_HANDLE;
  Channel::Impl* slot = nullptr;
  // A non-negative id asks for that exact slot and fails if it is busy, without stopping what
  // plays there. A negative id takes the first free slot.
  if (channelid >= 0) {
    if (channelid >= static_cast<int>(m_Impl->channels.size())) return FMOD_ERR_INVALID_PARAM;
    slot = m_Impl->channels[static_cast<size_t>(channelid)].get();
    if (slot->inUse) return FMOD_ERR_CHANNEL_ALLOC;
  } else {
    slot = m_Impl->FreeChannel();
    if (!slot) return FMOD_ERR_CHANNEL_ALLOC;
  }
  // Clears what the previous use of the slot left behind, so it must come before the assignments
  // below.
  slot->Reset();
  slot->inUse = true;
  // The channel shares ownership of the data, so the samples stay valid if the sound is released
  // or setLoopPoints swaps in a copy.
  slot->data = impl->data;
  // Each playing channel of a stream gets a window of its own, so several can play the same
  // encoded data.
  if (impl->data->IsStreamed()) slot->stream = std::make_unique<StreamWindow>(impl->data);
  slot->sound = impl;
  slot->group = m_Impl->master;
  slot->frequency = static_cast<float>(impl->data->rate);
  slot->paused = paused;
  // Looping and the 3D pan level are taken from the sound's mode at this moment; a later
  // Sound::setMode affects new plays, not this channel.
  slot->loop = (impl->mode & FMOD_LOOP_NORMAL) != 0;
  slot->panLevel = (impl->mode & FMOD_3D) ? 1.0f : 0.0f;
  *channel = &slot->face;
  return FMOD_OK;
}

FMOD_RESULT System::playDSP(int channelid, DSP* dsp, bool paused, Channel** channel) {
  // Playing a unit supports automatic slot choice alone, so an explicit channel index is refused.
  if (!dsp || !channel || channelid >= 0) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->lock);
  if (!m_Impl->initialized) return FMOD_ERR_UNINITIALIZED;
  Channel::Impl* slot = m_Impl->FreeChannel();
  if (!slot) return FMOD_ERR_CHANNEL_ALLOC;
  slot->Reset();
  slot->inUse = true;
  // A channel playing a unit is given no sound data here, and setPosition and getPosition test for
  // that before they use it.
  slot->dspSource = dsp->impl();
  slot->group = m_Impl->master;
  // There is no sound to supply a rate, so playback starts at the system's own sample rate.
  slot->frequency = static_cast<float>(m_Impl->sampleRate);
  slot->paused = paused;
  *channel = &slot->face;
  return FMOD_OK;
}

// --- sounds --------------------------------------------------------------------------------------

FMOD_RESULT Sound::release() {
  if (m_Impl->parent) return FMOD_ERR_INVALID_HANDLE;  // subsounds go with their container
  System::Impl* sys = m_Impl->sys;
  {
    std::unique_lock<std::mutex> guard(sys->loaderLock);
    // The loader job writes through the sound's pointer, so deletion has to wait for it. The
    // system lock must not be held during this wait: OpenSound takes it to publish its result and
    // the load could then never finish.
    sys->loaderDone.wait(guard, [this] { return m_Impl->openState != FMOD_OPENSTATE_LOADING; });
  }
  {
    Lock guard(sys->lock);
    // Channels playing it (or a subsound of it) stop; their data stay alive until they end.
    for (const auto& channel : sys->channels) {
      if (!channel->inUse || channel->ended || !channel->sound) continue;
      // Matching the parent as well catches channels that play a subsound, which is destroyed
      // together with its container.
      if (channel->sound == m_Impl || channel->sound->parent == m_Impl) {
        // The channel is ended while the sound still exists, and its pointer is cleared after
        // that, so getCurrentSound then gives null.
        sys->EndChannel(*channel);
        channel->sound = nullptr;
      }
    }
    sys->sounds.erase(std::remove(sys->sounds.begin(), sys->sounds.end(), m_Impl), sys->sounds.end());
  }
  delete m_Impl;
  return FMOD_OK;
}
FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds) {
  if (!numsubsounds) return FMOD_ERR_INVALID_PARAM;
  // This test comes before the list is touched because the loader thread fills it without the
  // system lock; READY is stored after the filling is done.
  if (m_Impl->openState != FMOD_OPENSTATE_READY) return FMOD_ERR_NOTREADY;
  *numsubsounds = static_cast<int>(m_Impl->subsounds.size());
  return FMOD_OK;
}
FMOD_RESULT Sound::getSubSound(int index, Sound** subsound) {
  if (!subsound) return FMOD_ERR_INVALID_PARAM;
  if (m_Impl->openState != FMOD_OPENSTATE_READY) return FMOD_ERR_NOTREADY;
  if (index < 0 || index >= static_cast<int>(m_Impl->subsounds.size())) return FMOD_ERR_INVALID_PARAM;
  *subsound = &m_Impl->subsounds[static_cast<size_t>(index)]->face;
  return FMOD_OK;
}
FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
                                bool* diskbusy) {
  // Reads the atomic state once, so the three values derived from it below agree even if the load
  // finishes in between. Progress has no middle steps: it goes from 0 straight to 100.
  const auto state = static_cast<FMOD_OPENSTATE>(m_Impl->openState.load());
  if (openstate) *openstate = state;
  if (percentbuffered) *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
  if (starving) *starving = false;
  if (diskbusy) *diskbusy = state == FMOD_OPENSTATE_LOADING;
  return FMOD_OK;
}
FMOD_RESULT Sound::setUserData(void* userdata) {
  Lock guard(m_Impl->sys->lock);
  m_Impl->userData = userdata;
  return FMOD_OK;
}
FMOD_RESULT Sound::getUserData(void** userdata) {
  if (!userdata) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *userdata = m_Impl->userData;
  return FMOD_OK;
}
FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT startunit, unsigned int loopend,
                                 FMOD_TIMEUNIT endunit) {
  if (startunit != FMOD_TIMEUNIT_PCM || endunit != FMOD_TIMEUNIT_PCM) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  if (!m_Impl->data) return FMOD_ERR_NOTREADY;
  // Equal points are accepted; a start after the end is not.
  if (loopstart > loopend) return FMOD_ERR_INVALID_PARAM;
  // The data are shared with playing channels: a copy takes the new points.
  auto copy = std::make_shared<SoundData>(*m_Impl->data);
  copy->loopStart = loopstart;
  copy->loopEnd = loopend;
  // Channels already playing keep the old object with the old points; plays started after this get
  // the copy.
  m_Impl->data = std::move(copy);
  return FMOD_OK;
}
FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT startunit, unsigned int* loopend,
                                 FMOD_TIMEUNIT endunit) {
  if (startunit != FMOD_TIMEUNIT_PCM || endunit != FMOD_TIMEUNIT_PCM) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  if (!m_Impl->data) return FMOD_ERR_NOTREADY;
  if (loopstart) *loopstart = m_Impl->data->loopStart;
  if (loopend) *loopend = m_Impl->data->loopEnd;
  return FMOD_OK;
}
FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT unit) {
  if (!length) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  if (!m_Impl->data) return FMOD_ERR_NOTREADY;
  const SoundData& d = *m_Impl->data;
  // Milliseconds are computed in 64 bits because frames times 1000 passes 32 bits above about 4.29
  // million frames. Bytes are counted as 16-bit samples: 88200 stereo frames at 44100 Hz are 2000
  // ms and 352800 bytes.
  if (unit == FMOD_TIMEUNIT_PCM)
    *length = d.frames;
  else if (unit == FMOD_TIMEUNIT_MS)
    *length = static_cast<unsigned int>(uint64_t{d.frames} * 1000 / static_cast<uint64_t>(d.rate));
  else if (unit == FMOD_TIMEUNIT_PCMBYTES)
    *length = d.frames * static_cast<unsigned int>(d.channels) * 2;
  else
    return FMOD_ERR_INVALID_PARAM;
  return FMOD_OK;
}
FMOD_RESULT Sound::getFormat(int* channels, float* frequency) {
  Lock guard(m_Impl->sys->lock);
  if (!m_Impl->data) return FMOD_ERR_NOTREADY;
  if (channels) *channels = m_Impl->data->channels;
  if (frequency) *frequency = static_cast<float>(m_Impl->data->rate);
  return FMOD_OK;
}
FMOD_RESULT Sound::getMode(FMOD_MODE* mode) {
  if (!mode) return FMOD_ERR_INVALID_PARAM;
  *mode = m_Impl->mode;
  return FMOD_OK;
}
FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
  Lock guard(m_Impl->sys->lock);
  // Replaces the whole set of flags and does not merge with the old ones.
  m_Impl->mode = mode;
  return FMOD_OK;
}

// --- channels ------------------------------------------------------------------------------------

#define VELTO_CHANNEL_OP(body)                        \
  Lock guard(m_Impl->sys->lock);                      \
  if (!m_Impl->inUse) return FMOD_ERR_INVALID_HANDLE; \
  body;                                               \
  return FMOD_OK

// The macro takes the lock, refuses a slot that is not in use, runs the body and returns FMOD_OK;
// a return inside the body leaves the method early. A comma in a body must sit inside parentheses,
// or the preprocessor splits it into two arguments. Stopping a channel that has already ended
// succeeds without calling EndChannel a second time.
FMOD_RESULT Channel::stop() { VELTO_CHANNEL_OP(if (!m_Impl->ended) m_Impl->sys->EndChannel(*m_Impl)); }
FMOD_RESULT Channel::isPlaying(bool* playing) {
  if (!playing) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(*playing = !m_Impl->ended);
}
FMOD_RESULT Channel::setPaused(bool paused) { VELTO_CHANNEL_OP(m_Impl->paused = paused); }
FMOD_RESULT Channel::getPaused(bool* paused) {
  if (!paused) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(*paused = m_Impl->paused);
}
FMOD_RESULT Channel::setVolume(float volume) {
  // NaN needs its own test because std::clamp would let it through; infinities are simply clamped
  // to 0 or 1.
  if (std::isnan(volume)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->volume = std::clamp(volume, 0.0f, 1.0f));
}
FMOD_RESULT Channel::getVolume(float* volume) {
  if (!volume) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(*volume = m_Impl->volume);
}
FMOD_RESULT Channel::setFrequency(float frequency) {
  // Zero and negative frequencies are accepted; NaN and infinities are not.
  if (!std::isfinite(frequency)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->frequency = frequency);
}
FMOD_RESULT Channel::getFrequency(float* frequency) {
  if (!frequency) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(*frequency = m_Impl->frequency);
}
FMOD_RESULT Channel::setPan(float pan) {
  if (std::isnan(pan)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->pan = std::clamp(pan, -1.0f, 1.0f));
}
FMOD_RESULT Channel::setMute(bool mute) { VELTO_CHANNEL_OP(m_Impl->mute = mute); }
FMOD_RESULT Channel::setPriority(int priority) {
  if (priority < 0 || priority > 256) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->priority = priority);
}
FMOD_RESULT Channel::setMode(FMOD_MODE mode) {
  // With neither loop flag the setting stays as it was; with both, the second test wins and
  // looping ends up off.
  VELTO_CHANNEL_OP({
    if (mode & FMOD_LOOP_NORMAL) m_Impl->loop = true;
    if (mode & FMOD_LOOP_OFF) m_Impl->loop = false;
  });
}
FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT unit) {
  // Other units map to -1 and are rejected. Milliseconds keep their fraction as a double: 1500 ms
  // at 44100 Hz is frame 66150. The position must lie below the frame count, so the end itself is
  // refused, as is every position in an empty sound.
  VELTO_CHANNEL_OP({
    if (!m_Impl->data) return FMOD_ERR_INVALID_HANDLE;
    double frame = unit == FMOD_TIMEUNIT_PCM  ? position
                   : unit == FMOD_TIMEUNIT_MS ? static_cast<double>(position) * m_Impl->data->rate / 1000.0
                                              : -1.0;
    if (frame < 0) return FMOD_ERR_INVALID_PARAM;
    if (frame >= m_Impl->data->frames) return FMOD_ERR_INVALID_PARAM;
    m_Impl->position = frame;
  });
}
FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT unit) {
  if (!position) return FMOD_ERR_INVALID_PARAM;
  // The position is kept as a fractional frame and cut down on return: 66150.7 reads as 66150
  // frames, or 1500 ms at 44100 Hz.
  VELTO_CHANNEL_OP({
    if (!m_Impl->data) return FMOD_ERR_INVALID_HANDLE;
    if (unit == FMOD_TIMEUNIT_PCM)
      *position = static_cast<unsigned int>(m_Impl->position);
    else if (unit == FMOD_TIMEUNIT_MS)
      *position = static_cast<unsigned int>(m_Impl->position * 1000.0 / m_Impl->data->rate);
    else
      return FMOD_ERR_INVALID_PARAM;
  });
}
FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo) {
  // The type is used directly as an index into the delay array, so this range check also guards
  // the access.
  if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE) return FMOD_ERR_INVALID_PARAM;
  // The cast binds first, so the shift is done in 64 bits: hi 1 and lo 5 give 4294967301. getDelay
  // splits the value the same way.
  VELTO_CHANNEL_OP(m_Impl->delay[type] = static_cast<uint64_t>(hi) << 32 | lo);
}
FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo) {
  if (type < FMOD_DELAYTYPE_END_MS || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP({
    if (hi) *hi = static_cast<unsigned int>(m_Impl->delay[type] >> 32);
    if (lo) *lo = static_cast<unsigned int>(m_Impl->delay[type]);
  });
}
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group) {
  if (!group) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->group = group->impl());
}
FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group) {
  if (!group) return FMOD_ERR_INVALID_PARAM;
  // The group can be dereferenced without a test: playSound and playDSP set it to the master
  // group, setChannelGroup refuses null, and releasing a group moves its channels to the master.
  VELTO_CHANNEL_OP(*group = &m_Impl->group->face);
}
FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback) { VELTO_CHANNEL_OP(m_Impl->callback = callback); }
FMOD_RESULT Channel::setUserData(void* userdata) { VELTO_CHANNEL_OP(m_Impl->userData = userdata); }
FMOD_RESULT Channel::getUserData(void** userdata) {
  if (!userdata) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(*userdata = m_Impl->userData);
}
FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->reverb = *properties);
}
FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(*properties = m_Impl->reverb);
}
FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel) {
  VELTO_CHANNEL_OP({
    if (pos) m_Impl->pos = *pos;
    if (vel) m_Impl->vel = *vel;
  });
}
FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation) {
  if (!orientation) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP((void)0);
}
FMOD_RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume) {
  if (insideconeangle > outsideconeangle || outsidevolume < 0 || outsidevolume > 1) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP((void)0);
}
FMOD_RESULT Channel::set3DDopplerLevel(float level) {
  // Written as a negated range so that NaN, which fails both comparisons, is rejected as well. The
  // setters for distance, pan level and spread below use the same form.
  if (!(level >= 0 && level <= 5)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->dopplerLevel = level);
}
FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance) {
  if (!(mindistance >= 0) || !(maxdistance >= mindistance)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP({
    m_Impl->minDistance = mindistance;
    m_Impl->maxDistance = maxdistance;
  });
}
FMOD_RESULT Channel::set3DPanLevel(float level) {
  if (!(level >= 0 && level <= 1)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->panLevel = level);
}
FMOD_RESULT Channel::set3DSpread(float angle) {
  if (!(angle >= 0 && angle <= 360)) return FMOD_ERR_INVALID_PARAM;
  VELTO_CHANNEL_OP(m_Impl->spread = angle);
}
FMOD_RESULT Channel::getCurrentSound(Sound** sound) {
  if (!sound) return FMOD_ERR_INVALID_PARAM;
  // Gives null for a channel that plays a DSP unit and for one whose sound was released while it
  // played.
  VELTO_CHANNEL_OP(*sound = m_Impl->sound ? &m_Impl->sound->face : nullptr);
}
#undef VELTO_CHANNEL_OP

// --- channel groups ------------------------------------------------------------------------------

FMOD_RESULT ChannelGroup::release() {
  System::Impl* sys = m_Impl->sys;
  Lock guard(sys->lock);
  // The master group is where released groups hand over their channels and children, so it cannot
  // be released itself.
  if (m_Impl == sys->master) return FMOD_ERR_INVALID_HANDLE;
  // Its channels and child groups move to the master group.
  for (const auto& channel : sys->channels)
    if (channel->group == m_Impl) channel->group = sys->master;
  // This group is not the master, so the list being walked and the list being extended are
  // different vectors and the loop stays valid.
  for (ChannelGroup::Impl* child : m_Impl->children) {
    child->parent = sys->master;
    sys->master->children.push_back(child);
  }
  if (m_Impl->parent) {
    auto& siblings = m_Impl->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), m_Impl), siblings.end());
  }
  // Kept in a local because the group, and the member holding this pointer, are destroyed by the
  // erase that follows.
  DSP::Impl* head = m_Impl->head;
  // The face lives inside the impl, so the predicate must not read m_Impl once remove_if has freed it.
  ChannelGroup::Impl* self = m_Impl;
  sys->groups.erase(
      std::remove_if(sys->groups.begin(), sys->groups.end(), [self](const auto& g) { return g.get() == self; }),
      sys->groups.end());
  sys->dsps.erase(std::remove_if(sys->dsps.begin(), sys->dsps.end(), [head](const auto& d) { return d.get() == head; }),
                  sys->dsps.end());
  // The head unit has been freed, so the surviving units must drop their pointers to it. Only the
  // address is compared; it is not dereferenced.
  for (const auto& dsp : sys->dsps) {
    auto& in = dsp->inputs;
    in.erase(std::remove(in.begin(), in.end(), head), in.end());
    auto& out = dsp->outputs;
    out.erase(std::remove(out.begin(), out.end(), head), out.end());
  }
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group) {
  if (!group || group->impl() == m_Impl) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  ChannelGroup::Impl* child = group->impl();
  // Walks from this group up to the root. Finding the child on the way means that it is an
  // ancestor, and attaching it would close a loop that upward walks like this one could not leave.
  for (ChannelGroup::Impl* up = m_Impl; up; up = up->parent)
    if (up == child) return FMOD_ERR_INVALID_PARAM;  // no cycles
  if (child->parent) {
    auto& siblings = child->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    // A group's children feed the lowest unit of its chain, or its head when the chain is empty,
    // so that is where the old link has to be removed.
    DSP::Impl* bottom = child->parent->chain.empty() ? child->parent->head : child->parent->chain.back();
    bottom->inputs.erase(std::remove(bottom->inputs.begin(), bottom->inputs.end(), child->head), bottom->inputs.end());
  }
  child->parent = m_Impl;
  m_Impl->children.push_back(child);
  DSP::Impl* bottom = m_Impl->chain.empty() ? m_Impl->head : m_Impl->chain.back();
  bottom->inputs.push_back(child->head);
  // assign replaces earlier outputs, so the child's head feeds just its new parent. Adding a group
  // to the parent it already has moves it to the end of the list.
  child->head->outputs.assign(1, bottom);
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group) {
  if (!group) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *group = m_Impl->parent ? &m_Impl->parent->face : nullptr;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::setVolume(float volume) {
  if (std::isnan(volume)) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  m_Impl->volume = std::clamp(volume, 0.0f, 1.0f);
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getVolume(float* volume) {
  if (!volume) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *volume = m_Impl->volume;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::setPaused(bool paused) {
  Lock guard(m_Impl->sys->lock);
  m_Impl->paused = paused;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::setMute(bool mute) {
  Lock guard(m_Impl->sys->lock);
  m_Impl->mute = mute;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::setPitch(float pitch) {
  if (!std::isfinite(pitch) || pitch < 0.0f) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  m_Impl->pitch = pitch;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getPitch(float* pitch) {
  if (!pitch) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *pitch = m_Impl->pitch;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getNumChannels(int* count) {
  if (!count) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *count = 0;
  // Counts channels assigned directly to this group that have not ended; those in child groups are
  // not included.
  for (const auto& channel : m_Impl->sys->channels)
    if (channel->inUse && !channel->ended && channel->group == m_Impl) ++*count;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getNumGroups(int* count) {
  if (!count) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *count = static_cast<int>(m_Impl->children.size());
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group) {
  if (!group) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  if (index < 0 || index >= static_cast<int>(m_Impl->children.size())) return FMOD_ERR_INVALID_PARAM;
  *group = &m_Impl->children[static_cast<size_t>(index)]->face;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection) {
  if (!dsp) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  DSP::Impl* unit = dsp->impl();
  // Adding a unit that is already in this chain would make it its own input, so it is refused.
  if (std::find(m_Impl->chain.begin(), m_Impl->chain.end(), unit) != m_Impl->chain.end()) return FMOD_ERR_INVALID_PARAM;
  // The unit goes right below the head and takes over the head's inputs.
  unit->inputs = std::move(m_Impl->head->inputs);
  for (DSP::Impl* in : unit->inputs) in->outputs.assign(1, unit);
  m_Impl->head->inputs.assign(1, unit);
  unit->outputs.assign(1, m_Impl->head);
  // The chain runs from the unit nearest the head down to the lowest one, which is why the new
  // unit goes in front. Adding A and then B gives head, B, A, with the child groups' heads still
  // feeding A, the chain's last entry that addGroup looks up.
  m_Impl->chain.insert(m_Impl->chain.begin(), unit);
  if (connection) *connection = nullptr;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp) {
  if (!dsp) return FMOD_ERR_INVALID_PARAM;
  *dsp = &m_Impl->head->face;
  return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getName(char* name, int namelen) {
  if (!name || namelen <= 0) return FMOD_ERR_INVALID_PARAM;
  // Cuts the name to fit and always terminates it: with namelen 5, the name Music comes back as
  // Musi.
  std::snprintf(name, static_cast<size_t>(namelen), "%s", m_Impl->name.c_str());
  return FMOD_OK;
}

// --- DSP units -----------------------------------------------------------------------------------

FMOD_RESULT DSP::release() {
  System::Impl* sys = m_Impl->sys;
  if (m_Impl->builtin) return FMOD_ERR_INVALID_HANDLE;
  // Under the lock: the mixer never runs a unit whose release has begun.
  Lock guard(sys->lock);
  for (const auto& group : sys->groups) {
    auto& chain = group->chain;
    chain.erase(std::remove(chain.begin(), chain.end(), m_Impl), chain.end());
  }
  // The unit's own release callback gets its state here, before the links are cut and the object
  // is destroyed.
  if (m_Impl->description.release) m_Impl->description.release(&m_Impl->state);
  // Channels that play the unit end with it.
  for (const auto& channel : sys->channels)
    if (channel->inUse && channel->dspSource == m_Impl) {
      // Cleared before EndChannel so that the ended channel keeps no pointer to a unit about to be
      // freed.
      channel->dspSource = nullptr;
      sys->EndChannel(*channel);
    }
  // Takes the system lock again while it is already held here, which works because the mutex is
  // recursive.
  disconnectAll(true, true);
  // The erase frees the impl this object lives in, so the predicate compares against a captured
  // copy and does not read the member.
  DSP::Impl* self = m_Impl;
  sys->dsps.erase(std::remove_if(sys->dsps.begin(), sys->dsps.end(), [self](const auto& d) { return d.get() == self; }),
                  sys->dsps.end());
  return FMOD_OK;
}
FMOD_RESULT DSP::remove() {
  if (m_Impl->builtin) return FMOD_ERR_INVALID_HANDLE;
  Lock guard(m_Impl->sys->lock);
  for (const auto& group : m_Impl->sys->groups) {
    auto& chain = group->chain;
    // A unit that is in no group's chain is left untouched, links included, and the call still
    // succeeds.
    if (std::find(chain.begin(), chain.end(), m_Impl) == chain.end()) continue;
    chain.erase(std::remove(chain.begin(), chain.end(), m_Impl), chain.end());
    // The unit's inputs now feed the unit it fed.
    DSP::Impl* above = m_Impl->outputs.empty() ? nullptr : m_Impl->outputs.front();
    if (above) {
      auto& in = above->inputs;
      in.erase(std::remove(in.begin(), in.end(), m_Impl), in.end());
      // Splices the unit out where disconnectAll would just cut: with head fed by A and A fed by
      // B, removing A leaves B feeding the head. If A was the lowest unit, its child group inputs
      // move up to the new lowest one, which is where addGroup expects them.
      for (DSP::Impl* below : m_Impl->inputs) {
        in.push_back(below);
        below->outputs.assign(1, above);
      }
    }
    m_Impl->inputs.clear();
    m_Impl->outputs.clear();
  }
  return FMOD_OK;
}
FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection) {
  if (!input) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  if (index < 0 || index >= static_cast<int>(m_Impl->inputs.size())) return FMOD_ERR_INVALID_PARAM;
  *input = &m_Impl->inputs[static_cast<size_t>(index)]->face;
  if (connection) *connection = nullptr;
  return FMOD_OK;
}
namespace {
/// The connection kept in `slot`, made (mix 1) on first request.
DSPConnection* ConnectionIn(std::unique_ptr<DSPConnection::Impl>& slot, System::Impl* sys) {
  // Later calls return the same object, so a mix set through one pointer is seen through the
  // others. The slot owns the connection, so the pointer is valid no longer than the unit that
  // holds the slot.
  if (!slot) {
    slot = std::make_unique<DSPConnection::Impl>();
    slot->sys = sys;
  }
  return &slot->face;
}
}  // namespace

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection) {
  if (!output) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  if (index < 0 || index >= static_cast<int>(m_Impl->outputs.size())) return FMOD_ERR_INVALID_PARAM;
  *output = &m_Impl->outputs[static_cast<size_t>(index)]->face;
  // A unit has a single wet connection, shared by all its outputs: the index picks the unit
  // returned, not the connection.
  if (connection) *connection = ConnectionIn(m_Impl->wet, m_Impl->sys);
  return FMOD_OK;
}
FMOD_RESULT DSP::addBypassConnection(DSPConnection** connection) {
  if (m_Impl->builtin) return FMOD_ERR_INVALID_HANDLE;
  Lock guard(m_Impl->sys->lock);
  // Repeated calls return the one dry connection and do not add more.
  DSPConnection* dry = ConnectionIn(m_Impl->dry, m_Impl->sys);
  if (connection) *connection = dry;
  return FMOD_OK;
}
FMOD_RESULT DSPConnection::setMix(float volume) {
  // The mix is not clamped: values above 1 and below 0 are stored as given, and just NaN and
  // infinities are refused.
  if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  m_Impl->mix = volume;
  return FMOD_OK;
}
FMOD_RESULT DSPConnection::getMix(float* volume) {
  if (!volume) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *volume = m_Impl->mix;
  return FMOD_OK;
}
FMOD_RESULT DSP::getNumInputs(int* numinputs) {
  if (!numinputs) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *numinputs = static_cast<int>(m_Impl->inputs.size());
  return FMOD_OK;
}
FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight) {
  // The name buffer must have room for 32 bytes, because the function takes no size; longer names
  // are cut to 31 characters.
  if (name) std::snprintf(name, 32, "%s", m_Impl->name.c_str());
  if (version) *version = m_Impl->description.version;
  if (channels) *channels = m_Impl->description.channels;
  if (configwidth) *configwidth = 0;
  if (configheight) *configheight = 0;
  return FMOD_OK;
}
FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs) {
  Lock guard(m_Impl->sys->lock);
  // A link is stored at both ends, in one unit's inputs and the other's outputs, so cutting it
  // means erasing this unit from the neighbour's list before clearing its own. std::remove drops
  // every occurrence, which covers a pair linked more than once by addInput.
  auto drop = [](std::vector<DSP::Impl*>& list, DSP::Impl* unit) {
    list.erase(std::remove(list.begin(), list.end(), unit), list.end());
  };
  if (inputs) {
    for (DSP::Impl* in : m_Impl->inputs) drop(in->outputs, m_Impl);
    m_Impl->inputs.clear();
  }
  if (outputs) {
    for (DSP::Impl* out : m_Impl->outputs) drop(out->inputs, m_Impl);
    m_Impl->outputs.clear();
  }
  return FMOD_OK;
}
FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection) {
  if (!target || target->impl() == m_Impl) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  m_Impl->inputs.push_back(target->impl());
  target->impl()->outputs.push_back(m_Impl);
  // No connection object is made for inputs, so callers must be ready for null here, as with
  // getInput and ChannelGroup::addDSP.
  if (connection) *connection = nullptr;
  return FMOD_OK;
}
FMOD_RESULT DSP::setBypass(bool bypass) {
  Lock guard(m_Impl->sys->lock);
  m_Impl->bypass = bypass;
  return FMOD_OK;
}
FMOD_RESULT DSP::setActive(bool active) {
  Lock guard(m_Impl->sys->lock);
  m_Impl->active = active;
  return FMOD_OK;
}
FMOD_RESULT DSP::getActive(bool* active) {
  if (!active) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *active = m_Impl->active;
  return FMOD_OK;
}
FMOD_RESULT DSP::getBypass(bool* bypass) {
  if (!bypass) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *bypass = m_Impl->bypass;
  return FMOD_OK;
}
FMOD_RESULT DSP::setUserData(void* userdata) {
  Lock guard(m_Impl->sys->lock);
  m_Impl->userData = userdata;
  return FMOD_OK;
}
FMOD_RESULT DSP::getUserData(void** userdata) {
  if (!userdata) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);
  *userdata = m_Impl->userData;
  return FMOD_OK;
}
FMOD_RESULT DSP::reset() {
  Lock guard(m_Impl->sys->lock);
  // Unit callbacks are optional: a missing one counts as success. The call is made under the lock,
  // as in setPosition and setParameter.
  return m_Impl->description.reset ? m_Impl->description.reset(&m_Impl->state) : FMOD_OK;
}
FMOD_RESULT DSP::setPosition(unsigned int position) {
  Lock guard(m_Impl->sys->lock);
  return m_Impl->description.setposition ? m_Impl->description.setposition(&m_Impl->state, position) : FMOD_OK;
}
FMOD_RESULT DSP::getNumParameters(int* count) {
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = m_Impl->description.numparameters;
  return FMOD_OK;
}
FMOD_RESULT DSP::getParameterInfo(int index, FMOD_DSP_PARAMETERDESC* description) {
  const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
  // The description table is optional, so a unit can have parameters and still give an error here.
  if (!description || index < 0 || index >= d.numparameters || !d.paramdesc) return FMOD_ERR_INVALID_PARAM;
  *description = d.paramdesc[index];
  return FMOD_OK;
}
FMOD_RESULT DSP::setParameter(int index, float value) {
  const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
  if (index < 0 || index >= d.numparameters) return FMOD_ERR_INVALID_PARAM;
  Lock guard(m_Impl->sys->lock);  // the mixer reads the unit under the same lock
  return d.setparameter ? d.setparameter(&m_Impl->state, index, value) : FMOD_OK;
}
FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen) {
  const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
  if (index < 0 || index >= d.numparameters) return FMOD_ERR_INVALID_PARAM;
  // The callback writes its text into this fixed buffer, which is then copied out cut to the
  // caller's size. Zeroing it makes the result an empty string when there is no callback or it
  // writes no text.
  char text[32] = {};
  Lock guard(m_Impl->sys->lock);
  const FMOD_RESULT result = d.getparameter ? d.getparameter(&m_Impl->state, index, value, text) : FMOD_OK;
  if (valuestr && valuestrlen > 0) std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%s", text);
  return result;
}

}  // namespace FMOD
