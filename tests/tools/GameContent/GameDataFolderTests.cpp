// The player over the game's built data folder: the resources the game will load by path are
// listed by the resource manager and load with what the sheet and the loose files hold (a table,
// a localisation dictionary, an atlas's texture and packer text, a clip library, a sound clip and
// the simplified Chinese font's glyph table); and every prefab of the sheet whose classes exist
// is written, instantiates without an error line and has the references its sheet entry names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/VeltoAppController.h"
#include "Game/Content/GameContent.h"
#include "Game/Screens/GameRoot.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"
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
    // As a load by path does: what the asset names (its scripts first) is read before it.
    if (entry->second.GetInstanceID() != 0) resources->PreloadDependencies(entry->second.GetInstanceID());
    Object* object = entry->second;
    if (object && object->GetClassID() == classID) return static_cast<T*>(object);
  }
  return nullptr;
}

std::string TextOf(const std::string& path) {
  auto* text = LoadResource<TextAsset>(path, kTextAssetClassID);
  return text ? std::string(text->GetScript().c_str()) : std::string("(none)");
}

/// The player started over a copy of the game's data folder in a scratch folder of its own.
struct GameDataApp {
  std::string root = std::filesystem::temp_directory_path() / ("velto-game-data-" + std::to_string(getpid()));
  std::string data = root + "/Data";
  std::unique_ptr<VeltoAppController> app;

  void Start() {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::filesystem::copy(VELTO_GAME_DATA_DIR, data, std::filesystem::copy_options::recursive);
    PreferenceStore::SetFilePath(root + "/preferences");
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    DetectSystemVersion();
    app = std::make_unique<VeltoAppController>(root, data);
    Application::Shared().Launch(app.get());
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
  }
  void Stop() {
    Application::Shared().Terminate();
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(root);
  }
};

TEST(GameDataFolder, TheListedResourcesLoadWithTheSheetsContent) {
  RunInFreshProcess([] {
    namespace folders = game_content::resource_folders;
    LogCapture log;
    GameDataApp game;
    game.Start();
    const std::string& data = game.data;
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

    game.Stop();
    EXPECT_FALSE(log.Contains("could not be loaded")) << log.Text();
  });
}

// ----- prefabs ---------------------------------------------------------------------------------

using Json = nlohmann::json;

/// A sheet class name ("Namespace.Class" for the game's managed classes, else an engine class)
/// as the data builder finds it: the managed class, or none with exists telling the engine's.
ScriptingClassPtr SheetClass(const std::string& name, bool& exists) {
  if (name.find('.') == std::string::npos) {
    exists = ClassNameToID(name.c_str()) >= 0;
    return nullptr;
  }
  const size_t dot = name.rfind('.');
  ScriptingClassPtr klass =
      GetScriptingManager().FindClass("Assembly-CSharp.dll", name.substr(0, dot).c_str(), name.substr(dot + 1).c_str());
  exists = klass != nullptr;
  return klass;
}

/// The clone's object of a sheet object (the root, or a descendant by name).
GameObject* FindObject(GameObject& root, const std::string& name, const std::string& rootName) {
  if (name == rootName) return &root;
  std::vector<Transform*> open{root.GetTransform()};
  while (!open.empty()) {
    Transform* at = open.back();
    open.pop_back();
    for (Transform* child : at->GetChildren()) {
      if (child->GetGameObject().GetName() == name) return &child->GetGameObject();
      open.push_back(child);
    }
  }
  return nullptr;
}

GameBehaviour* FindBehaviour(GameObject& object, ScriptingClassPtr klass) {
  for (int32_t c = 0; c < object.GetComponentCount(); ++c)
    if (auto* behaviour = dynamic_cast<GameBehaviour*>(&object.GetComponentAtIndex(c)); behaviour && behaviour->GetScriptClass() == klass)
      return behaviour;
  return nullptr;
}

/// The sheet's reference values of a field ("@Object[:Class]" or a list of them).
bool IsReference(const Json& value) {
  if (value.is_array()) return !value.empty() && IsReference(value[0]);
  return value.is_string() && value.get<std::string>().rfind('@', 0) == 0;
}

bool ReferenceIsSet(const Json& written) {
  if (written.is_array()) {
    for (const Json& item : written)
      if (!ReferenceIsSet(item)) return false;
    return !written.empty();
  }
  return written.is_object() && written.value("m_FileID", 0) != 0;
}

TEST(GameDataFolder, EveryPrefabWhoseClassesExistInstantiatesWithItsReferencesSet) {
  RunInFreshProcess([] {
    LogCapture log;
    GameDataApp game;
    game.Start();
    ASSERT_TRUE(appReady) << log.Text();
    Game::GameRoot* gameRoot = Game::GameRoot::GetInstance();
    ASSERT_NE(gameRoot, nullptr);
    std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/prefabs.json");
    const Json sheet = Json::parse(in);
    int32_t written = 0;
    for (const Json& prefab : sheet["prefabs"]) {
      const std::string name = prefab["name"].get<std::string>();
      SCOPED_TRACE(name);
      bool allExist = true;
      for (const Json& object : prefab["objects"])
        for (const Json& component : object["components"]) {
          bool exists = false;
          SheetClass(component.get<std::string>(), exists);
          allExist = allExist && exists;
        }
      auto* source = LoadResource<GameObject>(std::string(game_content::resource_folders::kPrefabs) + name, kGameObjectClassID);
      if (!allExist) {
        EXPECT_EQ(source, nullptr) << "a prefab naming a class that does not exist was written";
        continue;
      }
      ASSERT_NE(source, nullptr) << "the prefab was not written";
      ++written;
      // As the game shows a screen from its prefab: a copy made inactive, put under the game
      // root, then activated.
      const size_t linesBefore = log.Lines().size();
      auto* prefabObject = VeltoEngine::Resources::LoadGeneric<VeltoEngine::GameObject>(
          MakeManagedString((std::string(game_content::resource_folders::kPrefabs) + name).c_str()));
      ASSERT_TRUE(VeltoEngine::Present(prefabObject));
      prefabObject->SetActive(false);
      VeltoEngine::GameObject* made = VeltoEngine::Object::InstantiateGeneric(prefabObject);
      ASSERT_TRUE(VeltoEngine::Present(made));
      made->get_transform()->SetParent(gameRoot->get_transform(), false);
      made->SetActive(true);
      prefabObject->SetActive(true);
      // A copy of the shown copy reads its data as the first did.
      VeltoEngine::GameObject* again = VeltoEngine::Object::InstantiateGeneric(made);
      ASSERT_TRUE(VeltoEngine::Present(again));
      again->get_transform()->SetParent(gameRoot->get_transform(), false);
      auto* clone = static_cast<GameObject*>(OptionalNativeObject(made));
      ASSERT_NE(clone, nullptr);
      for (size_t i = linesBefore; i < log.Lines().size(); ++i)
        EXPECT_GT(log.Levels()[i], 1) << "an error line: " << log.Lines()[i];
      const std::string rootName = prefab["objects"][0]["name"].get<std::string>();
      for (const Json& object : prefab["objects"]) {
        if (!object.contains("fields")) continue;
        const std::string objectName = object["name"].get<std::string>();
        GameObject* copy = FindObject(*clone, objectName, rootName);
        ASSERT_NE(copy, nullptr) << objectName;
        for (const auto& [className, values] : object["fields"].items()) {
          bool exists = false;
          ScriptingClassPtr klass = SheetClass(className, exists);
          GameBehaviour* behaviour = klass ? FindBehaviour(*copy, klass) : nullptr;
          ASSERT_NE(behaviour, nullptr) << objectName << ": " << className;
          const Json fields = Json::parse(JsonToJson(behaviour->GetInstance(), false));
          for (const auto& [field, value] : values.items()) {
            // A nested record's members (a text mesh's settings) are checked as its own fields.
            if (value.is_object() && !value.empty()) {
              for (const auto& [member, inner] : value.items()) {
                if (!IsReference(inner)) continue;
                const Json memberValue = fields.contains(field) ? fields[field].value(member, Json()) : Json();
                EXPECT_TRUE(ReferenceIsSet(memberValue)) << objectName << ": " << className << "." << field << "." << member << " is not set";
              }
              continue;
            }
            if (!IsReference(value)) continue;
            EXPECT_TRUE(fields.contains(field) && ReferenceIsSet(fields[field]))
                  << objectName << ": " << className << "." << field << " is not set: " << fields.value(field, Json()).dump();
          }
        }
      }
      DestroyObjectChecked(OptionalNativeObject(again), 0);
      DestroyObjectChecked(clone, 0);
    }
    EXPECT_GE(written, 2);
    game.Stop();
  });
}

}  // namespace
