// Bundle facts: the information keys of "Info.json", the provisioning profile's property list
// and the install mode it gives, the no-backup attribute on disk, and the system fonts.
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/BundleInformation.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Platform/UIKit/UIKit.h"

namespace {
// Runs the bundle queries on files written to temporary folders: property lists, "Info.json" and a
// file's extended attribute. The profile and information tests share the global Bundle::Main() and
// the cached answers taken from it. They point the bundle at their own data, and at the end put
// its path back or empty its information, then reset the caches so that later tests don't see
// leftovers. The attribute test needs none of this, as it works on a file path alone.
std::filesystem::path TemporaryFolder(const char* name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// The attribute as getfattr shows it ("" when absent); the system call where getfattr is missing.
std::string NoBackupAttribute(const std::string& path) {
  // A zero exit status means the shell found getfattr. Reading through a separate tool checks what
  // is really on disk, not just what the program's own calls report.
  if (system("command -v getfattr >/dev/null 2>&1") == 0) {
    // The raw value is piped through od because it is a byte, not text. od prints " 01" and a
    // newline for the byte 1, which the trimming below cuts to "01"; an absent attribute gives no
    // output and so "".
    const std::string command =
        "getfattr --only-values -n user.velto.nobackup '" + path + "' 2>/dev/null | od -An -tx1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[64];
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    return out;
  }
  unsigned char value = 0;
  // getxattr returns the number of bytes read, or -1 when the attribute is absent. A single byte
  // other than 1 becomes "?", which matches no expected value.
  return getxattr(path.c_str(), kNoBackupAttributeName, &value, 1) == 1 ? (value == 1 ? "01" : "?") : "";
}

// A signed profile: binary envelope, then the property list, then more binary.
std::string Profile(const std::string& dictionary) {
  // The explicit lengths keep the zero bytes. Built from the bare literals, the first string would
  // stop after three bytes and the last would be empty.
  return std::string("\x30\x82\x1f\x00junk", 8) +
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
         dictionary + "\n</plist>" + std::string("\0\xa0\x82trailer", 10);
}
}  // namespace

TEST(BundleInformation, FiveProfilesGiveTheFiveInstallModes) {
  struct Case {
    const char* what;
    std::string text;
    int32_t mode;
  };
  // Without a readable list the mode is 0, and with one that says nothing about devices it is 1. A
  // device list gives 2 or 3, depending on whether get-task-allow is true or false, and
  // ProvisionsAllDevices gives 4. The extra keys take the parser through an entity, a date, an
  // integer, a real and data split over two lines. The enterprise case has to stay last, because
  // its file is read again after the loop.
  const Case cases[] = {
      {"no closing </plist>", std::string("junk<plist version=\"1.0\"><dict></dict>"), 0},
      {"no device information", Profile("<dict><key>Name</key><string>Team &amp; Co</string></dict>"), 1},
      {"development",
       Profile("<dict><key>ProvisionedDevices</key><array><string>abc</string></array><key>Entitlements</key>"
               "<dict><key>get-task-allow</key><true/></dict></dict>"),
       2},
      {"ad hoc",
       Profile(
           "<dict><key>ProvisionedDevices</key><array><string>abc</string></array><key>Entitlements</key>"
           "<dict><key>get-task-allow</key><false/></dict><key>ExpirationDate</key><date>2017-03-01T10:00:00Z</date>"
           "<key>Version</key><integer>1</integer></dict>"),
       3},
      {"enterprise",
       Profile("<dict><key>ProvisionsAllDevices</key><true/><key>DeveloperCertificates</key><array><data>"
               "AAEC\nAw==</data></array><key>TimeToLive</key><real>365.5</real></dict>"),
       4},
  };
  const std::filesystem::path folder = TemporaryFolder("velto-provision-");
  const std::string bundlePath = Bundle::Main().path;
  for (const Case& c : cases) {
    const std::string path = (folder / "embedded.mobileprovision").string();
    // The temporary stream closes at the end of this statement, so the whole profile is on disk
    // before it is loaded.
    std::ofstream(path, std::ios::binary) << c.text;
    PlatformValue dictionary;
    const bool loaded = LoadProvisioningPlist(path, dictionary);
    // A profile that can't be loaded is passed as null, which stands for mode 0.
    EXPECT_EQ(InstallModeFromProvisioning(loaded ? &dictionary : nullptr), c.mode) << c.what;
    // Through the bundle: the profile beside the program, determined once.
    Bundle::Main().path = folder.string();
    // The mode is kept once determined; without the reset, the first case's 0 would be returned
    // for the later ones.
    ResetBundleInformationCaches();
    EXPECT_EQ(GetInstallMode(GetApplicationInfoRecord()), c.mode) << c.what;
  }
  // The folder still holds the enterprise profile from the last pass of the loop.
  PlatformValue parsed;
  ASSERT_TRUE(LoadProvisioningPlist((folder / "embedded.mobileprovision").string(), parsed));
  const PlatformValue* certificates = parsed.Find("DeveloperCertificates");
  ASSERT_NE(certificates, nullptr);
  // "AAEC" decodes to 0, 1, 2 and "Aw==" to 3; the line break between them is skipped.
  EXPECT_EQ(certificates->GetItems().at(0).GetData(), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(parsed.Find("TimeToLive")->GetDouble(), 365.5);

  // Without the profile: 0, and a mode of 0 is not looked for again.
  std::filesystem::remove(folder / "embedded.mobileprovision");
  ResetBundleInformationCaches();
  EXPECT_EQ(GetProvisioningProfilePath(), "");
  EXPECT_EQ(GetInstallMode(GetApplicationInfoRecord()), 0);
  // This profile would give mode 4, so a 0 below shows that the earlier answer was kept.
  std::ofstream(folder / "embedded.mobileprovision", std::ios::binary) << cases[4].text;
  EXPECT_EQ(GetInstallMode(GetApplicationInfoRecord()), 0) << "determined once per process";
  std::filesystem::remove_all(folder);
  // The path goes back first, then the caches are cleared, so the next query starts from the real
  // bundle.
  Bundle::Main().path = bundlePath;
  ResetBundleInformationCaches();
}

TEST(BundleInformation, MalformedPropertyListsAreRefused) {
  // The last entry is a well-formed dictionary but has no plist element around it.
  const char* bad[] = {
      "<plist><dict><key>a</key></dict></plist>",        // a key without a value
      "<plist><dict><string>a</string></dict></plist>",  // a value without a key
      "<plist><integer>x1</integer></plist>",            // not a number
      "<plist><string>a &bogus; b</string></plist>",     // unknown entity
      "<plist><array><string>a</string></plist>",        // unterminated array
      "<plist><date>yesterday</date></plist>",
      "<plist><data>@@</data></plist>",
      "<plist><unknown/></plist>",
      "<dict></dict>",
  };
  for (const char* text : bad) {
    PlatformValue value;
    std::string error;
    EXPECT_FALSE(ParsePropertyList(text, value, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string deep = "<plist>";
  for (int i = 0; i < 200; ++i) deep += "<array>";
  PlatformValue value;
  std::string error;
  EXPECT_FALSE(ParsePropertyList(deep, value, error)) << "nesting is limited";
  std::string plist;
  EXPECT_FALSE(ExtractProvisioningPlist("no list here", plist));
  // The cut runs from the opening tag, attributes included, through the closing tag, and drops the
  // bytes on both sides.
  EXPECT_TRUE(ExtractProvisioningPlist("xx<plist a>y</plist>zz", plist));
  EXPECT_EQ(plist, "<plist a>y</plist>");
}

TEST(BundleInformation, InfoJsonGivesIdentifierVersionAndStoryboard) {
  const std::filesystem::path folder = TemporaryFolder("velto-info-");
  std::string error;
  struct Case {
    const char* json;
    const char* identifier;
    const char* version;
    const char* storyboard;  // nullptr: absent
  };
  // CFBundleVersion wins over the short version string, so the first case gives "7" and not "1.2";
  // the short one is used only when the other is missing.
  const Case cases[] = {
      {R"({"CFBundleIdentifier": "com.x", "CFBundleVersion": "7", "CFBundleShortVersionString": "1.2",
          "UILaunchStoryboardName": "Launch"})",
       "com.x", "7", "Launch"},
      {R"({"CFBundleShortVersionString": "1.2"})", "", "1.2", nullptr},
      {"{}", "", "", nullptr},
  };
  for (const Case& c : cases) {
    std::ofstream(folder / kBundleInfoFileName) << c.json;
    // The loop makes no reset of its own, yet the storyboard goes from "Launch" to absent, so a
    // load has to drop the remembered lookup.
    ASSERT_TRUE(LoadBundleInfo(folder.string(), error)) << error;
    ApplicationInfoRecord& record = GetApplicationInfoRecord();
    EXPECT_EQ(std::string(GetBundleIdentifier(record).c_str()), c.identifier) << c.json;
    EXPECT_EQ(std::string(GetBundleVersion(record).c_str()), c.version) << c.json;
    // A missing storyboard is null, while a missing identifier or version is an empty string.
    const char* storyboard = GetLaunchStoryboardName();
    if (c.storyboard)
      EXPECT_STREQ(storyboard, c.storyboard);
    else
      EXPECT_EQ(storyboard, nullptr);
  }
  // The storyboard lookup is done once: a later key is not seen.
  Bundle::Main().info.Set("UILaunchStoryboardName", PlatformValue::String("Late"));
  // The last load had no such key, and that absence is remembered too.
  EXPECT_EQ(GetLaunchStoryboardName(), nullptr);

  // Broken JSON must fail with an error that names the file; a missing file, tried next, counts as
  // success.
  std::ofstream(folder / kBundleInfoFileName) << "[1, 2";
  EXPECT_FALSE(LoadBundleInfo(folder.string(), error));
  EXPECT_NE(error.find(kBundleInfoFileName), std::string::npos) << error;
  std::filesystem::remove(folder / kBundleInfoFileName);
  EXPECT_TRUE(LoadBundleInfo(folder.string(), error)) << "no file: no keys";
  std::filesystem::remove_all(folder);
  Bundle::Main().info = PlatformValue::Dictionary();
  ResetBundleInformationCaches();
}

TEST(BundleInformation, TheNoBackupAttributeIsSetAndRemovedOnDisk) {
  const std::filesystem::path folder = TemporaryFolder("velto-backup-");
  const std::string file = (folder / "save.dat").string();
  std::ofstream(file) << "x";
  struct Step {
    uint32_t mask, values;
    const char* attribute;  // after the step, as getfattr shows its bytes
  };
  // The steps act on one file in order, each starting from the attribute the last one left. With
  // mask bit 0, a value bit 0 or 3 sets the attribute, but zero values don't remove it. Removal
  // needs bit 3 in the mask, which is why mask 9 (8 + 1) with values 0 clears it.
  const Step steps[] = {
      {1, 1, "01"},  // mask 1 values 1: set
      {8, 0, ""},    // mask 8 values 0: removed
      {8, 0, ""},    // removing an absent attribute succeeds
      {1, 8, "01"},  // values bit 3 sets it too
      {1, 0, "01"},  // mask 1 values 0: nothing happens
      {2, 0, "01"},  // neither bit in the mask: nothing
      {9, 0, ""},
  };
  for (const Step& step : steps) {
    // Steps that change nothing also return true, so the attribute itself has to be checked as
    // well.
    EXPECT_TRUE(ApplyNoBackupAttribute(file.c_str(), step.mask, step.values)) << step.mask << " " << step.values;
    EXPECT_EQ(NoBackupAttribute(file), step.attribute) << step.mask << " " << step.values;
  }
  // A file that doesn't exist is a real failure, unlike removing an attribute that isn't there.
  EXPECT_FALSE(ApplyNoBackupAttribute((folder / "missing").c_str(), 8, 8));
  std::filesystem::remove_all(folder);
}
