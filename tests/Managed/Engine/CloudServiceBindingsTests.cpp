// The cloud service, ads, analytics and connect internal calls through their managed wrappers.
#ifndef GC_THREADS
#define GC_THREADS
#endif
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS
#endif
#include <gc/gc.h>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "Managed/Engine/AnalyticsSettings.h"
#include "Managed/Engine/CloudService.h"
#include "Managed/Engine/ConnectSettings.h"
#include "Managed/Engine/Events/ScriptEvent.h"
#include "Managed/Engine/ServicesSettings.h"
#include "Platform/Foundation/StandardFolders.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Containers/MainThreadJobQueue.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {

namespace CS = VeltoEngine::Cloud::Service;
namespace Ads = VeltoEngine::Advertisements;

// Turns a managed string into text for comparison and keeps null apart from empty, a difference
// several of the tests depend on.
std::string CloudBindingText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : "<null>"; }

// Fixture that points the documents folder at a temporary directory and installs a web services
// manager, so that services have a place for their files and a handler to attach to.
class CloudServiceBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    m_Documents = ProcessTempDir() + "cloud-bindings";
    // The folder is made before the override names it, so that services find it in place.
    std::filesystem::create_directories(m_Documents);
    SetDocumentsDirectoryOverride(m_Documents);
    manager = InstallManager<CloudWebServicesManager>(kCloudWebServicesManagerSlot);
  }
  // Lifts the override first and then deletes the folder with all its contents. A handler that
  // might still be writing has to be shut down by its test before this runs.
  void TearDown() override {
    SetDocumentsDirectoryOverride(std::string());
    std::filesystem::remove_all(m_Documents);
    BindingTest::TearDown();
  }
  // Creates the managed service through the runtime; its constructor is where it tries to attach
  // to a handler for `type`.
  static CS::CloudService* Make(CS::CloudServiceType type) {
    auto* service = RuntimeApi::New<CS::CloudService>(type);
    return service;
  }

  // Lets tests reach the handler behind a managed service, to look at state that the wrapper
  // doesn't expose.
  CloudWebServicesManager* manager = nullptr;
  std::string m_Documents;
};

// Global so that the captureless lambdas of the ad bridge can write to it.
std::vector<std::string> g_AdsCalls;

}  // namespace

TEST_F(CloudServiceBindings, AServiceAttachesToItsHandlerUntilDisposed) {
  CS::CloudService* service = Make(CS::CloudServiceType::Analytics);
  // A refused null project leaves the service usable: the next call initializes the same object.
  EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { service->Initialize(nullptr); }), "ProjectId is null");
  EXPECT_TRUE(service->Initialize(MakeManagedString("proj")));
  // The folder is built as documents, "Velto", the project ID and the service type's name, here
  // ending in /Velto/proj/Analytics.
  EXPECT_EQ(CloudBindingText(service->get_serviceFolderName()), m_Documents + "/Velto/proj/Analytics");
  EXPECT_TRUE(service->SaveFile(MakeManagedString("state"), MakeManagedString("{\"a\":1}")));
  EXPECT_EQ(CloudBindingText(service->RestoreFile(MakeManagedString("state"))), "{\"a\":1}");
  // A file that doesn't exist gives a null string and not an exception or an empty text.
  EXPECT_EQ(CloudBindingText(service->RestoreFile(MakeManagedString("missing"))), "<null>");
  EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { service->SaveFile(nullptr, MakeManagedString("x")); }),
            "fileName is null");
  EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { service->QueueEvent(nullptr, CS::CloudEventFlags::None); }),
            "eventData is null");
  EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { service->StartEventDispatcher(nullptr, nullptr); }),
            "serviceConfig is null");
  EXPECT_TRUE(service->StartEventHandler(MakeManagedString("{}"), 10, 60));
  EXPECT_TRUE(service->QueueEvent(MakeManagedString("{\"e\":1}"), CS::CloudEventFlags::None));
  // Fetched from the manager before Dispose, because afterwards the wrapper can't be used to reach
  // it. The 1 selects the handler that the Analytics service attached to.
  CloudServiceHandler* handler = manager->GetServiceHandler(1);
  // Cuts the wrapper loose from its handler: managed calls raise from here on, while the handler
  // itself keeps running for the manager.
  service->Dispose();
  EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { service->StopEventHandler(); }),
            "CloudServiceHandler has already been destroyed");
  EXPECT_TRUE(handler->IsInitialized()) << "the manager's reference keeps the handler working";
  EXPECT_TRUE(handler->StopEventHandler());
  // The stop's last archive write runs on the handler's worker: shutting down waits for it, so
  // nothing writes into the folder the teardown removes.
  EXPECT_TRUE(handler->Shutdown());
}

TEST_F(CloudServiceBindings, AServiceOfNoRealTypeLogsAndStaysDetached) {
  // Has to exist before the service does, because the constructor is what logs the failure.
  LogCapture log;
  CS::CloudService* service = Make(CS::CloudServiceType::Unknown);
  EXPECT_NE(log.Text().find("Unable to initialize CloudServiceHandler"), std::string::npos);
  // A service that was refused at construction reports the same error as a disposed one, since in
  // both cases it has no handler.
  EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { service->Initialize(MakeManagedString("p")); }),
            "CloudServiceHandler has already been destroyed");
}

TEST_F(CloudServiceBindings, TheManagedConfigurationAndHeaderPairsReachTheDispatcher) {
  // A global switch, so the test turns it off again before it ends.
  VeltoEngine::CloudWebService::SetServiceTestMode(true);
  CS::CloudService* service = Make(CS::CloudServiceType::Analytics);
  ASSERT_TRUE(service->Initialize(MakeManagedString("proj")));
  auto* config = RuntimeApi::New<CS::CloudServiceConfig>();
  // Fills some fields and leaves others, `headerKey` among them, at their initial null or zero, so
  // one call covers both the copied values and the null text.
  config->maxNumberOfEventInRequest = 5;
  config->sessionExpiry = 99;
  config->eventsKey = MakeManagedString("ev");
  config->eventUrl = MakeManagedString("http://127.0.0.1:9/none");
  // A managed array has to arrive as a native vector with the same order and length.
  auto* intervals = ManagedArrayOf<int32_t>::New(2);
  (*intervals)[0] = 3;
  (*intervals)[1] = 4;
  config->networkFailureRetryIntervals = intervals;
  EXPECT_TRUE(service->StartEventDispatcher(config, nullptr));
  // A reference into the handler's own configuration, which shows what actually crossed from the
  // managed object into the engine.
  const auto& native = manager->GetServiceHandler(1)->GetConfig();
  EXPECT_EQ(native.maxNumberOfEventInRequest, 5);
  EXPECT_EQ(native.sessionExpiry, 99);
  EXPECT_EQ(native.headerKey, "") << "a null text becomes empty";
  EXPECT_EQ(native.eventsKey, "ev");
  EXPECT_EQ(native.retryIntervals, (std::vector<int32_t>{3, 4}));
  // Ends the dispatcher while the service is still attached; after Dispose this call would raise.
  EXPECT_TRUE(service->StopEventDispatcher());
  VeltoEngine::CloudWebService::SetServiceTestMode(false);
  service->Dispose();
}

TEST_F(CloudServiceBindings, AdsAnalyticsAndConnectGettersAnswerDefaultsWithoutTheirManagers) {
  // These defaults are checked before the managers are installed further down, because each getter
  // has to cope with an empty slot: false, true or an empty text, depending on the setting.
  EXPECT_FALSE(Ads::VeltoAdsManager::get_enabled());
  EXPECT_TRUE(Ads::VeltoAdsManager::IsPlatformEnabled(40));
  EXPECT_TRUE(Ads::VeltoAdsManager::get_initializeOnStartup());
  EXPECT_EQ(CloudBindingText(Ads::VeltoAdsManager::GetGameId(8)), "");
  EXPECT_FALSE(VeltoEngine::Connect::VeltoAnalyticsSettings::get_enabled());
  EXPECT_EQ(CloudBindingText(VeltoEngine::Connect::VeltoAnalyticsSettings::get_testEventUrl()), "");
  EXPECT_EQ(CloudBindingText(VeltoEngine::Analytics::VeltoAnalyticsManager::get_veltoAdsId()), "");

  // From here the getters read a real settings object. Platform 8 now answers with `m_IosGameId`,
  // where it gave an empty text before.
  VeltoAdsSettings* ads = InstallManager<VeltoAdsSettings>(kVeltoAdsSettingsSlot);
  ads->m_IosGameId.text = "ios-id";
  EXPECT_EQ(CloudBindingText(Ads::VeltoAdsManager::GetGameId(8)), "ios-id");
  LogCapture log;
  // An unsupported platform is reported through the log and a fixed text, so a caller gets a
  // non-empty string that is not a game ID.
  EXPECT_EQ(CloudBindingText(Ads::VeltoAdsManager::GetGameId(0)), "Invalid Game Id");
  EXPECT_NE(log.Text().find("Error: Trying to get gameId on unsupported platform"), std::string::npos);
  // The identity alone isn't enough: the ads ID stays empty until `m_Enabled` is set two lines
  // down, and then the same call returns "ad-1".
  SetAdvertisingIdentitySetting({"ad-1", true});
  EXPECT_EQ(CloudBindingText(VeltoEngine::Analytics::VeltoAnalyticsManager::get_veltoAdsId()), "") << "ads off";
  ads->m_Enabled = true;
  EXPECT_EQ(CloudBindingText(VeltoEngine::Analytics::VeltoAnalyticsManager::get_veltoAdsId()), "ad-1");
  EXPECT_TRUE(VeltoEngine::Analytics::VeltoAnalyticsManager::get_veltoAdsTrackingEnabled());
  // The identity is kept outside the fixture, so it is emptied here for the tests that follow.
  SetAdvertisingIdentitySetting({});
  VeltoConnectSettings* connect = InstallManager<VeltoConnectSettings>(kVeltoConnectSettingsSlot);
  connect->m_VeltoAnalyticsSettings.m_TestConfigUrl.text = "https://config.example.com";
  EXPECT_EQ(CloudBindingText(VeltoEngine::Connect::VeltoAnalyticsSettings::get_testConfigUrl()),
            "https://config.example.com");
}

TEST_F(CloudServiceBindings, TheAdBridgeCallsReachTheInstalledService) {
  // The list is global, so entries from an earlier run in the same process would spoil the
  // comparison at the end.
  g_AdsCalls.clear();
  AdsServiceBridge bridge;
  // Writes the flags as words when they are set. With id "g", test on, debug off and version "1.0"
  // the entry reads "init g test 1.0".
  bridge.initialize = [](const char* id, bool test, bool debug, const char* version) {
    g_AdsCalls.push_back(std::string("init ") + id + (test ? " test" : "") + (debug ? " debug" : "") + " " + version);
  };
  bridge.show = [](const char* zone, const char*, const char*) {
    g_AdsCalls.push_back(std::string("show ") + zone);
    return true;
  };
  bridge.setDebugMode = [](int32_t level) { g_AdsCalls.push_back("debug " + std::to_string(level)); };
  SetAdsServiceBridge(bridge);
  Ads::VeltoAdsInternal::Init(MakeManagedString("g"), true, false, MakeManagedString("1.0"));
  EXPECT_TRUE(Ads::VeltoAdsInternal::Show(MakeManagedString("z"), nullptr, nullptr));
  // The bridge was installed without a function for this question; the call answers false instead
  // of failing.
  EXPECT_FALSE(Ads::VeltoAdsInternal::CanShowAds(MakeManagedString("z"))) << "no entry installed for it";
  Ads::VeltoAdsInternal::SetLogLevel(2);
  // Puts an empty bridge back, so later calls don't land in these lambdas.
  SetAdsServiceBridge(AdsServiceBridge());
  EXPECT_EQ(g_AdsCalls, (std::vector<std::string>{"init g test 1.0", "show z", "debug 2"}));
}

TEST_F(CloudServiceBindings, AdNoticesReachTheManagedHandlersOnTheMainThreadInPostingOrder) {
  using Plain = Ads::VeltoAdsInternal::AdEventHandler;
  using Completed = VeltoEngine::PairedAction<ManagedString*, bool>;
  std::vector<std::string> heard;
  // The add members are numbered, not named: 3 is the show event and 5 the completed one, which
  // carries a text and a flag.
  Ads::VeltoAdsInternal::AddEventHandler3(System::MakeCallableDelegate<Plain>([&heard] { heard.push_back("show"); }));
  Ads::VeltoAdsInternal::AddEventHandler5(
      System::MakeCallableDelegate<Completed>([&heard](ManagedString* key, bool skipped) {
        heard.push_back("completed " + CloudBindingText(key) + (skipped ? " skipped" : ""));
      }));
  // Posted before show although its handler was added after it, so the delivery order can be told
  // apart from the order of registration.
  PostAdsVideoCompleted(nullptr, true);
  PostAdsShow();
  PostAdsHide();  // no handler: nothing
  EXPECT_TRUE(heard.empty()) << "delivered by the main thread's queue, not at posting";
  // Runs the queued notices on this thread, which is what finally calls the handlers.
  GetMainThreadJobQueue()->RunAll();
  // The two spaces in the first entry show that the null key was delivered as an empty text; a
  // null string would have read "<null>".
  EXPECT_EQ(heard, (std::vector<std::string>{"completed  skipped", "show"}));
  // The handlers are static and capture the local `heard` by reference, so they must be gone
  // before it is.
  Ads::VeltoAdsInternal::RemoveAllEventHandlers();
}

// The six events by their add members, each raised through its entry point.
TEST_F(CloudServiceBindings, EachAdEventKeepsOneEntryPerAddAndIsRemovedOnceAndAllAtOnce) {
  using Plain = Ads::VeltoAdsInternal::AdEventHandler;
  using Completed = VeltoEngine::PairedAction<ManagedString*, bool>;
  using Internal = Ads::VeltoAdsInternal;
  // Describes one event by plain function pointers, which lets the same sequence run over several
  // events. `name` tells in a failure which row it was.
  struct Row {
    const char* name;
    void (*add)(ManagedDelegate*);
    void (*remove)(ManagedDelegate*);
    void (*raise)();
  };
  // Event 5 isn't in the table because its handlers take a text and a flag; it is checked
  // separately after the loop.
  const Row rows[] = {
      {"campaigns", &Internal::AddEventHandler1, &Internal::RemoveEventHandler1,
       &Internal::CallVeltoAdsCampaignsAvailable},
      {"failed", &Internal::AddEventHandler2, &Internal::RemoveEventHandler2,
       &Internal::CallVeltoAdsCampaignsFetchFailed},
      {"show", &Internal::AddEventHandler3, &Internal::RemoveEventHandler3, &Internal::CallVeltoAdsShow},
      {"hide", &Internal::AddEventHandler4, &Internal::RemoveEventHandler4, &Internal::CallVeltoAdsHide},
      {"started", &Internal::AddEventHandler6, &Internal::RemoveEventHandler6, &Internal::CallVeltoAdsVideoStarted},
  };
  int calls = 0;
  // One listener serves all the rows, and the counter starts again at zero for each.
  Plain* listener = System::MakeCallableDelegate<Plain>([&calls] { ++calls; });
  Completed* wrongType = System::MakeCallableDelegate<Completed>([](ManagedString*, bool) {});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    calls = 0;
    row.raise();  // no listener: nothing, no error
    row.add(listener);
    row.add(listener);
    row.remove(listener);
    row.raise();
    EXPECT_EQ(calls, 1) << "added twice, removed once: one entry left";
    // The event holds one entry at this point, and combining it with a delegate of another type is
    // an argument error. On an empty event the same mistake is a cast error, as checked at the end
    // of the loop.
    EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { row.add(wrongType); }));
    EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { row.remove(wrongType); }));
    row.raise();
    EXPECT_EQ(calls, 2) << "the refused listener left the list as it was";
    // Takes out the last entry. The second removal then works on an empty event and has to pass
    // without an error.
    row.remove(listener);
    row.remove(listener);  // never added now: unchanged
    row.raise();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(RaisesManaged<System::InvalidCastException>([&] { row.add(wrongType); })) << "an empty list casts";
    row.raise();
    EXPECT_EQ(calls, 2) << "still empty";
  }

  // Records each text in brackets, so that an empty text leaves a visible "[]", with an "s" after
  // it when the video was skipped.
  std::vector<std::string> completions;
  Internal::AddEventHandler5(System::MakeCallableDelegate<Completed>([&completions](ManagedString* text, bool skipped) {
    completions.push_back("[" + CloudBindingText(text) + "]" + (skipped ? "s" : ""));
  }));
  // Event 1 is empty again after the loop, so the wrong type fails in the cast. Event 5 already
  // holds a listener, so there the wrong type is an argument error.
  EXPECT_TRUE(RaisesManaged<System::InvalidCastException>([&] { Internal::AddEventHandler1(wrongType); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { Internal::AddEventHandler5(listener); }));
  Internal::CallVeltoAdsVideoCompleted(MakeManagedString(""), false);
  EXPECT_EQ(completions, std::vector<std::string>{"[]"}) << "an empty text still reaches the listeners";

  // Fills the table's events again, next to the listener that event 5 still has, so that the
  // single removal call has something to clear in each of the six.
  for (const Row& row : rows) row.add(listener);
  Internal::RemoveAllEventHandlers();
  calls = 0;
  for (const Row& row : rows) row.raise();
  Internal::CallVeltoAdsVideoCompleted(MakeManagedString("done"), true);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(completions.size(), 1u) << "nothing is called after RemoveAllEventHandlers";
}

namespace {

/// Puts a spy in a declared internal call's slot (found by the signature's text before "(")
/// and restores the registered function when it goes.
class InternalCallSpy {
 public:
  // Walks the linked lists of declared calls and compares the part of each signature before the
  // parenthesis with the whole name, so "A::B(int)" is found as "A::B". It remembers the function
  // currently in the slot and then installs the spy. `spy` must be a function whose parameters and
  // result match the declared call, since the slot holds an untyped pointer.
  InternalCallSpy(const char* name, const void* spy) {
    const std::string wanted = name;
    for (const DeclaredInternalCallList* list = GetDeclaredInternalCallLists(); list; list = list->m_Next)
      for (int i = 0; i < list->m_Count; ++i) {
        const std::string signature = list->m_Calls[i].m_Signature;
        if (signature.substr(0, signature.find('(')) != wanted) continue;
        m_Slot = list->m_Calls[i].m_Slot;
        m_Saved = m_Slot->Peek();
        m_Slot->Set(spy);
      }
    // Fails with the name when no declaration matches. The slot then stays null and the destructor
    // leaves everything alone.
    EXPECT_NE(m_Slot, nullptr) << name;
  }
  // Restores the slot at the end of the scope, so each spy is active just for the block that
  // declares it.
  ~InternalCallSpy() {
    if (m_Slot) m_Slot->Set(m_Saved);
  }

 private:
  InternalCallSlotBase* m_Slot = nullptr;
  const void* m_Saved = nullptr;
};

// What the spies saw last, plus a running number of calls. A `headerCount` of -1 stands for no
// array, which keeps it apart from an empty array with count 0.
struct DispatcherCall {
  int calls = 0;
  bool headersNull = false;
  int32_t headerCount = -1;
  std::string methodName;
  bool methodNull = false;
};
// Global because the spies are captureless lambdas turned into function pointers and can't carry a
// reference.
DispatcherCall g_Spied;

}  // namespace

TEST_F(CloudServiceBindings, NullArgumentsRaiseTheirMessageBeforeTheDestroyedHandle) {
  CS::CloudService* service = Make(CS::CloudServiceType::Analytics);
  // Removes the handle first, so each call below has a second reason to fail and the message shows
  // which check comes first.
  service->InternalDestroy();
  service->InternalDestroy();  // nothing when already cleared
  // Pairs a call with the message it should raise. The calls capture `service` by reference and
  // run within this test.
  struct Case {
    const char* expected;
    std::function<void()> call;
  };
  // The first six entries pass a null argument and must name it even though the handle is gone.
  // The last three have nothing wrong with their arguments, so there the missing handle is
  // reported.
  const Case cases[] = {
      {"ProjectId is null", [&] { service->Initialize(nullptr); }},
      {"eventData is null", [&] { service->QueueEvent(nullptr, CS::CloudEventFlags::None); }},
      {"sessionInfo is null", [&] { service->StartEventHandler(nullptr, 1, 1); }},
      {"fileName is null", [&] { service->RestoreFile(nullptr); }},
      {"data is null", [&] { service->SaveFile(MakeManagedString("f"), nullptr); }},
      {"url is null", [&] { service->SaveFileFromServer(MakeManagedString("f"), nullptr, nullptr, nullptr, nullptr); }},
      {"CloudServiceHandler has already been destroyed",
       [&] { service->QueueEvent(MakeManagedString("{}"), CS::CloudEventFlags::None); }},
      {"CloudServiceHandler has already been destroyed", [&] { service->Initialize(MakeManagedString("p")); }},
      {"CloudServiceHandler has already been destroyed", [&] { service->ResetNetworkRetryIndex(); }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>(c.call), c.expected) << c.expected;
}

/// Whether the collector would finalize the object (asked by taking the registration out and
/// putting it back).
bool FinalizerRegistered(ManagedObject* object) {
  // The collector has no plain query for this. Registering a null finalizer removes the current
  // one and hands it back with its data.
  GC_finalization_proc previous = nullptr;
  void* data = nullptr;
  GC_register_finalizer_no_order(object, nullptr, nullptr, &previous, &data);
  // Registers the same function and data again when there was one, so asking leaves the object as
  // it was.
  if (previous) GC_register_finalizer_no_order(object, previous, data, nullptr, nullptr);
  return previous != nullptr;
}

TEST_F(CloudServiceBindings, DisposeSkipsTheFinalizerAndASecondDisposeDoesNothing) {
  CS::CloudService* service = Make(CS::CloudServiceType::Analytics);
  // A second service of the same type, to show that disposing one doesn't release the handler for
  // the other.
  CS::CloudService* kept = Make(CS::CloudServiceType::Analytics);
  EXPECT_TRUE(FinalizerRegistered(service));
  service->Dispose();
  // The handle is cleared at once, and this is what lets the second Dispose below return without
  // releasing anything twice.
  EXPECT_EQ(service->m_Ptr, nullptr);
  EXPECT_FALSE(FinalizerRegistered(service)) << "Dispose told the runtime to skip the finalizer";
  service->Dispose();
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { service->StopEventHandler(); }),
            "CloudServiceHandler has already been destroyed");
  EXPECT_TRUE(kept->Initialize(MakeManagedString("proj"))) << "the other service's reference is untouched";
  // The finalizer is still in place because this service hasn't been disposed, and initializing it
  // doesn't change that.
  EXPECT_TRUE(FinalizerRegistered(kept));
  kept->Dispose();
}

TEST_F(CloudServiceBindings, TheWrappersPassAnEmptyMethodNameAndHeaderArraysOnlyForDictionaries) {
  CS::CloudService* service = Make(CS::CloudServiceType::Analytics);
  // Starts the record afresh; the call count then runs on through both spies below.
  g_Spied = {};
  {
    // Stands in for the engine function, so these calls start no dispatcher and the wrapper's
    // arguments can be seen as they are passed. The leading plus turns the lambda into a function
    // pointer, which the slot can hold.
    InternalCallSpy dispatcher("VeltoEngine.Cloud.Service.CloudService::InternalStartEventDispatcher",
                               reinterpret_cast<const void*>(+[](CS::CloudService*, CS::CloudServiceConfig*,
                                                                 ManagedArrayOf<ManagedString*>* headers) {
                                 ++g_Spied.calls;
                                 g_Spied.headersNull = headers == nullptr;
                                 g_Spied.headerCount = headers ? headers->Length() : -1;
                                 return true;
                               }));
    auto* config = RuntimeApi::New<CS::CloudServiceConfig>();
    EXPECT_TRUE(service->StartEventDispatcher(config, nullptr));
    EXPECT_TRUE(g_Spied.headersNull) << "null headers pass no array";
    auto* headers = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
    EXPECT_TRUE(service->StartEventDispatcher(config, headers));
    EXPECT_FALSE(g_Spied.headersNull);
    EXPECT_EQ(g_Spied.headerCount, 0) << "an empty dictionary passes an empty array";
    headers->Add(MakeManagedString("A"), MakeManagedString("1"));
    EXPECT_TRUE(service->StartEventDispatcher(config, headers));
    // Keys and values are separate elements of one flat array, so a single pair gives a length of
    // 2.
    EXPECT_EQ(g_Spied.headerCount, 2);
  }
  {
    // The dispatcher spy has been taken out again at the end of its block. This one replaces the
    // download, so the address is handed over but not contacted.
    InternalCallSpy download(
        "VeltoEngine.Cloud.Service.CloudService::InternalSaveFileFromServer",
        reinterpret_cast<const void*>(+[](CS::CloudService*, ManagedString*, ManagedString*,
                                          ManagedArrayOf<ManagedString*>*, ManagedObject*, ManagedString* method) {
          ++g_Spied.calls;
          g_Spied.methodNull = method == nullptr;
          g_Spied.methodName = method ? RuntimeApi::StringToUTF8(method) : "";
          return true;
        }));
    EXPECT_TRUE(service->SaveFileFromServer(MakeManagedString("f"), MakeManagedString("http://127.0.0.1:9/f"), nullptr,
                                            nullptr, nullptr));
    EXPECT_FALSE(g_Spied.methodNull) << "a null method name passes the empty text";
    EXPECT_EQ(g_Spied.methodName, "");
    // A method name that is given has to pass through unchanged, next to the null one that became
    // an empty text.
    EXPECT_TRUE(service->SaveFileFromServer(MakeManagedString("f"), MakeManagedString("http://127.0.0.1:9/f"), nullptr,
                                            nullptr, MakeManagedString("Done")));
    EXPECT_EQ(g_Spied.methodName, "Done");
  }
  // Three dispatcher starts and two downloads; each wrapper call reached its spy exactly once.
  EXPECT_EQ(g_Spied.calls, 5);
  service->Dispose();
}

// Checks the zero state first and then each numbered setter against the named field it fills.
TEST_F(CloudServiceBindings, ANewConfigurationIsZeroAndEachSetterStoresItsValue) {
  auto* config = RuntimeApi::New<CS::CloudServiceConfig>();
  EXPECT_EQ(config->maxNumberOfEventInRequest, 0);
  EXPECT_EQ(config->sessionExpiry, 0);
  EXPECT_EQ(config->continuousRequestLimit, 0);
  EXPECT_EQ(config->continuousRequestPause, 0);
  EXPECT_EQ(config->headerKey, nullptr);
  EXPECT_EQ(config->eventsKey, nullptr);
  EXPECT_EQ(config->eventUrl, nullptr);
  EXPECT_EQ(config->networkFailureRetryIntervals, nullptr);
  // Four different values, among them both ends of the 32-bit range, so a setter that writes to
  // the wrong field or narrows its value is noticed.
  config->SetInt0(-7);
  config->SetInt1(INT32_MAX);
  config->SetInt2(INT32_MIN);
  config->SetInt3(3);
  // The strings and the array are compared by pointer afterwards: the setters have to store the
  // given object, not a copy. The empty text also has to stay an object and not turn into null.
  ManagedString* texts[3] = {MakeManagedString("h"), MakeManagedString(""), MakeManagedString("http://x")};
  config->SetString0(texts[0]);
  config->SetString1(texts[1]);
  config->SetString2(texts[2]);
  auto* list = ManagedArrayOf<int32_t>::New(1);
  config->SetIntList(list);
  EXPECT_EQ(config->maxNumberOfEventInRequest, -7);
  EXPECT_EQ(config->sessionExpiry, INT32_MAX);
  EXPECT_EQ(config->continuousRequestLimit, INT32_MIN);
  EXPECT_EQ(config->continuousRequestPause, 3);
  EXPECT_EQ(config->headerKey, texts[0]);
  EXPECT_EQ(config->eventsKey, texts[1]);
  EXPECT_EQ(config->eventUrl, texts[2]);
  EXPECT_EQ(config->networkFailureRetryIntervals, list);
  // Null is a valid value for the reference fields and replaces what was stored before.
  config->SetString0(nullptr);
  config->SetIntList(nullptr);
  EXPECT_EQ(config->headerKey, nullptr);
  EXPECT_EQ(config->networkFailureRetryIntervals, nullptr);
}
