#pragma once
// What the analytics client's tests share: a fresh object model with the cloud web services
// manager and connect settings in test mode, a documents folder of the case's own, a
// hand-set clock, the events the client queues (read through its observer) and the loopback
// peer that stands for the collector and the configuration service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Managed/Analytics/AnalyticsClient.h"
#include "Managed/Analytics/AnalyticsHooks.h"
#include "Managed/Analytics/AnalyticsTexts.h"
#include "Platform/Foundation/StandardFolders.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Runtime/Networking/Cloud/CloudPeerSupport.h"
#include "tests/TestSupport/HttpPeer.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace AnalyticsTests {

namespace A = VeltoEngine::Analytics;
using Json = nlohmann::json;

/// One event the client queued: its members and flags.
struct QueuedEvent {
  Json members;
  int32_t flags = 0;
  std::string Type() const { return members.value(A::Texts::kEventTypeKey, std::string()); }
};

inline std::vector<QueuedEvent>& Events() {
  static std::vector<QueuedEvent> s_Events;
  return s_Events;
}

inline std::string Utf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : "<null>"; }

class AnalyticsTest : public BindingTest {
 protected:
  static constexpr int64_t kStart = 1700000000000;

  static void SetUpTestSuite() {
    std::filesystem::create_directories(PeerFiles());
    ASSERT_TRUE(s_Peer.Start(false, PeerFiles())) << "the loopback peer did not start";
  }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  static std::string PeerFiles() { return ProcessTempDir() + "analytics-peer-files"; }

  void SetUp() override {
    BindingTest::SetUp();
    m_Documents = ProcessTempDir() + "analytics-documents";
    std::filesystem::remove_all(m_Documents);
    std::filesystem::create_directories(m_Documents);
    SetDocumentsDirectoryOverride(m_Documents);
    manager = InstallManager<CloudWebServicesManager>(kCloudWebServicesManagerSlot);
    connect = InstallManager<VeltoConnectSettings>(kVeltoConnectSettingsSlot);
    VeltoAnalyticsSettings& settings = connect->m_VeltoAnalyticsSettings;
    settings.m_Enabled = true;
    settings.m_TestMode = true;
    settings.m_TestConfigUrl.text = s_Peer.Url("/tagged").c_str();
    settings.m_TestEventUrl.text = EventUrl().c_str();
    VeltoEngine::CloudWebService::SetServiceTestMode(true);
    s_Now = kStart;
    A::SetAnalyticsClock(&Now);
    Events().clear();
    A::SetAnalyticsEventObserver(&Observe);
    A::AnalyticsFacade::ResetForTests();
  }
  void TearDown() override {
    if (A::AnalyticsClient* client = Client()) client->OnQuit();
    A::AnalyticsFacade::ResetForTests();
    A::SetAnalyticsEventObserver(nullptr);
    A::SetAnalyticsClock(nullptr);
    VeltoEngine::CloudWebService::SetServiceTestMode(false);
    BindingTest::TearDown();
    SetDocumentsDirectoryOverride(std::string());
    std::error_code ignored;
    std::filesystem::remove_all(m_Documents, ignored);
  }

  /// This case's collector: the peer's /ok with a mark of the case's run.
  std::string EventUrl() const { return s_Peer.Url("/ok?run=" + std::to_string(m_Run)); }
  /// A project id of this case's run (the configuration URL names it).
  std::string Project() const { return "proj" + std::to_string(m_Run); }

  /// The working client of the facade, or null.
  static A::AnalyticsClient* Client() {
    return ManagedCast<A::AnalyticsClient>(reinterpret_cast<ManagedObject*>(A::AnalyticsFacade::GetClient()));
  }
  A::AnalyticsStatus Start() { return A::AnalyticsFacade::Start(MakeManagedString(Project())); }
  /// Starts the client and forgets the events of the start.
  A::AnalyticsClient* Started() {
    EXPECT_EQ(Start(), A::AnalyticsStatus::Ok);
    Events().clear();
    return Client();
  }
  static std::vector<std::string> Types() {
    std::vector<std::string> types;
    for (const QueuedEvent& event : Events()) types.push_back(event.Type());
    return types;
  }
  static std::vector<QueuedEvent> EventsOf(const char* type) {
    std::vector<QueuedEvent> found;
    for (const QueuedEvent& event : Events())
      if (event.Type() == type) found.push_back(event);
    return found;
  }
  static A::AnalyticsMembers* Dictionary() { return RuntimeApi::New<A::AnalyticsMembers>(); }
  static void Put(A::AnalyticsMembers* dictionary, const std::string& key, ManagedObject* value) {
    dictionary->set_Item(MakeManagedString(key), value);
  }
  template <class T>
  static ManagedObject* Boxed(T value) {
    return RuntimeApi::Box(ClassOf<T>(), &value);
  }

  /// The requests of the peer's log whose path begins with the prefix, in arrival order.
  static std::vector<PeerRequest> Requests(const std::string& prefix) { return PeerRequests(s_Peer, prefix); }
  /// Runs the player loop's cloud hook until the condition holds (at most 20 seconds).
  static bool FramesUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      GetPlayerLoopHooks().cloudWebServicesUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string ServiceFolder() const { return m_Documents + "/Velto/" + Project() + "/Analytics"; }

  static int64_t Now() { return s_Now; }
  static void Observe(ManagedString* json, int32_t flags) {
    Events().push_back({Json::parse(RuntimeApi::StringToUTF8(json)), flags});
  }

  CloudWebServicesManager* manager = nullptr;
  VeltoConnectSettings* connect = nullptr;
  std::string m_Documents;
  const int m_Run = ++s_Runs;
  static inline int s_Runs = 0;
  static inline int64_t s_Now = kStart;
  static inline HttpPeer s_Peer;
};

}  // namespace AnalyticsTests
