// The analytics client's custom event with 10 parameters (the status checks, the character
// count over the values' text forms, the hourly allowance, the record's JSON and the queue into
// the analytics cloud service, whose worker adds the event to its block) against
// JsonCodec::SerializeObject of the same parameter dictionary alone, in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "Managed/Analytics/AnalyticsClient.h"
#include "Managed/Engine/JsonCodec.h"
#include "Platform/Foundation/StandardFolders.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"
#include "Runtime/Networking/Cloud/SessionEventHandler.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace A = VeltoEngine::Analytics;

namespace {

constexpr int kBatch = 256;

/// Ten parameters of the plain kinds a game sends: texts, integers, a double and a flag.
A::AnalyticsMembers* MakeParameters() {
  auto* parameters = RuntimeApi::New<A::AnalyticsMembers>();
  for (int i = 0; i < 10; ++i) {
    ManagedString* key = MakeManagedString("param_" + std::to_string(i));
    ManagedObject* value = nullptr;
    if (i % 3 == 0) {
      value = MakeManagedString("value " + std::to_string(i));
    } else if (i % 3 == 1) {
      const int64_t number = 1000 + i;
      value = RuntimeApi::Box(ClassOf<int64_t>(), &number);
    } else {
      const double fraction = 0.25 * i;
      value = RuntimeApi::Box(ClassOf<double>(), &fraction);
    }
    parameters->set_Item(key, value);
  }
  return parameters;
}

/// A started client over a real analytics cloud service in a scratch documents folder, with a
/// producer block that never fills and an allowance that never runs out.
struct StartedClient {
  StartedClient() {
    folder = std::filesystem::temp_directory_path().string() + "/velto-analytics-bench-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SetDocumentsDirectoryOverride(folder);
    InitializeObjectModel();
    manager = static_cast<CloudWebServicesManager*>(
        CreateObjectFromClassID(CloudWebServicesManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->ResetToDefaults();
    SetManagerInSlot(kCloudWebServicesManagerSlot, manager);
    connect = static_cast<VeltoConnectSettings*>(
        CreateObjectFromClassID(VeltoConnectSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    connect->ResetToDefaults();
    connect->m_VeltoAnalyticsSettings.m_TestMode = true;  // empty test endpoints: nothing is contacted
    SetManagerInSlot(kVeltoConnectSettingsSlot, connect);
    A::AnalyticsFacade::CreateClientFor(8);
    A::AnalyticsFacade::Start(MakeManagedString("bench"));
    client = ManagedCast<A::AnalyticsClient>(reinterpret_cast<ManagedObject*>(A::AnalyticsFacade::GetClient()));
    handle = RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(client), false);
    client->config->customEventsPerHour = INT32_MAX;
    RestartProducer();
  }
  ~StartedClient() {
    client->OnQuit();
    A::AnalyticsFacade::ResetForTests();
    RuntimeApi::GCHandleFree(handle);
    SetManagerInSlot(kVeltoConnectSettingsSlot, nullptr);
    SetManagerInSlot(kCloudWebServicesManagerSlot, nullptr);
    DestroyObject(connect);
    DestroyObject(manager);
    CleanupObjectModel();
    SetDocumentsDirectoryOverride(std::string());
    std::filesystem::remove_all(folder);
  }
  /// Drops the producer's block, so that every batch starts from an empty one.
  void RestartProducer() {
    client->channel->StopEventHandler();
    client->channel->StartEventHandler(client->header->ToJson(), 1 << 30, 1 << 30);
  }
  void WaitForWorker() {
    while (manager->GetServiceHandler(1)->GetProducer().GetPendingJobs() != 0) std::this_thread::yield();
  }

  std::string folder;
  CloudWebServicesManager* manager = nullptr;
  VeltoConnectSettings* connect = nullptr;
  A::AnalyticsClient* client = nullptr;
  uint32_t handle = 0;
};

void BM_AnalyticsCustomEvent10Parameters(benchmark::State& state) {
  StartedClient started;
  A::AnalyticsMembers* parameters = MakeParameters();
  const uint32_t keep = RuntimeApi::GCHandleNew(parameters, false);
  ManagedString* name = MakeManagedString("level_complete");
  int64_t refused = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) refused += started.client->CustomEvent(name, parameters) != A::AnalyticsStatus::Ok;
    started.WaitForWorker();
    state.PauseTiming();
    started.RestartProducer();
    state.ResumeTiming();
  }
  RuntimeApi::GCHandleFree(keep);
  if (refused) state.SkipWithError("the client refused an event");
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_AnalyticsCustomEvent10Parameters)->UseRealTime();

void BM_JsonCodecSerialize10Parameters(benchmark::State& state) {
  A::AnalyticsMembers* parameters = MakeParameters();
  const uint32_t keep = RuntimeApi::GCHandleNew(parameters, false);
  for (auto _ : state)
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(VeltoEngine::JsonCodec::SerializeObject(parameters));
  RuntimeApi::GCHandleFree(keep);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_JsonCodecSerialize10Parameters)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"AnalyticsBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("VeltoEngine.Analytics.dll")};
  SetScriptingAssemblyImages(images, 2);
  RegisterPlayerClasses();
  RegisterServicesSettingsClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
