// The sheet's e-mail and phone checks over 10,000 inputs (short valid and invalid ones, long
// ones of 2,000 characters and hostile near-misses that make a backtracking matcher retry)
// through the base library's managed Regex on PCRE2, against std::regex (ECMAScript) with the
// same patterns over the same texts as std::wstring, in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Platform/ManagedRuntime/Corlib/Regex.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Platform/ManagedRuntime/TracedContainers.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
constexpr int kInputs = 10000;

/// The inputs in a fixed mix: of every 10, 6 short (valid and not), 2 long, 2 hostile.
const std::vector<std::string>& Inputs() {
  static const std::vector<std::string> inputs = [] {
    std::vector<std::string> out;
    for (int i = 0; out.size() < size_t(kInputs); ++i) {
      const std::string n = std::to_string(i);
      out.push_back("user" + n + "@example.com");
      out.push_back("1380013" + std::string(4 - std::min<size_t>(4, n.size()), '0') + n.substr(0, 4));
      out.push_back("no at sign " + n);
      out.push_back("2380013800" + n.substr(0, 1));
      out.push_back("first.last+" + n + "@mail.example.org");
      out.push_back(n + "@x");
      out.push_back(std::string(2000, 'a') + "@" + std::string(2000, 'b') + ".cn");
      out.push_back(std::string(2000, '1'));
      out.push_back(std::string(60, 'a') + "@" + std::string(60, 'a') + "." + std::string(60, 'a') + "!");
      out.push_back("1" + std::string(40, '3') + "x");
    }
    out.resize(size_t(kInputs));
    return out;
  }();
  return inputs;
}

void BM_ManagedRegexChecks(benchmark::State& state) {
  using System::Text::RegularExpressions::Regex;
  Regex* email = RuntimeApi::New<Regex>(MakeManagedString(game_content::patterns::kEmail));
  Regex* phone = RuntimeApi::New<Regex>(MakeManagedString(game_content::patterns::kPhone));
  TracedVector<ManagedString*> texts;  // the collector sees the texts
  for (const std::string& input : Inputs()) texts.push_back(MakeManagedString(input.c_str()));
  int64_t matched = 0;
  for (auto _ : state)
    for (ManagedString* text : texts) matched += int64_t(email->IsMatch(text)) + int64_t(phone->IsMatch(text));
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations() * kInputs);
}

void BM_StdRegexChecks(benchmark::State& state) {
  const std::wregex email(std::wstring(game_content::patterns::kEmail,
                                       game_content::patterns::kEmail + std::strlen(game_content::patterns::kEmail)));
  const std::wregex phone(std::wstring(game_content::patterns::kPhone,
                                       game_content::patterns::kPhone + std::strlen(game_content::patterns::kPhone)));
  std::vector<std::wstring> texts;
  for (const std::string& input : Inputs()) texts.emplace_back(input.begin(), input.end());
  int64_t matched = 0;
  for (auto _ : state)
    for (const std::wstring& text : texts)
      matched += int64_t(std::regex_search(text, email)) + int64_t(std::regex_search(text, phone));
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations() * kInputs);
}

BENCHMARK(BM_ManagedRegexChecks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRegexChecks)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"RegexBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
