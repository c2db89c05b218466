// JSON reading of managed objects: FromJson's native form reading a catalog of 2000 small
// nested objects and 10000 floats into a managed object, against RapidJSON's own DOM parse of
// the same text (the parse FromJson does first, without filling any object).
#include <benchmark/benchmark.h>

#include <string>

#include <rapidjson/document.h>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"
#include "bench/JsonBench.h"

namespace {

// Times two ways of reading one JSON text, which is built on first use and then shared. Each
// iteration copies the text before parsing, because parsing in place overwrites its buffer, so
// both timings include the same copy. The managed benchmark looks up its target class first, which
// relies on main having started the scripting runtime and handed over the assembly images before
// any benchmark runs.
std::string MakeCatalogText() {
  std::string text = "{\"title\": \"catalog\", \"entries\": [";
  for (int i = 0; i < 2000; ++i) {
    if (i) text += ", ";
    // Entry 3 becomes {"id": 3, "weight": 0.750000, "name": "entry3", "active": true}:
    // std::to_string writes a double with six decimals, and odd entries are the active ones.
    text += "{\"id\": " + std::to_string(i) + ", \"weight\": " + std::to_string(i * 0.25) + ", \"name\": \"entry" +
            std::to_string(i) + "\", \"active\": " + (i % 2 ? "true" : "false") + "}";
  }
  text += "], \"samples\": [";
  for (int i = 0; i < 10000; ++i) {
    if (i) text += ",";
    text += std::to_string(i * 0.5);
  }
  return text + "]}";
}

const std::string& CatalogText() {
  static const std::string s_Text = MakeCatalogText();
  return s_Text;
}

void BM_FromJsonCatalog(benchmark::State& state) {
  ScriptingClassPtr klass = ClassOf<BenchJson::Catalog>();
  std::string error;
  for (auto _ : state) {
    std::string text = CatalogText();
    benchmark::DoNotOptimize(JsonFromJsonNewObject(text.data(), klass, error));
  }
  // Checked once, outside the timed loop. A message left here marks the run as failed, so a parse
  // that stopped early is not reported as a fast one.
  if (!error.empty()) state.SkipWithError(error.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CatalogText().size()));
}

void BM_RapidJsonDomCatalog(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = CatalogText();
    rapidjson::Document document;
    // ParseInsitu decodes strings inside the buffer it is given and the document points into it,
    // so the text has to outlive the document.
    document.ParseInsitu(text.data());
    benchmark::DoNotOptimize(document.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CatalogText().size()));
}

BENCHMARK(BM_FromJsonCatalog);
BENCHMARK(BM_RapidJsonDomCatalog);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"JsonBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"), RuntimeApi::OpenAssembly("BenchJson.dll")};
  SetScriptingAssemblyImages(images, 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
