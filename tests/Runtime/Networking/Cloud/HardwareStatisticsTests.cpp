// The hardware statistics reports over the loopback peer, their form encoding and timing, and
// the services settings managers (defaults, stored layout, identity answers, ad notices).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Containers/MainThreadJobQueue.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Networking/HardwareInfoReporter.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "tests/Runtime/Networking/Cloud/CloudPeerSupport.h"
#include "tests/Runtime/Networking/Cloud/CloudTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

/// The MD5 python3's hashlib computes over the text, as 32 hex digits.
std::string PythonMd5(const std::string& text) {
  // The text goes through a file opened in binary mode, so the hashed bytes are the given ones and
  // need no shell quoting. The digest is thus computed independently of the engine's own MD5.
  const std::string path = ProcessTempDir() + "md5-input";
  WriteText(path, text);
  const std::string command =
      std::string(VELTO_PYTHON) +
      " -c \"import hashlib,sys;print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())\" " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "<no python>";
  // 32 hex digits, a line end and the terminator fit well within 64 bytes.
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  // fgets keeps the line end, which must go before the digest is compared. An interpreter that
  // prints nothing gives an empty digest, which fails the comparison instead of matching.
  std::string digest = read ? line : "";
  while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
  return digest;
}

std::string Field(const std::string& body, const std::string& name) {
  const size_t at = body.find("&" + name + "=");
  if (at == std::string::npos) return "<none>";
  // The 2 covers '&' and '='. In "os=x&appId=com" the match is at 4, so the value starts at 4 + 5
  // + 2 = 11.
  const size_t start = at + name.size() + 2;
  // For the last field find returns npos; the huge count that results is cut by substr to the end
  // of the body.
  return body.substr(start, body.find('&', start) - start);
}

// Runs a reporter against a loopback peer that the whole suite shares. The peer's request log
// grows from test to test, so tests compare with a count taken beforehand or look at the newest
// entry.
class HardwareStatistics : public HierarchyTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(s_Peer.Start(false)) << "the loopback peer did not start"; }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  void SetUp() override {
    HierarchyTest::SetUp();
    settings = CreateManagerForTests<PlayerSettings>(kPlayerSettingsSlot);
    settings->submitAnalytics = true;
    settings->bundleIdentifier.text = "com.example.t";
    settings->cloudProjectId.text = "";
    ::PlayerPrefs::DeleteKey("StatsDone");
    // With the stored "StatsDone" gone and the reporter's shared state reset, a test starts like a
    // first run; otherwise an earlier test's report would suppress this one's.
    ResetHardwareReporterStateForTests();
    // The endpoint is the peer's base address; the reports arrive below it as /HWStats.cgi and
    // /HWStatsUpdate.cgi.
    SetHardwareStatsEndpoint(s_Peer.Url(""));
    // The capabilities are global and tests overwrite some of them, so TearDown puts this copy
    // back.
    savedCaps = GetGpuCapabilities();
  }
  void TearDown() override {
    // The reporter stops first, while the endpoint and the shared state it used are still in
    // place.
    reporter.Shutdown();
    GetGpuCapabilities() = savedCaps;
    SetHardwareStatsEndpoint(std::string());
    ResetHardwareReporterStateForTests();
    ::PlayerPrefs::DeleteKey("StatsDone");
    // Parsing a bare program name keeps a test's -batchmode from reaching the next test.
    const char* const arguments[] = {"velto_cloud_tests"};
    ParseCommandLine(1, arguments);
    HierarchyTest::TearDown();
  }
  // A null request is a fatal failure, but it returns from this helper alone: the calling test
  // goes on.
  static void WaitDone(WWW* request) {
    ASSERT_NE(request, nullptr);
    request->BlockUntilDone();
  }
  /// A marker request that the peer logs after whatever was sent before it finished.
  static size_t CountAfterMarker(const std::string& path) {
    WWW* marker = WWW::Create(s_Peer.Url("/ok?marker").c_str(), nullptr, 0, WWW::HeaderMap());
    marker->BlockUntilDone();
    marker->Release();
    return PeerRequests(s_Peer, path).size();
  }

  ServiceTestModeScope testMode;
  ManualWallClock wall;
  HardwareInfoReporter reporter;
  PlayerSettings* settings = nullptr;
  GpuCapabilities savedCaps;
  // Static because the suite-level functions start and stop it without a fixture object; inline
  // lets it be defined inside the class.
  static inline HttpPeer s_Peer;
};

}  // namespace

TEST_F(HardwareStatistics, TheFirstReportGoesOnceWithItsFieldsFlagsAndDigest) {
  // The main device of the report is the OpenGL ES 3 device on Mesa, when one can be made.
  GfxDeviceGLES* device = nullptr;
  {
    LogCapture quiet;
    if (EGLOpenDisplay()) {
      RegisterEGLPlatformForGLES();
      EGLSetMainScreenSize(16, 16);
      device = CreateGfxDeviceGLES(kRendererOpenGLES3);
      if (device) SetMainGfxDevice(device);
    }
  }
  if (!device) GTEST_SKIP() << "no OpenGL ES device on this machine";
  // Set once the device exists, so that the report reads these values whatever creating the device
  // left there. They show up in the flags checked below.
  GetGpuCapabilities().hasDepthTextures = true;
  GetGpuCapabilities().hasShadowSamplers = true;
  const size_t before = PeerRequests(s_Peer, "/HWStats.cgi").size();
  reporter.SendFirstReport();
  EXPECT_EQ(GetPreferenceText("StatsDone"), CoreString("yes")) << "stored before the send";
  WaitDone(reporter.GetFirstRequest());
  // Gathered while the device is still the main one, so the graphics name, vendor and version
  // match those that went into the sent digest.
  const HardwareFacts facts = GatherHardwareFacts();
  // The main device pointer is cleared before the device is deleted, and the display is closed
  // last, since the device was made on it.
  SetMainGfxDevice(nullptr);
  DeleteWithLabel(device, kMemGfxDevice);
  EGLShutdownMainDisplay();

  const std::vector<PeerRequest> posts = PeerRequests(s_Peer, "/HWStats.cgi");
  // Fatal on a mismatch, because back() on an empty list would be undefined.
  ASSERT_EQ(posts.size(), before + 1);
  const PeerRequest& post = posts.back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, "/HWStats.cgi");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_NE(post.Header("X-Velto-Version"), "<none>");
  const std::string& body = post.body;
  // "os" opens the body with no '&' before it, so Field can't find it and the prefix is compared
  // directly.
  EXPECT_EQ(body.compare(0, 3, "os="), 0) << body;
  EXPECT_EQ(Field(body, "gfxapi"), "11");
  EXPECT_EQ(Field(body, "platform"), "8");
  // The flags are printed as a signed number: -1023408062 is the bit pattern 0xC3000842.
  EXPECT_EQ(Field(body, "flags"), "-1023408062");
  EXPECT_EQ(Field(body, "appId"), "com.example.t");
  EXPECT_EQ(Field(body, "projectId"), "<none>");
  // The digest runs over the salt and the facts joined without separators; changing the order or
  // adding a fact changes the hash.
  const std::string digestInput = std::string(GetHardwareStatsSalt()) + facts.uuid + facts.os + facts.cpu +
                                  facts.gfxName + facts.gfxVendor + facts.gfxVersion;
  EXPECT_EQ(Field(body, "hash"), PythonMd5(digestInput));

  // A second run of the installation sends nothing.
  HardwareInfoReporter second;
  // "StatsDone" still holds "yes" from the first reporter. The null request shows that none was
  // made, and the peer's count confirms that none arrived.
  second.SendFirstReport();
  EXPECT_EQ(second.GetFirstRequest(), nullptr);
  EXPECT_EQ(CountAfterMarker("/HWStats.cgi"), before + 1);
}

// Each of the three conditions is tried with the other two lifted, so a silent reporter can be put
// down to that one condition.
TEST_F(HardwareStatistics, BatchModeAnalyticsOffOrNoEndpointSendNothing) {
  const char* const batch[] = {"velto_cloud_tests", "-batchmode"};
  ParseCommandLine(2, batch);
  reporter.SendFirstReport();
  EXPECT_EQ(reporter.GetFirstRequest(), nullptr);
  // A refused report must leave no mark. A stored "yes" would also silence the later cases and
  // make them pass for the wrong reason.
  EXPECT_EQ(GetPreferenceText("StatsDone"), CoreString("")) << "never stored";
  const char* const plain[] = {"velto_cloud_tests"};
  ParseCommandLine(1, plain);
  settings->submitAnalytics = false;
  reporter.SendFirstReport();
  EXPECT_EQ(reporter.GetFirstRequest(), nullptr);
  EXPECT_EQ(GetPreferenceText("StatsDone"), CoreString(""));
  settings->submitAnalytics = true;
  SetHardwareStatsEndpoint(std::string());
  reporter.SendFirstReport();
  EXPECT_EQ(reporter.GetFirstRequest(), nullptr) << "no endpoint: nothing leaves";
}

// The manual clock tries both sides of the limit without waiting: 1799 seconds send nothing, 1800
// send the update.
TEST_F(HardwareStatistics, TheUpdateReportGoesOnAResumeAtLeast1800SecondsAfterThePause) {
  reporter.SendFirstReport();  // activates the reporter and its pause callback
  WaitDone(reporter.GetFirstRequest());
  const size_t before = PeerRequests(s_Peer, "/HWStatsUpdate.cgi").size();
  GetEngineCallbackLists().playerPauseChanged.Invoke(true);
  wall.Advance(1799);
  GetEngineCallbackLists().playerPauseChanged.Invoke(false);
  EXPECT_EQ(reporter.GetUpdateRequest(), nullptr) << "1799 s: nothing";
  // A new pause gives the second interval its own starting point; the 1800 seconds are counted
  // from here.
  GetEngineCallbackLists().playerPauseChanged.Invoke(true);
  wall.Advance(1800);
  GetEngineCallbackLists().playerPauseChanged.Invoke(false);
  WaitDone(reporter.GetUpdateRequest());
  const std::vector<PeerRequest> posts = PeerRequests(s_Peer, "/HWStatsUpdate.cgi");
  ASSERT_EQ(posts.size(), before + 1);
  // Unlike the first report, the update body begins with '&', so Field can find its first field
  // too.
  EXPECT_EQ(posts.back().body.compare(0, 6, "&lang="), 0) << posts.back().body;
  EXPECT_EQ(Field(posts.back().body, "adId"), "<none>");
  EXPECT_EQ(Field(posts.back().body, "appId"), "com.example.t");
}

TEST_F(HardwareStatistics, AnAdvertisingIdentifierIsSentOnceAndAnErrorChangesNothing) {
  reporter.SendFirstReport();
  // A non-empty error text makes the reporter ignore the identifier that came with it, so "id-2"
  // starts no update.
  reporter.OnAdvertisingId("id-2", false, "refused");
  EXPECT_EQ(reporter.GetUpdateRequest(), nullptr);
  reporter.OnAdvertisingId("id-1", true, "");
  WaitDone(reporter.GetUpdateRequest());
  const std::string body = PeerRequests(s_Peer, "/HWStatsUpdate.cgi").back().body;
  EXPECT_EQ(Field(body, "adId"), "id-1");
  // The true passed with "id-1" arrives as limitAdTracking=0.
  EXPECT_EQ(Field(body, "limitAdTracking"), "0");
}

TEST_F(HardwareStatistics, FormEncodingFlagsAndVersionTrimming) {
  // A space becomes '+', so a real '+' has to become %2b. Multi-byte characters are escaped byte
  // by byte with lowercase hex digits, and '~' stays as it is.
  struct Escape {
    const char* in;
    const char* out;
  } escapes[] = {{"a b&c", "a+b%26c"},
                 {"\xc3\xa9", "%c3%a9"},
                 {"~", "~"},
                 {"@;:<>=?\"'/\\!#%+", "%40%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
                 {"\x1f\x7f", "%1f%7f"}};
  for (const Escape& e : escapes) EXPECT_EQ(UrlEscapeValue(e.in), e.out) << e.in;
  // The driver's text is cut from the end of the version together with the space before it: 21
  // characters less "Mesa 22" and the space leave "OpenGL ES 3.0". A driver equal to the whole
  // version, found at its start, empty or longer than it changes nothing.
  struct Trim {
    const char* version;
    const char* driver;
    const char* out;
  } trims[] = {{"OpenGL ES 3.0 Mesa 22", "Mesa 22", "OpenGL ES 3.0"},
               {"Metal", "Metal", "Metal"},
               {"M Mesa", "M", "M Mesa"},
               {"3.0", "", "3.0"},
               {"x", "longer", "x"}};
  for (const Trim& t : trims) EXPECT_EQ(TrimGraphicsVersion(t.version, t.driver), t.out) << t.version;
  GetGpuCapabilities().hasDepthTextures = false;
  GetGpuCapabilities().hasShadowSamplers = false;
  HardwareFacts facts = GatherHardwareFacts();
  // This is 0xC0000842. The first report's 0xC3000842, with both capabilities on, differs from it
  // by 0x03000000, bits 24 and 25.
  EXPECT_EQ(facts.flags, -1073739710);
  facts.gfxApi = -1;
  facts.projectId = "p1";
  const std::string body = BuildFirstReportBody(facts);
  EXPECT_EQ(Field(body, "gfxapi"), "<none>") << "no main device: no field";
  EXPECT_EQ(Field(body, "projectId"), "p1");
  // A project id comes ahead of the language, which leads the update body when there is none.
  EXPECT_EQ(BuildUpdateReportBody(facts, "", false).compare(0, 13, "&projectId=p1"), 0);
}

// --- the services settings managers --------------------------------------------------------------

namespace {
std::vector<uint8_t> Bytes(Object& object) {
  SerializedByteBuffer buffer;
  // A fatal assertion needs a void function, so a failed write is recorded here and the bytes are
  // returned anyway.
  EXPECT_TRUE(WriteObjectToBuffer(object, buffer, 0));
  return TransferTest::ToVector(buffer);
}
void Read(Object& object, const std::vector<uint8_t>& bytes) {
  SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
  ASSERT_TRUE(ReadObjectFromBuffer(object, buffer, 0));
}
// Global because the posted jobs are plain functions that carry no state; a test clears it before
// use.
std::vector<std::string> Journaled;
void JournalJob() { Journaled.push_back("plain"); }
void JournalText(const std::string& text, bool flag) { Journaled.push_back(text + (flag ? "+" : "-")); }

class ServicesSettings : public HierarchyTest {};
}  // namespace

TEST_F(ServicesSettings, AdsSettingsDefaultsPlatformsAndGameIds) {
  VeltoAdsSettings* ads = CreateManagerForTests<VeltoAdsSettings>(kVeltoAdsSettingsSlot);
  EXPECT_EQ(ads->GetClassID(), 292);
  EXPECT_FALSE(ads->m_Enabled);
  EXPECT_TRUE(ads->m_InitializeOnStartup);
  // The default mask has every bit set. The codes cover both ends, 0 and 31, and one beyond the
  // mask's 32 bits.
  for (int32_t code : {0, 8, 11, 31, 40}) EXPECT_TRUE(ads->IsPlatformEnabled(code)) << code;
  // A code is taken modulo 32: 40 - 32 = 8, so codes 8 and 40 share a bit and can't be switched
  // separately.
  ads->m_EnabledPlatforms = 1u << 8;
  EXPECT_TRUE(ads->IsPlatformEnabled(40)) << "code 40 tests bit 8";
  EXPECT_FALSE(ads->IsPlatformEnabled(9));
  ads->m_IosGameId.text = "ios";
  ads->m_AndroidGameId.text = "android";
  EXPECT_EQ(ads->GetGameId(8), "ios");
  EXPECT_EQ(ads->GetGameId(11), "android");
  // Capturing has to begin before the call below, which logs an error as well as returning the
  // placeholder text.
  LogCapture log;
  EXPECT_EQ(ads->GetGameId(0), "Invalid Game Id");
  EXPECT_NE(log.Text().find("Error: Trying to get gameId on unsupported platform"), std::string::npos);
  ads->m_Enabled = true;
  ads->ResetToDefaults();
  EXPECT_FALSE(ads->m_Enabled);
  EXPECT_EQ(ads->m_EnabledPlatforms, 0xFFFFFFFFu);
  EXPECT_EQ(ads->m_IosGameId.text, CoreString(""));
}

TEST_F(ServicesSettings, StoredLayoutsRoundTripInTheirSerializedOrder) {
  VeltoAdsSettings* ads = CreateManagerForTests<VeltoAdsSettings>(kVeltoAdsSettingsSlot);
  ads->m_Enabled = true;
  ads->m_TestMode = true;
  ads->m_EnabledPlatforms = 0x12345678u;
  ads->m_IosGameId.text = "123";
  const std::vector<uint8_t> bytes = Bytes(*ads);
  // Three bools, alignment, the platform mask, then the strings.
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 1);
  // The third bool was never set here: it is m_InitializeOnStartup, true by default.
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 0);
  uint32_t mask;
  // Copied out because a byte vector's element 4 can't simply be read as a uint32_t; the
  // comparison assumes the mask is stored in the machine's own byte order.
  std::memcpy(&mask, &bytes[4], 4);
  EXPECT_EQ(mask, 0x12345678u);
  VeltoAdsSettings* read =
      static_cast<VeltoAdsSettings*>(CreateObjectFromClassID(292, 0, kMemBaseObject, kCreateObjectDefault));
  Read(*read, bytes);
  EXPECT_EQ(read->m_IosGameId.text, CoreString("123"));
  EXPECT_EQ(read->m_EnabledPlatforms, 0x12345678u);
  TypeTree tree;
  BuildTypeTreeForObject(*ads, tree, 0);
  EXPECT_STREQ(tree.Root().GetTypeName(), "VeltoAdsSettings");
  EXPECT_TRUE(tree.Root().FindPath("m_IosGameId"));

  VeltoConnectSettings* connect = CreateManagerForTests<VeltoConnectSettings>(kVeltoConnectSettingsSlot);
  EXPECT_EQ(connect->m_VeltoAnalyticsSettings.owner, connect);
  connect->m_VeltoAnalyticsSettings.m_Enabled = true;
  connect->m_VeltoAnalyticsSettings.m_TestEventUrl.text = "https://events.example.com";
  VeltoConnectSettings* copy =
      static_cast<VeltoConnectSettings*>(CreateObjectFromClassID(310, 0, kMemBaseObject, kCreateObjectDefault));
  Read(*copy, Bytes(*connect));
  EXPECT_TRUE(copy->m_VeltoAnalyticsSettings.m_Enabled);
  EXPECT_EQ(copy->m_VeltoAnalyticsSettings.m_TestEventUrl.text, CoreString("https://events.example.com"));
  TypeTree connectTree;
  BuildTypeTreeForObject(*connect, connectTree, 0);
  // The stored name has no "m_" prefix, unlike the C++ member. Paths into the record depend on it,
  // and so does reading existing data by name.
  const TypeTreeIterator record = connectTree.Root().FindPath("VeltoAnalyticsSettings");
  ASSERT_TRUE(record);
  EXPECT_STREQ(record.GetTypeName(), "VeltoAnalyticsSettings");
  EXPECT_TRUE(connectTree.Root().FindPath("VeltoAnalyticsSettings.m_TestConfigUrl"));
  connect->ResetToDefaults();
  EXPECT_FALSE(connect->m_VeltoAnalyticsSettings.m_Enabled);
  EXPECT_EQ(connect->m_VeltoAnalyticsSettings.m_TestEventUrl.text, CoreString("https://events.example.com"))
      << "the test URLs stay";
  EXPECT_EQ(CreateManagerForTests<VeltoAnalyticsManager>(kVeltoAnalyticsManagerSlot)->GetClassID(), 303);
}

// The identity is set before the settings exist and not set again: the getters consult the ads
// settings on each call, so enabling ads reveals it at once.
TEST_F(ServicesSettings, TheAdvertisingIdentityIsSeenOnlyWhileAdsAreEnabled) {
  SetAdvertisingIdentitySetting({"device-ad-id", true});
  EXPECT_EQ(GetAnalyticsAdvertisingId(), "") << "no ads settings";
  VeltoAdsSettings* ads = CreateManagerForTests<VeltoAdsSettings>(kVeltoAdsSettingsSlot);
  EXPECT_EQ(GetAnalyticsAdvertisingId(), "");
  EXPECT_FALSE(GetAnalyticsAdvertisingTrackingEnabled());
  ads->m_Enabled = true;
  EXPECT_EQ(GetAnalyticsAdvertisingId(), "device-ad-id");
  EXPECT_TRUE(GetAnalyticsAdvertisingTrackingEnabled());
  // Cleared because the setting is not part of the fixture and would otherwise carry over to later
  // tests.
  SetAdvertisingIdentitySetting({});
}

TEST_F(ServicesSettings, AdNoticesRunOnTheMainThreadQueueInPostingOrder) {
  MainThreadJobQueue* queue = GetMainThreadJobQueue();
  ASSERT_NE(queue, nullptr);
  Journaled.clear();
  // The managed class is not loaded here: the notices run and find no method, harmlessly.
  PostAdsShow();
  PostAdsVideoCompleted(nullptr, true);
  queue->Post(&JournalJob);
  queue->Post(&JournalText, std::string("key"), false);
  // The jobs run here, in posting order. The two journal entries also show that the ad notices
  // queued ahead of them didn't stop the queue.
  queue->RunAll();
  EXPECT_EQ(Journaled, (std::vector<std::string>{"plain", "key-"}));
}
