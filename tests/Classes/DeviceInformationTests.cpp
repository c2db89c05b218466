// Device facts: model identifiers to generation and density, language codes, the device
// profile and its defaults, the locale mapping, the kept vendor identifier and reachability.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/DeviceInformation.h"
#include "Platform/Curl/WWWConnection.h"
#include "Platform/Foundation/RandomUUID.h"
#include "Platform/StoreKit/StoreKit.h"
#include "Platform/UIKit/UIKit.h"

namespace {
// Leaves every other field of the profile at its default, so a case that sets this profile varies
// the model alone.
DeviceProfile ProfileWithModel(const char* model) {
  DeviceProfile profile;
  profile.model = model;
  return profile;
}
}  // namespace

TEST(DeviceInformation, ModelIdentifiersGiveTheirGenerationDensityAndStylus) {
  struct Case {
    const char* model;
    int32_t generation;
    float dpi;
    bool stylus;
  };
  // The rows pin the matching rule as well as the values. "iPhone7,12" expects the 22 and 401 of
  // "iPhone7,1", so a longer identifier still matches on its beginning. Identifiers without an
  // entry of their own fall back by family: "iPhone1,1" gives 10001, "iPad5,0" gives 10002 and
  // "iPod9,1" gives 10003, with a density of 326, 264 and 326. "AppleTV5,3" belongs to none of
  // these families and gives 0 for both.
  const Case cases[] = {
      {"iPhone2,1", 3, 163, false},     {"iPhone5,3", 17, 326, false},  {"iPhone5,2", 13, 326, false},
      {"iPhone7,1", 22, 401, false},    {"iPhone7,2", 21, 326, false},  {"iPhone7,12", 22, 401, false},
      {"iPhone8,1", 25, 326, false},    {"iPhone8,4", 29, 326, false},  {"iPod4,1", 9, 326, false},
      {"iPad2,5", 15, 163, false},      {"iPad2,1", 10, 132, false},    {"iPad3,4", 16, 264, false},
      {"iPad4,7", 23, 326, false},      {"iPad4,4", 20, 326, false},    {"iPad4,1", 19, 264, false},
      {"iPad5,1", 28, 326, false},      {"iPad5,3", 24, 264, false},    {"iPad5,0", 10002, 264, false},
      {"iPad6,7", 27, 264, true},       {"iPad6,3", 30, 264, true},     {"iPad6,11", 10002, 264, false},
      {"iPhone1,1", 10001, 326, false}, {"iPod9,1", 10003, 326, false}, {"AppleTV5,3", 0, 0, false},
  };
  // Each pass replaces the process-wide profile, which the three queries then read without
  // arguments.
  for (const Case& c : cases) {
    SetDeviceProfile(ProfileWithModel(c.model));
    EXPECT_EQ(QueryDeviceGeneration(), c.generation) << c.model;
    EXPECT_EQ(QueryScreenDPI(), c.dpi) << c.model;
    EXPECT_EQ(DeviceSupportsStylus(), c.stylus) << c.model;
  }
  // The profile outlives the test, so the default is put back for whichever test runs next in this
  // process.
  SetDeviceProfile(DeviceProfile());
}

TEST(DeviceInformation, LanguageCodesTakeTheExactPassBeforeTheTwoLetterPass) {
  // "zh-Hant" and "zh-Hans" must give 41 and 40 from the exact pass; were the two-letter pass
  // first, both would end at the 6 that "zh-TW" gets from "zh". A lone "e" is too short for either
  // pass and gives 42, the same number as the unmatched "nn".
  const std::pair<const char*, int32_t> cases[] = {
      {"zh-Hant", 41}, {"zh-TW", 6}, {"en-GB", 10}, {"nn", 42}, {"pt-BR", 28}, {"zh-HK", 41},
      {"zh-Hans", 40}, {"iw", 17},   {"nb", 26},    {"e", 42},  {"", 42},      {"vi", 39},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageFromCode(c.first), c.second) << c.first;
  // A null code is accepted and counts as an unmatched language, because a query for the preferred
  // language can itself return null.
  EXPECT_EQ(LanguageFromCode(nullptr), 42);
}

TEST(DeviceInformation, TheSystemLanguageComesFromTheProfileOrFromTheMessagesLocale) {
  DeviceProfile profile;
  // A count of 0 differs from a default profile: the list is present but empty, so the answer is
  // null and 42 whatever locale the environment names. The default profile set in the loop further
  // down falls back on the environment instead.
  profile.languageCount = 0;  // an empty language list
  SetDeviceProfile(profile);
  EXPECT_EQ(QueryPreferredLanguage(), nullptr);
  EXPECT_EQ(GetSystemLanguage(), 42);

  profile.languageCount = 2;
  profile.languages[0] = "zh-Hant";
  // The second entry must not influence the result: the first gives 41, while English would give
  // 10.
  profile.languages[1] = "en";
  SetDeviceProfile(profile);
  EXPECT_STREQ(QueryPreferredLanguage(), "zh-Hant");
  EXPECT_EQ(GetSystemLanguage(), 41);

  // Without a profile's list: the messages' locale, LC_ALL before LC_MESSAGES before LANG; the
  // C locale's messages are English.
  struct Saved {
    const char* name;
    // Tells a variable that was unset from one set to an empty value, so that the restore can
    // unset it again.
    bool set;
    std::string value;
  };
  // The order is shared with the values array in the loop below, where index i picks both the name
  // and its value.
  Saved saved[] = {{"LC_ALL", false, ""}, {"LC_MESSAGES", false, ""}, {"LANG", false, ""}};
  // The value is copied into a string because the pointer from getenv may no longer be valid once
  // setenv or unsetenv changes the environment.
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.name)) s.set = true, s.value = v;
  struct Case {
    // The first three are the values for LC_ALL, LC_MESSAGES and LANG, with null meaning unset;
    // the last is the expected code, with null meaning that no language is found.
    const char *all, *messages, *lang, *preferred;
    int32_t system;
  };
  // The second row sets all three variables to different languages, so only the right precedence
  // gives "de-DE" and 15. The third drops LC_ALL, and LC_MESSAGES then wins over LANG with "fr-FR"
  // and 14.
  const Case cases[] = {{nullptr, nullptr, "pt_BR.UTF-8", "pt-BR", 28}, {"de_DE.UTF-8", "fr_FR", "pt_BR", "de-DE", 15},
                        {nullptr, "fr_FR", "pt_BR", "fr-FR", 14},       {"", nullptr, "ja_JP", "ja-JP", 22},
                        {nullptr, nullptr, "C.UTF-8", "en", 10},        {nullptr, nullptr, nullptr, nullptr, 42}};
  for (const Case& c : cases) {
    const char* values[] = {c.all, c.messages, c.lang};
    for (size_t i = 0; i < 3; ++i)
      if (values[i])
        setenv(saved[i].name, values[i], 1);
      else
        unsetenv(saved[i].name);
    // The profile set before the loop still lists "zh-Hant", which would hide the environment; a
    // default profile has no list and lets the locale through.
    SetDeviceProfile(DeviceProfile());
    if (c.preferred)
      EXPECT_STREQ(QueryPreferredLanguage(), c.preferred) << (c.lang ? c.lang : "no LANG");
    else
      EXPECT_EQ(QueryPreferredLanguage(), nullptr);
    EXPECT_EQ(GetSystemLanguage(), c.system) << (c.preferred ? c.preferred : "none");
  }
  // The environment belongs to the whole process, so it is restored for later tests. The checks
  // above are all EXPECT, which do not return on failure, so a failing case still reaches this
  // loop.
  for (const Saved& s : saved)
    if (s.set)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);

  // The codeset after the dot and the modifier after the at sign are dropped, and the underscore
  // becomes a hyphen: "pt_BR.UTF-8" becomes "pt-BR" and "de_DE@euro" becomes "de-DE".
  const std::pair<const char*, const char*> locales[] = {
      {"pt_BR.UTF-8", "pt-BR"}, {"en_GB", "en-GB"}, {"de_DE@euro", "de-DE"}, {"C", "en"}, {"POSIX", "en"},
      {"C.UTF-8", "en"},        {"", ""},           {"nn_NO.UTF-8", "nn-NO"}};
  for (const auto& l : locales) EXPECT_EQ(LanguageFromLocaleName(l.first), l.second) << l.first;
  EXPECT_EQ(LanguageFromLocaleName(nullptr), "");
  SetDeviceProfile(DeviceProfile());
}

TEST(DeviceInformation, AProfileGivesItsValuesAndDefaultsForWhatItLeavesOut) {
  DeviceProfile profile;
  std::string error;
  // An empty object is a valid profile: no key is required, and the values checked next are the
  // defaults.
  ASSERT_TRUE(ParseDeviceProfile("{}", profile, error)) << error;
  SetDeviceProfile(profile);
  EXPECT_STREQ(QueryDeviceModel(), "iPhone8,1");
  EXPECT_STREQ(QuerySystemName(), "iPhone OS");
  EXPECT_STREQ(QuerySystemVersion(), "9.3");
  EXPECT_EQ(QueryAdvertisingIdentifier(), nullptr) << "absent by default";
  EXPECT_FALSE(QueryAdvertisingTrackingEnabled());
  EXPECT_TRUE(QueryCameraPermission());
  ASSERT_NE(QueryDeviceName(), nullptr);
  EXPECT_GT(QueryProcessorCount(), 0);

  ASSERT_TRUE(ParseDeviceProfile(R"({"model": "iPad6,7", "deviceName": "Bench", "systemName": "iOS",
      "systemVersion": "10.2", "languages": ["fr-CA"], "advertisingIdentifier": "AD-1",
      "advertisingTrackingEnabled": true, "cameraPermission": false})",
                                 profile, error))
      << error;
  SetDeviceProfile(profile);
  EXPECT_STREQ(QueryDeviceModel(), "iPad6,7");
  EXPECT_STREQ(QueryDeviceName(), "Bench");
  EXPECT_STREQ(QuerySystemName(), "iOS");
  EXPECT_STREQ(QuerySystemVersion(), "10.2");
  // "fr-CA" gives the same 14 as "fr-FR" in the locale test, so the region does not change the
  // number.
  EXPECT_EQ(GetSystemLanguage(), 14);
  EXPECT_STREQ(QueryAdvertisingIdentifier(), "AD-1");
  EXPECT_TRUE(QueryAdvertisingTrackingEnabled());
  EXPECT_FALSE(QueryCameraPermission());

  // One root that is no object, one text that is no JSON, and otherwise a wrong type for a known
  // key. Types are not converted: 1 does not pass for a boolean, nor a single string for a list.
  const char* bad[] = {"[1]",
                       "{\"model\": 3}",
                       "{\"languages\": \"en\"}",
                       "{\"languages\": [1]}",
                       "{\"cameraPermission\": 1}",
                       "not json",
                       "{\"advertisingIdentifier\": 5}"};
  for (const char* text : bad) {
    DeviceProfile untouched;
    // The marker shows that parsing is all or nothing: a refused text must leave the caller's
    // profile as it was.
    untouched.model = "kept";
    EXPECT_FALSE(ParseDeviceProfile(text, untouched, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(untouched.model, "kept") << text;
  }
  SetDeviceProfile(DeviceProfile());
}

TEST(DeviceInformation, LoadingAProfileFileSetsTheDeviceAndRefusesABadFile) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velto-profile-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string error;
  EXPECT_TRUE(LoadDeviceProfile("", folder.string(), error)) << "no profile: the defaults";
  EXPECT_STREQ(QueryDeviceModel(), "iPhone8,1");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // load reads it. The load is given only the folder and finds the profile there by its default
  // name.
  std::ofstream(folder / kDeviceProfileFileName) << R"({"model": "iPad5,3", "systemVersion": "8.1"})";
  EXPECT_TRUE(LoadDeviceProfile("", folder.string(), error)) << error;
  EXPECT_STREQ(QueryDeviceModel(), "iPad5,3");
  // Loading also fills the current device, not just the profile: "iPad5,3" makes it a tablet.
  EXPECT_TRUE(Device::Current().tablet);
  EXPECT_EQ(Device::Current().systemVersion, "8.1");
  // A profile named outright must exist, whereas a missing file under the default name was
  // accepted above.
  EXPECT_FALSE(LoadDeviceProfile((folder / "missing.json").string(), folder.string(), error));
  EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
  std::ofstream(folder / "broken.json") << "{";
  EXPECT_FALSE(LoadDeviceProfile((folder / "broken.json").string(), folder.string(), error));
  // The folder still holds the "iPad5,3" profile under the default name, so this also shows that a
  // refused file does not fall back on it.
  EXPECT_STREQ(QueryDeviceModel(), "iPhone8,1") << "a refused profile leaves the defaults";
  // A profile's processor count stands in for the machine's; a bad one is refused.
  const int machine = QueryProcessorCount();
  std::ofstream(folder / "cores.json") << R"({"processorCount": 3})";
  EXPECT_TRUE(LoadDeviceProfile((folder / "cores.json").string(), folder.string(), error)) << error;
  EXPECT_EQ(QueryProcessorCount(), 3);
  EXPECT_EQ(Device::Current().processorCount, 3);
  // A zero, a fraction and a number in quotes: the count must be a positive whole JSON number.
  for (const char* text : {R"({"processorCount": 0})", R"({"processorCount": 1.5})", R"({"processorCount": "2"})"}) {
    DeviceProfile refused;
    EXPECT_FALSE(ParseDeviceProfile(text, refused, error)) << text;
  }
  // This picks up the "iPad5,3" profile again, which has no processor count, so the 3 from the
  // previous load must not linger.
  EXPECT_TRUE(LoadDeviceProfile("", folder.string(), error)) << error;
  EXPECT_EQ(QueryProcessorCount(), machine) << "a profile without the key keeps the machine's";
  // The store kit the device has: absent by default, with or without its product page.
  const char* const kStoreKitBundle = "/System/Library/Frameworks/StoreKit.framework";
  EXPECT_EQ(storekit::Framework::Open(kStoreKitBundle), nullptr);
  for (const auto& [kit, page] : {std::pair{"product-page", true}, std::pair{"no-product-page", false}}) {
    // The pieces join into, for example, {"storeKit": "product-page"}; opening the stream
    // truncates the file, so each pass starts afresh.
    std::ofstream(folder / "store.json") << R"({"storeKit": ")" << kit << R"("})";
    ASSERT_TRUE(LoadDeviceProfile((folder / "store.json").string(), folder.string(), error)) << error;
    const storekit::Framework* framework = storekit::Framework::Open(kStoreKitBundle);
    ASSERT_NE(framework, nullptr) << kit;
    EXPECT_EQ(framework->HasClass("SKStoreProductViewController"), page) << kit;
  }
  EXPECT_TRUE(LoadDeviceProfile("", folder.string(), error)) << error;
  EXPECT_EQ(storekit::Framework::Open(kStoreKitBundle), nullptr) << "a profile without the key has none";
  // The key takes only known words: neither a boolean nor an unknown word is accepted.
  for (const char* text : {R"({"storeKit": true})", R"({"storeKit": "maybe"})"}) {
    DeviceProfile refused;
    EXPECT_FALSE(ParseDeviceProfile(text, refused, error)) << text;
  }
  // Trusted certificates name a file beside the profile (the web transport's further anchors);
  // a name that is no file, or no name, refuses the profile.
  std::ofstream(folder / "anchors.pem") << "-----BEGIN CERTIFICATE-----\n";
  std::ofstream(folder / "trusting.json") << R"({"trustedCertificates": "anchors.pem"})";
  EXPECT_TRUE(LoadDeviceProfile((folder / "trusting.json").string(), folder.string(), error)) << error;
  // The profile keeps the name as written, not the path it resolves to beside the profile.
  EXPECT_EQ(GetDeviceProfile().trustedCertificates, "anchors.pem");
  std::ofstream(folder / "lost.json") << R"({"trustedCertificates": "nowhere.pem"})";
  EXPECT_FALSE(LoadDeviceProfile((folder / "lost.json").string(), folder.string(), error));
  EXPECT_NE(error.find("nowhere.pem"), std::string::npos) << error;
  for (const char* text : {R"({"trustedCertificates": ""})", R"({"trustedCertificates": 1})"}) {
    DeviceProfile refused;
    EXPECT_FALSE(ParseDeviceProfile(text, refused, error)) << text;
  }
  SetWWWConnectionCAFile("");
  std::filesystem::remove_all(folder);
  // The loads changed the current device as well as the profile, so both are put back.
  Device::Current() = Device();
  SetDeviceProfile(DeviceProfile());
}

TEST(DeviceInformation, TheVendorIdentifierIsAVersion4UUIDKeptInItsFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velto-vendor-" + std::to_string(getpid()));
  // The "settings" folder is not created here, so storing the identifier has to create the missing
  // folders itself.
  const std::string file = (folder / "settings" / "vendor-id").string();
  SetVendorIdentifierFile(file);
  const std::string id = QueryVendorIdentifier();
  // The text form has 36 characters, hyphens included. This must be an ASSERT because the next
  // checks index into the string: position 14 holds the version digit, and position 19 the variant
  // digit, which is 8, 9, A or B.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
  EXPECT_EQ(std::string(QueryDeviceUniqueIdentifier()), id);
  std::ifstream in(file);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, id);
  // The identifier is the guest account's only credential: its file is its owner's alone.
  namespace fs = std::filesystem;
  // The mask leaves out the set-id and sticky bits, so exactly read and write for the owner are
  // compared.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  SetVendorIdentifierFile(file);  // a new process: the kept identifier comes back
  EXPECT_EQ(std::string(QueryVendorIdentifier()), id);
  // One an earlier build left readable by others is kept and made private.
  fs::permissions(file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  SetVendorIdentifierFile(file);
  EXPECT_EQ(std::string(QueryVendorIdentifier()), id);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A file holding anything but an identifier the game makes is replaced by a new one, written
  // private whatever the old file's mode.
  const std::string lower = "6d92078a-8246-4ba4-ae5b-76104861e7dc";
  const struct {
    std::string stored;
    // True when the stored text must survive; otherwise a new identifier has to take its place.
    bool kept;
  } cases[] = {
      {"garbage", false},
      {std::string(100000, 'A'), false},
      {id + std::string(100000, 'A'), false},
      {id + " " + id, false},
      {"6D92078A-8246-1BA4-AE5B-76104861E7DC", false},  // version 1
      {"6D92078A-8246-4BA4-CE5B-76104861E7DC", false},  // another variant
      {"6D92078A-8246-4BA4-AE5B-76104861E7D", false},
      {"", false},
      {lower, true},
      {lower + "\n", true},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.stored;
    // The previous pass left the file private and truncating does not change its mode, so it is
    // opened up again; otherwise the permission check at the end of the pass would prove nothing.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // Setting the same path again makes the next query go back to the file instead of answering
    // with the identifier it already had.
    SetVendorIdentifierFile(file);
    const std::string got = QueryVendorIdentifier();
    // Two of the stored texts run past 100000 characters, so failure messages show only the first
    // 40.
    const std::string shown = c.stored.substr(0, 40);
    if (c.kept) {
      EXPECT_EQ(got, lower) << shown;
    } else {
      EXPECT_TRUE(PlatformIsRandomUUIDText(got)) << shown << ": " << got;
      // Two rows begin with the valid earlier identifier; accepting just that beginning would
      // return it here.
      EXPECT_NE(got, id) << shown;
      std::ifstream written(file);
      std::string line;
      std::getline(written, line);
      EXPECT_EQ(line, got) << shown;
    }
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << shown;
  }
  fs::remove_all(folder);
  SetVendorIdentifierFile("");
}

TEST(DeviceInformation, ReachabilityFlagsAndLocationRecords) {
  const int32_t reachability = GetInternetReachability();
  // The answer depends on the network of the machine running the test, so both possible results
  // pass.
  EXPECT_TRUE(reachability == 0 || reachability == 2);
  // Both flags are raised first so that the reset has something to clear.
  g_GyroscopeEnabled = g_StylusDetailEnabled = true;
  ResetPlatformFeatureFlags();
  EXPECT_FALSE(g_GyroscopeEnabled);
  EXPECT_FALSE(g_StylusDetailEnabled);
  // The arguments all differ, so a value stored in the wrong field would show: the first is the
  // timestamp, the last the vertical accuracy.
  EngineSetLastLocation(100.5, 1, 2, 3, 4, 5);
  EXPECT_EQ(GetLastLocation().timestamp, 100.5);
  EXPECT_EQ(GetLastLocation().verticalAccuracy, 5);
  EngineSetLastHeading(10, 20, 1, 2, 3, 7.0);
  EXPECT_EQ(GetLastHeading().trueHeading, 20);
  EXPECT_EQ(GetLastHeading().rawZ, 3);
  EXPECT_EQ(GetLastHeading().headingAccuracy, 0) << "the accuracy is not written";
  EXPECT_EQ(GetLastHeading().timestamp, 7.0);
}
