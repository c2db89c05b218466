#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Platform/iOS/DeviceQueries.h"

namespace {
// Answers that say who they are, and record the URLs handed to them.
class NamedAnswers final : public DeviceQueries::Answers {
 public:
  std::string GetDeviceModel() override { return "Tablet9,9"; }
  int32_t GetSystemLanguage() override { return 10; }
  bool OpenURL(const char* url) override {
    urls.emplace_back(url);
    return true;
  }
  std::vector<std::string> urls;
};
}  // namespace

TEST(DeviceQueries, TheNeutralDefaultAnswersUntilThePlatformInstallsItsOwn) {
  EXPECT_EQ(DeviceQueries::GetDeviceModelAndVersion().rfind("Linux ", 0), 0u);
  EXPECT_EQ(DeviceQueries::GetProcessorArchitectureName(), "UNKNOWN");
  EXPECT_EQ(DeviceQueries::EngineGetDeviceModel(), "");
  EXPECT_EQ(DeviceQueries::EngineGetDeviceName(), "");
  EXPECT_EQ(DeviceQueries::EngineGetDeviceUniqueIdentifier(), "");
  EXPECT_EQ(DeviceQueries::GetBundleVersion(), "1.0");
  EXPECT_EQ(DeviceQueries::GetBundleIdentifier(), "com.velto.player");
  EXPECT_EQ(DeviceQueries::GetInstallMode(), 0);
  EXPECT_EQ(DeviceQueries::EngineGetSystemLanguage(), 42);
  EXPECT_EQ(DeviceQueries::GetInternetReachability(), 0);
  EXPECT_FALSE(DeviceQueries::OpenURL("https://example.com"));

  NamedAnswers answers;
  DeviceQueries::SetAnswers(&answers);
  EXPECT_EQ(DeviceQueries::EngineGetDeviceModel(), "Tablet9,9");
  EXPECT_EQ(DeviceQueries::EngineGetSystemLanguage(), 10);
  EXPECT_EQ(DeviceQueries::GetBundleVersion(), "1.0") << "what the platform leaves out stays neutral";
  EXPECT_TRUE(DeviceQueries::OpenURL("https://example.com"));
  EXPECT_FALSE(DeviceQueries::OpenURL(nullptr)) << "no URL reaches the platform";
  EXPECT_EQ(answers.urls, std::vector<std::string>{"https://example.com"});

  DeviceQueries::SetAnswers(nullptr);
  EXPECT_EQ(DeviceQueries::EngineGetDeviceModel(), "");
}
