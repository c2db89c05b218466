// Engine strings against std::string, and the UTF-8 to UTF-16 conversion against glibc's
// iconv, on the same inputs in the same run.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"

namespace {
// Each string benchmark is one template run for both string types, so the two sides execute the
// same source. The conversion pair shares the text from MixedText and allocates its output before
// the loop, leaving only the conversion to be timed. Results go through DoNotOptimize so that the
// work is not removed.
template <class S>
void BuildPath(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  for (auto _ : state) {
    S path("Data");
    for (int i = 0; i < parts; ++i) {
      path += '/';
      path += "sharedassets";
    }
    benchmark::DoNotOptimize(path.data());
  }
}
BENCHMARK_TEMPLATE(BuildPath, CoreString)->Arg(1)->Arg(16);
BENCHMARK_TEMPLATE(BuildPath, std::string)->Arg(1)->Arg(16);

template <class S>
void CopyShortName(benchmark::State& state) {
  S name("Main Camera");
  for (auto _ : state) {
    S copy(name);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK_TEMPLATE(CopyShortName, CoreString);
BENCHMARK_TEMPLATE(CopyShortName, std::string);

std::string MixedText() {
  std::string text;
  while (text.size() < 64 * 1024) text += "Battle start! \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80 units: 12\n";
  return text;
}

void Utf8ToUtf16Engine(benchmark::State& state) {
  const std::string text = MixedText();
  // One unit per input byte is enough: sequences of one to three bytes become one unit and four
  // bytes become two. Each 35-byte line of the text yields 30 units.
  std::vector<char16_t> out(text.size());
  for (auto _ : state) {
    size_t n = 0;
    ConvertUTF8ToUTF16(text.data(), text.size(), out.data(), n);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Utf8ToUtf16Engine);

void Utf8ToUtf16Iconv(benchmark::State& state) {
  const std::string text = MixedText();
  std::vector<char> out(text.size() * 2);
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    // iconv advances both pointers and lowers both counts, so they are set afresh for each pass.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(outLeft);
  }
  iconv_close(cd);
  // Counts input bytes, as the engine's benchmark does, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Utf8ToUtf16Iconv);
}  // namespace

BENCHMARK_MAIN();
