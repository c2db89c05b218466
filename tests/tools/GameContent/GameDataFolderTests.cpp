// The player over the game's built data folder: the resources the game will load by path are
// listed by the resource manager and load with what the sheet and the loose files hold (a table,
// a localisation dictionary, an atlas's texture and packer text, a clip library, a sound clip and
// the simplified Chinese font's glyph table).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Game/Content/GameContent.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

std::string ReadLoose(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The loose file beside a resource: its folder without the slash.
std::string LoosePath(const std::string& data, const char* folder, const std::string& file) {
  const std::string name = folder;
  return data + "/" + name.substr(0, name.size() - 1) + "/" + file;
}

/// The loaded object of the class at the resource path (lower-cased as the manager keeps it).
template <class T>
T* LoadResource(const std::string& path, int32_t classID) {
  std::string lower = path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  ResourceManager* resources = GetResourceManager();
  if (!resources) return nullptr;
  const ResourceManager::Range range = resources->GetPathRange(lower.c_str());
  for (auto entry = range.first; entry != range.second; ++entry) {
    Object* object = entry->second;
    if (object && object->GetClassID() == classID) return static_cast<T*>(object);
  }
  return nullptr;
}

std::string TextOf(const std::string& path) {
  auto* text = LoadResource<TextAsset>(path, kTextAssetClassID);
  return text ? std::string(text->GetScript().c_str()) : std::string("(none)");
}

TEST(GameDataFolder, TheListedResourcesLoadWithTheSheetsContent) {
  RunInFreshProcess([] {
    namespace folders = game_content::resource_folders;
    const std::string root = std::filesystem::temp_directory_path() / ("velto-game-data-" + std::to_string(getpid()));
    const std::string data = root + "/Data";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::filesystem::copy(VELTO_GAME_DATA_DIR, data, std::filesystem::copy_options::recursive);
    PreferenceStore::SetFilePath(root + "/preferences");
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    DetectSystemVersion();
    LogCapture log;
    VeltoAppController app(root, data);
    Application::Shared().Launch(&app);
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    ASSERT_TRUE(appReady) << log.Text();

    const std::string units = game_content::tables::kUnits;
    EXPECT_EQ(TextOf(folders::kTables + units), ReadLoose(LoosePath(data, folders::kTables, units + ".csv")));
    const std::string chinese = TextOf(std::string(folders::kLocalisation) + "zh-Hans");
    EXPECT_NE(chinese.find("\nwin = 胜利\n"), std::string::npos) << chinese.substr(0, 200);

    const std::string atlas = game_content::sprites::kUnitsAtlas;
    auto* texture = LoadResource<Texture2D>(folders::kAtlases + atlas, kTexture2DClassID);
    ASSERT_NE(texture, nullptr);
    const std::string packer = TextOf(folders::kAtlases + atlas);
    EXPECT_EQ(packer, ReadLoose(LoosePath(data, folders::kAtlases, atlas + ".txt")));
    EXPECT_EQ(packer.rfind("w " + std::to_string(texture->GetDataWidth()) + "\nh " + std::to_string(texture->GetDataHeight()) + "\n", 0),
              0u);
    EXPECT_NE(TextOf(std::string(folders::kLibraries) + game_content::sprites::kLibraryPrefix + "King").find("clip death "),
              std::string::npos);

    auto* click = LoadResource<AudioClip>(std::string(folders::kSounds) + game_content::sounds::kClick, AudioClip::kClassID);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->m_Frequency, 22050);
    // The Chinese face holds the characters of the texts: 胜 is U+80DC.
    EXPECT_NE(TextOf(std::string(folders::kFonts) + game_content::sprites::kNotoSansCJKFont).find("\ng 32988 "), std::string::npos);

    Application::Shared().Terminate();
    EXPECT_FALSE(log.Contains("could not be loaded")) << log.Text();
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(root);
  });
}

}  // namespace
