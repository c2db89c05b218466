// 32 audible 3D sources with Doppler and distance rolloff, 60 s of output: our sound kit into
// its capture output (the channels' 3D attributes moved every 20 ms block as an engine frame
// would, the rolloff asked of a custom callback in each update as the audio sources answer
// it) against OpenAL Soft rendering the same scene through its loopback device (inverse
// distance clamped, Doppler on, the same moves), one run each.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "bench/AudioBenchSounds.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSources = 32;
constexpr int kSeconds = 60;
constexpr int kBlock = 960;  // 20 ms: one engine frame

// Where source i is at time t: circling the listener at its own radius and speed.
void Place(int i, double t, float* position, float* velocity) {
  // The radii run from 2 to 33 units and the angular speeds from 0.5 to 2.05 radians a second, so
  // no two sources move together. The fastest, source 31, moves at 33 * 2.05, about 68 units a
  // second, well below the speed of sound of 340 set for OpenAL.
  const float radius = 2.0f + static_cast<float>(i);
  const float speed = 0.5f + 0.05f * static_cast<float>(i);
  const float angle = speed * static_cast<float>(t);
  position[0] = radius * std::cos(angle);
  position[1] = 0.0f;
  position[2] = radius * std::sin(angle);
  // The derivative of the position over time, so the Doppler shift fits the path the source really
  // takes.
  velocity[0] = -radius * speed * std::sin(angle);
  velocity[1] = 0.0f;
  velocity[2] = radius * speed * std::cos(angle);
}

float InverseClamped(FMOD_CHANNEL* channel, float distance) {
  (void)channel;
  // Full volume up to distance 1, then 1/distance: 0.25 at 4 units. This is what OpenAL's clamped
  // inverse model gives with a reference distance of 1 and its default rolloff factor of 1.
  return 1.0f / std::max(distance, 1.0f);
}

void BM_KitSources3D60s(benchmark::State& state) {
  FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
  FMOD::System* system = nullptr;
  FMOD_System_Create(&system);
  system->setOutput(FMOD_OUTPUTTYPE_CAPTURE);
  system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 0);
  // The mix buffer has the length of one step, so stepCapture can be asked for whole buffers.
  system->setDSPBufferSize(kBlock, 4);
  system->init(64, 0, nullptr);
  system->set3DRolloffCallback(&InverseClamped);
  const auto pcm = BenchTone(kRate, 440.0f, kRate);
  FMOD::Sound* sound = CreateBenchSound(system, pcm, kRate, FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
  std::vector<FMOD::Channel*> channels(kSources);
  for (FMOD::Channel*& channel : channels) {
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    channel->set3DPanLevel(1.0f);
  }
  std::vector<float> out;
  out.reserve(static_cast<size_t>(kBlock) * 2 * 60 * 50);
  for (auto _ : state) {
    out.clear();
    for (int block = 0; block < kSeconds * kRate / kBlock; ++block) {
      const double t = static_cast<double>(block) * kBlock / kRate;
      for (int i = 0; i < kSources; ++i) {
        FMOD_VECTOR p, v;
        // Place writes three floats through each pointer, which relies on x, y and z lying next to
        // each other in FMOD_VECTOR.
        Place(i, t, &p.x, &v.x);
        channels[static_cast<size_t>(i)]->set3DAttributes(&p, &v);
      }
      // Update comes after the moves and before the capture, so each block is mixed with its own
      // positions.
      system->update();
      system->stepCapture(kBlock, &out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSeconds * kRate);
  // The sound goes before its system, and both before pcm, whose samples the sound uses.
  sound->release();
  system->release();
}
BENCHMARK(BM_KitSources3D60s)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenALLoopback3D60s(benchmark::State& state) {
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  // Both functions are extensions fetched by name, so a null pointer means the installed OpenAL
  // does not offer them.
  if (!openLoopback || !render) {
    state.SkipWithError("OpenAL Soft's loopback device is missing");
    return;
  }
  ALCdevice* device = openLoopback(nullptr);
  // Key and value pairs ended by a 0. Stereo floats at 48 kHz match the kit's output.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,           ALC_FREQUENCY,   kRate,
                               ALC_MONO_SOURCES,         kSources,        0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  if (!context) {
    state.SkipWithError("OpenAL Soft's loopback context could not be made");
    if (device) alcCloseDevice(device);
    return;
  }
  alcMakeContextCurrent(context);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(1.0f);
  alSpeedOfSound(340.0f);
  const auto pcm = BenchTone(kRate, 440.0f, kRate);
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), kRate);
  std::vector<ALuint> sources(kSources);
  alGenSources(kSources, sources.data());
  for (ALuint source : sources) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(source, AL_MAX_DISTANCE, 500.0f);
    alSourcePlay(source);
  }
  // Sized in full because render writes to fixed places: block 2999 begins at float 5,758,080 and
  // its 1,920 floats end exactly at 5,760,000.
  std::vector<float> out(static_cast<size_t>(kSeconds) * kRate * 2);
  for (auto _ : state) {
    for (int block = 0; block < kSeconds * kRate / kBlock; ++block) {
      const double t = static_cast<double>(block) * kBlock / kRate;
      for (int i = 0; i < kSources; ++i) {
        float p[3], v[3];
        Place(i, t, p, v);
        alSourcefv(sources[static_cast<size_t>(i)], AL_POSITION, p);
        alSourcefv(sources[static_cast<size_t>(i)], AL_VELOCITY, v);
      }
      render(device, out.data() + static_cast<size_t>(block) * kBlock * 2, kBlock);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSeconds * kRate);
  // Sources go first, since OpenAL refuses to delete a buffer still attached to one. The context
  // is then made not current before it is destroyed, and the device closes last.
  alDeleteSources(kSources, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
BENCHMARK(BM_OpenALLoopback3D60s)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
