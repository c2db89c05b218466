// velto_make_player_data <folder> [--corrupt <file name>]: writes the player's start-up data
// folder with the serialized-file writer: "globalgamemanagers" (the settings managers of the
// first start-up phase, the time manager and the scripting manager with the game's assemblies,
// each at its slot's path id), "globalgamemanagers.assets" (the preload data), "level0" (a few
// game objects in a small hierarchy, two of them with script behaviours, and their script
// assets) and "sharedassets0.assets" (its preload data). With --corrupt the named file is cut
// inside its header, for the tests of a corrupt data folder.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tools/PlayerData/Scripts/BattleScripts.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {
/// The one scene of the build, stored in "level0".
constexpr const char* kFirstScenePath = "Assets/Scenes/Battle.scene";

template <class T>
T* Create(int32_t classID) {
  return static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

bool WriteGlobalManagers(const std::string& folder) {
  // The managers of the first start-up phase and the time manager, each at its slot + 1.
  static constexpr int32_t kSlots[] = {kPlayerSettingsSlot, kInputManagerSlot,   kGraphicsSettingsSlot,
                                       kTimeManagerSlot,    kBuildSettingsSlot,  kQualitySettingsSlot,
                                       kRuntimeInitializeOnLoadManagerSlot, kAssemblyManagerSlot, kAudioManagerSlot};
  std::vector<ObjectRow> rows;
  std::vector<Object*> made;
  for (int32_t slot : kSlots) {
    Object* manager = Create<Object>(GetManagerTable().classIDs[slot]);
    if (!manager) return false;
    manager->ResetToDefaults();
    if (slot == kBuildSettingsSlot) {
      auto* build = static_cast<BuildSettings*>(manager);
      build->scenes.push_back(AlignedString(kFirstScenePath));
      // OpenGL ES 3, then OpenGL ES 2 (the device codes 11 and 8).
      build->m_GraphicsAPIs.push_back(11);
      build->m_GraphicsAPIs.push_back(8);
    }
    if (slot == kAssemblyManagerSlot)
      static_cast<AssemblyManager*>(manager)->SetAssemblyNames(
          {AlignedString("VeltoEngine.dll"), AlignedString("Assembly-CSharp.dll")});
    rows.emplace_back(int64_t(slot) + 1, manager);
    made.push_back(manager);
  }
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  const bool ok = WriteObjectsToFile(folder + "/" + kGlobalGameManagersFileName, rows) &&
                  WriteObjectsToFile(folder + "/" + kGlobalGameManagersAssetsFileName, {{1, preload}});
  for (Object* object : made) DestroyObject(object);
  DestroyObject(preload);
  return ok;
}

bool WriteFirstLevel(const std::string& folder) {
  // Ground, and a Player with two children: every game object and transform in one file. The
  // Player carries a Sentry script and its Weapon a Lookout. A Main Camera, looking along +z,
  // clears the screen to the battle's dark blue.
  std::vector<GameObject*> objects;
  for (const char* name : {"Ground", "Player", "Weapon", "Shadow"})
    objects.push_back(MakeGameObjectWithComponents(name, "Transform", nullptr));
  GameObject* cameraObject = MakeGameObjectWithComponents("Main Camera", "Transform", "Camera", nullptr);
  auto* camera = static_cast<Camera*>(cameraObject->QueryComponentDerivedFrom(kCameraClassID));
  if (!camera) return false;
  camera->ResetToDefaults();
  camera->SetClearFlags(kCameraClearSolidColor);
  camera->SetBackgroundColor(ColorRGBAf(0.125f, 0.25f, 0.5f, 1.0f));
  objects[2]->GetTransform()->SetParent(objects[1]->GetTransform(), 0);
  objects[3]->GetTransform()->SetParent(objects[1]->GetTransform(), 0);
  struct ScriptedObject {
    GameObject* object;
    ScriptingClassPtr klass;
  };
  const ScriptedObject scripted[] = {{objects[1], ClassOf<Battle::Sentry>()}, {objects[2], ClassOf<Battle::Lookout>()}};
  // The scripts come first, so each is read before the behaviours that name it.
  std::vector<ObjectRow> rows;
  std::vector<GameScript*> scripts;
  for (const ScriptedObject& entry : scripted) {
    GameScript* script = CreateGameScript(entry.klass);
    if (!script) return false;
    scripts.push_back(script);
    rows.emplace_back(int64_t(rows.size()) + 1, script);
  }
  for (GameObject* object : objects) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    rows.emplace_back(int64_t(rows.size()) + 1, object->GetTransform());
  }
  rows.emplace_back(int64_t(rows.size()) + 1, cameraObject);
  rows.emplace_back(int64_t(rows.size()) + 1, cameraObject->GetTransform());
  rows.emplace_back(int64_t(rows.size()) + 1, camera);
  std::vector<std::pair<int64_t, int64_t>> behaviourScripts;  // behaviour path id, script path id
  for (size_t i = 0; i < std::size(scripted); ++i) {
    const ScriptedObject& entry = scripted[i];
    // Attached as stored data, without waking it: its messages are the player's to call.
    auto* behaviour = Create<GameBehaviour>(kGameBehaviourClassID);
    if (!behaviour) return false;
    behaviour->SetScriptClass(entry.klass);
    const int32_t index = entry.object->GetComponentCount();
    entry.object->ResizeComponentList(index + 1);
    entry.object->SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
    behaviour->SetGameObjectInternal(entry.object);
    rows.emplace_back(int64_t(rows.size()) + 1, behaviour);
    behaviourScripts.emplace_back(int64_t(rows.size()), int64_t(i) + 1);
  }

  ObjectPlaces places;
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  SerializedFileWriter writer;
  for (const auto& [pathID, object] : rows) {
    int16_t scriptType = -1;
    for (const auto& [behaviourPath, scriptPath] : behaviourScripts)
      if (behaviourPath == pathID) scriptType = writer.AddScriptType(0, scriptPath);
    AddObjectRow(writer, pathID, *object, places, scriptType);
  }
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  const bool ok = writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
                  WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, {{1, preload}});
  DestroyObjectChecked(objects[0], 0);
  DestroyObjectChecked(objects[1], 0);
  DestroyObjectChecked(cameraObject, 0);
  for (GameScript* script : scripts) DestroyObject(script);
  DestroyObject(preload);
  return ok;
}

// The bundle's information keys, which the player reads from "Info.json" in the data folder.
bool WriteBundleInfo(const std::string& folder) {
  FILE* file = std::fopen((folder + "/Info.json").c_str(), "wb");
  if (!file) return false;
  const char text[] =
      "{\n  \"CFBundleIdentifier\": \"com.velto.battle\",\n  \"CFBundleVersion\": \"1.0\",\n"
      "  \"CFBundleShortVersionString\": \"1.0\"\n}\n";
  const bool ok = std::fwrite(text, 1, sizeof text - 1, file) == sizeof text - 1;
  return std::fclose(file) == 0 && ok;
}

bool Corrupt(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const unsigned char cut[12] = {0, 0, 0, 30, 0, 0, 0, 64, 0, 0, 0, 17};
  const bool ok = std::fwrite(cut, 1, sizeof cut, file) == sizeof cut;
  return std::fclose(file) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--corrupt") == 0)) {
    std::fprintf(stderr, "usage: %s <folder> [--corrupt <file name>]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  InitializeRuntime();
  // The scripts' managed classes name the script assets and make the behaviours' instances.
  const char* runtimeArguments[] = {argv[0]};
  InitializeScriptingRuntime("", "", 1, runtimeArguments);
  RegisterPlayerClasses();
  RegisterAudioClasses();
  RegisterLoadingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();

  bool ok = WriteGlobalManagers(folder) && WriteFirstLevel(folder) && WriteBundleInfo(folder);
  if (ok && argc == 4) ok = Corrupt(folder + "/" + argv[3]);
  if (!ok) std::fprintf(stderr, "%s: could not write the data folder %s\n", argv[0], folder.c_str());

  CleanupObjectModel();
  ShutdownScriptingRuntime();
  CleanupRuntime();
  return ok ? 0 : 1;
}
