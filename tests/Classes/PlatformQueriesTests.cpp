// The platform queries and forwarders: clamps, string helpers, URL opening, digests of
// nothing, the advertising identity from the device, the ads stand-in and the web view.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/BundleInformation.h"
#include "Classes/DeviceInformation.h"
#include "Classes/PlatformQueries.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Runtime/Core/Hash/SHA1.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {
// Writes two lowercase hex digits per byte, high digit first, so a 16-byte digest gives 32
// characters. The bytes 0xd4 0x1d become "d41d".
std::string Hex(const uint8_t* bytes, size_t size) {
  std::string out;
  // Two digits and the terminating null that snprintf writes; with less room the second digit
  // would be cut off.
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}
}  // namespace

TEST(PlatformQueries, FrameRateAndAntiAliasingAreClamped) {
  // Each pair is the rate asked for and the rate expected. Zero and below fall back to 30, not to
  // the nearest limit; above 60 gives 60; 1 to 60 pass unchanged.
  const std::pair<int32_t, int32_t> rates[] = {{-1, 30}, {0, 30}, {120, 60}, {45, 45}, {60, 60}, {1, 1}};
  for (const auto& r : rates) EXPECT_EQ(ClampTargetFrameRate(r.first), r.second) << r.first;
  // Here both ends clamp to the nearest limit: -2 gives 0 and 8 gives 4.
  const std::pair<int32_t, int32_t> samples[] = {{8, 4}, {-2, 0}, {2, 2}, {4, 4}, {0, 0}};
  for (const auto& s : samples) EXPECT_EQ(ClampQualityAntiAliasing(s.first), s.second) << s.first;
  EXPECT_EQ(EngineGetQualityAntiAliasing(2), 2) << "no quality settings: the default";
  // The default passed in is clamped too, so 9 comes back as 4.
  EXPECT_EQ(EngineGetQualityAntiAliasing(9), 4);
  EXPECT_EQ(EngineGetAccelerometerFrequency(), 60) << "no player settings";
  EXPECT_FALSE(EngineUsesLinearColorSpace());
}

TEST(PlatformQueries, StringsAndDeviceFacts) {
  // A null C string gives an empty string, so callers need no check of their own.
  EXPECT_EQ(ObjCStringToString(nullptr), CoreString(""));
  EXPECT_EQ(ObjCStringToString("héllo"), CoreString("héllo"));
  PlatformValue headers = CreateStringDictionary(4);
  SetStringDictionaryValue(headers, CoreString("X-Velto-Version"), CoreString("1"));
  SetStringDictionaryValue(headers, CoreString("Empty"), CoreString(""));
  // An empty value must still be stored as an entry. This is an ASSERT because the next line
  // dereferences the pointer.
  ASSERT_NE(headers.Find("Empty"), nullptr);
  EXPECT_EQ(headers.Find("Empty")->GetString(), "");
  EXPECT_EQ(headers.Find("X-Velto-Version")->GetString(), "1");

  DeviceProfile profile;
  profile.model = "iPad6,7";
  profile.systemName = "iPhone OS";
  profile.systemVersion = "9.3";
  profile.deviceName = "Desk";
  // The profile is shared by the whole process, so it is set before the getters run and put back
  // to the default at the end of the test.
  SetDeviceProfile(profile);
  const std::string vendorFile = ProcessTempDir() + "velto-queries-vendor-id";
  // Points the vendor identifier at a file of this test's own before the unique identifier is
  // asked for; the file is removed and the path reset below.
  SetVendorIdentifierFile(vendorFile);
  EXPECT_EQ(GetDeviceModelAndVersion(), CoreString("iPhone OS 9.3"));
  EXPECT_STREQ(EngineGetDeviceModel(), "iPad6,7");
  EXPECT_STREQ(EngineGetDeviceName(), "Desk");
  EXPECT_STREQ(EngineGetSystemName(), "iPhone OS");
  EXPECT_STREQ(EngineGetSystemVersion(), "9.3");
  // 36 is the length of a UUID as text: 32 hex digits and four hyphens. Only the length is
  // checked, as the test does not fix the value.
  EXPECT_EQ(std::string(EngineGetDeviceUniqueIdentifier()).size(), 36u);
  EXPECT_FALSE(GetProcessorArchitectureName().empty());
  EXPECT_EQ(GetProcessorFrequencyMHz(), 0);
  std::remove(vendorFile.c_str());
  SetVendorIdentifierFile("");
  SetDeviceProfile(DeviceProfile());
}

// The engine's device queries, once installed, answer what this layer knows: the profile's
// device, the bundle's facts and its URL rule; removed, the engine's neutral answers return.
TEST(PlatformQueries, TheEngineDeviceQueriesAnswerThisLayersFacts) {
  DeviceProfile profile;
  profile.model = "iPad5,3";
  profile.deviceName = "Desk";
  profile.languages[0] = "en-GB";
  profile.languageCount = 1;
  SetDeviceProfile(profile);
  ClearOpenedURLs();
  SetOpenURLLaunchAllowed(false);
  // From here the DeviceQueries calls are answered by this layer, so each result below is compared
  // with the profile or with this layer's own function.
  InstallEngineDeviceQueries();
  EXPECT_EQ(DeviceQueries::EngineGetDeviceModel(), "iPad5,3");
  EXPECT_EQ(DeviceQueries::EngineGetDeviceName(), "Desk");
  // The test sets no system name or version, so this text comes from the defaults of
  // DeviceProfile; changing those defaults breaks this line.
  EXPECT_EQ(DeviceQueries::GetDeviceModelAndVersion(), "iPhone OS 9.3");
  // The two sides return different string types, hence the conversion through c_str() before
  // comparing.
  EXPECT_EQ(DeviceQueries::GetProcessorArchitectureName(), std::string(GetProcessorArchitectureName().c_str()));
  EXPECT_EQ(DeviceQueries::EngineGetSystemLanguage(), 10);
  EXPECT_EQ(DeviceQueries::GetInternetReachability(), GetInternetReachability());
  EXPECT_EQ(DeviceQueries::GetBundleIdentifier(), std::string(GetBundleIdentifier(GetApplicationInfoRecord()).c_str()));
  EXPECT_EQ(DeviceQueries::GetInstallMode(), GetInstallMode(GetApplicationInfoRecord()));
  EXPECT_TRUE(DeviceQueries::OpenURL("mailto:a@b.c"));
  EXPECT_FALSE(DeviceQueries::OpenURL("file:///etc/passwd"));
  // Only the accepted URL is recorded; the refused file URL leaves no entry.
  EXPECT_EQ(GetOpenedURLs(), std::vector<std::string>{"mailto:a@b.c"});
  UninstallEngineDeviceQueries();
  // The profile still says "iPad5,3" at this point, so the empty answer shows that the query no
  // longer reaches it.
  EXPECT_EQ(DeviceQueries::EngineGetDeviceModel(), "");
  ClearOpenedURLs();
  SetDeviceProfile(DeviceProfile());
}

TEST(PlatformQueries, DigestsOfNothing) {
  uint8_t digest[16];
  EXPECT_EQ(MD5Digest("", 0, digest), 1);
  // The standard MD5 of empty input: zero bytes still give a full digest.
  EXPECT_EQ(Hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(SHA1HexDigest("", 0), CoreString("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  // Reuses the same buffer, so the check below also shows that all 16 bytes are overwritten.
  MD5Digest("abc", 3, digest);
  EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(PlatformQueries, OpenURLTakesOnlyWebAndMailURLs) {
  ClearOpenedURLs();
  // With launching off, an accepted URL still returns true and is still recorded.
  SetOpenURLLaunchAllowed(false);
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b=1", true},
      {"http://x", true},
      {"mailto:a@b.c", true},
      {"HTTPS://X", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"httpx://x", false},
      {"", false},
      {"http", false},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenURL(CoreString(c.first)), c.second) << c.first;
  // Four of the nine cases are accepted, and they are recorded in the order of the calls.
  EXPECT_EQ(GetOpenedURLs().size(), 4u);
  EXPECT_EQ(GetOpenedURLs()[0], "https://example.org/a?b=1");
  ClearOpenedURLs();
}

TEST(PlatformQueries, TheAdvertisingIdentityComesFromTheDevice) {
  DeviceProfile profile;
  SetDeviceProfile(profile);
  InstallAdvertisingIdentityFromDevice();
  AdvertisingIdentity identity;
  // A leftover value, to show that the call below clears the field when the device has no
  // identifier.
  identity.identifier = "stale";
  // True does not mean that an identifier exists: the call succeeds here with an empty one and
  // tracking off.
  EXPECT_TRUE(GetAdvertisingIdentity(identity));
  EXPECT_EQ(identity.identifier, "") << "absent: empty";
  EXPECT_FALSE(identity.trackingEnabled);
  profile.advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
  profile.hasAdvertisingIdentifier = true;
  profile.advertisingTrackingEnabled = true;
  SetDeviceProfile(profile);
  // Installed again after the profile changed, so the test does not depend on an earlier
  // installation following the profile.
  InstallAdvertisingIdentityFromDevice();
  EXPECT_TRUE(GetAdvertisingIdentity(identity));
  EXPECT_EQ(identity.identifier, profile.advertisingIdentifier);
  EXPECT_TRUE(identity.trackingEnabled);
  SetDeviceProfile(DeviceProfile());
  InstallAdvertisingIdentityFromDevice();
}

TEST(PlatformQueries, TheAdsStandInRecordsCallsAndReplaysCallbacks) {
  struct Listener : AdsEngineListener {
    std::string log;
    void PostAdsCampaignsAvailable() override { log += "available;"; }
    void PostAdsCampaignsFetchFailed() override { log += "failed;"; }
    void PostAdsShow() override { log += "show;"; }
    void PostAdsHide() override { log += "hide;"; }
    void PostAdsVideoStarted() override { log += "started;"; }
    void PostAdsVideoCompleted(const CoreString& key, bool skipped) override {
      log += std::string("completed ") + key.c_str() + (skipped ? " skipped;" : ";");
    }
  } listener;
  ResetAdsSdk();
  SetAdsEngineListener(&listener);
  EngineAdsRegisterNative();
  // The refused query is still recorded: it is the first entry of the expected calls.
  EXPECT_FALSE(EngineAdsSdkCanShowZone("video")) << "not initialised";
  EngineAdsSdkInitialize("1234", true, false, "5.3.0");
  EXPECT_TRUE(EngineAdsSdkShow("rewarded", "coins", "{}"));
  EngineAdsSdkSetDebugMode(3);
  EngineAdsSdkSetCampaignDataURL("https://ads.example/c");
  // The flags true and false given to Initialize appear as "test quiet", and the debug mode 3 is
  // recorded as 1.
  const std::vector<std::string> calls = {"CanShowZone video", "Initialize 1234 test quiet 5.3.0",
                                          "Show rewarded coins {}", "SetDebugMode 1",
                                          "SetCampaignDataURL https://ads.example/c"};
  EXPECT_EQ(GetAdsSdkCalls(), calls);
  // Each callback is a word, with the key after a space where there is one: "completed coins"
  // carries the key "coins".
  for (const char* c : {"fetched", "shown", "started", "completed coins", "hidden", "skipped gems", "fetchfailed"})
    AdsSdkScriptCallback(c);
  EXPECT_EQ(listener.log, "") << "callbacks wait for the replay";
  AdsSdkReplayCallbacks();
  // The replay keeps the order of arrival. "skipped gems" reaches the listener as a completion
  // with the skipped flag set, not as a call of its own.
  EXPECT_EQ(listener.log, "available;show;started;completed coins;hide;completed gems skipped;failed;");
  // The listener lives on this test's stack, so it must be detached before the test returns.
  SetAdsEngineListener(nullptr);
  AdsSdkScriptCallback("fetched");
  AdsSdkReplayCallbacks();  // no listener: dropped
  ResetAdsSdk();
}

TEST(PlatformQueries, TheWebViewsErrorPageEscapesTheErrorText) {
  WebViewController view;
  view.Load("https://example.org");
  EXPECT_TRUE(view.IsShown());
  EXPECT_EQ(view.GetLoadedURL(), "https://example.org");
  // The text holds all five characters that need escaping: both angle brackets, the single quote,
  // the ampersand and the double quote. Each must be escaped once; replacing ampersands after the
  // others would escape their entities again.
  view.DidFailLoadWithError("<script>alert('x')</script> & \"more\"");
  EXPECT_EQ(
      view.GetLoadedHTML(),
      "<html><center><font size=+5 color='red'>An error occurred:<br>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; "
      "&amp; &quot;more&quot;</font></center></html>");
}
