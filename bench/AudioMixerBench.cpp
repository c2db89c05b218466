// The sound kit's mixer: 32 audible voices of 512 at 48 kHz, resampled (pitch 1.1), through two
// group levels into the capture output, one second per iteration; against the same 32 inputs
// summed by a plain loop with a gain per side (no resampling, no groups) as the floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Platform/FMOD/FMOD.h"

namespace {

constexpr int kRate = 48000;
constexpr int kVoices = 32;

std::vector<int16_t> Tone(int frames, float hz) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    pcm[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * hz * i / kRate));
  return pcm;
}

void BM_MixCapture32Of512(benchmark::State& state) {
  FMOD::System* system = nullptr;
  FMOD_System_Create(&system);
  system->setOutput(FMOD_OUTPUTTYPE_CAPTURE);
  system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 0);
  system->setSoftwareChannels(kVoices);
  system->init(512, 0, nullptr);
  FMOD::ChannelGroup *outer = nullptr, *inner = nullptr, *master = nullptr;
  system->getMasterChannelGroup(&master);
  system->createChannelGroup("outer", &outer);
  system->createChannelGroup("inner", &inner);
  outer->addGroup(inner);
  outer->setVolume(0.8f);
  inner->setVolume(0.5f);
  const std::vector<int16_t> pcm = Tone(kRate, 440.0f);
  FMOD_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned int>(pcm.size() * 2);
  info.numchannels = 1;
  info.defaultfrequency = kRate;
  info.format = FMOD_SOUND_FORMAT_PCM16;
  FMOD::Sound* sound = nullptr;
  system->createSound(reinterpret_cast<const char*>(pcm.data()), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_LOOP_NORMAL, &info,
                      &sound);
  for (int i = 0; i < 512; ++i) {
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    channel->setChannelGroup(inner);
    channel->setFrequency(kRate * 1.1f);
    channel->setPaused(false);
  }
  std::vector<float> out;
  for (auto _ : state) {
    out.clear();
    system->stepCapture(kRate, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRate);
  system->release();
}
BENCHMARK(BM_MixCapture32Of512)->Unit(benchmark::kMillisecond);

void BM_PlainSum32(benchmark::State& state) {
  const std::vector<int16_t> pcm = Tone(kRate, 440.0f);
  std::vector<float> out(static_cast<size_t>(kRate) * 2);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int v = 0; v < kVoices; ++v) {
      const float gain = 0.4f / 32768.0f;
      for (int i = 0; i < kRate; ++i) {
        const float s = pcm[static_cast<size_t>(i)] * gain;
        out[static_cast<size_t>(2 * i)] += s;
        out[static_cast<size_t>(2 * i + 1)] += s;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRate);
}
BENCHMARK(BM_PlainSum32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
