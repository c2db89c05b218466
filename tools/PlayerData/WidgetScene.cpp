/*
 * Builds a level in which clicking a button opens or closes an animated menu and plays a sound,
 * then writes it and destroys the objects. The menu's clip and texture are made in code, while the
 * sound is described from a container that must already be in the output folder. Scripts are
 * attached by their index in a class list, their instances' fields are filled in, and only then
 * are the objects numbered and written. The sound goes into the shared assets file and everything
 * else into the level, so the level refers to it across files.
 */
#include "tools/PlayerData/WidgetScene.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/WidgetMenuProbe.h"
#include "tools/PlayerData/Scripts/WidgetScreens.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

// The cast is unchecked: the class ID passed must be the one that belongs to T.
template <class T>
T* CreateWidgetAsset(int32_t classID) {
  return static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

// Fields of script instances hold managed wrappers and not native objects, so each native object
// is converted through this before it is assigned.
template <class T>
T* WrapperOf(Object* object) {
  return static_cast<T*>(GetOrCreateScriptingWrapper(object));
}

/// The click of the packed sound container (its first sound), decoded at load; none when the
/// folder has no container.
AudioClip* MakeClickClip(const std::string& folder) {
  // Used twice: as the file to read here and as the source name stored in the clip, without the
  // folder.
  const char* const kResource = "sharedassets0.resource";
  FILE* file = std::fopen((folder + "/" + kResource).c_str(), "rb");
  // A missing container is not an error: the caller goes on with a null click and writes a level
  // without the sound.
  if (!file) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  // Reads up to 64 KiB at a time and appends only the n bytes actually read; a count of 0, at the
  // end or on an error, ends the loop.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  // Bytes that parse but are not a container, or a container with no sounds, also count as no
  // click; the last test is what allows parts[0] below.
  if (FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container) != FMOD_OK || !container || parts.empty())
    return nullptr;
  auto* clip = CreateWidgetAsset<AudioClip>(AudioClip::kClassID);
  clip->SetName("Click");
  clip->m_LoadType = 0;
  clip->m_CompressionFormat = 0;
  clip->m_Channels = parts[0]->channels;
  clip->m_Frequency = parts[0]->rate;
  clip->m_BitsPerSample = 16;
  // Length in seconds is frames over rate: 4410 frames at 44100 a second give 0.1. The casts keep
  // the division from being an integer one, which would give 0 here.
  clip->m_Length = static_cast<float>(parts[0]->frames) / static_cast<float>(parts[0]->rate);
  clip->m_SubsoundIndex = 0;
  clip->m_Resource.m_Source = kResource;
  // The size is that of the whole container, not of one sound; the subsound index of 0 picks the
  // sound inside it.
  clip->m_Resource.m_Size = bytes.size();
  return clip;
}

/// The menu's clip: its scale grows from a twentieth to whole in a quarter of a second (played
/// backward to close), along a straight line.
AnimationClip* MakeMenuClip() {
  auto* clip = CreateWidgetAsset<AnimationClip>(AnimationClip::kClassID);
  clip->SetName("Menu");
  Vector3Curve curve;
  const Vector3f from(0.05f, 0.05f, 1.0f), to(1.0f, 1.0f, 1.0f);
  // The change divided by the 0.25 seconds it takes, hence times 4: (1 - 0.05) * 4 = 3.8 a second
  // for x and y, 0 for z. Using this slope on both sides of both keys makes the cubic between them
  // a straight line, so the scale is 0.525 at 0.125 seconds. A new duration needs a new factor.
  const Vector3f slope = (to - from) * 4.0f;
  const KeyframeTpl<Vector3f> keys[2] = {{0.0f, from, slope, slope}, {0.25f, to, slope, slope}};
  curve.curve.Assign(keys, keys + 2);
  // The curve is complete before it is pushed, because the list stores a copy.
  clip->GetScaleCurves().push_back(curve);
  clip->NotifyChanged();
  return clip;
}

// A single opaque colour over 2 x 2 texels, so stretching it over the menu shows no pattern. If
// the pixel storage cannot be set up, the texture is returned named but unfilled.
Texture2D* MakeMenuTexture() {
  auto* texture = CreateWidgetAsset<Texture2D>(kTexture2DClassID);
  texture->SetName("Menu Backdrop");
  if (!texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0)) return texture;
  const std::vector<ColorRGBA32> texels(4, ColorRGBA32(230, 120, 60, 255));
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(0);
  return texture;
}

/// A script behaviour of the class on the object, as stored data.
GameBehaviour* AttachWidgetScript(GameObject& object, ScriptingClassPtr klass) {
  auto* behaviour = CreateWidgetAsset<GameBehaviour>(kGameBehaviourClassID);
  if (!behaviour) return nullptr;
  behaviour->SetScriptClass(klass);
  // Checked while the object is still unchanged, so a class that yields no instance adds no
  // component.
  if (!behaviour->GetInstance()) return nullptr;
  // The behaviour is appended, so components keep the order in which they are attached.
  const int32_t index = object.GetComponentCount();
  object.ResizeComponentList(index + 1);
  object.SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
  behaviour->SetGameObjectInternal(&object);
  return behaviour;
}

// Null passes straight through, which lets the result of an attachment be converted at once and
// tested later together with the others.
template <class T>
T* InstanceOf(GameBehaviour* behaviour) {
  return behaviour ? static_cast<T*>(behaviour->GetInstance()) : nullptr;
}

}  // namespace

/// Design pixels: WidgetScreens sets the camera's orthographic size to 320, so on a 640-high view
/// one world unit is one pixel and the view's centre is the origin. The menu button is a 200 x 60
/// box collider at (0, -290), below the showcase's backdrop; the menu (stored inactive) is a
/// 320 x 200 backdrop in a panel of its own at (0, 60).
bool WriteWidgetLevel(const std::string& folder) {
  // The positions matter: the attach calls below use 0 to 6, and the script at index i gets path
  // ID i + 1. Add new classes at the end, or renumber the calls.
  const std::vector<ScriptingClassPtr> classes = {ClassOf<Battle::WidgetScreens>(),   ClassOf<Tarq::UICamera>(),
                                                  ClassOf<Tarq::UIPlayAnimation>(),   ClassOf<Tarq::UIPlaySound>(),
                                                  ClassOf<Battle::WidgetMenuProbe>(), ClassOf<Tarq::UIPanel>(),
                                                  ClassOf<Tarq::UITexture>()};
  std::vector<GameScript*> scripts;
  for (ScriptingClassPtr klass : classes) {
    GameScript* script = CreateGameScript(klass);
    if (!script) return false;
    scripts.push_back(script);
  }
  GameObject* cameraObject = MakeGameObjectWithComponents("Main Camera", "Transform", "Camera", nullptr);
  cameraObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, -10));
  if (auto* camera = static_cast<Camera*>(cameraObject->QueryComponentExactClass(kCameraClassID))) {
    camera->ResetToDefaults();
    camera->SetOrthographic(true);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  }
  GameObject* button = MakeGameObjectWithComponents("Menu Button", "Transform", "BoxCollider", nullptr);
  // With a height of 60 around y = -290 the button covers -320..-260, so its lower edge lies on
  // the bottom of the 640-high view; across, it covers -100..100.
  button->GetTransform()->SetLocalPosition(Vector3f(0, -290, 0));
  if (auto* box = static_cast<BoxCollider*>(button->QueryComponentExactClass(BoxCollider::kClassID)))
    box->SetSize(Vector3f(200, 60, 1));
  GameObject* menu = MakeGameObjectWithComponents("Menu", "Transform", "Animation", nullptr);
  menu->GetTransform()->SetLocalPosition(Vector3f(0, 60, 0));
  // The same scale as the clip's first key, so the stored menu already has its closed size and
  // opening does not start with a jump.
  menu->GetTransform()->SetLocalScale(Vector3f(0.05f, 0.05f, 1.0f));
  GameObject* menuPanel = MakeGameObjectWithComponents("Menu Panel", "Transform", nullptr);
  // Panel and backdrop hang under the menu, so animating the menu's scale scales them too and
  // hiding the menu hides them.
  menuPanel->GetTransform()->SetParent(menu->GetTransform(), 0);
  GameObject* backdrop = MakeGameObjectWithComponents("Menu Backdrop", "Transform", nullptr);
  backdrop->GetTransform()->SetParent(menuPanel->GetTransform(), 0);

  AnimationClip* menuClip = MakeMenuClip();
  Texture2D* menuTexture = MakeMenuTexture();
  AudioClip* click = MakeClickClip(folder);
  auto* animation = static_cast<Animation*>(menu->QueryComponentExactClass(Animation::kClassID));
  // The clip is set as the default one and also added to the list of clips, where it is found by
  // its name.
  animation->SetClip(menuClip);
  animation->AddClip(menuClip);
  // Otherwise the clip would start by itself when the menu becomes active, instead of being left
  // to the button.
  animation->SetPlayAutomatically(false);

  std::vector<std::pair<GameBehaviour*, size_t>> behaviours;
  // Returns the behaviour and not just success, because the calls below need its instance in order
  // to set fields.
  auto attach = [&](GameObject& object, size_t script) {
    GameBehaviour* behaviour = AttachWidgetScript(object, classes[script]);
    if (behaviour) behaviours.emplace_back(behaviour, script);
    return behaviour;
  };
  bool ok = attach(*cameraObject, 0) && attach(*cameraObject, 1);
  auto* play = InstanceOf<Tarq::UIPlayAnimation>(attach(*button, 2));
  auto* sound = InstanceOf<Tarq::UIPlaySound>(attach(*button, 3));
  auto* probe = InstanceOf<Battle::WidgetMenuProbe>(attach(*button, 4));
  auto* panel = InstanceOf<Tarq::UIPanel>(attach(*menuPanel, 5));
  auto* widget = InstanceOf<Tarq::UITexture>(attach(*backdrop, 6));
  // All the instances are tested together, so the block below can use each pointer without a test
  // of its own.
  ok = ok && play && sound && probe && panel && widget;
  if (ok) {
    // Each click plays the other way: the first opens (activating the menu first), the next
    // closes and hides it.
    play->animationTarget = WrapperOf<VeltoEngine::Animation>(animation);
    // Must be the name MakeMenuClip gives the clip, since the clip is chosen by this string.
    play->clipToPlay = MakeManagedString("Menu");
    play->trigger = Tarq::PlayTrigger::Click;
    play->direction = Tarq::PlayDirection::Opposite;
    play->whenInactive = Tarq::InactiveRule::ActivateFirst;
    play->disableWhenDone = Tarq::DisableRule::AfterReverse;
    sound->trigger = Tarq::SoundTrigger::Click;
    // With no click the field is left unset, and the script is stored without a sound.
    if (click) sound->sound = WrapperOf<VeltoEngine::AudioClip>(click);
    probe->menu = WrapperOf<VeltoEngine::GameObject>(menu);
    panel->depth = 10;
    // With the widget's size below and the menu at (0, 60), the fully opened backdrop covers
    // -160..160 x -40..160 if centred, well above the button.
    widget->texture = WrapperOf<VeltoEngine::Texture>(menuTexture);
    widget->width = 320;
    widget->height = 200;
    widget->depth = 0;
  }
  // Done after the menu's setup and before the rows are written, so the level stores it as
  // inactive.
  menu->SetActive(false);

  std::vector<ObjectRow> rows;
  // The seven scripts take path IDs 1 to 7, the clip gets 8 and the texture 9, and the camera
  // object starts at 10. The scripts have to stay first for the lookup by class index below.
  for (GameScript* script : scripts) rows.emplace_back(int64_t(rows.size()) + 1, script);
  rows.emplace_back(int64_t(rows.size()) + 1, menuClip);
  rows.emplace_back(int64_t(rows.size()) + 1, menuTexture);
  // Children are named here as well: a row is made only for what is listed, and parents do not
  // bring theirs along.
  const std::vector<GameObject*> objects = {cameraObject, button, menu, menuPanel, backdrop};
  for (GameObject* object : objects) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    for (int32_t c = 0; c < object->GetComponentCount(); ++c)
      rows.emplace_back(int64_t(rows.size()) + 1, &object->GetComponentAtIndex(c));
  }
  SerializedFileWriter writer;
  ObjectPlaces places;
  // Every place is known before the first row is written, so a row can refer to one that comes
  // later.
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  // The click is stored in the other file, so its place uses the index of that external file
  // instead of 0. The 2 must match the path ID the click gets in the shared rows below.
  if (click) places.Map(*click, writer.AddExternal(kFirstSharedAssetsFileName), 2);
  for (const auto& [pathID, object] : rows) {
    int16_t scriptType = -1;
    // A behaviour names its script by class index plus one: the panel, index 5, refers to path ID
    // 6. Other rows keep -1.
    for (const auto& [behaviour, script] : behaviours)
      if (object == behaviour) scriptType = writer.AddScriptType(0, int64_t(script) + 1);
    AddObjectRow(writer, pathID, *object, places, scriptType);
  }
  auto* preload = CreateWidgetAsset<PreloadData>(kPreloadDataClassID);
  // The scene's shared assets: the preload data, then the click it preloads.
  std::vector<ObjectRow> shared = {{1, preload}};
  if (click) {
    // Listed in the preload data and also given a row of its own: the first only refers to the
    // clip, the second stores it.
    preload->m_Assets.push_back(PPtr<Object>(click));
    shared.emplace_back(2, click);
  }
  // Nothing is written if a script could not be attached, and the shared assets are skipped if
  // writing the level fails.
  ok = ok && writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
       WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, shared);
  // Only the roots are passed, since panel and backdrop belong to the menu's hierarchy. This and
  // the lines below run after a failure as well, and come after the writing because the rows hold
  // plain pointers.
  for (GameObject* object : {cameraObject, button, menu}) DestroyObjectChecked(object, 0);
  for (GameScript* script : scripts) DestroyObject(script);
  DestroyObject(menuClip);
  DestroyObject(menuTexture);
  if (click) DestroyObject(click);
  DestroyObject(preload);
  return ok;
}
