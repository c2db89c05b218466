// The player over the game's built data folder: the resources the game will load by path are
// listed by the resource manager and load with what the sheet and the loose files hold (a table,
// a localisation dictionary, an atlas's texture and packer text, a clip library, a sound clip and
// the simplified Chinese font's glyph table); every prefab of the sheet whose classes exist is
// written, instantiates without an error line and has the references its sheet entry names; and,
// in English and in Chinese, every label of the title scene and of every prefab shows a text (no
// localisation key) that fits its rectangle as the label's own layout prints it, inside the
// sprite it sits on and, for a labelled button, inside its screen's panel.
//
// Sections: the listed resources; prefabs; labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/VeltoAppController.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/UILocalize.h"
#include "Game/Screens/LoginChooserScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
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
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tests/tools/GameContent/GameDataApp.h"

namespace {

// --- the listed resources ------------------------------------------------------------------------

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
    EXPECT_EQ(packer.rfind("w " + std::to_string(texture->GetDataWidth()) + "\nh " +
                               std::to_string(texture->GetDataHeight()) + "\n",
                           0),
              0u);
    EXPECT_NE(
        TextOf(std::string(folders::kLibraries) + game_content::sprites::kLibraryPrefix + "King").find("clip death "),
        std::string::npos);

    auto* click =
        LoadResource<AudioClip>(std::string(folders::kSounds) + game_content::sounds::kClick, AudioClip::kClassID);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->m_Frequency, 22050);
    // The Chinese face holds the characters of the texts: 胜 is U+80DC.
    EXPECT_NE(TextOf(std::string(folders::kFonts) + game_content::sprites::kNotoSansCJKFont).find("\ng 32988 "),
              std::string::npos);

    game.Stop();
    EXPECT_FALSE(log.Contains("could not be loaded")) << log.Text();
  });
}

// --- prefabs -------------------------------------------------------------------------------------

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
    if (auto* behaviour = dynamic_cast<GameBehaviour*>(&object.GetComponentAtIndex(c));
        behaviour && behaviour->GetScriptClass() == klass)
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
      auto* source =
          LoadResource<GameObject>(std::string(game_content::resource_folders::kPrefabs) + name, kGameObjectClassID);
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
                EXPECT_TRUE(ReferenceIsSet(memberValue))
                    << objectName << ": " << className << "." << field << "." << member << " is not set";
              }
              continue;
            }
            if (!IsReference(value)) continue;
            EXPECT_TRUE(fields.contains(field) && ReferenceIsSet(fields[field]))
                << objectName << ": " << className << "." << field
                << " is not set: " << fields.value(field, Json()).dump();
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

// --- labels --------------------------------------------------------------------------------------

/// A rectangle in the space of a screen's root object.
struct Box {
  float left, bottom, right, top;
  bool Holds(const Box& inner) const {
    constexpr float kSlack = 0.5f;  // whole-pixel rounding of the layout
    return inner.left >= left - kSlack && inner.right <= right + kSlack && inner.bottom >= bottom - kSlack &&
           inner.top <= top + kSlack;
  }
  bool Meets(const Box& other) const {
    return other.left < right && other.right > left && other.bottom < top && other.top > bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.bottom << ") to (" << b.right << ", " << b.top << ")";
}

/// The widget's rectangle in the root's space.
Box BoxIn(Tarq::UIWidget* widget, VeltoEngine::Transform* root) {
  ManagedArrayOf<VeltoEngine::Vector3>* corners = widget->GetWorldCorners();
  const VeltoEngine::Vector3 a = root->InverseTransformPoint((*corners)[0]),
                             c = root->InverseTransformPoint((*corners)[2]);
  return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

/// The part of a label's rectangle its printed text covers, placed by the label's pivot.
Box PrintedBox(Tarq::UILabel* label, VeltoEngine::Transform* root) {
  const Box rect = BoxIn(label, root);
  const VeltoEngine::Vector2 size = label->get_textSize();
  const VeltoEngine::Vector2 pivot = label->GetPivotOffset();
  const float w = std::min(size.x, rect.right - rect.left), h = std::min(size.y, rect.top - rect.bottom);
  const float left = rect.left + (rect.right - rect.left - w) * pivot.x;
  const float bottom = rect.bottom + (rect.top - rect.bottom - h) * pivot.y;
  return {left, bottom, left + w, bottom + h};
}

/// The frame texels of the sheet's sprites: a sprite whose source strokes its edge with a 2-unit
/// line (the panel and the button) draws 2 texels of frame, and the texture filter blends half a
/// texel more of it inwards; a sprite without such a stroke has none.
std::map<std::string, VeltoEngine::Vector2> FrameTexels() {
  std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/sprites.json");
  const Json sprites = Json::parse(in);
  const std::regex stroked(R"(<rect x="1" y="1" [^>]*stroke-width="2")");
  std::map<std::string, VeltoEngine::Vector2> frames;
  for (const Json& atlas : sprites["atlases"])
    for (const Json& sprite : atlas.value("sprites", Json::array())) {
      const std::string source =
          ReadLoose(std::string(VELTO_GAME_CONTENT_DIR) + "/" + sprite["source"].get<std::string>());
      if (!std::regex_search(source, stroked)) continue;
      // 2.5 texels of the sprite's size on each side.
      frames[sprite["name"].get<std::string>()] = {2.5f / sprite["size"][0].get<float>(),
                                                   2.5f / sprite["size"][1].get<float>()};
    }
  return frames;
}

/// The area inside a sprite's drawn frame.
Box InsideFrame(Tarq::UISprite* sprite, VeltoEngine::Transform* root,
                const std::map<std::string, VeltoEngine::Vector2>& frames) {
  Box box = BoxIn(sprite, root);
  const auto frame = frames.find(RuntimeApi::StringToUTF8(sprite->GetSpriteName()));
  if (frame == frames.end()) return box;
  const float dx = frame->second.x * (box.right - box.left), dy = frame->second.y * (box.top - box.bottom);
  return {box.left + dx, box.bottom + dy, box.right - dx, box.top - dy};
}

/// The nearest sprite the object sits on (itself excluded), up to the root.
Tarq::UISprite* SpriteBeneath(VeltoEngine::GameObject* object, VeltoEngine::GameObject* root) {
  for (VeltoEngine::Transform* at = object->get_transform()->get_parent(); VeltoEngine::Present(at);
       at = at->get_parent()) {
    if (Tarq::UISprite* sprite = at->get_gameObject()->GetComponentGeneric<Tarq::UISprite>();
        VeltoEngine::Present(sprite))
      return sprite;
    if (at->get_gameObject() == root) break;
  }
  return nullptr;
}

/// The screen's panel: the root's own sprite, or the root's child sprite named "...Background".
Tarq::UISprite* ScreenPanel(VeltoEngine::GameObject* root) {
  if (Tarq::UISprite* own = root->GetComponentGeneric<Tarq::UISprite>(); VeltoEngine::Present(own)) return own;
  VeltoEngine::Transform* transform = root->get_transform();
  for (int32_t i = 0; i < transform->get_childCount(); ++i) {
    VeltoEngine::GameObject* child = transform->GetChild(i)->get_gameObject();
    const std::string name = RuntimeApi::StringToUTF8(child->get_name());
    if (name.size() >= 10 && name.compare(name.size() - 10, 10, "Background") == 0)
      if (Tarq::UISprite* sprite = child->GetComponentGeneric<Tarq::UISprite>(); VeltoEngine::Present(sprite))
        return sprite;
  }
  return nullptr;
}

bool Under(VeltoEngine::GameObject* object, VeltoEngine::GameObject* ancestor) {
  for (VeltoEngine::Transform* at = object->get_transform(); VeltoEngine::Present(at); at = at->get_parent())
    if (at->get_gameObject() == ancestor) return true;
  return false;
}

/// Every fault of the shown labels under the root, one line each: a localisation key shown (a
/// key of the sheet, or a text in the keys' form of lower-case words joined by "_"), a text its
/// layout prints larger than the label (only a shrinking or clamping label may hold more), a
/// printed text outside the frame of the sprite it sits on, and a labelled button outside the
/// frame of its screen's panel (a button wholly outside is parked off screen and left out).
std::vector<std::string> LabelFaults(VeltoEngine::GameObject* root, const std::set<std::string>& keys,
                                     const std::map<std::string, VeltoEngine::Vector2>& frames) {
  std::vector<std::string> faults;
  VeltoEngine::Transform* space = root->get_transform();
  Tarq::UISprite* panel = ScreenPanel(root);
  const std::regex keyForm("[a-z][a-z0-9]*(_[a-z0-9]+)+");
  ManagedArrayOf<Tarq::UILabel*>* labels = root->GetComponentsInChildrenGeneric<Tarq::UILabel>(false);
  for (size_t i = 0; labels && i < labels->GetLength(); ++i) {
    Tarq::UILabel* label = labels->Data()[i];
    const std::string where = RuntimeApi::StringToUTF8(root->get_name()) + " " +
                              RuntimeApi::StringToUTF8(label->get_gameObject()->get_name());
    const std::string text = RuntimeApi::StringToUTF8(label->GetText());
    if (keys.count(text) || std::regex_match(text, keyForm))
      faults.push_back(where + " shows the key \"" + text + "\"");
    const VeltoEngine::Vector2 size = label->get_textSize();
    // A clamping label clips what it cannot hold; a shrinking one prints smaller until it fits
    // (its layout's size is then what it prints); one that resizes takes the text's size.
    const bool overLimit = size.x > float(label->GetWidth()) + 0.5f || size.y > float(label->GetHeight()) + 0.5f;
    if (overLimit && label->overflowMethod != Tarq::UILabel::Overflow::ClampContent)
      faults.push_back(where + ": \"" + text + "\" prints " + std::to_string(int(size.x)) + " x " +
                       std::to_string(int(size.y)) + " in " + std::to_string(label->GetWidth()) + " x " +
                       std::to_string(label->GetHeight()));
    if (text.empty()) continue;
    const Box printed = PrintedBox(label, space);
    Tarq::UISprite* beneath = SpriteBeneath(label->get_gameObject(), root);
    if (VeltoEngine::Present(beneath) && !InsideFrame(beneath, space, frames).Holds(printed)) {
      std::ostringstream line;
      line << where << ": \"" << text << "\" printed at " << printed << " crosses the frame of "
           << RuntimeApi::StringToUTF8(beneath->get_gameObject()->get_name()) << ", inside "
           << InsideFrame(beneath, space, frames);
      faults.push_back(line.str());
    }
    if (!VeltoEngine::Present(panel) || !VeltoEngine::Present(beneath) || beneath == panel ||
        Under(beneath->get_gameObject(), panel->get_gameObject()) ||
        !beneath->get_gameObject()->GetComponentGeneric<VeltoEngine::Collider>())
      continue;
    const Box button = BoxIn(beneath, space), inside = InsideFrame(panel, space, frames);
    if (!inside.Holds(button) && inside.Meets(button)) {
      std::ostringstream line;
      line << RuntimeApi::StringToUTF8(root->get_name()) << " "
           << RuntimeApi::StringToUTF8(beneath->get_gameObject()->get_name()) << " at " << button
           << " crosses the edge of its panel, inside " << inside;
      faults.push_back(line.str());
    }
  }
  return faults;
}

/// Fails once for every fault.
void Report(const std::vector<std::string>& faults, const char* language) {
  for (const std::string& fault : faults) ADD_FAILURE() << language << ": " << fault;
}

/// Every localised label under the object takes its text in the current language, as each does
/// when it starts. (No frame runs: a screen's own start may need a signed-in player.)
void Localise(VeltoEngine::GameObject* root) {
  ManagedArrayOf<Tarq::UILocalize*>* localised = root->GetComponentsInChildrenGeneric<Tarq::UILocalize>(false);
  for (size_t i = 0; localised && i < localised->GetLength(); ++i) localised->Data()[i]->Start();
}

/// The system-language answer of a run, the rest the neutral default's.
struct SystemLanguage : DeviceQueries::Answers {
  int32_t language = 10;
  int32_t GetSystemLanguage() override { return language; }
};

TEST(GameDataFolder, EveryLabelShowsItsTextAndFitsInBothLanguages) {
  // Application.systemLanguage 10 is English, 40 simplified Chinese; the language table's columns.
  const struct {
    int32_t system;
    const char* column;
  } languages[] = {{10, "en"}, {40, "zh-Hans"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.column);
    // Each language in a start of its own, as a player's device starts in it.
    RunInFreshProcess([language] {
      GameDataApp game;
      game.Start();
      ASSERT_TRUE(appReady);
      Game::GameRoot* gameRoot = Game::GameRoot::GetInstance();
      ASSERT_NE(gameRoot, nullptr);
      std::set<std::string> keys;
      {
        std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/localisation.json");
        const Json texts = Json::parse(in);
        for (const Json& text : texts["texts"]) keys.insert(text["key"].get<std::string>());
      }
      std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/prefabs.json");
      const Json sheet = Json::parse(in);
      const auto frames = FrameTexels();
      SystemLanguage answers;
      answers.language = language.system;
      DeviceQueries::Answers& before = DeviceQueries::GetAnswers();
      DeviceQueries::SetAnswers(&answers);
      Tarq::Localization::set_language(MakeManagedString(language.column));
      ASSERT_EQ(RuntimeApi::StringToUTF8(Tarq::Localization::get_language()), language.column);
      // The title scene's labels, relabelled for the language.
      Localise(gameRoot->get_gameObject());
      std::vector<std::string> faults = LabelFaults(gameRoot->get_gameObject(), keys, frames);
      for (const Json& prefab : sheet["prefabs"]) {
        const std::string name = prefab["name"].get<std::string>();
        auto* source = VeltoEngine::Resources::LoadGeneric<VeltoEngine::GameObject>(
            MakeManagedString((std::string(game_content::resource_folders::kPrefabs) + name).c_str()));
        if (!VeltoEngine::Present(source)) continue;  // a prefab whose classes do not exist yet
        source->SetActive(false);
        VeltoEngine::GameObject* made = VeltoEngine::Object::InstantiateGeneric(source);
        source->SetActive(true);
        made->get_transform()->SetParent(gameRoot->get_transform(), false);
        made->SetActive(true);
        Localise(made);
        // The login chooser lays its choices out by the system language when it starts.
        if (auto* chooser = made->GetComponentGeneric<Game::LoginChooserScreen>(); VeltoEngine::Present(chooser))
          chooser->Start();
        for (const std::string& fault : LabelFaults(made, keys, frames)) faults.push_back(fault);
      }
      DeviceQueries::SetAnswers(&before);
      Report(faults, language.column);
      game.Stop();
    });
  }
}

}  // namespace
