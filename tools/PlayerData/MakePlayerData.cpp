// velto_make_player_data <folder> [--corrupt <file name> | --preload-shaders | --sprite-scene | --script-scene |
// --label-scene | --gi-scene | --tap-scene | --imgui-scene | --touch-scene | --flow-scene | --ui-events-scene |
// --analytics <configuration URL> <event URL> |
// --showcase <name>] [--metal] [--anisotropy-per-texture]: writes the
// player's start-up data folder with the serialized-file writer: "globalgamemanagers" (the
// settings managers of the first start-up phase, the time manager, the tag manager, the 3D physics
// manager and the 2D physics settings with their defaults, the resource table, the network
// manager, the scripting manager with the game's assemblies and the shader lookup naming the default resource
// file's shaders that the built-in table does not list, each at its slot's path id, the graphics settings naming
// its light pre-pass lighting shader; with --preload-shaders also a variant collection of those shaders' passes
// that the graphics settings preload),
// "globalgamemanagers.assets" (the preload data), "level0" (a few
// game objects in a small hierarchy, two of them with script behaviours, and their script
// assets; an orthographic camera over a toolkit-style quad mesh drawn by a MeshRenderer and
// three sprites of one texture drawn by sprite renderers, both with the default sprite material
// of the default resources; a "Music" object whose audio source loops the streamed music clip on
// awake) and "sharedassets0.assets" (its preload data, with the audio clips of
// "sharedassets0.resource" when the sound container is already in the folder). With --corrupt
// the named file is cut inside its header, for the tests of a corrupt data folder. With
// --anisotropy-per-texture no quality level forces anisotropic filtering on the textures (each
// keeps its own level), for comparing devices apart from a driver's anisotropic filter. With
// --sprite-scene "level0" is the sprite toolkit's scene instead: a camera whose script builds the
// toolkit camera and animated sprites from the scene's atlas (shapes drawn here into one texture)
// and its packer text, and the shader lookup also names the built-in sprite shader. With
// --script-scene "level0" is a camera whose script builds a mesh from code and draws it with the
// unlit texture shader and a texture it loads by path: the texture is stored in
// "resources.assets" and listed by the resource manager of "globalgamemanagers". With
// --label-scene "level0" is a camera and an overlay canvas whose label's script lays one
// full-block glyph out with the managed text generator in a dynamic font of the scene and
// draws it through the label's canvas renderer. With
// --tap-scene "level0" is a camera whose script casts a ray through every touch that begins and
// says which box collider it hits, over four named boxes (one of them on layer 2, which the
// cast's default mask leaves out). With --showcase
// "level0" is the named showcase scene of tools/PlayerData/Showcase. With
// --imgui-scene "level0" is the immediate-mode GUI showcase (IMGUIShowcase.h). With --touch-scene
// "level0" is the touch showcase (TouchShowcase.h).
// With --flow-scene "level0" is the game foundations' showcase over the game data folder's tables
// (FlowShowcase.h).
// With --battle-scene "level0" is the battle showcase over the game data folder's unit atlas,
// libraries and unit table (BattleShowcase.h).
// --layout-scene "level0" is the widget toolkit's layout showcase: a camera whose LayoutScreens
// script builds a scrolled table and grid, a centring carousel and two drag-and-drop shelves.
// --widget-scene "level0" is the widget toolkit's showcase: a camera whose WidgetScreens script
// builds texture widgets in plain, soft-clipped, nested, masked and rotated panels, and a menu
// button that clicks and opens and closes a menu with its legacy clip (WidgetScene.h).
// --ui-events-scene "level0" is the managed UI's events scene (UIEventsScene.h).
// --ui-controls-scene "level0" is the managed UI's control scene (UIControlsScene.h).
// --ui-widgets-scene "level0" is the managed UI's widget scene (UIWidgetsScene.h).
// --ui-input-scene "level0" is the managed UI's input scene (UIInputScene.h).
// --label-widgets-scene "level0" is the widget toolkit's label showcase: a camera whose
// LabelScreens script prints labels in a bitmap font baked from DejaVu Sans.
// --input-field-scene "level0" is the widget toolkit's input-field showcase: a camera whose
// InputFieldScreen script builds a name field and a password field in the same baked font.
// --online-scene <game server URL> "level0" is the online showcase: a camera whose
// OnlineShowcase script puts the server clients and the waiting indicator under a root object
// and waits on the game server the scene's text asset names.
//
// What the folders hold, and the tests that run them:
//
// tools/PlayerData writes the data folder at build time with the serialized-file writer;
// "globalgamemanagers" holds every global manager start-up loads (the settings of the first phase,
// the tag manager, the time manager, the 3D physics manager (slot 9) and the 2D physics settings
// (slot 16) with their defaults, the resource table, the shader lookup, the services; the
// delayed-call manager and the master server interface are made when first used); its shader lookup
// (ScriptMapper, slot 4) names the default resource file's unlisted shaders ("Standard",
// "Unlit/Transparent") by their declared names and the built-in "Hidden/BlitCopy" the engine's
// blits find by name, and --preload-shaders adds a variant collection the graphics settings
// preload; its scene carries two script behaviours whose classes (tools/PlayerData/Scripts,
// "Assembly-CSharp.dll") the host links (the writer opens the same assemblies in a run-time
// scripting manager first, so the behaviours are written with their managed instances and fields:
// the Lookout's post and the Sentry's reference to the scene's "Orders" text asset), so a headless
// run shows their messages, a coroutine and an invoke on the console; when the packed sounds
// ("sharedassets0.resource") are already in the folder, the scene's shared assets hold their three
// clips (preloaded) and a "Music" object's audio source loops the streamed one from awake at half
// volume; its run-on-load table (slot 19) names the game's Boot.BeforeSceneLoad and
// Boot.AfterSceneLoad, which run around the first scene's awakening, and the engine's
// AnalyticsFacade.AutoStart ("VeltoEngine.Analytics.dll") after them; --analytics CONFIG_URL
// EVENT_URL switches analytics on in test mode against those endpoints, under the project id
// "player-analytics". --sprite-scene writes a data folder of its own (Classes/SpriteData in the
// build, run with --data) whose "level0" is the sprite toolkit's scene: an atlas texture of drawn
// shapes and its packer text, and a bitmap font baked over FreeType from DejaVu Sans
// (tools/PlayerData/BitmapFontBaker: an atlas texture and its glyph table) as assets, and a camera
// whose SpriteParade script makes the toolkit camera, a run-time collection, animated, sliced,
// tiled and clipped sprites, text meshes in the baked font, a sprite from the font's texture and a
// static batch (its shader lookup also names "Sprites/Default");
// tests/Classes/SpriteSceneCaptureTests.cpp compares its frames at 960 x 640, 1136 x 640 and 2048 x
// 1536 with goldens. --script-scene writes Classes/ScriptData: a camera whose MeshPainter script
// builds a mesh from code, draws it with a material of "Unlit/Transparent" and a texture it loads
// by path through Resources (the texture stored in "resources.assets", listed by the resource
// manager of "globalgamemanagers"), moves the camera and reports the loaded scene by index and
// name; the same test file compares its frame with a golden. --tap-scene writes
// Classes/Showcase/physics-taps: a camera whose TapProbe script casts the camera's ray through
// every touch that begins (Physics.Raycast with the default mask) and logs the name of the box
// collider hit, over four named box colliders (one on layer 2, which the mask skips), with the
// physics manager (slot 9) in its "globalgamemanagers"; a player run of tests/Classes taps it
// through --input and checks the names. --label-scene writes the showcase
// Classes/Showcase/CanvasLabel: a camera, an overlay canvas and its centred label (a rect transform
// with a canvas renderer) whose CanvasLabel script lays one full-block glyph out with the managed
// TextGenerator in the scene's dynamic DejaVu Sans font (stored with its alpha texture), builds a
// mesh of the quads and hands it, the default UI material and the font texture to the canvas
// renderer; tests/Classes/CanvasLabelCaptureTests.cpp checks the frame's key pixels against the
// scene's numbers and compares it with its golden. --gi-scene writes Classes/GIData: a camera, a
// point light, the render settings and lightmap settings whose scene mapping puts two fixture
// systems into one 16 x 16 atlas (real-time GI on, every processor a GI worker), the systems' GI
// data written by tools/GIDataWriter under "Assets/Scenes/GI/Battle" of the folder;
// tests/Classes/gi_atlas_runs.sh runs it headless with device profiles of 1, 2 and 4 processors
// (the profile's processorCount stands in for the machine's) and --gi-dump FILE (the atlas textures
// written at the end of the run, once the running solve finished), and the test compares the three
// dumps. --imgui-scene writes Classes/Showcase/imgui (tools/PlayerData/IMGUIShowcase): a camera
// whose GUIShowcase script's OnGUI draws the default skin's box, button, label, a one-line text
// field over TextEditHelper and a window laid out automatically, logging a click and the text the
// focused field reads; tests/Classes/IMGUIShowcaseCaptureTests.cpp runs it headless with an --input
// script (a scripted button is pressed where the pointer is), checks the log, compares two frames
// with goldens within 1 per channel and checks their key pixels against the skin's numbers.
// --flow-scene writes Classes/Showcase/flow (tools/PlayerData/FlowShowcase,
// Classes/FlowShowcase.cmake, built after the game data folder): the built game data folder's
// tables as text assets named "Tables/<name>", a "Label" object with a GUIText and a camera whose
// FlowShowcase script (the player scripts link velto_game_flow) reads every table through
// ParseTextTable, binds the label's FlowLabel text with a PropertyBinding to its pooled-token
// count, and spawns a pooled token (InstantiatePrefabUnder, prefab form) on a tap in the left half
// of the screen or releases the last one on a tap in the right half, raising a game bus event after
// each; tests/Classes/FlowShowcaseRunTests.cpp runs it headless with an --input script and checks
// the tables, the label's texts and the spawns and releases in the log. --widget-scene writes
// Classes/Showcase/widgets: a camera whose WidgetScreens script (orthographic size 320, so the
// 640-high design fills the screen's height) makes point-sampled textures and texture widgets in a
// plain panel, a soft-clipped panel holding a soft-clipped and a rotated plain panel, a
// texture-masked panel and a rotated soft-clipped panel, six draw calls;
// tests/Classes/WidgetShowcaseCaptureTests.cpp compares its frames at 960 x 640 and 2048 x 1536
// within 1 per channel with committed goldens, checks the goldens against
// tests/Classes/widget_showcase_reference.py (Debian's python3 with python3-pil), which draws the
// scene's quads, and checks key pixels against the scene's numbers; the same level
// (tools/PlayerData/WidgetScene.cpp) puts the event camera on the camera and stores a "Menu Button"
// box collider whose UIPlayAnimation opens and closes the inactive "Menu" (a panel with one texture
// widget) with its legacy clip "Menu" (scale, 0.25 s; played the other way at each click, activated
// first, hidden after the backward play) and whose UIPlaySound plays "Click", a sound made with sox
// and packed into the folder's own "sharedassets0.resource" (Classes/CMakeLists.txt) and stored
// preloaded in its shared assets; tests/Classes/WidgetMenuRunTests.cpp taps it twice through
// --input at a fixed frame time and checks the WidgetMenuProbe log lines and the open menu's
// pixels, and locks the open frame with its golden. --showcase NAME writes a showcase folder
// (Classes/Showcase/<name> in the build, Classes/Showcase.cmake): the same global managers (the
// moving scenes' time manager with a time scale above 1, so a short headless run sees them settle),
// and a "level0" built by tools/PlayerData/Showcase (one source file per showcase over
// ShowcaseScene: flat-coloured cube and sphere meshes, materials on stand-ins of the default
// resources' shaders at their local ids, orthographic and perspective cameras);
// tests/Classes/ShowcaseTests.cpp runs each with captures and checks exit 0, no error line, moving
// frames and key pixels worked out from the scene's numbers. The widget-sprites showcase
// (WidgetSpritesShowcase.cpp) holds the widget atlas (a texture of flat shapes drawn there, point
// sampled) as a UIAtlas prefab over a material of "Tarq/Unlit/Transparent Colored" with its
// entries, its premultiplied twin over "Tarq/Unlit/Premultiplied Colored" and an engine sprite of
// the same texture with transparent padding; its camera's WidgetSprites script draws every sprite
// type, a flip, the linear and radial fills, a gradient, the twin at half alpha, the engine sprite
// and a frame animation's first frame; tests/Classes/WidgetSpritesCaptureTests.cpp compares the
// plain quads of its 960 x 640 frame with tests/Classes/widget_sprites_reference.py within 1 per
// channel, checks the radial cuts and the gradient at key pixels and locks the frame with its
// golden. The widget-bars showcase's camera script WidgetBars adds an event camera beside the
// camera and builds a slider, a progress bar and a soft-clipped scroll view whose rows forward
// their presses and drags to the view through UIEventListener delegates, with a vertical scroll
// bar; tests/Classes/WidgetBarsCaptureTests.cpp drags the slider and the list through --input,
// checks the frames' key pixels against the scene's numbers and locks the held-drag frame with its
// golden. The widget atlas also holds solid button and toggle state sprites for the widget-buttons
// showcase (WidgetButtonsShowcase.cpp), whose camera's WidgetButtons script makes the camera the
// event camera and builds a row of four buttons (one plain, one with UIButtonScale, one whose click
// list calls the script by name, one on a disabled collider) and a radio group of three toggles
// with fading check marks; tests/Classes/WidgetButtonsCaptureTests.cpp runs it headless at a fixed
// frame time with an --input script, checks the logged click and toggle changes, checks key pixels
// of the hover, mid-scale, pressed and toggled frames against the atlas texels, the state colours
// and the eased scale, and locks each frame with its golden. The widget-popups showcase
// (WidgetPopupsShowcase.cpp) gives its camera's WidgetPopups script the widget atlas; the script
// makes a block font in code (a UIFont read from a baked table in which every printable character
// is an 8 x 12 block of a white texture, 10 apart), makes the camera the event camera with
// tooltipOnLongPress on and its near plane at -1 (the picker's marker and the tooltip window are
// placed on the camera's own plane), and builds a UIPopupList of three items below its button
// (unanimated, the atlas's box and pressed sprites as background and highlight), a hint whose
// UIEventListener.onTooltip shows and hides the UITooltip window (a background sprite and a label,
// no scaling) and a 256 x 128 UIColorPickerWidget field with a marker;
// tests/Game/widget_popup_runs.py runs it headless with an --input file (a tap opens the list and a
// tap chooses its second item, a held finger shows the tooltip, a tap on the field picks), checks
// the logged choice and picks, checks key pixels of the open list, the tooltip and the picker
// worked out from the scene's numbers and locks the three frames with their goldens. A showcase's
// script components (Scene::AddScript) are behaviours of the player scripts' classes written with
// their scripts among the assets; the legacy-animation showcase's slide clip calls
// ClipEventProbe.OnClipEvent, which logs the event. The canvas showcase's overlay canvas holds
// user-interface objects (Scene::AddRectObject: a rect transform first) whose quads its
// CanvasPanels script makes and colours through their canvas renderers; the command-buffers
// showcase's camera script CommandBufferProbe writes one DrawMesh command in the stream layout
// (RenderingCommandBufferLayout.h; nothing in the engine records one) into a RenderingCommandBuffer
// and adds it to the camera's CameraCommandBuffers at the after-everything event (20), so the
// camera replays it every frame. The audio showcase's folder gets a copy of the player's sound
// container (Classes/Showcase.cmake) before the builder stores its beep clip there
// (Scene::GetFolder); its speaker's source plays into a stored AudioMixerGroup, whose mixer (no
// mixer asset class loads) the speaker's MixerProbe script makes at run time, registers with the
// audio manager and ties the group to, listening with a custom unit at the head of the group's
// channel group; it logs once when the mixed output is not silent. The cloth showcase stores a
// skinned mesh renderer and a Cloth (its pinned row in the stored coefficients) on one object at
// the origin; the object's ClothProbe script sets the renderer's mesh (a stored skinned renderer
// keeps none) and calls Cloth::InitializeFromSkinnedMesh (nothing else builds a cloth), after which
// the player loop's cloth hook steps it; the script logs once the skinned vertices show the free
// edge fallen with the pinned row in place. SkinnedMeshRenderer::Render draws the sub-mesh with the
// skinned vertex buffer in place of the mesh's first stream (once a skinning pass or the cloth has
// written it) under the root bone's world matrix without its scale (the frame the bones' skin
// matrices and the cloth write in); tests/Classes/ShowcaseTests.cpp checks the hanging sheet's key
// pixels. The lod-flares showcase's camera script LODProbe registers an LOD group of two levels
// with the LODGroupManager (no LOD group component exists) and writes the group and level into its
// two renderers' scene nodes before every frame's culling (Renderer::UpdateSceneEntry clears them
// on a refresh); zooming the orthographic camera out switches the culling from the fine renderer to
// the coarse one. Its camera holds a FlareLayer and a point light names a stored Flare of two
// elements over a white texture; a second lamp naming it stands behind a collider with nothing
// drawn, which the occlusion ray hits, so its flare never shows (the test runs at a fixed frame
// time so the other flare is fully faded in); the data builder's shader lookup names the built-in
// "Hidden/Internal-Flare" (packed from tools/PlayerData/Shaders/resources.txt, additive, no depth
// test) for the flare manager's material. The animator showcase stores an AnimatorController whose
// constant the data builder lays out with the animation runtime's blob builder
// (tests/TestSupport/Animation/KinevraFixtures.cpp, compiled into it), two clips that are not
// legacy (compiled when the player reads them), a stored generic avatar (AvatarAsset) whose
// skeleton node ids are the path hashes of the animated object and its box, and an Animator over
// the child box; its AnimatorProbe script logs the first state, the avatar the animator bound and
// the exit-time transition, and the test runs it at a fixed frame time. Beside it the box figure
// "Figure" stands on the stored humanoid avatar "Box Figure" (WriteRigAvatar over BoxFigureRig of
// the same fixtures: the 15 bones a humanoid needs, one transform per bone named after it, plain
// joint axes with quarter-turn limits, all mass in the hips), whose one state plays the clip "Raise
// Arm" (the muscle curve "Right Arm Down-Up" from 0 to 1 in two seconds); the test checks the right
// lower arm's box straight out in the first frame, at 45 degrees in the eleventh and straight up in
// the last, each worked out from the rig's numbers (a muscle value u turns the upper arm by u x 90
// degrees). tools/DefaultResources packs the built-in shaders and the default font ("Arial.ttf":
// the DejaVu Sans bytes as a dynamic font at 16, its alpha texture, a material on the font shader)
// and the default GUI skin into "Data/velto default resources" beside it; graphics start-up finds
// the error shader there (the default of every unusable shader) and draws partial-viewport clears
// with the clear shader asset. The player's shutdown stops the managed runtime after the engine
// cleanup, before the persistent manager goes.
//
// Sections: shaders, assemblies and the run-on-load table; the global managers; the battle scene;
// the sprite scene; the scenes of a scripted camera; the tap scene; the canvas label scene; the
// real-time GI scene; the bundle information, a corrupt file and the command line.
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "tools/GIDataWriter/GIDataWriter.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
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
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/PlayerData/Scripts/BattleScripts.h"
#include "tools/PlayerData/Scripts/CanvasLabel.h"
#include "tools/PlayerData/Scripts/MeshPainter.h"
#include "tools/PlayerData/BitmapFontBaker.h"
#include "tools/PlayerData/Scripts/SpriteParade.h"
#include "tools/PlayerData/Scripts/TapProbe.h"
#include "tools/PlayerData/Scripts/WidgetScreens.h"
#include "tools/PlayerData/Scripts/LayoutScreens.h"
#include "tools/PlayerData/Scripts/LabelScreens.h"
#include "tools/PlayerData/Scripts/InputFieldScreen.h"
#include "tools/PlayerData/Scripts/OnlineShowcase.h"
#include "Runtime/Physics/BoxCollider.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "Runtime/Objects/TextAsset.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include <cmath>
#include "tools/PlayerData/IMGUIShowcase.h"
#include "tools/PlayerData/FlowShowcase.h"
#include "tools/PlayerData/BattleShowcase.h"
#include "tools/PlayerData/TouchShowcase.h"
#include "tools/PlayerData/UIEventsScene.h"
#include "tools/PlayerData/UIControlsScene.h"
#include "tools/PlayerData/UIWidgetsScene.h"
#include "tools/PlayerData/UIInputScene.h"
#include "tools/PlayerData/WidgetScene.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

// --- shaders, assemblies and the run-on-load table -----------------------------------------------

namespace {
/// The one scene of the build, stored in "level0".
constexpr const char* kFirstScenePath = "Assets/Scenes/Battle.scene";
/// The default resource file as levels name it, and "Sprites-Default.mat" in it.
constexpr const char* kBuiltinResourceFilePath = "Library/velto default resources";
constexpr int64_t kSpritesDefaultMaterialLocalID = 10754;

template <class T>
T* Create(int32_t classID) {
  return static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

/// The built-in sprite shader's resource.
constexpr const char* kSpriteShaderResource = "Sprites-Default.shader";
/// The built-in blit shader's resource ("Hidden/BlitCopy").
constexpr const char* kBlitShaderResource = "Internal-BlitCopy.shader";

/// The default resource file's shaders that the built-in table does not list: the name their
/// text declares and their local id there (from 20000 on, in list order, as the packer stores
/// them).
struct LookupShader {
  std::string name;
  int64_t localID = 0;
};

bool ReadLookupShaders(std::vector<LookupShader>& out, bool withSpriteShader = false, bool withFontShader = false) {
  std::vector<default_resources::ShaderRow> list;
  std::string error;
  if (!default_resources::ReadShaderList(VELTO_PLAYER_SHADER_FOLDER, list, error)) {
    std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
    return false;
  }
  int64_t next = default_resources::kFirstUnlistedShaderLocalID;
  for (const default_resources::ShaderRow& row : list) {
    const int64_t builtin = default_resources::BuiltinShaderLocalID(row.resourceName);
    if (builtin != 0) {
      // The sprite scene's run-time collections find the built-in sprite shader by name, and
      // the engine's blits (the light pre-pass's among them) the built-in blit shader.
      // The label showcase's dynamic-font label finds the built-in font shader by name; the
      // lens flares the built-in flare shader.
      const bool found = (withSpriteShader && row.resourceName == kSpriteShaderResource) ||
                         (withFontShader && row.resourceName == "Font.shader") ||
                         row.resourceName == kBlitShaderResource || row.resourceName == "Internal-Flare.shader";
      if (!found) continue;
      Shader* shader = default_resources::MakeShaderAsset(VELTO_PLAYER_SHADER_FOLDER, row, error);
      if (!shader) {
        std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
        return false;
      }
      out.push_back({shader->GetName(), builtin});
      DestroyObject(shader);
      continue;
    }
    Shader* shader = default_resources::MakeShaderAsset(VELTO_PLAYER_SHADER_FOLDER, row, error);
    if (!shader) {
      std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
      return false;
    }
    out.push_back({shader->GetName(), next++});
    DestroyObject(shader);
  }
  return true;
}

/// Where the preloaded variant collection is stored in "globalgamemanagers", past the managers.
constexpr int64_t kPreloadedCollectionPathID = 100;

/// The passes the game draws first, by shader name: the preloaded collection's variants
/// (without keywords).
struct PreloadedPass {
  const char* shader;
  int32_t passType;
};
constexpr PreloadedPass kPreloadedPasses[] = {
    {"Standard", kLightModeForwardBase}, {"Standard", kLightModeShadowCaster}, {"Unlit/Transparent", kLightModeAlways}};

/// The assemblies the scripting manager opens: the engine's, the managed UI's and the game
/// scripts'.
std::vector<AlignedString> GameAssemblyNames() {
  return {AlignedString("VeltoEngine.dll"), AlignedString("VeltoEngine.UI.dll"), AlignedString("Assembly-CSharp.dll")};
}

/// Opens the game's assemblies in a run-time scripting manager, as the player's loaded one does,
/// so that the script classes resolve against the engine's base classes and the behaviours
/// written below get their managed instances (and their fields are stored).
bool OpenGameAssemblies() {
  auto* manager = Create<AssemblyManager>(kAssemblyManagerClassID);
  if (!manager) return false;
  manager->ResetToDefaults();
  manager->SetAssemblyNames(GameAssemblyNames());
  // The images first: the class tables below are looked up in them.
  manager->LoadAssemblies();
  manager->InitializeCommonClasses();
  manager->RebuildManagedClassTable();
  SetManagerInSlot(kAssemblyManagerSlot, manager);
  return true;
}

/// The run-on-load table: the game's Boot class, one method before the first scene's objects
/// wake and one after; and the engine's own entry, the analytics client's automatic start once
/// the first scene woke (by name: the builder does not link the client).
void FillRunOnLoadTable(RuntimeInitializeOnLoadManager& manager) {
  const ScriptingClassPtr boot = ClassOf<Battle::Boot>();
  manager.m_AssemblyNames = {AlignedString("Assembly-CSharp.dll"), AlignedString("VeltoEngine.Analytics.dll")};
  manager.m_NamespaceNames = {AlignedString(ScriptingClass::GetNamespace(boot)),
                              AlignedString("VeltoEngine.Analytics")};
  RuntimeInitializeOnLoadManager::ClassInfo info;
  info.m_ClassName = AlignedString(ScriptingClass::GetName(boot));
  info.m_NumOfMethods = 2;
  RuntimeInitializeOnLoadManager::ClassInfo analytics;
  analytics.m_AssemblyNameIndex = 1;
  analytics.m_NamespaceIndex = 1;
  analytics.m_ClassName = AlignedString("AnalyticsFacade");
  analytics.m_NumOfMethods = 1;
  manager.m_ClassInfos = {info, analytics};
  const std::pair<int32_t, const char*> methods[] = {{0, "BeforeSceneLoad"}, {0, "AfterSceneLoad"}, {1, "AutoStart"}};
  for (const auto& [classIndex, method] : methods) {
    RuntimeInitializeOnLoadManager::ClassMethodInfo entry;
    entry.m_ClassIndex = classIndex;
    entry.m_MethodName = AlignedString(method);
    entry.m_OrderNumber = int32_t(manager.m_ClassMethodInfos.size());
    manager.m_ClassMethodInfos.push_back(entry);
  }
  manager.m_BeforeMethodExecutionOrders = {0};
  manager.m_AfterMethodExecutionOrders = {1};
  manager.m_AfterVeltoMethodExecutionOrders = {2};
}

// --- the global managers -------------------------------------------------------------------------

/// Analytics switched on in test mode against the given configuration service and collector
/// (the data builder's --analytics), with the project id it reports under.
struct AnalyticsTestEndpoints {
  std::string configUrl, eventUrl;
};
constexpr const char* kAnalyticsTestProjectId = "player-analytics";

/// The scene "level0" holds.
enum class SceneKind { kBattle, kSprites, kScripted, kCanvasLabel, kRealtimeGI, kTaps, kWidgetLabels };

/// The scripted scene's resource file, its texture's path id there and its resource path.
constexpr const char* kResourcesFileName = "resources.assets";
constexpr int64_t kCheckerPathID = 1;
constexpr const char* kCheckerResourcePath = "textures/checker";

/// A 4 x 4 checker of two colours with two odd texels, drawn with point filtering.
Texture2D* MakeCheckerTexture() {
  auto* texture = Create<Texture2D>(kTexture2DClassID);
  texture->SetName("Checker");
  if (!texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0)) return texture;
  ColorRGBA32 texels[16];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      texels[y * 4 + x] = (x + y) % 2 ? ColorRGBA32(240, 200, 40, 255) : ColorRGBA32(40, 120, 220, 255);
  texels[0] = ColorRGBA32(220, 40, 40, 255);
  texels[15] = ColorRGBA32(255, 255, 255, 128);
  texture->SetPixels32(0, texels, 16);
  texture->SetFilterMode(0);
  return texture;
}

// Set by --metal: the build settings list Metal first.
bool s_MetalFirst = false;
// Set by --anisotropy-per-texture: no quality level forces anisotropic filtering on textures.
bool s_AnisotropyPerTexture = false;

bool WriteGlobalManagers(const std::string& folder, bool preloadShaders, SceneKind scene,
                         const AnalyticsTestEndpoints* analytics, const showcase::Entry* showcaseEntry = nullptr) {
  const bool spriteScene = scene == SceneKind::kSprites;
  // Every global manager the player's start-up loads, each at its slot + 1 with its defaults:
  // the first phase's settings, the time manager, the tags, the 3D physics manager and the 2D
  // physics settings, the resource table, the shader lookup and the services. The delayed-call
  // manager and the master server interface are made by the engine when first used.
  static constexpr int32_t kSlots[] = {kPlayerSettingsSlot,
                                       kInputManagerSlot,
                                       kTagManagerSlot,
                                       kGraphicsSettingsSlot,
                                       kTimeManagerSlot,
                                       kPhysicsManagerSlot,
                                       kBuildSettingsSlot,
                                       kQualitySettingsSlot,
                                       kResourceManagerSlot,
                                       kPhysics2DSettingsSlot,
                                       kRuntimeInitializeOnLoadManagerSlot,
                                       kAssemblyManagerSlot,
                                       kAudioManagerSlot,
                                       kScriptMapperSlot,
                                       kNetworkManagerSlot,
                                       kVeltoAdsSettingsSlot,
                                       kCloudWebServicesManagerSlot,
                                       kVeltoAnalyticsManagerSlot,
                                       kVeltoConnectSettingsSlot};
  std::vector<LookupShader> lookup;
  if (!ReadLookupShaders(lookup, spriteScene, scene == SceneKind::kWidgetLabels)) return false;
  SerializedFileWriter writer;
  const int32_t defaultResources = writer.AddExternal(kDefaultResourcesPath);
  ObjectPlaces places;
  std::vector<ObjectRow> rows;
  std::vector<Object*> made;
  // The scripted scene's texture, stored in the resource file and listed by path.
  Texture2D* checker = nullptr;
  if (scene == SceneKind::kScripted) {
    checker = MakeCheckerTexture();
    made.push_back(checker);
    places.Map(*checker, writer.AddExternal(kResourcesFileName), kCheckerPathID);
  }
  // Stand-ins for the shaders of the default resource file: only where they are stored counts.
  std::vector<std::pair<std::string, Shader*>> shaders;
  for (const LookupShader& entry : lookup) {
    Shader* placeholder = Create<Shader>(kShaderClassID);
    if (!placeholder) return false;
    made.push_back(placeholder);
    places.Map(*placeholder, defaultResources, entry.localID);
    shaders.emplace_back(entry.name, placeholder);
  }
  auto* collection = Create<ShaderVariantCollection>(kShaderVariantCollectionClassID);
  if (!collection) return false;
  made.push_back(collection);
  collection->SetName("Preloaded Shaders");
  for (const PreloadedPass& pass : kPreloadedPasses)
    for (const auto& [name, shader] : shaders)
      if (name == pass.shader)
        collection->shaders[shader->GetInstanceID()].push_back({ShaderKeywordSet(), pass.passType});

  for (int32_t slot : kSlots) {
    Object* manager = Create<Object>(GetManagerTable().classIDs[slot]);
    if (!manager) return false;
    manager->ResetToDefaults();
    if (slot == kBuildSettingsSlot) {
      auto* build = static_cast<BuildSettings*>(manager);
      build->scenes.push_back(AlignedString(kFirstScenePath));
      // OpenGL ES 3, then OpenGL ES 2 (the device codes 11 and 8); a Metal folder lists Metal
      // (16) first.
      if (s_MetalFirst) build->m_GraphicsAPIs.push_back(16);
      build->m_GraphicsAPIs.push_back(11);
      build->m_GraphicsAPIs.push_back(8);
    }
    if (slot == kQualitySettingsSlot && s_AnisotropyPerTexture)
      for (QualitySetting& level : static_cast<QualitySettings*>(manager)->GetLevels()) level.anisotropicTextures = 1;
    if (slot == kAssemblyManagerSlot) static_cast<AssemblyManager*>(manager)->SetAssemblyNames(GameAssemblyNames());
    // Nothing of the game's data reports statistics or analytics.
    if (slot == kPlayerSettingsSlot) static_cast<PlayerSettings*>(manager)->submitAnalytics = false;
    if (slot == kPlayerSettingsSlot && analytics)
      static_cast<PlayerSettings*>(manager)->cloudProjectId = AlignedString(kAnalyticsTestProjectId);
    if (slot == kVeltoConnectSettingsSlot && analytics) {
      VeltoAnalyticsSettings& settings = static_cast<VeltoConnectSettings*>(manager)->m_VeltoAnalyticsSettings;
      settings.m_Enabled = true;
      settings.m_TestMode = true;
      settings.m_TestConfigUrl = AlignedString(analytics->configUrl.c_str());
      settings.m_TestEventUrl = AlignedString(analytics->eventUrl.c_str());
    }
    if (slot == kRuntimeInitializeOnLoadManagerSlot)
      FillRunOnLoadTable(*static_cast<RuntimeInitializeOnLoadManager*>(manager));
    if (slot == kResourceManagerSlot && checker)
      static_cast<ResourceManager*>(manager)->AddResource(kCheckerResourcePath, checker);
    if (slot == kScriptMapperSlot)
      for (const auto& [name, shader] : shaders)
        static_cast<ScriptMapper*>(manager)->AddShader(shader->GetInstanceID(), name);
    // The light pre-pass lights its buffer with the default resource file's lighting shader.
    if (slot == kGraphicsSettingsSlot)
      for (const auto& [name, shader] : shaders)
        if (name == "Hidden/Internal-PrePassLighting")
          static_cast<GraphicsSettings*>(manager)->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader =
              ShaderReference(shader->GetInstanceID());
    if (slot == kGraphicsSettingsSlot && preloadShaders)
      static_cast<GraphicsSettings*>(manager)->GetPreloadedShaders().push_back(
          ShaderVariantCollectionReference(collection->GetInstanceID()));
    if (showcaseEntry) showcase::AdjustManager(*showcaseEntry, slot, *manager);
    rows.emplace_back(int64_t(slot) + 1, manager);
    made.push_back(manager);
  }
  if (preloadShaders) rows.emplace_back(kPreloadedCollectionPathID, collection);
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  for (const auto& [pathID, object] : rows) AddObjectRow(writer, pathID, *object, places);
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  const bool ok = writer.WriteToFile(folder + "/" + kGlobalGameManagersFileName) &&
                  WriteObjectsToFile(folder + "/" + kGlobalGameManagersAssetsFileName, {{1, preload}}) &&
                  (!checker || WriteObjectsToFile(folder + "/" + kResourcesFileName, {{kCheckerPathID, checker}}));
  for (Object* object : made) DestroyObject(object);
  DestroyObject(preload);
  return ok;
}

// --- the battle scene ----------------------------------------------------------------------------

/// What the scene draws: a camera, a quad mesh and three sprites, with the assets they use.
struct DrawnScene {
  std::vector<GameObject*> objects;
  std::vector<Object*> assets;         // written into the level before the game objects
  Material* spriteMaterial = nullptr;  // stands for "Sprites-Default.mat" of the default resources
};

DrawnScene MakeDrawnScene() {
  DrawnScene scene;
  scene.spriteMaterial = Create<Material>(kMaterialClassID);

  GameObject* cameraObject = MakeGameObjectWithComponents("Main Camera", "Transform", "Camera", nullptr);
  cameraObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, -10));
  if (auto* camera = static_cast<Camera*>(cameraObject->QueryComponentExactClass(kCameraClassID))) {
    camera->ResetToDefaults();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.125f, 0.25f, 0.5f, 1.0f));
  }
  scene.objects.push_back(cameraObject);

  // The quad of the toolkits: four corners of vertex colour, two triangles.
  auto* mesh = Create<Mesh>(kMeshClassID);
  mesh->SetName("Panel Quad");
  const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
  const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                 ColorRGBA32(255, 255, 255, 255)};
  const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  mesh->SetVertices(positions, 4);
  mesh->SetUVs2D(0, uvs, 4);
  mesh->SetColors32(colors, 4);
  mesh->SetTriangles(triangles, 6, 0);
  scene.assets.push_back(mesh);

  // A 4 x 4 texture of four flat quadrants and one sprite of all of it.
  auto* texture = Create<Texture2D>(kTexture2DClassID);
  texture->SetName("Quadrants");
  if (texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0)) {
    const ColorRGBA32 quadrants[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                      ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 0, 255)};
    ColorRGBA32 texels[16];
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) texels[y * 4 + x] = quadrants[(y / 2) * 2 + x / 2];
    texture->SetPixels32(0, texels, 16);
  }
  texture->SetFilterMode(0);
  scene.assets.push_back(texture);
  auto* sprite = Create<Sprite>(kSpriteClassID);
  sprite->SetName("Quadrants");
  sprite->SetRect(Rectf(0, 0, 4, 4));
  sprite->SetPixelsToUnits(8.0f);
  SpriteRenderData& rd = sprite->GetRenderData();
  rd.texture = PPtr<Texture2D>(texture->GetInstanceID());
  rd.textureRect = Rectf(0, 0, 4, 4);
  rd.uvTransform = Vector4f(8, 2, 8, 2);  // pixels from positions: 8 per unit from pixel (2, 2)
  const SpriteVertex corners[4] = {{{-0.25f, -0.25f, 0}, {0, 0}},
                                   {{-0.25f, 0.25f, 0}, {0, 1}},
                                   {{0.25f, 0.25f, 0}, {1, 1}},
                                   {{0.25f, -0.25f, 0}, {1, 0}}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  sprite->SetGeometry(corners, 4, indices, 6);
  scene.assets.push_back(sprite);

  GameObject* panel = MakeGameObjectWithComponents("Panel", "Transform", "MeshFilter", "MeshRenderer", nullptr);
  panel->GetTransform()->SetLocalPosition(Vector3f(-0.25f, 0.125f, 0));
  static_cast<MeshFilter*>(panel->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(mesh);
  auto* panelRenderer = static_cast<MeshRenderer*>(panel->QueryComponentExactClass(kMeshRendererClassID));
  panelRenderer->SetMaterialCount(1);
  panelRenderer->SetMaterialRefAt(scene.spriteMaterial->GetInstanceID(), 0);
  scene.objects.push_back(panel);

  const struct {
    const char* name;
    Vector3f position;
    float scale;
    ColorRGBAf tint;
    bool flipX;
  } sprites[] = {{"Sprite Plain", {-0.5f, -0.5f, 0}, 1.0f, {1, 1, 1, 1}, false},
                 {"Sprite Tinted", {0.5f, 0.0f, 0}, 1.5f, {1, 0.5f, 1, 1}, true},
                 {"Sprite Small", {-0.25f, 0.625f, 0}, 0.5f, {0.5f, 0.5f, 0.5f, 1}, false}};
  for (const auto& placed : sprites) {
    GameObject* object = MakeGameObjectWithComponents(placed.name, "Transform", "SpriteRenderer", nullptr);
    object->GetTransform()->SetLocalPosition(placed.position);
    object->GetTransform()->SetLocalScale(Vector3f(placed.scale, placed.scale, 1));
    auto* renderer = static_cast<SpriteRenderer*>(object->QueryComponentExactClass(kSpriteRendererClassID));
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetColor(placed.tint);
    renderer->SetFlipX(placed.flipX);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(scene.spriteMaterial->GetInstanceID(), 0);
    scene.objects.push_back(object);
  }
  return scene;
}

// The clips of the packed sounds, in the container's order: a warning beep and a click decoded
// at load, and the music loop streamed (Vorbis). None when the folder has no container.
std::vector<AudioClip*> MakeSoundClips(const std::string& folder) {
  std::vector<AudioClip*> clips;
  const char* const kResource = "sharedassets0.resource";
  FILE* file = std::fopen((folder + "/" + kResource).c_str(), "rb");
  if (!file) return clips;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  if (FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container) != FMOD_OK || !container) return clips;
  struct Kind {
    const char* name;
    int32_t loadType;
    int32_t compressionFormat;
  } const kinds[] = {{"WarningBeep", 0, 0}, {"Click", 0, 0}, {"MusicLoop", 2, 1}};
  for (size_t i = 0; i < parts.size() && i < std::size(kinds); ++i) {
    auto* clip = Create<AudioClip>(AudioClip::kClassID);
    if (!clip) break;
    clip->SetName(kinds[i].name);
    clip->m_LoadType = kinds[i].loadType;
    clip->m_CompressionFormat = kinds[i].compressionFormat;
    clip->m_Channels = parts[i]->channels;
    clip->m_Frequency = parts[i]->rate;
    clip->m_BitsPerSample = 16;
    clip->m_Length = static_cast<float>(parts[i]->frames) / static_cast<float>(parts[i]->rate);
    clip->m_SubsoundIndex = static_cast<int32_t>(i);
    clip->m_Resource.m_Source = kResource;
    clip->m_Resource.m_Size = bytes.size();
    clips.push_back(clip);
  }
  return clips;
}

/// The post the scene stores in its Lookout's field; the script says it when it starts.
constexpr const char* kLookoutPost = "the north gate";
/// The text of the scene's "Orders" asset, which the Sentry says when it starts.
constexpr const char* kSentryOrders = "hold the ridge";

bool WriteFirstLevel(const std::string& folder) {
  // Ground, and a Player with two children: every game object and transform in one file. The
  // Player carries a Sentry script and its Weapon a Lookout. The drawn part of the scene (its
  // Main Camera clears the screen to the battle's dark blue) follows the scripted objects.
  std::vector<GameObject*> objects;
  for (const char* name : {"Ground", "Player", "Weapon", "Shadow"})
    objects.push_back(MakeGameObjectWithComponents(name, "Transform", nullptr));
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
  // The Sentry's orders: a text asset of the scene that its script reads.
  auto* orders = Create<TextAsset>(kTextAssetClassID);
  orders->SetName("Orders");
  orders->AssignScriptText(kSentryOrders);
  rows.emplace_back(int64_t(rows.size()) + 1, orders);
  DrawnScene drawn = MakeDrawnScene();
  for (Object* asset : drawn.assets) rows.emplace_back(int64_t(rows.size()) + 1, asset);
  objects.insert(objects.end(), drawn.objects.begin(), drawn.objects.end());
  // The scene's music: a source that plays the streamed loop on awake (2D, looping). The clips
  // live in the scene's shared assets, which are written below.
  const std::vector<AudioClip*> clips = MakeSoundClips(folder);
  GameObject* music = nullptr;
  if (clips.size() >= 3) {
    music = MakeGameObjectWithComponents("Music", "Transform", "AudioSource", nullptr);
    auto* source = static_cast<AudioSource*>(music->QueryComponentExactClass(kAudioSourceClassID));
    source->m_AudioClip = PPtr<AudioClip>(clips[2]);
    source->m_Loop = true;
    source->m_Volume = 0.5f;
    objects.push_back(music);
  }
  for (GameObject* object : objects) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    for (int32_t c = 0; c < object->GetComponentCount(); ++c)
      rows.emplace_back(int64_t(rows.size()) + 1, &object->GetComponentAtIndex(c));
  }
  std::vector<std::pair<int64_t, int64_t>> behaviourScripts;  // behaviour path id, script path id
  for (size_t i = 0; i < std::size(scripted); ++i) {
    const ScriptedObject& entry = scripted[i];
    // Attached as stored data, without waking it: its messages are the player's to call.
    auto* behaviour = Create<GameBehaviour>(kGameBehaviourClassID);
    if (!behaviour) return false;
    behaviour->SetScriptClass(entry.klass);
    if (!behaviour->GetInstance()) return false;
    if (entry.klass == ClassOf<Battle::Lookout>())
      static_cast<Battle::Lookout*>(behaviour->GetInstance())->post = MakeManagedString(kLookoutPost);
    if (entry.klass == ClassOf<Battle::Sentry>())
      static_cast<Battle::Sentry*>(behaviour->GetInstance())->orders =
          static_cast<VeltoEngine::TextAsset*>(GetOrCreateScriptingWrapper(orders));
    const int32_t index = entry.object->GetComponentCount();
    entry.object->ResizeComponentList(index + 1);
    entry.object->SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
    behaviour->SetGameObjectInternal(entry.object);
    rows.emplace_back(int64_t(rows.size()) + 1, behaviour);
    behaviourScripts.emplace_back(int64_t(rows.size()), int64_t(i) + 1);
  }

  SerializedFileWriter writer;
  ObjectPlaces places;
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  const int32_t defaultResources = writer.AddExternal(kBuiltinResourceFilePath);
  places.Map(*drawn.spriteMaterial, defaultResources, kSpritesDefaultMaterialLocalID);
  if (!clips.empty()) {
    const int32_t sharedAssets = writer.AddExternal(kFirstSharedAssetsFileName);
    for (size_t i = 0; i < clips.size(); ++i) places.Map(*clips[i], sharedAssets, int64_t(i) + 2);
  }
  for (const auto& [pathID, object] : rows) {
    int16_t scriptType = -1;
    for (const auto& [behaviourPath, scriptPath] : behaviourScripts)
      if (behaviourPath == pathID) scriptType = writer.AddScriptType(0, scriptPath);
    AddObjectRow(writer, pathID, *object, places, scriptType);
  }
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  // The scene's shared assets: the preload data, then the clips it preloads.
  std::vector<ObjectRow> shared = {{1, preload}};
  for (AudioClip* clip : clips) {
    preload->m_Assets.push_back(PPtr<Object>(clip));
    shared.emplace_back(int64_t(shared.size()) + 1, clip);
  }
  const bool ok = writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
                  WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, shared);
  DestroyObjectChecked(objects[0], 0);
  DestroyObjectChecked(objects[1], 0);
  for (GameObject* object : drawn.objects) DestroyObjectChecked(object, 0);
  if (music) DestroyObjectChecked(music, 0);
  for (Object* asset : drawn.assets) DestroyObject(asset);
  DestroyObject(drawn.spriteMaterial);
  for (GameScript* script : scripts) DestroyObject(script);
  DestroyObject(orders);
  for (AudioClip* clip : clips) DestroyObject(clip);
  DestroyObject(preload);
  return ok;
}

// --- the sprite scene ----------------------------------------------------------------------------

/// The atlas: eight shapes in 64 x 64 cells of a 256 x 128 texture, each in its own colour on
/// transparent texels, and the packer text naming their 56 x 56 regions (y from the top).
constexpr int32_t kAtlasWidth = 256, kAtlasHeight = 128, kCell = 64, kShapeSize = 56;
constexpr const char* kAtlasShapes[] = {"disc", "square", "diamond", "ring", "bar", "cross", "dot", "frame"};

bool ShapeCovers(int32_t shape, float dx, float dy) {
  const float r = std::sqrt(dx * dx + dy * dy), ax = std::fabs(dx), ay = std::fabs(dy);
  switch (shape) {
    case 0: return r < 26;
    case 1: return ax < 22 && ay < 22;
    case 2: return ax + ay < 26;
    case 3: return r < 26 && r > 17;
    case 4: return ay < 8 && ax < 26;
    case 5: return (ax < 7 || ay < 7) && ax < 26 && ay < 26;
    case 6: return r < 10;
    default: return ax < 26 && ay < 26 && (ax > 21 || ay > 21);
  }
}

Texture2D* MakeAtlasTexture() {
  auto* texture = Create<Texture2D>(kTexture2DClassID);
  texture->SetName(Battle::SpriteParade::kAtlasName);
  if (!texture->InitTexture(kAtlasWidth, kAtlasHeight, kTexFormatRGBA32, 0, 1, -1, 0)) return texture;
  const ColorRGBA32 colours[8] = {ColorRGBA32(255, 96, 64, 255),   ColorRGBA32(64, 200, 96, 255),
                                  ColorRGBA32(80, 128, 255, 255),  ColorRGBA32(255, 220, 64, 255),
                                  ColorRGBA32(220, 80, 220, 255),  ColorRGBA32(64, 220, 220, 255),
                                  ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 160, 32, 255)};
  std::vector<ColorRGBA32> texels(size_t(kAtlasWidth) * kAtlasHeight, ColorRGBA32(0, 0, 0, 0));
  for (int32_t row = 0; row < kAtlasHeight; ++row) {
    const int32_t fromTop = kAtlasHeight - 1 - row;  // texture rows run bottom up
    for (int32_t x = 0; x < kAtlasWidth; ++x) {
      const int32_t shape = (fromTop / kCell) * (kAtlasWidth / kCell) + x / kCell;
      const float dx = float(x % kCell) + 0.5f - kShapeSize / 2.0f - 4,
                  dy = float(fromTop % kCell) + 0.5f - kShapeSize / 2.0f - 4;
      if (ShapeCovers(shape, dx, dy)) texels[size_t(row) * kAtlasWidth + x] = colours[shape];
    }
  }
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(0);
  return texture;
}

std::string AtlasPackerText() {
  std::string text = "w " + std::to_string(kAtlasWidth) + "\nh " + std::to_string(kAtlasHeight) + "\n~\n";
  for (int32_t i = 0; i < int32_t(std::size(kAtlasShapes)); ++i) {
    const int32_t x = (i % (kAtlasWidth / kCell)) * kCell + 4, y = (i / (kAtlasWidth / kCell)) * kCell + 4;
    text += std::string("n ") + kAtlasShapes[i] + "\ns " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(kShapeSize) + " " + std::to_string(kShapeSize) + "\n~\n";
  }
  return text;
}

/// The scene's bitmap font: DejaVu Sans at 24 pixels baked into a 256 x 256 atlas (rows bottom
/// up, as textures store them) and its glyph table, both named for the scene's script.
bool MakeFontAssets(Texture2D*& texture, TextAsset*& table) {
  BakedBitmapFont font;
  std::string error;
  if (!BakeBitmapFont(VELTO_BITMAP_FONT_FILE, 24, 256, font, error)) {
    std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
    return false;
  }
  texture = Create<Texture2D>(kTexture2DClassID);
  texture->SetName(Battle::SpriteParade::kFontName);
  if (!texture->InitTexture(font.width, font.height, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  std::vector<ColorRGBA32> texels(size_t(font.width) * size_t(font.height));
  for (int32_t row = 0; row < font.height; ++row)
    for (int32_t x = 0; x < font.width; ++x) {
      const uint8_t* t = &font.rgba[(size_t(font.height - 1 - row) * size_t(font.width) + size_t(x)) * 4];
      texels[size_t(row) * size_t(font.width) + size_t(x)] = ColorRGBA32(t[0], t[1], t[2], t[3]);
    }
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(1);
  table = static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
  table->SetName(Battle::SpriteParade::kFontName);
  table->AssignScriptText(font.table.c_str());
  return true;
}

// --- the scenes of a scripted camera -------------------------------------------------------------

/// "level0" as a scene of one camera clearing to the background, the further objects (children
/// after their parents) and a script behaviour of the class on `scripted` (the camera when
/// null), with the assets the script finds stored before them; everything is destroyed
/// afterwards.
bool WriteScriptedCameraLevel(const std::string& folder, ScriptingClassPtr klass, const ColorRGBAf& background,
                              const std::vector<Object*>& assets, const std::vector<GameObject*>& others = {},
                              GameObject* scripted = nullptr) {
  GameScript* script = CreateGameScript(klass);
  if (!script) return false;
  GameObject* cameraObject = MakeGameObjectWithComponents("Main Camera", "Transform", "Camera", nullptr);
  cameraObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, -10));
  if (auto* camera = static_cast<Camera*>(cameraObject->QueryComponentExactClass(kCameraClassID))) {
    camera->ResetToDefaults();
    camera->SetOrthographic(true);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(background);
  }
  if (!scripted) scripted = cameraObject;
  auto* behaviour = Create<GameBehaviour>(kGameBehaviourClassID);
  if (!behaviour) return false;
  behaviour->SetScriptClass(klass);
  if (!behaviour->GetInstance()) return false;
  const int32_t index = scripted->GetComponentCount();
  scripted->ResizeComponentList(index + 1);
  scripted->SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
  behaviour->SetGameObjectInternal(scripted);

  std::vector<ObjectRow> rows = {{1, script}};
  for (Object* asset : assets) rows.emplace_back(int64_t(rows.size()) + 1, asset);
  std::vector<GameObject*> objects = {cameraObject};
  objects.insert(objects.end(), others.begin(), others.end());
  for (GameObject* object : objects) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    for (int32_t c = 0; c < object->GetComponentCount(); ++c)
      rows.emplace_back(int64_t(rows.size()) + 1, &object->GetComponentAtIndex(c));
  }
  SerializedFileWriter writer;
  ObjectPlaces places;
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  for (const auto& [pathID, object] : rows)
    AddObjectRow(writer, pathID, *object, places, object == behaviour ? writer.AddScriptType(0, 1) : int16_t(-1));
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  const bool ok = writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
                  WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, {{1, preload}});
  // Roots take their children with them.
  std::vector<GameObject*> roots;
  for (GameObject* object : objects)
    if (!object->GetTransform()->GetParent()) roots.push_back(object);
  for (GameObject* root : roots) DestroyObjectChecked(root, 0);
  for (Object* asset : assets) DestroyObject(asset);
  DestroyObject(script);
  DestroyObject(preload);
  return ok;
}

/// The online showcase: the game server's URL as the text asset its script reads.
bool WriteOnlineShowcaseLevel(const std::string& folder, const std::string& serverUrl) {
  auto* url =
      static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
  url->SetName(Battle::OnlineShowcase::kServerUrlName);
  url->AssignScriptText(serverUrl.c_str());
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::OnlineShowcase>(),
                                  ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f), {url});
}

bool WriteSpriteLevel(const std::string& folder) {
  Texture2D* atlas = MakeAtlasTexture();
  auto* packer =
      static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
  packer->SetName(Battle::SpriteParade::kAtlasName);
  packer->AssignScriptText(AtlasPackerText().c_str());
  Texture2D* fontTexture = nullptr;
  TextAsset* fontTable = nullptr;
  if (!MakeFontAssets(fontTexture, fontTable)) return false;
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::SpriteParade>(), ColorRGBAf(0.08f, 0.1f, 0.16f, 1.0f),
                                  {atlas, packer, fontTexture, fontTable});
}

/// A baked font's point-sampled texture (rows bottom up) and glyph table, both under the name.
bool MakeNamedFontAssets(const std::string& file, int32_t face, const std::vector<uint32_t>& codes, const char* name,
                         std::vector<Object*>& assets) {
  BakedBitmapFont font;
  std::string error;
  if (!BakeBitmapFont(file, face, 24, 256, codes, font, error)) {
    std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
    return false;
  }
  auto* texture = Create<Texture2D>(kTexture2DClassID);
  texture->SetName(name);
  if (!texture->InitTexture(font.width, font.height, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  std::vector<ColorRGBA32> texels(size_t(font.width) * size_t(font.height));
  for (int32_t row = 0; row < font.height; ++row)
    for (int32_t x = 0; x < font.width; ++x) {
      const uint8_t* t = &font.rgba[(size_t(font.height - 1 - row) * size_t(font.width) + size_t(x)) * 4];
      texels[size_t(row) * size_t(font.width) + size_t(x)] = ColorRGBA32(t[0], t[1], t[2], t[3]);
    }
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(0);
  auto* table =
      static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
  table->SetName(name);
  table->AssignScriptText(font.table.c_str());
  assets.push_back(texture);
  assets.push_back(table);
  return true;
}

/// The label showcase: DejaVu Sans at 24 pixels (printable ASCII and the full block U+2588) and
/// the Chinese line's characters in Noto Sans CJK SC, each baked into a 256 x 256 atlas with its
/// glyph table and named for the LabelScreens script; and a dynamic font over "Arial".
bool WriteLabelWidgetsLevel(const std::string& folder) {
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
  codes.push_back(0x2588);
  const std::vector<uint32_t> chinese = {0x4F60, 0x597D, 0xFF0C, 0x4E16, 0x754C, 0xFF01};
  std::vector<Object*> assets;
  if (!MakeNamedFontAssets(VELTO_BITMAP_FONT_FILE, 0, codes, Battle::LabelScreens::kFontName, assets) ||
      !MakeNamedFontAssets("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2, chinese,
                           Battle::LabelScreens::kChineseFontName, assets))
    return false;
  // The dynamic font over "Arial", which the system's font matching finds, and its coverage
  // texture, which the font fills as the label asks for glyphs.
  auto* dynamicTexture = Create<Texture2D>(kTexture2DClassID);
  auto* dynamicFont = Create<TextRenderingPrivate::Font>(TextRenderingPrivate::Font::kClassID);
  if (!dynamicTexture || !dynamicFont || !dynamicTexture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0))
    return false;
  dynamicTexture->SetName(Battle::LabelScreens::kDynamicTextureName);
  dynamicFont->SetName(Battle::LabelScreens::kDynamicFontName);
  dynamicFont->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  dynamicFont->m_FontSize = Battle::LabelScreens::kDynamicFontSize;
  dynamicFont->m_FontNames.emplace_back("Arial");
  dynamicFont->m_Texture = dynamicTexture;
  assets.push_back(dynamicTexture);
  assets.push_back(dynamicFont);
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::LabelScreens>(),
                                  ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f), assets);
}

/// The input-field showcase: DejaVu Sans at 24 pixels (printable ASCII) baked as for the label
/// showcase, under the name the InputFieldScreen script looks for.
bool WriteInputFieldLevel(const std::string& folder) {
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
  std::vector<Object*> assets;
  if (!MakeNamedFontAssets(VELTO_BITMAP_FONT_FILE, 0, codes, Battle::LabelScreens::kFontName, assets)) return false;
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::InputFieldScreen>(),
                                  ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f), assets);
}

// The scripted scene: the script makes everything it draws; its texture is in the resources.
bool WriteScriptLevel(const std::string& folder) {
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::MeshPainter>(), ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), {});
}

// --- the tap scene -------------------------------------------------------------------------------

/// The tap scene's boxes: unit box colliders before an orthographic camera of size 5 at z -10
/// (on the 640 x 480 view, one world unit is 48 pixels and the view's centre is (0, 0)). The
/// veil sits on layer 2 in front of the right crate: the default mask casts through it.
bool WriteTapLevel(const std::string& folder) {
  const struct {
    const char* name;
    Vector3f position;
    Vector3f scale;
    uint32_t layer;
  } boxes[] = {{"Left Crate", {-3, 0, 0}, {1, 1, 1}, 0},
               {"Right Crate", {3, 0, 0}, {1, 1, 1}, 0},
               {"Tall Pillar", {0, 3, 0}, {1, 2, 1}, 5},
               {"Layer Two Veil", {3, 0, -2}, {2, 2, 0.5f}, 2}};
  std::vector<GameObject*> objects;
  for (const auto& box : boxes) {
    GameObject* object = MakeGameObjectWithComponents(box.name, "Transform", "BoxCollider", nullptr);
    object->SetLayer(box.layer);
    object->GetTransform()->SetLocalPosition(box.position);
    object->GetTransform()->SetLocalScale(box.scale);
    objects.push_back(object);
  }
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::TapProbe>(), ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), {}, objects);
}

// --- the canvas label scene ----------------------------------------------------------------------

/// The label scene: a camera clearing to the background, an overlay canvas over the screen and
/// its centred 80 x 40 label, whose script lays the text out and draws it; the dynamic font
/// (DejaVu Sans) and its alpha texture, which the font fills as glyphs are asked for.
bool WriteCanvasLabelLevel(const std::string& folder) {
  const std::vector<char> bytes = [] {
    std::vector<char> out;
    if (FILE* file = std::fopen(VELTO_BITMAP_FONT_FILE, "rb")) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
      std::fclose(file);
    }
    return out;
  }();
  if (bytes.empty()) {
    std::fprintf(stderr, "velto_make_player_data: the label scene needs %s\n", VELTO_BITMAP_FONT_FILE);
    return false;
  }
  auto* texture = Create<Texture2D>(kTexture2DClassID);
  auto* font = Create<TextRenderingPrivate::Font>(TextRenderingPrivate::Font::kClassID);
  if (!texture || !font || !texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0)) return false;
  texture->SetName(Battle::CanvasLabel::kFontTextureName);
  font->SetName(Battle::CanvasLabel::kFontName);
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = Battle::CanvasLabel::kFontSize;
  font->m_FontNames.emplace_back("DejaVu Sans");
  font->m_FontData.assign(bytes.begin(), bytes.end());
  font->m_Texture = texture;

  GameObject* canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
  if (auto* canvas = static_cast<UI::Canvas*>(canvasObject->QueryComponentExactClass(kCanvasClassID)))
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  GameObject* label = MakeGameObjectWithComponents("Label", "RectTransform", "CanvasRenderer", nullptr);
  label->GetTransform()->SetParent(canvasObject->GetTransform(), 0);
  static_cast<RectTransform*>(label->GetTransform())->SetSizeDelta(Vector2f(80, 40));
  return WriteScriptedCameraLevel(folder, ClassOf<Battle::CanvasLabel>(), ColorRGBAf(0.1f, 0.2f, 0.4f, 1.0f),
                                  {texture, font}, {canvasObject, label}, label);
}

// --- the real-time GI scene ----------------------------------------------------------------------

/// Where the GI scene's data goes: "<scene folder>/GI/<scene name>" of the first scene's path.
constexpr const char* kGIDataFolder = "Assets/Scenes/GI/Battle";

Hash128 FixtureHash(const std::array<uint8_t, 16>& bytes) {
  Hash128 hash;
  std::memcpy(hash.Bytes(), bytes.data(), 16);
  return hash;
}

bool WriteGILevel(const std::string& folder) {
  std::vector<gidata::SystemFixture> systems;
  for (uint32_t seed = 0; seed < 2; ++seed) {
    systems.push_back(gidata::MakeSystemFixture(seed, 6, 5));
    if (!gidata::WriteSystem(folder + "/" + kGIDataFolder, systems.back())) return false;
  }
  auto* settings = Create<LightmapSettings>(kLightmapSettingsClassID);
  auto* render = Create<RenderSettings>(kRenderSettingsClassID);
  if (!settings || !render) return false;
  settings->ResetToDefaults();
  render->ResetToDefaults();
  // Every processor of the device solves, so the profile's processor count is the worker count.
  settings->m_RuntimeCPUUsage = 100;
  settings->GetGISettings().m_EnableRealtimeLightmaps = true;
  EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  EnlightenSystemAtlasInformation atlas;
  atlas.atlasSize = 16;
  atlas.atlasHash = Hash128(0xa71a5, 1);
  mapping.m_SystemAtlases.push_back(atlas);
  for (size_t i = 0; i < systems.size(); ++i) {
    EnlightenSystemInformation system;
    system.inputSystemHash = FixtureHash(systems[i].id);
    system.radiositySystemHash = system.inputSystemHash;
    system.atlasOffsetX = 8 * int32_t(i);
    mapping.m_Systems.push_back(system);
  }
  GameObject* cameraObject = MakeGameObjectWithComponents("Main Camera", "Transform", "Camera", nullptr);
  cameraObject->GetTransform()->SetLocalPosition(Vector3f(0, 3, -10));
  if (auto* camera = static_cast<Camera*>(cameraObject->QueryComponentExactClass(kCameraClassID))) {
    camera->ResetToDefaults();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
  }
  GameObject* lightObject = MakeGameObjectWithComponents("Lamp", "Transform", "Light", nullptr);
  lightObject->GetTransform()->SetLocalPosition(Vector3f(1, 2, 1));
  if (auto* light = static_cast<Light*>(lightObject->QueryComponentExactClass(kLightClassID))) {
    light->SetType(kLightPoint);
    light->SetColor(ColorRGBAf(1.0f, 0.8f, 0.6f, 1.0f));
    light->SetIntensity(2.0f);
    light->SetRange(8.0f);
  }
  std::vector<ObjectRow> rows = {{1, render}, {2, settings}};
  for (GameObject* object : {cameraObject, lightObject}) {
    rows.emplace_back(int64_t(rows.size()) + 1, object);
    for (int32_t c = 0; c < object->GetComponentCount(); ++c)
      rows.emplace_back(int64_t(rows.size()) + 1, &object->GetComponentAtIndex(c));
  }
  SerializedFileWriter writer;
  ObjectPlaces places;
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  for (const auto& [pathID, object] : rows) AddObjectRow(writer, pathID, *object, places);
  PreloadData* preload = Create<PreloadData>(kPreloadDataClassID);
  const bool ok = writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
                  WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, {{1, preload}});
  DestroyObjectChecked(cameraObject, 0);
  DestroyObjectChecked(lightObject, 0);
  DestroyObject(settings);
  DestroyObject(render);
  DestroyObject(preload);
  return ok;
}

// --- the bundle information, a corrupt file and the command line ---------------------------------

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
  // The trailing options, in either order.
  for (bool more = true; more && argc >= 3;) {
    if (std::strcmp(argv[argc - 1], "--metal") == 0) {
      s_MetalFirst = true;
      --argc;
    } else if (std::strcmp(argv[argc - 1], "--anisotropy-per-texture") == 0) {
      s_AnisotropyPerTexture = true;
      --argc;
    } else {
      more = false;
    }
  }
  const bool preloadShaders = argc == 3 && std::strcmp(argv[2], "--preload-shaders") == 0;
  const bool spriteScene = argc == 3 && std::strcmp(argv[2], "--sprite-scene") == 0;
  const bool scriptScene = argc == 3 && std::strcmp(argv[2], "--script-scene") == 0;
  const bool giScene = argc == 3 && std::strcmp(argv[2], "--gi-scene") == 0;
  const bool labelScene = argc == 3 && std::strcmp(argv[2], "--label-scene") == 0;
  const bool tapScene = argc == 3 && std::strcmp(argv[2], "--tap-scene") == 0;
  const bool imguiScene = argc == 3 && std::strcmp(argv[2], "--imgui-scene") == 0;
  const bool touchScene = argc == 3 && std::strcmp(argv[2], "--touch-scene") == 0;
  const bool flowScene = argc == 3 && std::strcmp(argv[2], "--flow-scene") == 0;
  const bool battleScene = argc == 3 && std::strcmp(argv[2], "--battle-scene") == 0;
  const bool widgetScene = argc == 3 && std::strcmp(argv[2], "--widget-scene") == 0;
  const bool layoutScene = argc == 3 && std::strcmp(argv[2], "--layout-scene") == 0;
  const bool uiEventsScene = argc == 3 && std::strcmp(argv[2], "--ui-events-scene") == 0;
  const bool uiControlsScene = argc == 3 && std::strcmp(argv[2], "--ui-controls-scene") == 0;
  const bool uiWidgetsScene = argc == 3 && std::strcmp(argv[2], "--ui-widgets-scene") == 0;
  const bool uiInputScene = argc == 3 && std::strcmp(argv[2], "--ui-input-scene") == 0;
  const bool labelWidgetsScene = argc == 3 && std::strcmp(argv[2], "--label-widgets-scene") == 0;
  const bool inputFieldScene = argc == 3 && std::strcmp(argv[2], "--input-field-scene") == 0;
  const bool analyticsTest = argc == 5 && std::strcmp(argv[2], "--analytics") == 0;
  const bool onlineScene = argc == 4 && std::strcmp(argv[2], "--online-scene") == 0;
  const showcase::Entry* showcaseEntry =
      argc == 4 && std::strcmp(argv[2], "--showcase") == 0 ? showcase::FindShowcase(argv[3]) : nullptr;
  if (argc != 2 && !preloadShaders && !spriteScene && !scriptScene && !labelScene && !giScene && !tapScene &&
      !imguiScene && !touchScene && !flowScene && !battleScene && !widgetScene && !layoutScene && !uiEventsScene &&
      !uiControlsScene && !uiWidgetsScene && !uiInputScene && !labelWidgetsScene && !inputFieldScene &&
      !analyticsTest && !onlineScene && !showcaseEntry && !(argc == 4 && std::strcmp(argv[2], "--corrupt") == 0)) {
    std::fprintf(stderr,
                 "usage: %s <folder> [--corrupt <file name> | --preload-shaders | --sprite-scene | --script-scene | "
                 "--label-scene | --gi-scene | --tap-scene | --imgui-scene | --touch-scene | --flow-scene | "
                 "--battle-scene | --widget-scene | --layout-scene | --ui-events-scene | --ui-controls-scene | "
                 "--ui-widgets-scene | --ui-input-scene | --label-widgets-scene | --input-field-scene | --analytics "
                 "<configuration URL> <event URL> | --online-scene <game server URL> | "
                 "--showcase <name>] [--metal] [--anisotropy-per-texture]\n"
                 "showcases: %s\n",
                 argv[0], showcase::ShowcaseNames().c_str());
    return 2;
  }
  const std::string folder = argv[1];
  InitializeRuntime();
  // The scripts' managed classes name the script assets and make the behaviours' instances.
  const char* runtimeArguments[] = {argv[0]};
  InitializeScriptingRuntime("", "", 1, runtimeArguments);
  RegisterPlayerClasses();
  RegisterServicesSettingsClasses();
  RegisterAudioClasses();
  RegisterLoadingClasses();
  RegisterNetworkingClasses();
  // The 3D physics manager and the 2D physics settings are written with their defaults.
  RegisterPhysicsModule();
  RegisterPhysics2DClasses();
  // The showcases' particle systems and screen-space text.
  RegisterParticleSystemClasses();
  RegisterGUITextClass();
  // The legacy animation showcase's clips and animation components.
  RegisterAnimationClasses();
  // The animator showcase's animator and stored controller.
  RegisterAnimatorClasses();
  // The label scene's canvas, canvas renderer and font.
  UI::RegisterCanvasClasses();
  RegisterFontClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();

  // The battle showcase draws sprites: it needs the sprite shaders.
  const SceneKind scene = spriteScene || battleScene             ? SceneKind::kSprites
                          : scriptScene                          ? SceneKind::kScripted
                          : labelScene                           ? SceneKind::kCanvasLabel
                          : giScene                              ? SceneKind::kRealtimeGI
                          : tapScene                             ? SceneKind::kTaps
                          : labelWidgetsScene || inputFieldScene ? SceneKind::kWidgetLabels
                                                                 : SceneKind::kBattle;
  AnalyticsTestEndpoints endpoints;
  if (analyticsTest) endpoints = {argv[3], argv[4]};
  bool ok =
      OpenGameAssemblies() &&
      WriteGlobalManagers(folder, preloadShaders, scene, analyticsTest ? &endpoints : nullptr, showcaseEntry) &&
      (showcaseEntry ? showcase::WriteShowcaseLevel(*showcaseEntry, folder)
       : spriteScene ? WriteSpriteLevel(folder)
       : scriptScene ? WriteScriptLevel(folder)
       : labelScene  ? WriteCanvasLabelLevel(folder)
       : giScene     ? WriteGILevel(folder)
       : tapScene    ? WriteTapLevel(folder)
       : flowScene   ? WriteFlowShowcaseLevel(folder, VELTO_GAME_TABLES_DIR,
                                              [](const std::string& f, ScriptingClassPtr k, const ColorRGBAf& b,
                                               const std::vector<Object*>& a, const std::vector<GameObject*>& o) {
                                              return WriteScriptedCameraLevel(f, k, b, a, o);
                                            })
       : battleScene ? WriteBattleShowcaseLevel(
                           folder, VELTO_GAME_DATA_FOLDER, VELTO_BITMAP_FONT_FILE,
                           [](const std::string& f, ScriptingClassPtr k, const ColorRGBAf& b,
                              const std::vector<Object*>& a) { return WriteScriptedCameraLevel(f, k, b, a); })
       : uiEventsScene ? WriteUIEventsLevel(folder)
       : uiControlsScene
           ? WriteUIControlsLevel(
                 folder,
                 [](const std::string& f, ScriptingClassPtr k, const ColorRGBAf& b, const std::vector<Object*>& a,
                    const std::vector<GameObject*>& o) { return WriteScriptedCameraLevel(f, k, b, a, o); })
       : uiWidgetsScene ? WriteUIWidgetsLevel(folder)
       : uiInputScene
           ? WriteUIInputLevel(
                 folder,
                 [](const std::string& f, ScriptingClassPtr k, const ColorRGBAf& b, const std::vector<Object*>& a,
                    const std::vector<GameObject*>& o) { return WriteScriptedCameraLevel(f, k, b, a, o); })
       : labelWidgetsScene ? WriteLabelWidgetsLevel(folder)
       : inputFieldScene   ? WriteInputFieldLevel(folder)
       : imguiScene        ? WriteIMGUIShowcaseLevel(
                                 folder, [](const std::string& f, ScriptingClassPtr k, const ColorRGBAf& b,
                                     const std::vector<Object*>& a) { return WriteScriptedCameraLevel(f, k, b, a); })
       : touchScene ? WriteTouchShowcaseLevel(
                          folder, [](const std::string& f, ScriptingClassPtr k, const ColorRGBAf& b,
                                     const std::vector<Object*>& a) { return WriteScriptedCameraLevel(f, k, b, a); })
       : widgetScene ? WriteWidgetLevel(folder)
       : onlineScene ? WriteOnlineShowcaseLevel(folder, argv[3])
       : layoutScene ? WriteScriptedCameraLevel(folder, ClassOf<Battle::LayoutScreens>(),
                                                ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f), {})
                     : WriteFirstLevel(folder)) &&
      WriteBundleInfo(folder);
  if (ok && argc == 4 && !showcaseEntry && !onlineScene) ok = Corrupt(folder + "/" + argv[3]);
  if (!ok) std::fprintf(stderr, "%s: could not write the data folder %s\n", argv[0], folder.c_str());

  Shader::CleanupModule();
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  CleanupRuntime();
  return ok ? 0 : 1;
}
