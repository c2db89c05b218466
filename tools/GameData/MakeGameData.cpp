// velto_make_game_data <data folder> <sheet folder> [--metal] [--anisotropy-per-texture]: the serialized part of the
// game's data folder, from the game content sheet and the loose files the data build already wrote into the folder (the
// tables' CSV, the localisation dictionaries, the atlases' PNG and packer texts, the clip libraries and the sound
// container). Writes "globalgamemanagers" (the settings managers, the build's scene list from the sheet and the
// resource manager listing every resource by path), "globalgamemanagers.assets", "level<n>" and
// "sharedassets<n>.assets" for the sheet's scenes (their objects with the components whose classes exist; "level0" is
// loaded at start-up), "resources.assets" (the tables, the blocked-word list, the settings asset, the localisation
// dictionaries, the language table, the atlases' textures and packer texts, the clip libraries, the bitmap fonts, the
// widget toolkit's atlas and font objects on their materials, the sound clips and the prefabs whose
// classes exist) and "Info.json". A component or prefab whose class does not
// exist yet is skipped with one line naming it. The resources' folders are the sheet's
// (scenes.json), and so are the loose files' folders. With --metal the build settings list Metal
// first; with --anisotropy-per-texture no quality level forces anisotropic filtering on textures.
//
// Sections: the sheet and the build's files; loose files into resources; objects of scenes and
// prefabs; the serialized files.

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Toolkits/Sprites/PlivFont.h"
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/PlayerData/BitmapFontBaker.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {
using Json = nlohmann::json;

constexpr const char* kTool = "velto_make_game_data";
constexpr const char* kResourcesFileName = "resources.assets";
constexpr const char* kSoundContainerKey = "container";
constexpr const char* kGameAssembly = "Assembly-CSharp.dll";
// The default resource file as the data folder's serialized files name it.
constexpr const char* kDefaultResourceFile = "Library/velto default resources";

// --- the sheet and the build's files -------------------------------------------------------------

template <class T>
T* Create(int32_t classID) {
  return static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool ReadSheetFile(const std::string& sheet, const char* name, Json& out) {
  std::string text;
  if (!ReadFile(sheet + "/" + name, text)) {
    std::fprintf(stderr, "%s: %s/%s cannot be read\n", kTool, sheet.c_str(), name);
    return false;
  }
  out = Json::parse(text, nullptr, false);
  if (out.is_discarded()) {
    std::fprintf(stderr, "%s: %s/%s is malformed\n", kTool, sheet.c_str(), name);
    return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

/// What the folder's serialized files hold; every object is destroyed at the end.
struct Build {
  std::string folder;
  bool metalFirst = false;                                   // the build settings list Metal first
  bool anisotropyPerTexture = false;                         // no quality level forces anisotropic filtering
  std::map<std::string, std::string> resourceFolders;        // role -> "Name/" (loose files: "Name")
  std::vector<ObjectRow> resources;                          // rows of "resources.assets"
  std::vector<std::pair<std::string, Object*>> listed;       // resource path -> object
  std::vector<std::pair<int64_t, int64_t>> resourceScripts;  // behaviour path id, script path id
  std::vector<std::pair<Object*, std::vector<PPtr<Object>>>> dependencies;  // listed asset -> loaded first
  std::map<std::string, AudioClip*> clips;
  std::vector<Object*> made;
  std::vector<GameObject*> objects;
  // The atlases' and fonts' textures with their packer texts and glyph tables, by name.
  std::map<std::string, std::pair<Texture2D*, std::string>> atlases, fonts;
  // The widget assets' components that scenes and prefabs name ("@Object:Class").
  std::map<std::pair<std::string, std::string>, Component*> shared;
  // What loads before the objects naming the widget assets (a scene's preload list, a prefab's
  // dependencies): their scripts, textures and materials, then their objects with components.
  std::vector<Object*> widgetScripts, widgetAssets;
  // Stand-ins for the default resources' shaders the materials use, by resource name, with the
  // local id the default resource file stores each at.
  std::map<std::string, std::pair<Shader*, int64_t>> shaders;

  /// The loose file of a resource (its folder without the slash) and the resource path.
  std::string File(const char* role, const std::string& name) const {
    const std::string& path = resourceFolders.at(role);
    return folder + "/" + path.substr(0, path.size() - 1) + "/" + name;
  }
  std::string Path(const char* role, const std::string& name) const { return resourceFolders.at(role) + name; }
  void AddResource(const std::string& path, Object* object) {
    resources.emplace_back(int64_t(resources.size()) + 1, object);
    if (!path.empty()) listed.emplace_back(Lower(path), object);
    made.push_back(object);
  }
  ~Build() {
    for (GameObject* object : objects) DestroyObjectChecked(object, 0);
    for (Object* object : made) DestroyObject(object);
    for (auto& entry : shaders) DestroyObject(entry.second.first);
  }
};

TextAsset* MakeText(const std::string& name, const std::string& text) {
  auto* asset = Create<TextAsset>(kTextAssetClassID);
  asset->SetName(name.c_str());
  asset->AssignScriptText(text.c_str());
  return asset;
}

// --- loose files into resources ------------------------------------------------------------------

/// The tables as the data-table cache loads them: a text asset per table in the tables'
/// resource folder, and the blocked-word list of one line.
bool AddTables(Build& build, const Json& tables, const Json& patterns) {
  std::string blockedResource;
  for (const Json& text : patterns["texts"])
    if (text["role"] == "blocked_words_resource") blockedResource = text["text"].get<std::string>();
  for (const Json& table : tables["tables"]) {
    const std::string name = table["name"].get<std::string>();
    std::string text;
    if (!ReadFile(build.File("tables", name + ".csv"), text)) {
      std::fprintf(stderr, "%s: the table %s was not written\n", kTool, name.c_str());
      return false;
    }
    build.AddResource(build.Path("tables", name), MakeText(name, text));
    if (table["role"] == "blocked_words") {
      std::string words;
      for (const Json& row : table["rows"]) words += (words.empty() ? "" : ",") + row[0].get<std::string>();
      build.AddResource(blockedResource, MakeText(blockedResource, words));
    }
  }
  return true;
}

bool AddLocalisation(Build& build, const Json& localisation) {
  for (const Json& language : localisation["languages"]) {
    const std::string code = language.get<std::string>();
    std::string text;
    if (!ReadFile(build.File("localisation", code + ".txt"), text)) {
      std::fprintf(stderr, "%s: the %s localisation was not written\n", kTool, code.c_str());
      return false;
    }
    build.AddResource(build.Path("localisation", code), MakeText(code, text));
  }
  return true;
}

/// The language table the widget toolkit's localisation loads by its fixed name (every
/// language's texts in one comma-separated asset), listed under that name.
bool AddLanguageTable(Build& build, const Json& patterns) {
  std::string name;
  for (const Json& text : patterns["texts"])
    if (text["role"] == "language_table_resource") name = text["text"].get<std::string>();
  std::string table;
  if (name.empty() || !ReadFile(build.File("localisation", name + ".csv"), table)) {
    std::fprintf(stderr, "%s: the language table was not written\n", kTool);
    return false;
  }
  build.AddResource(name, MakeText(name, table));
  return true;
}

/// A texture of RGBA rows from the top (textures store them bottom up), filtered bilinearly and
/// never anisotropically: every texture of the game (atlases, fonts, the logo) is drawn facing
/// the view at about one texel a pixel, where a quality level's forced anisotropy only blurs it
/// (Mesa's software rasteriser reads an elliptical average of about 0.2 of each neighbour) at
/// many times a bilinear read's cost.
Texture2D* MakeTexture(const std::string& name, int32_t width, int32_t height, const uint8_t* pixels) {
  auto* texture = Create<Texture2D>(kTexture2DClassID);
  texture->SetName(name.c_str());
  if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0)) {
    DestroyObject(texture);
    return nullptr;
  }
  std::vector<ColorRGBA32> texels(size_t(width) * size_t(height));
  for (int32_t row = 0; row < height; ++row)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* t = &pixels[(size_t(height - 1 - row) * size_t(width) + size_t(x)) * 4];
      texels[size_t(row) * size_t(width) + size_t(x)] = ColorRGBA32(t[0], t[1], t[2], t[3]);
    }
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(1);
  texture->SetAnisoLevel(0);
  return texture;
}

/// An RGBA PNG as a texture.
Texture2D* LoadTexture(const std::string& path, const std::string& name) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return nullptr;
  return MakeTexture(name, int32_t(image.width), int32_t(image.height), pixels.data());
}

/// The loose textures (the share screen's logo) at their resource paths, from the PNGs the data
/// build rasterised there.
bool AddTextures(Build& build, const Json& sprites, const Json& patterns) {
  if (!sprites.contains("textures")) return true;
  for (const Json& entry : sprites["textures"]) {
    std::string path;
    for (const Json& text : patterns["texts"])
      if (text["role"] == entry["role"]) path = text["text"].get<std::string>();
    const std::string name = path.substr(path.rfind('/') + 1);
    Texture2D* texture = path.empty() ? nullptr : LoadTexture(build.folder + "/" + path + ".png", name);
    if (!texture) {
      std::fprintf(stderr, "%s: the texture %s was not written\n", kTool, entry["role"].get<std::string>().c_str());
      return false;
    }
    build.AddResource(path, texture);
  }
  return true;
}

/// Each atlas's texture and the packer text the sprite toolkit's collection builder reads, both
/// under the atlas's name in the atlases' folder; each clip library's text in the libraries'.
bool AddAtlases(Build& build, const Json& sprites) {
  // The unit libraries come once per side: the right side's under its own prefix (game_data.py).
  std::string rightPrefix;
  for (const Json& format : sprites["formats"])
    if (format.value("role", "") == "right_library_prefix") rightPrefix = format.value("text", "");
  for (const Json& atlas : sprites["atlases"]) {
    const std::string name = atlas["name"].get<std::string>();
    Texture2D* texture = LoadTexture(build.File("atlases", name + ".png"), name);
    std::string packer;
    if (!texture || !ReadFile(build.File("atlases", name + ".txt"), packer)) {
      std::fprintf(stderr, "%s: the atlas %s was not written\n", kTool, name.c_str());
      return false;
    }
    build.AddResource(build.Path("atlases", name), texture);
    build.AddResource(build.Path("atlases", name), MakeText(name, packer));
    build.atlases[name] = {texture, packer};
    if (!atlas.contains("libraries")) continue;
    for (const Json& library : atlas["libraries"]) {
      const std::string libraryName = library["name"].get<std::string>();
      std::vector<std::string> names{libraryName};
      if (library.contains("unit") && !rightPrefix.empty() && libraryName.rfind("lib_", 0) == 0)
        names.push_back(rightPrefix + libraryName.substr(4));
      for (const std::string& written : names) {
        std::string text;
        if (!ReadFile(build.File("libraries", written + ".txt"), text)) {
          std::fprintf(stderr, "%s: the clip library %s was not written\n", kTool, written.c_str());
          return false;
        }
        build.AddResource(build.Path("libraries", written), MakeText(written, text));
      }
    }
  }
  return true;
}

/// The code points of UTF-8 text (bytes that do not form a character are skipped).
void AddCodePoints(const std::string& text, std::set<uint32_t>& codes) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = uint8_t(text[i]);
    const int32_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + size_t(length) > text.size()) {
      ++i;
      continue;
    }
    uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int32_t k = 1; k < length; ++k) code = (code << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
    codes.insert(code);
    i += size_t(length);
  }
}

/// The bitmap fonts, each baked with the printable ASCII characters, every character of its
/// languages' texts and of its optional "ranges" (first and last code point: the characters a
/// player's typed name commonly holds), from its face or else from the first of its optional
/// "fallbacks" faces that has the glyph: the atlas texture and the glyph table under the font's
/// name in the fonts' folder.
bool AddFonts(Build& build, const Json& sprites, const Json& localisation) {
  for (const Json& font : sprites["fonts"]) {
    const std::string name = font["name"].get<std::string>();
    std::set<uint32_t> codes;
    for (uint32_t code = 32; code <= 126; ++code) codes.insert(code);
    for (const Json& language : font["languages"])
      for (const Json& text : localisation["texts"])
        AddCodePoints(text[language.get<std::string>()].get<std::string>(), codes);
    // The languages' characters set the line top and keep their places in the atlas; the
    // ranges' characters follow them (their taller glyphs reach above the line top).
    std::vector<uint32_t> order(codes.begin(), codes.end());
    const std::vector<uint32_t> lineTopCodes = order;
    if (font.contains("ranges"))
      for (const Json& range : font["ranges"])
        for (uint32_t code = range[0].get<uint32_t>(); code <= range[1].get<uint32_t>(); ++code)
          if (codes.insert(code).second) order.push_back(code);
    std::vector<BakedFace> faces{{font["file"].get<std::string>(), font["face"].get<int32_t>()}};
    if (font.contains("fallbacks"))
      for (const Json& fallback : font["fallbacks"])
        faces.push_back({fallback["file"].get<std::string>(), fallback["face"].get<int32_t>()});
    BakedBitmapFont baked;
    std::string error;
    if (!BakeBitmapFont(faces, font["size"].get<int32_t>(), font["atlas"].get<int32_t>(), order, baked, error,
                        font.contains("ranges") ? lineTopCodes : std::vector<uint32_t>())) {
      std::fprintf(stderr, "%s: the font %s: %s\n", kTool, name.c_str(), error.c_str());
      return false;
    }
    Texture2D* texture = MakeTexture(name, baked.width, baked.height, baked.rgba.data());
    if (!texture) return false;
    build.AddResource(build.Path("fonts", name), texture);
    build.AddResource(build.Path("fonts", name), MakeText(name, baked.table));
    build.fonts[name] = {texture, baked.table};
  }
  return true;
}

/// The sound clips, one per subsound of the container in the sheet's order, under their names in
/// the sounds' folder; every clip is decoded on load.
bool AddSounds(Build& build, const Json& sounds) {
  const std::string container = sounds[kSoundContainerKey].get<std::string>();
  std::string bytes;
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool isContainer = false;
  if (!ReadFile(build.folder + "/" + container, bytes) ||
      FMOD::ReadSoundBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &parts, &isContainer) !=
          FMOD_OK ||
      !isContainer || parts.size() != sounds["sounds"].size()) {
    std::fprintf(stderr, "%s: the sound container %s does not hold the sheet's sounds\n", kTool, container.c_str());
    return false;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string name = sounds["sounds"][i]["name"].get<std::string>();
    auto* clip = Create<AudioClip>(AudioClip::kClassID);
    clip->SetName(name.c_str());
    clip->m_LoadType = 0;
    clip->m_CompressionFormat = 0;
    clip->m_Channels = parts[i]->channels;
    clip->m_Frequency = parts[i]->rate;
    clip->m_BitsPerSample = 16;
    clip->m_Length = float(parts[i]->frames) / float(parts[i]->rate);
    clip->m_SubsoundIndex = int32_t(i);
    clip->m_Resource.m_Source = container;
    clip->m_Resource.m_Size = bytes.size();
    build.AddResource(build.Path("sounds", name), clip);
    build.clips[name] = clip;
  }
  return true;
}

// --- objects of scenes and prefabs ---------------------------------------------------------------

/// A component class by name: an engine class, or a managed class of the game's assembly
/// ("Namespace.Class" or a bare class name); none when it does not exist yet.
struct ComponentClass {
  int32_t classID = -1;
  ScriptingClassPtr script = nullptr;
};

ComponentClass FindComponentClass(const std::string& name) {
  ComponentClass found;
  if (name.find('.') == std::string::npos) found.classID = ClassNameToID(name.c_str());
  if (found.classID >= 0) return found;
  const size_t dot = name.rfind('.');
  const std::string nameSpace = dot == std::string::npos ? "" : name.substr(0, dot);
  const std::string className = dot == std::string::npos ? name : name.substr(dot + 1);
  found.script = GetScriptingManager().FindClass(kGameAssembly, nameSpace.c_str(), className.c_str());
  if (found.script) found.classID = kGameBehaviourClassID;
  return found;
}

/// Makes the objects of a scene or prefab description, each with its components; a component
/// whose class does not exist is skipped and named in `missing` ("object: class"), which the
/// caller prints (a prefab with any is left out whole). Script behaviours get their script
/// asset, whose row the caller writes first.
struct MadeObjects {
  std::vector<GameObject*> objects;
  std::vector<GameObject*> roots;  // destroying a root destroys its children
  std::vector<std::pair<Component*, GameScript*>> behaviours;
  std::vector<std::string> missing;
  // Field values that do not read: a reference to an object or component the list does not
  // hold, or a value the field refuses. The description is wrong, so the build stops.
  std::vector<std::string> errors;
};

/// A scene value of a managed field: a text "@Object" names that object, "@Object:Class" its
/// component of the class (a reference by instance id, which the writer turns into a PPtr), and
/// an array of such texts a list of references; every other value is kept as it is. A reference
/// to a component whose class does not exist yet sets `skipped` (the caller skips the
/// description); one to an object or component the list does not hold sets `error`.
struct FieldPlaces {
  const std::map<std::string, GameObject*>& byName;
  const std::map<std::pair<std::string, std::string>, Component*>& components;
  const std::map<std::pair<std::string, std::string>, Component*>& shared;
  const std::set<std::pair<std::string, std::string>>& missing;  // (object, class) not made
};

Json SceneFieldValue(const Json& value, const FieldPlaces& places, bool& skipped, std::string& error) {
  if (value.is_array()) {
    Json list = Json::array();
    for (const Json& item : value) list.push_back(SceneFieldValue(item, places, skipped, error));
    return list;
  }
  // A nested record's members (a text mesh's settings) may name objects too.
  if (value.is_object()) {
    Json record = Json::object();
    for (const auto& [key, member] : value.items()) record[key] = SceneFieldValue(member, places, skipped, error);
    return record;
  }
  if (!value.is_string() || value.get<std::string>().rfind('@', 0) != 0) return value;
  const std::string text = value.get<std::string>().substr(1);
  const size_t colon = text.find(':');
  const std::string objectName = text.substr(0, colon);
  int32_t instanceID = 0;
  if (colon == std::string::npos) {
    const auto object = places.byName.find(objectName);
    if (object != places.byName.end()) instanceID = object->second->GetInstanceID();
  } else {
    const std::pair<std::string, std::string> key{objectName, text.substr(colon + 1)};
    if (const auto component = places.components.find(key); component != places.components.end())
      instanceID = component->second->GetInstanceID();
    else if (const auto widget = places.shared.find(key); widget != places.shared.end())
      instanceID = widget->second->GetInstanceID();
    else if (places.missing.count(key))
      skipped = true;
  }
  if (instanceID == 0 && !skipped && error.empty())
    error = (colon == std::string::npos ? "names no object of the list: "
                                        : "names no object with that component in the list: ") +
            value.get<std::string>();
  return Json{{"m_FileID", instanceID}, {"m_PathID", 0}};
}

MadeObjects MakeObjects(const Json& descriptions, const std::map<std::string, AudioClip*>& clips,
                        const std::map<std::pair<std::string, std::string>, Component*>& shared) {
  MadeObjects made;
  std::map<std::string, GameObject*> byName;
  std::map<std::pair<std::string, std::string>, Component*> components;  // (object, class) -> component
  std::set<std::pair<std::string, std::string>> notMade;                 // (object, class) skipped
  for (const Json& description : descriptions) {
    const std::string name = description["name"].get<std::string>();
    GameObject* object = MakeGameObjectWithComponents(name.c_str(), "Transform", nullptr);
    made.objects.push_back(object);
    byName[name] = object;
    if (description.contains("parent"))
      object->GetTransform()->SetParent(byName.at(description["parent"].get<std::string>())->GetTransform(), 0);
    else
      made.roots.push_back(object);
    // A local position (x, y[, z]), in the parent's units: design pixels under the UI root.
    if (description.contains("position")) {
      const Json& p = description["position"];
      object->GetTransform()->SetLocalPosition(
          Vector3f(p[0].get<float>(), p[1].get<float>(), p.size() > 2 ? p[2].get<float>() : 0.0f));
    }
    for (const Json& component : description["components"]) {
      const std::string className = component.get<std::string>();
      if (className == "Transform") continue;
      const ComponentClass klass = FindComponentClass(className);
      if (klass.classID < 0) {
        made.missing.push_back(name + ": " + className);
        notMade.insert({name, className});
        continue;
      }
      if (klass.script) {
        GameScript* script = CreateGameScript(klass.script);
        auto* behaviour = Create<GameBehaviour>(kGameBehaviourClassID);
        behaviour->SetScriptClass(klass.script);
        const int32_t index = object->GetComponentCount();
        object->ResizeComponentList(index + 1);
        object->SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
        behaviour->SetGameObjectInternal(object);
        made.behaviours.emplace_back(behaviour, script);
        components[{name, className}] = behaviour;
        continue;
      }
      CoreString error;
      Component* added = AddComponentByName(*object, className.c_str(), &error);
      if (!added) {
        made.missing.push_back(name + ": " + className);
        notMade.insert({name, className});
        continue;
      }
      components[{name, className}] = added;
      if (auto* box = dynamic_cast<BoxCollider*>(added); box && description.contains("collider")) {
        const Json& size = description["collider"]["size"];
        box->SetSize(Vector3f(size[0].get<float>(), size[1].get<float>(), size[2].get<float>()));
      }
      if (auto* camera = dynamic_cast<Camera*>(added); camera && description.contains("camera")) {
        const Json& settings = description["camera"];
        camera->ResetToDefaults();
        camera->SetOrthographic(settings.value("orthographic", false));
        camera->SetOrthographicSize(settings.value("size", 5.0f));
        // "clear": "depth" draws over the cameras before it (of lower "depth").
        camera->SetClearFlags(settings.value("clear", std::string()) == "depth" ? kCameraClearDepth
                                                                                : kCameraClearSolidColor);
        camera->SetDepth(settings.value("depth", 0.0f));
        const Json& c = settings["background"];
        camera->SetBackgroundColor(
            ColorRGBAf(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c[3].get<float>()));
        object->GetTransform()->SetLocalPosition(Vector3f(0, 0, settings.value("z", -10.0f)));
      }
      if (auto* source = dynamic_cast<AudioSource*>(added); source && description.contains("audio")) {
        const Json& audio = description["audio"];
        const auto clip = clips.find(audio["clip"].get<std::string>());
        if (clip != clips.end()) source->m_AudioClip = PPtr<AudioClip>(clip->second);
        source->m_Loop = audio.value("loop", false);
        source->m_Volume = 0.5f;
      }
    }
  }
  // The managed components' field values, once every object of the list exists: "fields" maps
  // a component class to its values, read as the engine reads JSON into managed fields.
  for (const Json& description : descriptions) {
    if (!description.contains("fields")) continue;
    const std::string name = description["name"].get<std::string>();
    const FieldPlaces places{byName, components, shared, notMade};
    for (const auto& [className, values] : description["fields"].items()) {
      if (notMade.count({name, className})) continue;  // a class that does not exist yet is skipped above
      const auto component = components.find({name, className});
      auto* behaviour = component == components.end() ? nullptr : dynamic_cast<GameBehaviour*>(component->second);
      if (!behaviour || !behaviour->GetInstance()) {
        made.errors.push_back("object " + name + ": fields of " + className +
                              ", which is not one of its script components");
        continue;
      }
      Json resolved = Json::object();
      std::string error;
      bool skipped = false;
      for (const auto& [field, value] : values.items()) {
        const std::string before = error;
        resolved[field] = SceneFieldValue(value, places, skipped, error);
        if (error != before) error = className + "." + field + " " + error;
      }
      if (skipped) {
        made.missing.push_back(name + ": " + className + " (a reference to a class that does not exist yet)");
        continue;
      }
      std::string text = resolved.dump();
      if (error.empty() && !JsonFromJsonOverwrite(text.data(), behaviour->GetInstance(), error))
        error = className + " fields do not read: " + error;
      if (!error.empty()) made.errors.push_back("object " + name + ": " + error);
    }
  }
  return made;
}

/// The rows of made objects: scripts first (each read before the behaviours naming it), then
/// every object with its components.
void AppendObjectRows(std::vector<ObjectRow>& rows, const MadeObjects& made,
                      std::vector<std::pair<int64_t, int64_t>>& behaviourScripts) {
  std::map<Component*, int64_t> scriptRows;
  for (const auto& [behaviour, script] : made.behaviours) {
    rows.emplace_back(int64_t(rows.size()) + 1, script);
    scriptRows[behaviour] = int64_t(rows.size());
  }
  for (GameObject* object : made.objects) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    for (int32_t c = 0; c < object->GetComponentCount(); ++c) {
      Component* component = &object->GetComponentAtIndex(c);
      rows.emplace_back(int64_t(rows.size()) + 1, component);
      if (const auto script = scriptRows.find(component); script != scriptRows.end())
        behaviourScripts.emplace_back(int64_t(rows.size()), script->second);
    }
  }
}

/// Made objects' rows appended to the resources (scripts first), their objects kept until the end.
void AddObjectsToResources(Build& build, MadeObjects& made) {
  std::vector<ObjectRow> rows;
  std::vector<std::pair<int64_t, int64_t>> scripts;
  AppendObjectRows(rows, made, scripts);
  const int64_t base = int64_t(build.resources.size());
  for (const auto& [pathID, object] : rows) build.resources.emplace_back(base + pathID, object);
  for (const auto& [behaviour, script] : scripts) build.resourceScripts.emplace_back(base + behaviour, base + script);
  build.objects.insert(build.objects.end(), made.roots.begin(), made.roots.end());
  for (const auto& entry : made.behaviours) build.made.push_back(entry.second);
}

/// A stand-in for a shader of the default resource file, placed at its local id there.
Shader* DefaultShader(Build& build, const std::string& resourceName) {
  if (const auto found = build.shaders.find(resourceName); found != build.shaders.end()) return found->second.first;
  std::string error;
  const int64_t localID = default_resources::PackedShaderLocalID(VELTO_PLAYER_SHADER_FOLDER, resourceName, error);
  if (localID == 0) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return nullptr;
  }
  auto* shader = Create<Shader>(kShaderClassID);
  build.shaders[resourceName] = {shader, localID};
  return shader;
}

/// The atlas's entries from its packer text ("n name" then "s x y width height", y from the top).
void AddAtlasEntries(Tarq::UIAtlas& atlas, const std::string& packer) {
  std::istringstream lines(packer);
  std::string name;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "n") in >> name;
    if (kind != "s" || name.empty()) continue;
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!(in >> x >> y >> w >> h)) continue;
    auto* entry = RuntimeApi::New<Tarq::UISpriteEntry>();
    entry->name = MakeManagedString(name.c_str());
    entry->SetRect(x, y, w, h);
    atlas.sprites->Add(entry);
    name.clear();
  }
}

/// A sprite-toolkit font over a baked glyph table ("line", "texture", "g code x y width height
/// left top advance"): one font unit a texel, every glyph looked up by its code, the glyph table's
/// first row (or the space) standing in for code 0, which the text mesh draws for a missing one.
bool ReadBakedTableIntoFont(Pliv::PlivFontData& font, const std::string& table) {
  namespace VE = VeltoEngine;
  font.formatVersion = 2;
  font.texelExtent = VE::Vector2{1.0f, 1.0f};
  font.lookupByCode = true;
  font.glyphs = ManagedArrayOf<Pliv::PlivGlyph*>::New(0);
  font.kerningPairs = ManagedArrayOf<Pliv::PlivKerningPair*>::New(0);
  auto* lookup = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, Pliv::PlivGlyph*>>();
  float width = 0, height = 0;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream record(line);
    std::string kind;
    record >> kind;
    if (kind == "line") {
      record >> font.lineAdvance;
    } else if (kind == "texture") {
      record >> width >> height;
    } else if (kind == "g") {
      int32_t code = 0;
      float x = 0, y = 0, w = 0, h = 0, left = 0, top = 0, advance = 0;
      if (!(record >> code >> x >> y >> w >> h >> left >> top >> advance) || code <= 0 || width <= 0 || height <= 0)
        continue;
      auto* glyph = RuntimeApi::New<Pliv::PlivGlyph>();
      glyph->cornerA = VE::Vector3{left, top, 0};
      glyph->cornerB = VE::Vector3{left + w, top - h, 0};
      glyph->texCornerA = VE::Vector3{x / width, 1 - y / height, 0};
      glyph->texCornerB = VE::Vector3{(x + w) / width, 1 - (y + h) / height, 0};
      glyph->advanceWidth = advance;
      lookup->set_Item(code, glyph);
    }
  }
  if (lookup->get_Count() == 0 || font.lineAdvance <= 0) return false;
  Pliv::PlivGlyph* space = nullptr;
  if (lookup->TryGetValue(' ', space)) lookup->set_Item(0, space);
  font.StoreGlyphLookup(lookup);
  return true;
}

/// The widget toolkit's shared assets of the sheet: each an object with an atlas (over an atlas
/// of the sheet, its entries from the packer text) or a bitmap font (over a baked font's glyph
/// table), on a material of a default-resources shader with the texture. Written into the
/// resources; scenes and prefabs name their components.
bool AddWidgetAssets(Build& build, const Json& sprites) {
  if (!sprites.contains("widget_assets")) return true;
  for (const Json& asset : sprites["widget_assets"]) {
    const std::string name = asset["object"].get<std::string>(), className = asset["class"].get<std::string>();
    const bool isAtlas = asset.contains("atlas");
    const std::string source = (isAtlas ? asset["atlas"] : asset["font"]).get<std::string>();
    const auto& sources = isAtlas ? build.atlases : build.fonts;
    const auto found = sources.find(source);
    if (found == sources.end()) {
      std::fprintf(stderr, "%s: the widget asset %s names no %s %s\n", kTool, name.c_str(), isAtlas ? "atlas" : "font",
                   source.c_str());
      return false;
    }
    const Json description = Json::array({Json{{"name", name}, {"components", Json::array({"Transform", className})}}});
    MadeObjects made = MakeObjects(description, build.clips, build.shared);
    Shader* shader = DefaultShader(build, asset["shader"].get<std::string>());
    auto* behaviour = made.behaviours.empty() ? nullptr : dynamic_cast<GameBehaviour*>(made.behaviours.front().first);
    if (!made.missing.empty() || !behaviour || !behaviour->GetInstance() || !shader) {
      std::fprintf(stderr, "%s: the widget asset %s cannot be made (class %s)\n", kTool, name.c_str(),
                   className.c_str());
      AddObjectsToResources(build, made);
      return false;
    }
    auto* material = Create<Material>(kMaterialClassID);
    material->SetName(name.c_str());
    material->SetShader(shader);
    material->GetSavedProperties().texEnvs[GetShaderPropertyId("_MainTex")].texture =
        found->second.first->GetInstanceID();
    auto* wrapper = static_cast<VeltoEngine::Material*>(GetOrCreateScriptingWrapper(material));
    bool ok = true;
    if (isAtlas) {
      auto* atlas = static_cast<Tarq::UIAtlas*>(behaviour->GetInstance());
      atlas->material = wrapper;
      AddAtlasEntries(*atlas, found->second.second);
    } else if (auto* textFont = ManagedCast<Pliv::PlivFontData>(behaviour->GetInstance())) {
      // The sprite toolkit's text meshes (the battle's nameplates) print in this one.
      textFont->material = wrapper;
      ok = ReadBakedTableIntoFont(*textFont, found->second.second);
    } else {
      auto* font = static_cast<Tarq::UIFont*>(behaviour->GetInstance());
      font->ownMaterial = wrapper;
      ok = font->ownFont->ReadBakedTable(MakeManagedString(found->second.second.c_str()));
    }
    build.AddResource("", material);
    for (const auto& entry : made.behaviours) build.widgetScripts.push_back(entry.second);
    // Two assets over one font share its texture: it is listed once.
    if (std::find(build.widgetAssets.begin(), build.widgetAssets.end(), found->second.first) ==
        build.widgetAssets.end())
      build.widgetAssets.push_back(found->second.first);
    build.widgetAssets.push_back(material);
    for (GameObject* object : made.objects) {
      build.widgetAssets.push_back(object);
      for (int32_t c = 0; c < object->GetComponentCount(); ++c)
        build.widgetAssets.push_back(&object->GetComponentAtIndex(c));
    }
    AddObjectsToResources(build, made);
    build.shared[{name, className}] = behaviour;
    if (!ok) {
      std::fprintf(stderr, "%s: the widget asset %s: the glyph table of %s does not read\n", kTool, name.c_str(),
                   source.c_str());
      return false;
    }
  }
  return true;
}

/// Each wrong field value of made objects on its own line; true when there is none.
bool ReportFieldErrors(const MadeObjects& made, const char* kind, const std::string& name) {
  for (const std::string& error : made.errors)
    std::fprintf(stderr, "%s: the %s %s: %s\n", kTool, kind, name.c_str(), error.c_str());
  return made.errors.empty();
}

/// The prefabs whose classes all exist, under their names in the prefabs' folder (the root
/// object); the others are skipped with one line each. False on a field value that does not
/// read (a reference to an object or component the prefab does not hold).
bool AddPrefabs(Build& build, const Json& prefabs) {
  for (const Json& prefab : prefabs["prefabs"]) {
    const std::string name = prefab["name"].get<std::string>();
    MadeObjects made = MakeObjects(prefab["objects"], build.clips, build.shared);
    if (made.missing.empty() && !ReportFieldErrors(made, "prefab", name)) {
      AddObjectsToResources(build, made);  // destroyed with the build
      return false;
    }
    if (!made.missing.empty()) {
      std::string classes;
      for (const std::string& missing : made.missing) classes += (classes.empty() ? "" : ", ") + missing;
      std::printf("%s: skipping the prefab %s: its classes do not exist yet (%s)\n", kTool, name.c_str(),
                  classes.c_str());
      for (GameObject* object : made.roots) DestroyObjectChecked(object, 0);
      for (const auto& entry : made.behaviours) DestroyObject(entry.second);
      continue;
    }
    build.listed.emplace_back(Lower(build.Path("prefabs", name)), made.objects.front());
    // A load by path brings in the prefab's scripts and the widget assets first: nothing they
    // name is read while the prefab is.
    std::vector<PPtr<Object>> needed;
    for (const auto& entry : made.behaviours) needed.push_back(PPtr<Object>(entry.second));
    for (Object* object : build.widgetScripts) needed.push_back(PPtr<Object>(object));
    for (Object* object : build.widgetAssets) needed.push_back(PPtr<Object>(object));
    build.dependencies.push_back({made.objects.front(), needed});
    AddObjectsToResources(build, made);
  }
  return true;
}

/// The game's settings asset: a script object of the sheet's settings class with the sheet's
/// field values (read as the engine reads JSON into managed fields), listed under the settings
/// resource name; skipped with one line while the class does not exist.
bool AddSettingsAsset(Build& build, const Json& scenes, const Json& patterns) {
  if (!scenes.contains("settings_asset")) return true;
  const Json& asset = scenes["settings_asset"];
  std::string resource;
  for (const Json& text : patterns["texts"])
    if (text["role"] == "settings_resource") resource = text["text"].get<std::string>();
  const std::string className = asset["class"].get<std::string>();
  const ComponentClass klass = FindComponentClass(className);
  if (!klass.script || resource.empty()) {
    std::printf("%s: skipping the settings asset: its class %s does not exist yet\n", kTool, className.c_str());
    return true;
  }
  GameScript* script = CreateGameScript(klass.script);
  auto* behaviour = Create<GameBehaviour>(kGameBehaviourClassID);
  behaviour->SetScriptClass(klass.script);
  if (!script || !behaviour->GetInstance()) return false;
  behaviour->SetName(resource.c_str());
  std::string fields = asset["fields"].dump();
  std::string error;
  if (!JsonFromJsonOverwrite(fields.data(), behaviour->GetInstance(), error)) {
    std::fprintf(stderr, "%s: the settings asset's fields do not read: %s\n", kTool, error.c_str());
    return false;
  }
  const int64_t base = int64_t(build.resources.size());
  build.resources.emplace_back(base + 1, script);
  build.resources.emplace_back(base + 2, behaviour);
  build.resourceScripts.emplace_back(base + 2, base + 1);
  build.listed.emplace_back(Lower(resource), behaviour);
  // The script is read before the asset that names it: a load by path brings it in first.
  build.dependencies.push_back({behaviour, {PPtr<Object>(script)}});
  build.made.push_back(behaviour);
  build.made.push_back(script);
  return true;
}

// --- the serialized files ------------------------------------------------------------------------

bool WriteRows(const std::string& path, const std::vector<ObjectRow>& rows, ObjectPlaces& places,
               SerializedFileWriter& writer, const std::vector<std::pair<int64_t, int64_t>>& behaviourScripts) {
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  for (const auto& [pathID, object] : rows) {
    int16_t scriptType = -1;
    for (const auto& [behaviourPath, scriptPath] : behaviourScripts)
      if (behaviourPath == pathID) scriptType = writer.AddScriptType(0, scriptPath);
    AddObjectRow(writer, pathID, *object, places, scriptType);
  }
  return writer.WriteToFile(path);
}

bool WriteResources(Build& build) {
  SerializedFileWriter writer;
  ObjectPlaces places;
  // The materials' shaders are the default resource file's.
  if (!build.shaders.empty()) {
    const int32_t defaults = writer.AddExternal(kDefaultResourceFile);
    for (const auto& [name, placed] : build.shaders) places.Map(*placed.first, defaults, placed.second);
  }
  return WriteRows(build.folder + "/" + kResourcesFileName, build.resources, places, writer, build.resourceScripts);
}

bool WriteGlobalManagers(Build& build, const Json& scenes) {
  static constexpr int32_t kSlots[] = {
      kPlayerSettingsSlot,  kInputManagerSlot,  kGraphicsSettingsSlot, kPhysicsManagerSlot,
      kTimeManagerSlot,     kBuildSettingsSlot, kQualitySettingsSlot,  kRuntimeInitializeOnLoadManagerSlot,
      kAssemblyManagerSlot, kAudioManagerSlot,  kScriptMapperSlot,     kNetworkManagerSlot,
      kResourceManagerSlot};
  SerializedFileWriter writer;
  ObjectPlaces places;
  const int32_t resourcesFile = writer.AddExternal(kResourcesFileName);
  for (const auto& [pathID, object] : build.resources) places.Map(*object, resourcesFile, pathID);
  // The shaders the game finds by name at run time: the sprite toolkit's collections made from
  // the atlases (the battle units), the texture widgets (the battle minimap) and the widget
  // shader's variants for widgets under one to four clipping panels (the scrolled lists).
  const std::pair<const char*, const char*> lookedUp[] = {
      {"Sprites/Default", "Sprites-Default.shader"},
      {"Tarq/Unlit/Texture", "TarqTexture.shader"},
      {"Hidden/Tarq/Unlit/Transparent Colored 1", "TarqWidget-Clip1.shader"},
      {"Hidden/Tarq/Unlit/Transparent Colored 2", "TarqWidget-Clip2.shader"},
      {"Hidden/Tarq/Unlit/Transparent Colored 3", "TarqWidget-Clip3.shader"},
      {"Hidden/Tarq/Unlit/Transparent Colored 4", "TarqWidget-Clip4.shader"}};
  std::vector<std::pair<std::string, Shader*>> named;
  const int32_t defaults = writer.AddExternal(kDefaultResourceFile);
  for (const auto& [shaderName, resource] : lookedUp) {
    Shader* shader = DefaultShader(build, resource);
    if (!shader) return false;
    places.Map(*shader, defaults, build.shaders[resource].second);
    named.emplace_back(shaderName, shader);
  }
  std::vector<ObjectRow> rows;
  std::vector<Object*> managers;
  for (int32_t slot : kSlots) {
    Object* manager = Create<Object>(GetManagerTable().classIDs[slot]);
    if (!manager) return false;
    manager->ResetToDefaults();
    if (slot == kBuildSettingsSlot) {
      auto* settings = static_cast<BuildSettings*>(manager);
      for (const Json& scene : scenes["scenes"])
        settings->scenes.push_back(AlignedString(scene["path"].get<std::string>().c_str()));
      if (build.metalFirst) settings->m_GraphicsAPIs.push_back(16);
      settings->m_GraphicsAPIs.push_back(11);
      settings->m_GraphicsAPIs.push_back(8);
    }
    if (slot == kQualitySettingsSlot && build.anisotropyPerTexture)
      for (QualitySetting& level : static_cast<QualitySettings*>(manager)->GetLevels()) level.anisotropicTextures = 1;
    if (slot == kAssemblyManagerSlot)
      static_cast<AssemblyManager*>(manager)->SetAssemblyNames(
          {AlignedString("VeltoEngine.dll"), AlignedString(kGameAssembly)});
    if (slot == kPlayerSettingsSlot) static_cast<PlayerSettings*>(manager)->submitAnalytics = false;
    if (slot == kScriptMapperSlot)
      for (const auto& [shaderName, shader] : named)
        static_cast<ScriptMapper*>(manager)->AddShader(shader->GetInstanceID(), shaderName.c_str());
    if (slot == kResourceManagerSlot) {
      // Sorted by path, then by the order the resources were made, so the file does not depend
      // on instance ids.
      std::stable_sort(build.listed.begin(), build.listed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [path, object] : build.listed)
        static_cast<ResourceManager*>(manager)->AddResource(path.c_str(), object);
      for (const auto& [asset, needed] : build.dependencies)
        static_cast<ResourceManager*>(manager)->AddDependencies(asset, needed);
    }
    rows.emplace_back(int64_t(slot) + 1, manager);
    managers.push_back(manager);
  }
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  for (const auto& [pathID, object] : rows) AddObjectRow(writer, pathID, *object, places);
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  const bool ok = writer.WriteToFile(build.folder + "/" + kGlobalGameManagersFileName) &&
                  WriteObjectsToFile(build.folder + "/" + kGlobalGameManagersAssetsFileName, {{1, preload}});
  for (Object* manager : managers) DestroyObject(manager);
  DestroyObject(preload);
  return ok;
}

/// "level<n>" and "sharedassets<n>.assets" for the sheet's scenes in build order ("level0", the
/// first, is loaded at start-up), each with the components whose classes exist.
bool WriteScenes(Build& build, const Json& scenes) {
  for (size_t index = 0; index < scenes["scenes"].size(); ++index) {
    const Json& scene = scenes["scenes"][index];
    const std::string path = scene["path"].get<std::string>();
    MadeObjects made = MakeObjects(scene["objects"], build.clips, build.shared);
    for (const std::string& missing : made.missing)
      std::printf("%s: scene %s: skipping %s: its class does not exist yet\n", kTool, path.c_str(), missing.c_str());
    if (!ReportFieldErrors(made, "scene", path)) {
      build.objects.insert(build.objects.end(), made.roots.begin(), made.roots.end());
      for (const auto& entry : made.behaviours) build.made.push_back(entry.second);
      return false;
    }
    std::vector<ObjectRow> rows;
    std::vector<std::pair<int64_t, int64_t>> scripts;
    AppendObjectRows(rows, made, scripts);
    SerializedFileWriter writer;
    ObjectPlaces places;
    const int32_t resourcesFile = writer.AddExternal(kResourcesFileName);
    for (const auto& [pathID, object] : build.resources) places.Map(*object, resourcesFile, pathID);
    const std::string number = std::to_string(index);
    const bool ok = WriteRows(build.folder + "/level" + number, rows, places, writer, scripts);
    build.objects.insert(build.objects.end(), made.roots.begin(), made.roots.end());
    for (const auto& entry : made.behaviours) build.made.push_back(entry.second);
    // The scene's preload list: the widget assets its objects name, read before them.
    PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
    for (Object* object : build.widgetScripts) preload->m_Assets.push_back(PPtr<Object>(object));
    for (Object* object : build.widgetAssets) preload->m_Assets.push_back(PPtr<Object>(object));
    SerializedFileWriter sharedWriter;
    ObjectPlaces sharedPlaces;
    const int32_t sharedResources = sharedWriter.AddExternal(kResourcesFileName);
    for (const auto& [pathID, object] : build.resources) sharedPlaces.Map(*object, sharedResources, pathID);
    sharedPlaces.Map(*preload, 0, 1);
    AddObjectRow(sharedWriter, 1, *preload, sharedPlaces);
    const bool shared = sharedWriter.WriteToFile(build.folder + "/sharedassets" + number + ".assets");
    DestroyObject(preload);
    if (!ok || !shared) return false;
  }
  return true;
}

bool WriteBundleInfo(const std::string& folder) {
  FILE* file = std::fopen((folder + "/Info.json").c_str(), "wb");
  if (!file) return false;
  const char text[] =
      "{\n  \"CFBundleIdentifier\": \"com.velto.battle\",\n  \"CFBundleVersion\": \"1.0\",\n"
      "  \"CFBundleShortVersionString\": \"1.0\"\n}\n";
  const bool ok = std::fwrite(text, 1, sizeof text - 1, file) == sizeof text - 1;
  return std::fclose(file) == 0 && ok;
}

bool WriteGameData(const std::string& folder, const std::string& sheet, bool metalFirst, bool anisotropyPerTexture) {
  Json tables, localisation, sprites, sounds, scenes, prefabs, patterns;
  if (!ReadSheetFile(sheet, "tables.json", tables) || !ReadSheetFile(sheet, "localisation.json", localisation) ||
      !ReadSheetFile(sheet, "sprites.json", sprites) || !ReadSheetFile(sheet, "sounds.json", sounds) ||
      !ReadSheetFile(sheet, "scenes.json", scenes) || !ReadSheetFile(sheet, "prefabs.json", prefabs) ||
      !ReadSheetFile(sheet, "patterns.json", patterns))
    return false;
  Build build;
  build.folder = folder;
  build.metalFirst = metalFirst;
  build.anisotropyPerTexture = anisotropyPerTexture;
  try {
    for (const Json& entry : scenes["resource_folders"])
      build.resourceFolders[entry["role"].get<std::string>()] = entry["path"].get<std::string>();
    if (!AddTables(build, tables, patterns) || !AddLocalisation(build, localisation) ||
        !AddLanguageTable(build, patterns) || !AddAtlases(build, sprites) || !AddTextures(build, sprites, patterns) ||
        !AddFonts(build, sprites, localisation) || !AddSounds(build, sounds) || !AddWidgetAssets(build, sprites))
      return false;
    if (!AddPrefabs(build, prefabs)) return false;
    if (!AddSettingsAsset(build, scenes, patterns)) return false;
    return WriteScenes(build, scenes) && WriteResources(build) && WriteGlobalManagers(build, scenes) &&
           WriteBundleInfo(folder);
  } catch (const std::out_of_range& e) {
    std::fprintf(stderr, "%s: the sheet names no resource folder of a kind: %s\n", kTool, e.what());
    return false;
  } catch (const Json::exception& e) {
    std::fprintf(stderr, "%s: the sheet is not as expected: %s\n", kTool, e.what());
    return false;
  }
}
}  // namespace

int main(int argc, char** argv) {
  bool metalFirst = false, anisotropyPerTexture = false, known = argc >= 3;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--metal") == 0)
      metalFirst = true;
    else if (std::strcmp(argv[i], "--anisotropy-per-texture") == 0)
      anisotropyPerTexture = true;
    else
      known = false;
  }
  if (!known) {
    std::fprintf(stderr, "usage: %s <data folder> <sheet folder> [--metal] [--anisotropy-per-texture]\n", argv[0]);
    return 2;
  }
  InitializeRuntime();
  const char* runtimeArguments[] = {argv[0]};
  InitializeScriptingRuntime("", "", 1, runtimeArguments);
  RegisterPlayerClasses();
  RegisterServicesSettingsClasses();
  RegisterAudioClasses();
  RegisterLoadingClasses();
  RegisterNetworkingClasses();
  RegisterPhysicsClasses();  // the scenes' colliders
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // The game's assembly is open, so the sheet's managed component classes can be found.
  auto* assemblies = Create<AssemblyManager>(kAssemblyManagerClassID);
  bool ok = assemblies != nullptr;
  if (ok) {
    assemblies->ResetToDefaults();
    assemblies->SetAssemblyNames({AlignedString("VeltoEngine.dll"), AlignedString(kGameAssembly)});
    assemblies->LoadAssemblies();
    assemblies->InitializeCommonClasses();
    assemblies->RebuildManagedClassTable();
    SetManagerInSlot(kAssemblyManagerSlot, assemblies);
    ok = WriteGameData(argv[1], argv[2], metalFirst, anisotropyPerTexture);
  }
  if (!ok) std::fprintf(stderr, "%s: could not write the game's data folder %s\n", kTool, argv[1]);
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  CleanupRuntime();
  return ok ? 0 : 1;
}
