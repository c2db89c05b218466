#pragma once
// The game services suites' fixture: a fresh object model per case with the scripting runtime
// up, a resource manager to ship resources through, and the preference store (with the
// credential file beside it) in a folder of the case's own.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "Platform/Foundation/CredentialStore.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace game_services_tests {
inline ManagedString* S(const char* text) { return MakeManagedString(text); }
inline ManagedString* S(const std::string& text) { return MakeManagedString(text.c_str()); }
inline std::string Text(const ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("<none>"); }

class GameServicesTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    m_Resources = InstallManager<ResourceManager>(kResourceManagerSlot);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_Folder = std::filesystem::path(ProcessTempDir()) / "services" /
               (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(m_Folder);
    std::filesystem::create_directories(m_Folder);
    PreferenceStore::SetFilePath((m_Folder / "preferences").string());
    PreferenceStore::DeleteAll();
    CredentialStore::Reload();
  }
  void TearDown() override {
    PreferenceStore::DeleteAll();
    PreferenceStore::Synchronize();
    PreferenceStore::SetFilePath("");
    CredentialStore::Reload();
    BindingTest::TearDown();
  }
  /// Ships a text asset at the resource path.
  void ShipText(const std::string& path, const std::string& text) {
    auto* asset =
        static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName(path.c_str());
    asset->AssignScriptText(text.c_str());
    std::string lower = path;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(lower.c_str(), asset);
  }
  ResourceManager* m_Resources = nullptr;
  std::filesystem::path m_Folder;
};
}  // namespace game_services_tests
