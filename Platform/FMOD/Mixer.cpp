// The mixer and the outputs. One block: every channel that is due is mixed (or, past the
// software channel count, advanced silently as a virtual voice) into its group's buffer, groups
// mix into their parents through their DSP chains, and the master group's result goes to the
// output. Start, end and pause delays are exact to the sample on the DSP clock; resampling is
// cubic (Hermite), reverse play follows a negative frequency, loops wrap between the loop points.
//
// 3D: a channel's pan level blends its 2D gain and pan with the distance attenuation (the
// custom rolloff callback's gain when one is installed), the listener's side and the Doppler
// shift of the two velocities.
//
// Panning: a mono sound at pan 0 plays at full level in both output channels; moving the pan
// lowers the far side only (linear), stereo sounds are balanced the same way.

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "Platform/FMOD/Internal.h"

namespace FMOD {
namespace {

float Hermite(float y0, float y1, float y2, float y3, float t) {
  const float c1 = 0.5f * (y2 - y0);
  const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
  const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
  return ((c3 * t + c2) * t + c1) * t + y1;
}

// Sample `index` of channel `c`, wrapping inside the loop when looping, 0 outside the data; a
// streamed sound's through the channel's decoded window.
float Fetch(const SoundData& d, StreamWindow* stream, int64_t index, int32_t c, bool loop, int64_t loopStart,
            int64_t loopEnd) {
  if (loop && loopEnd > loopStart) {
    const int64_t span = loopEnd - loopStart;
    if (index >= loopEnd)
      index = loopStart + (index - loopStart) % span;
    else if (index < loopStart && index < 0)
      index = loopEnd - 1 - ((loopStart - 1 - index) % span);
  }
  if (index < 0 || index >= static_cast<int64_t>(d.frames)) return 0.0f;
  if (stream) return stream->Frames(index, 1)[c];
  return d.samples[static_cast<size_t>(index) * static_cast<size_t>(d.channels) + static_cast<size_t>(c)];
}

#if defined(__SSE2__)
// Mixes `count` (a multiple of 4) frames of mono data four at a time, every frame's four
// neighbours inside the data: the cubic in four lanes, the same operations as Hermite.
double MixMonoRun(const float* samples, double position, double step, size_t count, float left, float right,
                  float* out) {
  const __m128 half = _mm_set1_ps(0.5f), oneHalf = _mm_set1_ps(1.5f), two = _mm_set1_ps(2.0f),
               twoHalf = _mm_set1_ps(2.5f);
  const __m128 gains = _mm_setr_ps(left, right, left, right);
  // The position in 32.32 fixed point for the run: an integer step per frame (the rounding of
  // the step moves a 1000-frame run by less than a millionth of a frame).
  constexpr double kOne = 4294967296.0;
  uint64_t fixed = static_cast<uint64_t>(position * kOne);
  const auto fixedStep = static_cast<uint64_t>(step * kOne + 0.5);
  // The four fractions go straight into a register (31 bits of each, as signed integers).
  const __m128 fractionScale = _mm_set1_ps(1.0f / 2147483648.0f);
  auto row = [samples](uint64_t at) { return samples + (static_cast<int64_t>(at >> 32) - 1); };
  auto low = [](uint64_t at) { return static_cast<int>(static_cast<uint32_t>(at) >> 1); };
  for (size_t k = 0; k < count; k += 4) {
    const uint64_t f0 = fixed, f1 = f0 + fixedStep, f2 = f1 + fixedStep, f3 = f2 + fixedStep;
    fixed = f3 + fixedStep;
    __m128 y0 = _mm_loadu_ps(row(f0)), y1 = _mm_loadu_ps(row(f1)), y2 = _mm_loadu_ps(row(f2)),
           y3 = _mm_loadu_ps(row(f3));
    _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_set_epi32(low(f3), low(f2), low(f1), low(f0))), fractionScale);
    const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(y2, y0));
    const __m128 c2 =
        _mm_sub_ps(_mm_add_ps(_mm_sub_ps(y0, _mm_mul_ps(twoHalf, y1)), _mm_mul_ps(two, y2)), _mm_mul_ps(half, y3));
    const __m128 c3 = _mm_add_ps(_mm_mul_ps(half, _mm_sub_ps(y3, y0)), _mm_mul_ps(oneHalf, _mm_sub_ps(y1, y2)));
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, t), c2), t), c1), t), y1);
    float* o = out + 2 * k;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_unpacklo_ps(v, v), gains)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(v, v), gains)));
  }
  return static_cast<double>(fixed) / kOne;
}
#endif

bool GroupPaused(const ChannelGroup::Impl* group) {
  for (; group; group = group->parent)
    if (group->paused) return true;
  return false;
}
float GroupPitch(const ChannelGroup::Impl* group) {
  float pitch = 1.0f;
  for (; group; group = group->parent) pitch *= group->pitch;
  return pitch;
}
float GroupGain(const ChannelGroup::Impl* group) {
  float gain = 1.0f;
  for (; group; group = group->parent) gain *= group->mute ? 0.0f : group->volume;
  return gain;
}

}  // namespace

void System::Impl::EndChannel(Channel::Impl& channel) {
  if (channel.ended) return;
  channel.ended = true;
  endNotices.push_back(&channel);
}

void System::Impl::MixChannel(Channel::Impl& ch, bool audible, unsigned int frames) {
  const SoundData& d = *ch.data;
  const uint64_t clock = dspClock.load();
  double step = static_cast<double>(ch.frequency) * GroupPitch(ch.group) / sampleRate;
  const int64_t loopStart = std::min<int64_t>(d.loopStart, d.frames);
  const int64_t loopEnd = std::min<int64_t>(int64_t{d.loopEnd} + 1, d.frames);

  // Gains: the 2D pan, blended with the 3D distance and direction by the pan level.
  float gain = ch.mute ? 0.0f : ch.volume;
  float pan = ch.pan;
  if (ch.panLevel > 0.0f) {
    const float dx = ch.pos.x - listenerPos.x, dy = ch.pos.y - listenerPos.y, dz = ch.pos.z - listenerPos.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    float attenuation = 1.0f;
    if (rolloffCallback) {
      attenuation = ch.customRolloff;
    } else if (distance > ch.minDistance && ch.minDistance > 0.0f) {
      const float clamped = std::min(distance, ch.maxDistance);
      attenuation = ch.minDistance / (ch.minDistance + rolloffScale * (clamped - ch.minDistance));
    }
    // Listener right = up x forward.
    const FMOD_VECTOR& f = listenerForward;
    const FMOD_VECTOR& u = listenerUp;
    const float rx = u.y * f.z - u.z * f.y, ry = u.z * f.x - u.x * f.z, rz = u.x * f.y - u.y * f.x;
    const float side = distance > 1e-6f ? (dx * rx + dy * ry + dz * rz) / distance : 0.0f;
    gain *= (1.0f - ch.panLevel) + ch.panLevel * attenuation;
    // Doppler: the pitch moves with the speeds of source and listener along the line between
    // them (speed of sound 340 distance units per second, scaled by the distance factor).
    const float doppler = dopplerScale * ch.dopplerLevel;
    if (doppler > 0.0f && distance > 1e-6f) {
      const float c = 340.0f * distanceFactor;
      const float ux = dx / distance, uy = dy / distance, uz = dz / distance;
      const float away = (ch.vel.x * ux + ch.vel.y * uy + ch.vel.z * uz) * doppler;
      const float toward = (listenerVel.x * ux + listenerVel.y * uy + listenerVel.z * uz) * doppler;
      const float factor = std::max(c + toward, 0.1f * c) / std::max(c + away, 0.1f * c);
      step *= 1.0 + (static_cast<double>(factor) - 1.0) * ch.panLevel;
    }
    pan = (1.0f - ch.panLevel) * pan + ch.panLevel * std::clamp(side, -1.0f, 1.0f);
  }
  gain *= GroupGain(ch.group);
  const float left = gain * std::min(1.0f, 1.0f - pan);
  const float right = gain * std::min(1.0f, 1.0f + pan);
  float* out = ch.group->buffer.data();
  const int32_t second = d.channels > 1 ? 1 : 0;

  // A virtual voice with no delay due only keeps time: one step for the block.
  if (!audible && !ch.delay[FMOD_DELAYTYPE_DSPCLOCK_START] && !ch.delay[FMOD_DELAYTYPE_DSPCLOCK_END] &&
      !ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]) {
    ch.position += step * frames;
    if (ch.loop && loopEnd > loopStart) {
      const auto span = static_cast<double>(loopEnd - loopStart);
      if (ch.position >= static_cast<double>(loopEnd))
        ch.position = loopStart + std::fmod(ch.position - static_cast<double>(loopStart), span);
      else if (ch.position < static_cast<double>(loopStart) && step < 0)
        ch.position = loopEnd - std::fmod(static_cast<double>(loopStart) - ch.position, span);
    } else if (ch.position >= static_cast<double>(d.frames) || ch.position < 0.0) {
      EndChannel(ch);
    }
    return;
  }
  // The frames of this block the channel plays: from its start delay to its end or pause delay
  // (the end wins when both fall on one frame), worked out once for the block.
  const uint64_t startAt = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_START];
  const uint64_t endAt = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_END];
  const uint64_t pauseAt = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE];
  const uint64_t blockEnd = clock + frames;
  const uint64_t first = startAt > clock ? startAt : clock;
  if (first >= blockEnd) return;  // not started within this block: no end or pause can fall due
  uint64_t last = blockEnd;
  bool ends = false, pauses = false;
  if (endAt && endAt < blockEnd) {
    last = std::max(endAt, first);
    ends = true;
  }
  if (pauseAt && pauseAt < blockEnd && std::max(pauseAt, first) < last) {
    last = std::max(pauseAt, first);
    ends = false;
    pauses = true;
  }
  const bool looping = ch.loop && loopEnd > loopStart;
  // Inside [1, limit - 2) the four neighbours of a frame need no wrapping or bounds.
  const int64_t limit = looping ? loopEnd : static_cast<int64_t>(d.frames);
  const auto dataChannels = static_cast<size_t>(d.channels);
  const float* samples = d.samples.data();
  StreamWindow* stream = ch.stream.get();
  const auto span = static_cast<double>(loopEnd - loopStart);
  // The position lives in a local for the run (stored back on every way out), and mono and
  // stereo data take their own loop, so the frame loop keeps its values in registers.
  double position = ch.position;
  auto run = [&](auto channelsTag) -> bool {
    constexpr int32_t kSecond = decltype(channelsTag)::value;
    for (uint64_t t = first; t < last; ++t) {
#if defined(__SSE2__)
      if constexpr (kSecond == 0) {
        // A run of mono frames moving forward whose neighbours stay inside the data (so no
        // wrap or end falls in it), kept a whole frame and a step short of the last safe
        // position so that no rounding of the fixed-point step can reach past it.
        if (audible && dataChannels == 1 && step > 0.0 && position >= 1.0) {
          // A stream's run stays inside its window, counted from the window's first frame.
          const float* runSamples = samples;
          int64_t origin = 0, runLimit = limit;
          if (stream) {
            origin = static_cast<int64_t>(position) - 1;
            runSamples = stream->Frames(origin, 4);
            runLimit = std::min<int64_t>(limit, origin + stream->HeldFrom(origin));
          }
          const double from = position - static_cast<double>(origin);
          const double room = std::floor((static_cast<double>(runLimit - origin) - 3.0 - from) / step) - 1.0;
          const auto safe = room > 0.0 ? std::min<uint64_t>(static_cast<uint64_t>(room), last - t) & ~uint64_t{3} : 0;
          if (safe) {
            position = MixMonoRun(runSamples, from, step, static_cast<size_t>(safe), left, right,
                                  out + 2 * static_cast<size_t>(t - clock)) +
                       static_cast<double>(origin);
            t += safe - 1;
            continue;
          }
        }
      }
#endif
      if (audible) {
        const double base = std::floor(position);
        const auto index = static_cast<int64_t>(base);
        const auto frac = static_cast<float>(position - base);
        float* o = out + 2 * static_cast<size_t>(t - clock);
        float s[2];
        if (index >= 1 && index + 2 < limit) {
          const float* p =
              stream ? stream->Frames(index - 1, 4) : samples + static_cast<size_t>(index - 1) * dataChannels;
          for (int32_t c = 0; c <= kSecond; ++c)
            s[c] = Hermite(p[c], p[dataChannels + c], p[2 * dataChannels + c], p[3 * dataChannels + c], frac);
        } else {
          for (int32_t c = 0; c <= kSecond; ++c) {
            const float y1 = Fetch(d, stream, index, c, ch.loop, loopStart, loopEnd);
            s[c] = frac == 0.0f ? y1
                                : Hermite(Fetch(d, stream, index - 1, c, ch.loop, loopStart, loopEnd), y1,
                                          Fetch(d, stream, index + 1, c, ch.loop, loopStart, loopEnd),
                                          Fetch(d, stream, index + 2, c, ch.loop, loopStart, loopEnd), frac);
          }
        }
        o[0] += s[0] * left;
        o[1] += s[kSecond] * right;
      }
      position += step;
      if (looping) {
        while (position >= static_cast<double>(loopEnd)) position -= span;
        while (position < static_cast<double>(loopStart) && step < 0) position += span;
      } else if (position >= static_cast<double>(d.frames) || position < 0.0) {
        return false;
      }
    }
    return true;
  };
  const bool running = second ? run(std::integral_constant<int32_t, 1>{}) : run(std::integral_constant<int32_t, 0>{});
  ch.position = position;
  if (!running) {
    EndChannel(ch);
    return;
  }
  if (ends) {
    EndChannel(ch);
  } else if (pauses) {
    ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    ch.paused = true;
  }
}

void System::Impl::MixUnitChannel(Channel::Impl& ch, bool audible, unsigned int frames) {
  DSP::Impl* unit = ch.dspSource;
  if (!audible || !unit || unit->bypass || !unit->description.read) return;
  unitInput.assign(static_cast<size_t>(frames) * 2, 0.0f);
  mixScratch.assign(static_cast<size_t>(frames) * 2, 0.0f);
  unit->description.read(&unit->state, unitInput.data(), mixScratch.data(), frames, 2, 2);
  const float gain = (ch.mute ? 0.0f : ch.volume) * GroupGain(ch.group);
  const float left = gain * std::min(1.0f, 1.0f - ch.pan);
  const float right = gain * std::min(1.0f, 1.0f + ch.pan);
  float* out = ch.group->buffer.data();
  for (unsigned int i = 0; i < frames; ++i) {
    out[2 * i] += mixScratch[2 * i] * left;
    out[2 * i + 1] += mixScratch[2 * i + 1] * right;
  }
}

void System::Impl::MixGroup(ChannelGroup::Impl* group, unsigned int frames) {
  // An inactive head: the group passes nothing (its channels keep time in their own buffers).
  if (!group->head->active) {
    std::fill(group->buffer.begin(), group->buffer.end(), 0.0f);
    return;
  }
  for (ChannelGroup::Impl* child : group->children) {
    MixGroup(child, frames);
    for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) group->buffer[i] += child->buffer[i];
  }
  // The added units, bottom first; each reads the group's signal and writes it back: what the
  // unit passes on (its input while bypassed) times its output connection's mix, plus its input
  // times the dry path's mix when it has one.
  const size_t n = static_cast<size_t>(frames) * 2;
  for (auto it = group->chain.rbegin(); it != group->chain.rend(); ++it) {
    DSP::Impl* unit = *it;
    const bool runs = !unit->bypass && unit->description.read;
    const float wet = unit->wet ? unit->wet->mix : 1.0f;
    if (!runs && wet == 1.0f && !unit->dry) continue;
    mixScratch.assign(n, 0.0f);
    if (runs)
      unit->description.read(&unit->state, group->buffer.data(), mixScratch.data(), frames, 2, 2);
    else
      std::copy(group->buffer.begin(), group->buffer.begin() + static_cast<std::ptrdiff_t>(n), mixScratch.begin());
    if (unit->dry) {
      const float dry = unit->dry->mix;
      for (size_t i = 0; i < n; ++i) group->buffer[i] = mixScratch[i] * wet + group->buffer[i] * dry;
    } else if (wet != 1.0f) {
      for (size_t i = 0; i < n; ++i) group->buffer[i] = mixScratch[i] * wet;
    } else {
      std::copy(mixScratch.begin(), mixScratch.end(), group->buffer.begin());
    }
  }
}

void System::Impl::Mix(float* out, unsigned int frames) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (!initialized || !master) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    return;
  }
  for (const auto& group : groups) group->buffer.assign(static_cast<size_t>(frames) * 2, 0.0f);
  // Due voices, most important first: by priority (lower first), then by audibility.
  std::vector<Channel::Impl*> due;
  for (const auto& channel : channels) {
    if (!channel->inUse || channel->ended || (!channel->data && !channel->dspSource) || channel->paused ||
        GroupPaused(channel->group))
      continue;
    due.push_back(channel.get());
  }
  std::stable_sort(due.begin(), due.end(), [](const Channel::Impl* a, const Channel::Impl* b) {
    if (a->priority != b->priority) return a->priority < b->priority;
    const float va = a->mute ? 0.0f : a->volume * GroupGain(a->group);
    const float vb = b->mute ? 0.0f : b->volume * GroupGain(b->group);
    return va > vb;
  });
  for (size_t i = 0; i < due.size(); ++i) {
    const bool audible = static_cast<int32_t>(i) < softwareChannels;
    if (due[i]->dspSource)
      MixUnitChannel(*due[i], audible, frames);
    else
      MixChannel(*due[i], audible, frames);
  }
  MixGroup(master, frames);
  std::copy(master->buffer.begin(), master->buffer.begin() + static_cast<std::ptrdiff_t>(frames) * 2, out);
  dspClock += frames;
}

// --- outputs -------------------------------------------------------------------------------------

namespace {
// SDL's audio calls, resolved when an SDL output is first asked for: a process that never plays
// through SDL (the tests, the tools) does not load SDL and the fifty libraries it brings. In the
// player, which links SDL for its window, this finds the library already loaded.
struct SdlAudio {
  decltype(&SDL_WasInit) wasInit = nullptr;
  decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
  decltype(&SDL_GetNumAudioDevices) getNumAudioDevices = nullptr;
  decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
};

template <class F>
bool Resolve(void* library, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(library, name));
  return to != nullptr;
}

// Null when the library or one of its calls is missing: there are no SDL devices then.
const SdlAudio* LoadSdlAudio() {
  static const SdlAudio* const loaded = []() -> const SdlAudio* {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return nullptr;
    static SdlAudio calls;
    if (Resolve(library, "SDL_WasInit", calls.wasInit) && Resolve(library, "SDL_InitSubSystem", calls.initSubSystem) &&
        Resolve(library, "SDL_GetNumAudioDevices", calls.getNumAudioDevices) &&
        Resolve(library, "SDL_OpenAudioDevice", calls.openAudioDevice) &&
        Resolve(library, "SDL_PauseAudioDevice", calls.pauseAudioDevice) &&
        Resolve(library, "SDL_CloseAudioDevice", calls.closeAudioDevice))
      return &calls;
    return nullptr;
  }();
  return loaded;
}
}  // namespace

int32_t SdlDriverCount() {
  const SdlAudio* sdl = LoadSdlAudio();
  if (!sdl) return 0;
  if (!(sdl->wasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) && sdl->initSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  const int count = sdl->getNumAudioDevices(0);
  return count > 0 ? count : 0;
}

namespace {
void SdlMix(void* user, Uint8* stream, int length) {
  auto* sys = static_cast<System::Impl*>(user);
  // The device may ask for more than a block: units never see more than the buffer length.
  auto* out = reinterpret_cast<float*>(stream);
  for (unsigned int frames = static_cast<unsigned int>(length) / 8; frames > 0;) {
    const unsigned int n = std::min(frames, std::max(sys->bufferLength, 1u));
    sys->Mix(out, n);
    out += static_cast<size_t>(n) * 2;
    frames -= n;
  }
}
}  // namespace

FMOD_RESULT System::Impl::StartOutput() {
  if (output == FMOD_OUTPUTTYPE_CAPTURE) return FMOD_OK;
  if (output == FMOD_OUTPUTTYPE_SDL) {
    if (SdlDriverCount() == 0) return FMOD_ERR_OUTPUT_INIT;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferLength);
    want.callback = &SdlMix;
    want.userdata = this;
    SDL_AudioSpec have{};
    const SdlAudio* sdl = LoadSdlAudio();
    sdlDevice = sdl->openAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdlDevice == 0) return FMOD_ERR_OUTPUT_INIT;
    sdl->pauseAudioDevice(sdlDevice, 0);
    return FMOD_OK;
  }
  // "No sound": a clock thread mixes a block each block period and drops it.
  clockRunning = true;
  clockThread = std::thread([this] {
    std::vector<float> block;
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(static_cast<int64_t>(bufferLength) * 1000000 / sampleRate);
    while (clockRunning) {
      block.assign(static_cast<size_t>(bufferLength) * 2, 0.0f);
      Mix(block.data(), bufferLength);
      next += period;
      std::this_thread::sleep_until(next);
    }
  });
  return FMOD_OK;
}

void System::Impl::StopOutput() {
  if (sdlDevice) {
    LoadSdlAudio()->closeAudioDevice(sdlDevice);
    sdlDevice = 0;
  }
  clockRunning = false;
  if (clockThread.joinable()) clockThread.join();
}

}  // namespace FMOD
