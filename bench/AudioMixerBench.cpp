// The sound kit's mixer: 32 audible voices of 512 at 48 kHz, resampled (pitch 1.1), through two
// group levels into the capture output, one second per iteration; against the same 32 inputs
// summed by a plain loop with a gain per side (no resampling, no groups) as the floor. Then 60 s
// of the same mix against sox mixing the 32 inputs (-m, a gain each, resampled once), and the
// Vorbis decoder against libvorbisfile's own ov_read loop over the same 60 s stream.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/SoundBytes.h"
#include "bench/AudioBenchSounds.h"

namespace {

constexpr int kRate = 48000;
constexpr int kVoices = 32;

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
  // Each voice passes through inner and then outer, so its group gain is 0.5 * 0.8 = 0.4, the
  // factor BM_PlainSum32 applies in one step.
  outer->addGroup(inner);
  outer->setVolume(0.8f);
  inner->setVolume(0.5f);
  // Declared in this scope so that the samples are still there when the system is released at the
  // end.
  const std::vector<int16_t> pcm = BenchTone(kRate, 440.0f, kRate);
  FMOD::Sound* sound = CreateBenchSound(system, pcm, kRate, FMOD_LOOP_NORMAL);
  for (int i = 0; i < 512; ++i) {
    FMOD::Channel* channel = nullptr;
    // Started paused, so the group and the frequency are in place before the first frame is mixed.
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    channel->setChannelGroup(inner);
    // 52800 Hz against an output of 48000 Hz makes each voice resample. A mixed second uses 1.1 s
    // of the one-second tone, which is why the sound loops.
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
  const std::vector<int16_t> pcm = BenchTone(kRate, 440.0f, kRate);
  std::vector<float> out(static_cast<size_t>(kRate) * 2);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int v = 0; v < kVoices; ++v) {
      // The 0.4 is the product of the two group volumes, and dividing by 32768 brings 16-bit
      // samples to the range of -1 to 1. A sample of 8000 becomes about 0.098, and 32 voices add
      // up to 3.125; the float output holds this without clipping.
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

// --- 60 s against sox ----------------------------------------------------------------------------

constexpr int kLongSeconds = 60;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. The process id in the name keeps two runs at the
  // same time from sharing a file.
  return std::string(dir && *dir ? dir : "/tmp") + "/velto_bench_" + std::to_string(getpid()) + "_" + name;
}

// Runs sox with the arguments (no shell); true on exit status 0.
bool RunSox(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = "sox";
  argv.push_back(program.data());
  // execvp takes pointers to writable characters, so the arguments are copied. The copy is
  // complete before any pointer is taken, and it is not changed afterwards, so the pointers stay
  // valid.
  std::vector<std::string> copy = arguments;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("sox", argv.data());
    // Reached only when sox could not be started. _exit leaves the child without flushing the
    // stdio buffers or running the exit handlers it inherited from the parent.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MixCapture60s(benchmark::State& state) {
  FMOD::System* system = nullptr;
  FMOD_System_Create(&system);
  system->setOutput(FMOD_OUTPUTTYPE_CAPTURE);
  system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 0);
  system->setSoftwareChannels(kVoices);
  system->init(512, 0, nullptr);
  FMOD::ChannelGroup *outer = nullptr, *inner = nullptr;
  system->createChannelGroup("outer", &outer);
  system->createChannelGroup("inner", &inner);
  outer->addGroup(inner);
  outer->setVolume(0.8f);
  inner->setVolume(0.5f);
  const std::vector<int16_t> pcm = BenchTone(kRate * kLongSeconds, 440.0f, kRate);
  FMOD::Sound* sound = CreateBenchSound(system, pcm, kRate, FMOD_LOOP_NORMAL);
  for (int i = 0; i < 512; ++i) {
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    channel->setChannelGroup(inner);
    channel->setFrequency(kRate * 1.1f);
    channel->setPaused(false);
  }
  std::vector<float> out;
  // Room for all 5,760,000 floats of 60 s in stereo, so the single timed pass does not pay for
  // growing the vector.
  out.reserve(static_cast<size_t>(kRate) * kLongSeconds * 2);
  for (auto _ : state) {
    out.clear();
    system->stepCapture(kRate * kLongSeconds, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRate * kLongSeconds);
  system->release();
}
BENCHMARK(BM_MixCapture60s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SoxMix60s(benchmark::State& state) {
  const std::string input = TempPath("tone.wav");
  if (!RunSox({"-D", "-n", "-r", "48000", "-c", "1", "-b", "16", input, "synth", std::to_string(kLongSeconds), "sine",
               "440", "vol", "0.25"})) {
    state.SkipWithError("sox could not make the input");
    return;
  }
  // The 32 inputs, a gain each, mixed; resampled once for the pitch (sox has no per-input rate).
  std::vector<std::string> arguments = {"-q", "-D", "-m"};
  for (int v = 0; v < kVoices; ++v) {
    arguments.push_back("-v");
    arguments.push_back("0.1");  // 32 voices at a quarter of full scale stay below clipping
    arguments.push_back(input);
  }
  // Raw floats go to /dev/null, so no disk writes are timed. speed 1.1 raises the pitch and rate
  // brings the result back to 48 kHz.
  for (const char* a :
       {"-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2", "/dev/null", "speed", "1.1", "rate", "48000"})
    arguments.push_back(a);
  for (auto _ : state)
    if (!RunSox(arguments)) state.SkipWithError("sox -m failed");
  state.SetItemsProcessed(state.iterations() * kRate * kLongSeconds);
  std::remove(input.c_str());
}
// Sox works in a child process, whose CPU time the benchmark's own clock does not include, so real
// time is measured; BM_MixCapture60s does the same for a like comparison.
BENCHMARK(BM_SoxMix60s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- Vorbis decoding -----------------------------------------------------------------------------

std::vector<uint8_t> LongVorbis() {
  // Made once and kept, so sox runs a single time and both decoders get the same stream. A failure
  // is kept too, as an empty vector, and both benchmarks then skip.
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> made;
    const std::string path = TempPath("music.ogg");
    if (!RunSox({"-D", "-n", "-r", "48000", "-c", "2", path, "synth", std::to_string(kLongSeconds), "pluck", "A2",
                 "pluck", "E3", "vol", "0.5"}))
      return made;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return made;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) made.insert(made.end(), chunk, chunk + n);
    std::fclose(file);
    std::remove(path.c_str());
    return made;
  }();
  return bytes;
}

void BM_VorbisDecode60s(benchmark::State& state) {
  const std::vector<uint8_t> bytes = LongVorbis();
  if (bytes.empty()) {
    state.SkipWithError("sox could not make the stream");
    return;
  }
  for (auto _ : state) {
    FMOD::SoundData data;
    if (FMOD::DecodeVorbis(bytes.data(), bytes.size(), &data) != FMOD_OK) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(data.samples.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_VorbisDecode60s)->Unit(benchmark::kMillisecond);

// A read cursor over bytes it does not own. The position stays between 0 and size: reads are cut
// to what is left and seeks outside are refused.
struct Memory {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

void BM_OvReadLoop60s(benchmark::State& state) {
  const std::vector<uint8_t> bytes = LongVorbis();
  if (bytes.empty()) {
    state.SkipWithError("sox could not make the stream");
    return;
  }
  const ov_callbacks callbacks = {
      [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        // Counts whole items, as fread does. With 100 bytes left, size 1 and count 8192 it returns
        // 100; at the end it returns 0. The test of size avoids a division by zero.
        const size_t n = size ? std::min(count, (m->size - m->at) / size) : 0;
        std::memcpy(out, m->bytes + m->at, n * size);
        m->at += n * size;
        return n;
      },
      [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<Memory*>(source);
        const ogg_int64_t base = whence == SEEK_SET   ? 0
                                 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at)
                                                      : static_cast<ogg_int64_t>(m->size);
        // The position just past the last byte is allowed, since libvorbisfile seeks to the end to
        // learn the length. A refused seek leaves the cursor alone.
        if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(m->size)) return -1;
        m->at = static_cast<size_t>(base + offset);
        return 0;
      },
      nullptr, [](void* source) -> long { return static_cast<long>(static_cast<Memory*>(source)->at); }};
  std::vector<int16_t> out;
  for (auto _ : state) {
    Memory memory{bytes.data(), bytes.size(), 0};
    OggVorbis_File file;
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("ov_open failed");
      break;
    }
    out.clear();
    char buffer[4096];
    int section = 0;
    // ov_read returns bytes, often fewer than asked for; 0 is the end and a negative value an
    // error, and both stop the loop. The arguments ask for little-endian signed 16-bit samples, so
    // 4096 bytes are 2048 values.
    for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
      const size_t base = out.size();
      out.resize(base + static_cast<size_t>(got) / 2);
      std::memcpy(out.data() + base, buffer, static_cast<size_t>(got));
    }
    ov_clear(&file);
    benchmark::DoNotOptimize(out.data());
  }
  // Compressed bytes, as in BM_VorbisDecode60s.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_OvReadLoop60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
