/*
 * Builds a level of clickable colliders in memory, numbers its objects, writes them to two files
 * and destroys them again. A script class's position in one list ties the steps together: it
 * selects the class to attach, is remembered beside each behaviour, and gives the path ID of the
 * stored script. The objects must be complete before they are numbered, since the component lists
 * are read at that point. A failed attachment or write makes the result false but still runs the
 * clean-up at the end.
 */
#include "tools/PlayerData/UIEventsScene.h"

#include <utility>
#include <vector>

#include "Managed/UI/EventSystems/EventSystems.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "tools/PlayerData/Scripts/UIEventProbe.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

/// A script behaviour of the class on the object, as stored data (its messages are the
/// player's to call); null when the class gives no instance.
GameBehaviour* AttachScript(GameObject& object, ScriptingClassPtr klass) {
  auto* behaviour = static_cast<GameBehaviour*>(
      CreateObjectFromClassID(kGameBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!behaviour) return nullptr;
  behaviour->SetScriptClass(klass);
  // Tested before the object's component list is touched, so a class without an instance leaves
  // the object as it was.
  if (!behaviour->GetInstance()) return nullptr;
  // The old count is the index of the new last slot: on an object that has only its Transform the
  // behaviour goes into slot 1.
  const int32_t index = object.GetComponentCount();
  object.ResizeComponentList(index + 1);
  object.SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
  // The link is made in both directions by hand: the component entry leads from the object to the
  // behaviour, and this leads back.
  behaviour->SetGameObjectInternal(&object);
  return behaviour;
}

}  // namespace

/// The camera is orthographic, 5 units half-height at z -10: on the 640 x 480 view one world
/// unit is 48 pixels and the view's centre (320, 240) is the world's origin. Two buttons left
/// and right, a slider below (unit box colliders, the 3D raycaster's), a badge above (a 2D box
/// collider, the 2D raycaster's).
bool WriteUIEventsLevel(const std::string& folder) {
  namespace ES = VeltoEngine::EventSystems;
  // The order is part of the data: the attach calls use the indices 0 to 3, the boxes use 4 and 5,
  // and the script at index i is stored under path ID i + 1. Inserting a class in the middle
  // shifts all of these.
  const std::vector<ScriptingClassPtr> classes = {ClassOf<ES::EventSystem>(),       ClassOf<ES::TouchInputModule>(),
                                                  ClassOf<ES::PhysicsRaycaster>(),  ClassOf<ES::Physics2DRaycaster>(),
                                                  ClassOf<Battle::UIButtonProbe>(), ClassOf<Battle::UIDragProbe>()};
  std::vector<GameScript*> scripts;
  for (ScriptingClassPtr klass : classes) {
    GameScript* script = CreateGameScript(klass);
    if (!script) return false;
    scripts.push_back(script);
  }
  GameObject* eventSystem = MakeGameObjectWithComponents("EventSystem", "Transform", nullptr);
  GameObject* cameraObject = MakeGameObjectWithComponents("Main Camera", "Transform", "Camera", nullptr);
  cameraObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, -10));
  if (auto* camera = static_cast<Camera*>(cameraObject->QueryComponentExactClass(kCameraClassID))) {
    camera->ResetToDefaults();
    camera->SetOrthographic(true);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
  }
  struct Box {
    const char* name;
    const char* collider;
    Vector3f position;
    // Index into the class list: 4 is the button probe, 5 the drag probe.
    size_t probe;
  };
  // At 48 pixels a unit, "Left Button" at x = -3 is centred on pixel 320 - 144 = 176 and covers
  // 152..200 across. Scripted touches have to fall inside such ranges, so moving a box means
  // moving its touches too.
  const Box boxes[] = {{"Left Button", "BoxCollider", {-3, 0, 0}, 4},
                       {"Right Button", "BoxCollider", {3, 0, 0}, 4},
                       {"Slider", "BoxCollider", {0, -3, 0}, 5},
                       {"Badge", "BoxCollider2D", {0, 3, 0}, 4}};
  std::vector<GameObject*> objects = {eventSystem, cameraObject};
  // Remembers which class each behaviour was made from; the rows need it later to name the
  // behaviour's script.
  std::vector<std::pair<GameBehaviour*, size_t>> behaviours;
  auto attach = [&](GameObject& object, size_t script) {
    GameBehaviour* behaviour = AttachScript(object, classes[script]);
    if (behaviour) behaviours.emplace_back(behaviour, script);
    return behaviour != nullptr;
  };
  // The first failure stops further attachments, here and in the loop below.
  bool ok = attach(*eventSystem, 0) && attach(*eventSystem, 1) && attach(*cameraObject, 2) && attach(*cameraObject, 3);
  for (const Box& box : boxes) {
    GameObject* object = MakeGameObjectWithComponents(box.name, "Transform", box.collider, nullptr);
    object->GetTransform()->SetLocalPosition(box.position);
    // Each box is listed even after a failed attachment, so that the clean-up at the end reaches
    // it.
    objects.push_back(object);
    ok = ok && attach(*object, box.probe);
  }

  std::vector<ObjectRow> rows;
  // Path IDs are the row count plus one. The six scripts come first and take 1 to 6, which the
  // script lookup below depends on; "EventSystem" follows with 7 and its components with 8 to 10.
  for (GameScript* script : scripts) rows.emplace_back(int64_t(rows.size()) + 1, script);
  for (GameObject* object : objects) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    for (int32_t c = 0; c < object->GetComponentCount(); ++c)
      rows.emplace_back(int64_t(rows.size()) + 1, &object->GetComponentAtIndex(c));
  }
  SerializedFileWriter writer;
  ObjectPlaces places;
  // A full pass of its own before any row is written, because references run both ways: an object
  // names its components, which have higher path IDs, and they name the object.
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  for (const auto& [pathID, object] : rows) {
    // Stays -1 for every row that is not one of the attached behaviours. For those, the script's
    // path ID is its class index plus one, so a button probe (index 4) refers to path ID 5.
    int16_t scriptType = -1;
    for (const auto& [behaviour, script] : behaviours)
      if (object == behaviour) scriptType = writer.AddScriptType(0, int64_t(script) + 1);
    AddObjectRow(writer, pathID, *object, places, scriptType);
  }
  // Nothing is added to the preload data: it is the one object of the shared assets file, at path
  // ID 1.
  auto* preload =
      static_cast<PreloadData*>(CreateObjectFromClassID(kPreloadDataClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The conditions run from left to right, so nothing is written after an earlier failure, and the
  // shared assets are written only once the level has been.
  ok = ok && preload && writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
       WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, {{1, preload}});
  // Destruction has to wait until here, since the rows hold plain pointers to these objects while
  // the files are written.
  for (GameObject* object : objects) DestroyObjectChecked(object, 0);
  for (GameScript* script : scripts) DestroyObject(script);
  if (preload) DestroyObject(preload);
  return ok;
}
