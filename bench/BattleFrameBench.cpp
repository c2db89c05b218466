// One frame of a busy battle on the null device with one job worker, stepped through the player
// loop: 400 animated toolkit sprites from two atlases (each animator steps its clip in Update),
// 40 text meshes of which a quarter change their text each frame (laid out in the toolkit
// dispatcher's LateUpdate), a screen-space HUD canvas of 300 quads in two materials, and an
// orthographic camera that moves every frame and draws the scene through the render loop
// (culling, sorting, dynamic batching). Reports the time per frame and the device's draw calls
// per frame ("draws").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"
#include "Game/Toolkits/Sprites/PlivTextMesh.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Texture.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Platform/ManagedRuntime/TracedContainers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
namespace VE = VeltoEngine;
// The sprites fill 20 columns by 10 rows with two units per cell, so changing this count also
// changes how many rows BuildSprites lays out.
constexpr int32_t kSprites = 400;
// This is both the number of regions in an atlas and the length of each clip. MakeAtlas's 256
// pixel texture and the 0.125 step in u of the direct benchmark both assume eight.
constexpr int32_t kFrames = 8;
constexpr int32_t kTexts = 40;
constexpr int32_t kHudQuads = 300;
constexpr int32_t kGlyphsPerText = 8;
/// What a frame of the battle may cost in draw calls.
constexpr double kMaxDrawsPerFrame = 30;

// Seconds handed out by ReadClock. The loops advance it by 1/60 before each PlayerLoop call, so
// animation depends on the frame count and not on how long a frame took to run.
double s_Now = 0;
/// The device's draw calls of the last frame, read at the loop's last step before the frame's
/// statistics are reset.
int32_t s_FrameDraws = 0;
// The callback that held the player loop's slot before ReadFrameDraws took it over; it may be
// null.
void (*s_LastStep)() = nullptr;
// Runs the displaced callback first, then samples the counter. With no main device, s_FrameDraws
// keeps its previous value.
void ReadFrameDraws() {
  if (s_LastStep) s_LastStep();
  if (GfxDevice* device = GetMainGfxDevice()) s_FrameDraws = device->GetFrameStats().GetCounters().deviceDrawCalls;
}
double ReadClock() { return s_Now; }

/// An atlas of eight 32 x 32 frames in a row of its own texture.
Pliv::PlivSpriteCollectionData* MakeAtlas() {
  // The three arrays are parallel: entry i of each describes the same frame, so they need the same
  // length.
  auto* names = ManagedArrayOf<ManagedString*>::New(kFrames);
  auto* regions = ManagedArrayOf<VE::Rect>::New(kFrames);
  auto* anchors = ManagedArrayOf<VE::Vector2>::New(kFrames);
  for (int32_t i = 0; i < kFrames; ++i) {
    (*names)[size_t(i)] = MakeManagedString(("f" + std::to_string(i)).c_str());
    (*regions)[size_t(i)] = VE::Rect{float(32 * i), 0, 32, 32};
    (*anchors)[size_t(i)] = VE::Vector2{16, 16};
  }
  // Eight regions of 32 pixels take up the full width of 256, and the last one starts at x = 224.
  auto* texture = RuntimeApi::New<VE::Texture2D>(256, 32);
  return Pliv::PlivSpriteCollectionData::CreateFromTextureRegions(texture, Pliv::PlivCollectionSize::Standard(), names,
                                                                  regions, anchors);
}

// Builds a font of 128 equal glyphs whose texture cells form a grid of 16 columns by 8 rows. Glyph
// 53, for example, lies in column 5, row 3, so its cell runs from (0.3125, 0.375) to (0.375, 0.5).
Pliv::PlivFontData* MakeFont() {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Font"));
  auto* font = object->AddComponentGeneric<Pliv::PlivFontData>();
  font->lineAdvance = 1;
  font->glyphs = ManagedArrayOf<Pliv::PlivGlyph*>::New(128);
  for (int32_t c = 0; c < 128; ++c) {
    auto* g = RuntimeApi::New<Pliv::PlivGlyph>();
    // The two corners are opposite ones: A is left and high, B is right and low. A glyph is 0.16
    // wide and advances 0.2, which leaves a gap of 0.04 between neighbours.
    g->cornerA = VE::Vector3{0, 0.2f, 0};
    g->cornerB = VE::Vector3{0.16f, 0, 0};
    g->texCornerA = VE::Vector3{float(c % 16) / 16, float(c / 16) / 8, 0};
    g->texCornerB = VE::Vector3{float(c % 16 + 1) / 16, float(c / 16 + 1) / 8, 0};
    g->advanceWidth = 0.2f;
    (*font->glyphs)[size_t(c)] = g;
  }
  // The shader is looked up by name, so main has to register it under exactly this name before
  // BuildTexts runs.
  font->material = RuntimeApi::New<VE::Material>(VE::Shader::Find(MakeManagedString("Sprites/Default")));
  return font;
}

/// The battle: the objects live in the scene; the lists name what the frames move or change.
struct Battle {
  TracedVector<Pliv::PlivTextMesh*> texts;  // the collector sees the labels and their numbers
  TracedVector<ManagedString*> numbers;
  // Transform of the camera's object. main sets it after the scene is built, and BM_BattleFrame
  // uses it without a null check.
  Transform* camera = nullptr;
  std::vector<int32_t> objects;  // the HUD's native objects, destroyed at the end
};

void BuildSprites() {
  Pliv::PlivSpriteCollectionData* atlases[2] = {MakeAtlas(), MakeAtlas()};
  for (int32_t i = 0; i < kSprites; ++i) {
    // Each side's units stand in their own band of depth, so the atlases sort apart.
    const int32_t side = i % 2;
    Pliv::PlivSpriteCollectionData* atlas = atlases[side];
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Unit"));
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, atlas, i % kFrames);
    (void)sprite;
    // Units 2k and 2k + 1 share x and y and differ in depth alone. Unit 85 gets column 85 / 2 % 20
    // = 2 and row 85 / 40 = 2, hence (-4, -1.5), and z = 1 because it is odd.
    object->get_transform()->set_position(
        VE::Vector3{float(i / 2 % 20) * 0.5f - 5.0f, float(i / 40) * 0.5f - 2.5f, side ? 1.0f : 2.0f});
    // Each unit owns its clip, even though the clips of one side hold the same frames. At 12
    // frames a second a clip moves on once in five steps of 1/60 second and repeats after 40.
    auto* clip = RuntimeApi::New<Pliv::PlivClip>();
    clip->frameRate = 12.0f;
    clip->playback = Pliv::ClipPlayback::Repeat;
    clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(kFrames);
    for (int32_t f = 0; f < kFrames; ++f) {
      auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
      frame->collection = atlas;
      frame->spriteIndex = f;
      (*clip->frames)[size_t(f)] = frame;
    }
    auto* library = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
    library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(1);
    (*library->clips)[0] = clip;
    auto* animator = object->AddComponentGeneric<Pliv::PlivSpriteAnimator>();
    animator->SetLibrary(library);
    animator->Play(clip);
  }
}

// Makes ten strings from "-100" to "-433" up front, and the labels share them. The timed loop then
// picks from this list and builds no strings itself. Each has four characters, within the limit of
// kGlyphsPerText.
void BuildTexts(Battle& battle) {
  Pliv::PlivFontData* font = MakeFont();
  for (int32_t i = 0; i < 10; ++i)
    battle.numbers.push_back(MakeManagedString(("-" + std::to_string(100 + i * 37)).c_str()));
  for (int32_t i = 0; i < kTexts; ++i) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Label"));
    auto* text = object->AddComponentGeneric<Pliv::PlivTextMesh>();
    text->set_Font(font);
    text->set_MaxGlyphs(kGlyphsPerText);
    text->set_Text(battle.numbers[size_t(i) % battle.numbers.size()]);
    // Ten columns by four rows at z = 0.5, which is closer to the camera at z = -10 than either
    // band of units.
    object->get_transform()->set_position(VE::Vector3{float(i % 10) - 5.0f, float(i / 10) - 2.0f, 0.5f});
    battle.texts.push_back(text);
  }
  // One flush after the loop serves all the labels, instead of one flush per label.
  Pliv::PlivTextMesh::FlushPending();
}

void BuildHud(Battle& battle, Shader* shader) {
  GameObject* canvasObject = MakeGameObjectWithComponents("HUD", "RectTransform", nullptr);
  battle.objects.push_back(canvasObject->GetInstanceID());
  auto* canvas = static_cast<UI::Canvas*>(AddComponentByClass(*canvasObject, kCanvasClassID, nullptr, nullptr));
  // The canvas is off while its render mode changes, so that enabling it happens with the overlay
  // mode already in place.
  canvas->SetEnabled(false);
  canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  canvas->SetEnabled(true);
  // Two separate material objects from one shader; rows of quads alternate between them.
  Material* materials[2] = {Material::CreateFromShader(shader, 0), Material::CreateFromShader(shader, 0)};
  for (Material* material : materials) battle.objects.push_back(material->GetInstanceID());
  // Rows hold 30 quads, and rows 5 to 9 are moved down the y axis by 400 to leave a gap in the
  // middle. Quad 200 is column 20 of row 6, so it sits at x = 600, y = 6 * 20 + 400 = 520 and
  // takes the first material. The largest corner, (888, 598), still fits the 1136 x 640 screen.
  for (int32_t i = 0; i < kHudQuads; ++i) {
    // Bars, icons and frames along the screen's edges, in two materials by row.
    const float x = float(i % 30) * 30.0f, y = float(i / 30) * 20.0f + (i / 30 >= 5 ? 400.0f : 0.0f), size = 18.0f;
    auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
    battle.objects.push_back(mesh->GetInstanceID());
    const Vector3f quad[4] = {{x, y, 0}, {x + size, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}};
    mesh->SetVertices(quad, 4);
    const ColorRGBA32 colors[4] = {ColorRGBA32(200, 60, 60, 255), ColorRGBA32(200, 60, 60, 255),
                                   ColorRGBA32(60, 200, 60, 255), ColorRGBA32(60, 200, 60, 255)};
    mesh->SetColors32(colors, 4);
    // The two triangles share the diagonal between corners 1 and 2, and both run in the same
    // winding direction.
    const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetTriangles(indices, 6, 0);
    GameObject* element = MakeGameObjectWithComponents("Element", "RectTransform", nullptr);
    element->GetTransform()->SetParent(canvas->GetTransform());
    auto* renderer =
        static_cast<UI::CanvasRenderer*>(AddComponentByClass(*element, kCanvasRendererClassID, nullptr, nullptr));
    renderer->SetMesh(mesh);
    // The slot count is set first, so that slot 0 exists when the material is assigned to it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(materials[(i / 30) % 2], 0);
  }
}

// Points at main's local Battle. It has to be set before the benchmarks run, since BM_BattleFrame
// dereferences it unchecked.
Battle* s_Battle = nullptr;

void BM_BattleFrame(benchmark::State& state) {
  Battle& battle = *s_Battle;
  // Restarts at 0 each time the library calls this function with a new iteration count, while
  // s_Now carries on, so the engine's clock does not jump back between runs.
  int32_t frame = 0;
  uint64_t draws = 0;
  for (auto _ : state) {
    // The count drives both the pan and the choice of labels. At frame 5 the labels 1, 5, 9 and so
    // on change, and label 1 takes numbers[(1 + 5) % 10], which is "-322".
    ++frame;
    s_Now += 1.0 / 60.0;
    // The camera pans along the battle line and back.
    const float pan = float(frame % 240 < 120 ? frame % 240 : 240 - frame % 240) * 0.02f - 1.2f;
    // The pan is a triangle wave over 240 frames: -1.2 at frame 0, 0 at frame 60, 1.2 at frame 120
    // and back to 0 at frame 180.
    battle.camera->SetPosition(Vector3f(pan, 0, -10));
    // A quarter of the labels show new numbers.
    for (int32_t i = frame % 4; i < int32_t(battle.texts.size()); i += 4)
      battle.texts[size_t(i)]->set_Text(battle.numbers[size_t(i + frame) % battle.numbers.size()]);
    // Has to follow the camera and label changes so that this frame contains them. ReadFrameDraws
    // runs inside this call and fills s_FrameDraws, which is why the sum is taken afterwards.
    PlayerLoop();
    draws += uint64_t(s_FrameDraws);
  }
  const double perFrame = state.iterations() ? double(draws) / double(state.iterations()) : 0;
  state.counters["draws"] = perFrame;
  state.counters["workers"] = double(GetJobWorkerCount());
  state.SetItemsProcessed(state.iterations());
  // The limit applies to the average over the run, not to single frames; an average of exactly 30
  // still passes.
  if (perFrame > kMaxDrawsPerFrame) state.SkipWithError("more than 30 device draw calls per frame");
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

// The same frame's 1040 quads (the sprites', the labels' glyphs and the HUD's) written straight
// into one dynamic vertex buffer and drawn with five calls, as many as the frame above makes, on
// the same device: what drawing the battle's geometry costs without the engine around it.
void BM_BattleQuadsDirect(benchmark::State& state) {
  // 24 bytes with no padding. The offsets 0, 12 and 20 in the channel layout below must follow any
  // change to these fields.
  struct QuadVertex {
    float x, y, z, u, v;
    uint32_t colour;
  };
  // 400 + 40 * 8 + 300 = 1020 quads, with each label counted at its full glyph limit. That makes
  // 4080 vertices.
  constexpr int32_t kQuads = kSprites + kTexts * kGlyphsPerText + kHudQuads;
  constexpr int32_t kDraws = 5;
  std::vector<QuadVertex> buffer(size_t(kQuads) * 4);
  std::vector<uint16_t> indices(size_t(kQuads) * 6);
  for (int32_t i = 0; i < kQuads; ++i) {
    // First vertex of the quad. The highest index is 4079, so 16 bits suffice; past 16384 quads
    // this cast would wrap around.
    const uint16_t b = uint16_t(i * 4);
    const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
    std::copy(quad, quad + 6, indices.begin() + i * 6);
  }
  GfxDevice& device = *GetMainGfxDevice();
  GfxBuffer* vertexBuffer = device.CreateVertexBuffer();
  GfxBuffer* indexBuffer = device.CreateIndexBuffer();
  // The indices do not change between frames, so they are uploaded once, outside the timed loop.
  device.UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, uint32_t(indices.size() * sizeof(uint16_t)),
                      indices.data(), 0);
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelColor] = {0, 20, kChannelFormatColor, 4};
  VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
  VertexStreamSource stream;
  stream.buffer = vertexBuffer;
  stream.stride = sizeof(QuadVertex);
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  inputs.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int32_t i = 0; i < kQuads; ++i) {
      // The small shift in x repeats every eight frames and gives each frame different vertex data
      // from the one before.
      const float x = float(i % 40) * 0.25f + float(frame & 7) * 0.01f, y = float(i / 40) * 0.25f;
      // Steps through the eight atlas columns as the animated sprites do. Quad 10 at frame 3 gets
      // 13 % 8 = 5, so u runs from 0.625 to 0.75; the right edge does not exceed 1.
      const float u = float((i + frame) % kFrames) / float(kFrames);
      QuadVertex* q = &buffer[size_t(i) * 4];
      q[0] = {x, y, 0, u, 0, 0xffffffffu};
      q[1] = {x + 0.2f, y, 0, u + 0.125f, 0, 0xffffffffu};
      q[2] = {x, y + 0.2f, 0, u, 1, 0xffffffffu};
      q[3] = {x + 0.2f, y + 0.2f, 0, u + 0.125f, 1, 0xffffffffu};
    }
    device.BeginFrame();
    // Rewrites the whole vertex buffer, 4080 * 24 = 97920 bytes, in every frame.
    device.UpdateBuffer(vertexBuffer, kGfxBufferUsageDynamic, 0, uint32_t(buffer.size() * sizeof(QuadVertex)),
                        buffer.data(), 0);
    device.SetWorldMatrix(Matrix4x4f::identity);
    for (int32_t d = 0; d < kDraws; ++d) {
      DrawBuffersRange range;
      // Each draw covers 204 quads, so draw 1 starts at byte 204 * 6 * 2 = 2448. Taking
      // differences of the rounded bounds makes the ranges meet without gaps, even for a quad
      // count that five does not divide.
      range.firstIndexByte = uint32_t(d * kQuads / kDraws) * 6 * 2;
      range.indexCount = uint32_t((d + 1) * kQuads / kDraws - d * kQuads / kDraws) * 6;
      // The indices count from the start of the buffer in every range, so each draw states the
      // full vertex count.
      range.vertexCount = uint32_t(buffer.size());
      device.DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, inputs);
    }
    device.EndFrame();
  }
  device.DeleteBuffer(vertexBuffer);
  device.DeleteBuffer(indexBuffer);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BattleQuadsDirect)->Unit(benchmark::kMicrosecond);

// Creates a manager, resets it to its defaults and only then puts it in its slot. T needs a
// kClassID and must derive from GameManager, because the casts are unchecked.
template <class T>
T* InstallManager(int32_t slot) {
  Object* manager = CreateObjectFromClassID(T::kClassID, 0, kMemManager, kCreateObjectDefault);
  manager->ResetToDefaults();
  SetManagerInSlot(slot, static_cast<GameManager*>(manager));
  return static_cast<T*>(manager);
}

}  // namespace

int main(int argc, char** argv) {
  // The clock is replaced before the runtime starts, so that later time readings come from s_Now.
  SetTimeSinceStartupClock(&ReadClock);
  InitializeRuntime();
  const char* arguments[] = {"BattleFrameBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  UI::RegisterCanvasClasses();
  InitializeEngine();
  // The device is set before the engine's graphics start up, and ReadFrameDraws and the direct
  // benchmark later use this same device.
  SetMainGfxDevice(CreateGfxDeviceNull());
  InitializeEngineGraphics();
  // One job worker besides the main thread.
  DestroyJobQueue();
  // The override has to be in place while the queue is created, because two processors give the
  // main thread plus one worker. It is set back to 0 afterwards, and the "workers" counter reports
  // the outcome.
  SetProcessorCountOverride(2);
  CreateJobQueue();
  SetProcessorCountOverride(0);
  InstallManager<TimeManager>(kTimeManagerSlot);
  InstallManager<GraphicsSettings>(kGraphicsSettingsSlot);
  GetScriptingManager();
  GetScreenManager().SetResolutionImmediate(1136, 640, false, 0);
  static constexpr char kShaderText[] =
      "Shader \"Sprites/Default\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Tags { \"Queue\" = "
      "\"Transparent\" } Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The length leaves out the terminating null that sizeof counts.
  shader->SetScriptText(kShaderText, sizeof kShaderText - 1);
  shader->SetName("Sprites/Default");
  // Registration comes before the scene is built because MakeFont finds the shader by this name.
  InstallManager<ScriptMapper>(kScriptMapperSlot)->AddShader(shader->GetInstanceID(), "Sprites/Default");

  PlayerLoopServices& loop = GetPlayerLoopServices();
  // The old callback must be saved before the slot is overwritten; in the other order
  // ReadFrameDraws would call itself without end.
  s_LastStep = loop.deliverPendingGameCenterCallback;
  loop.deliverPendingGameCenterCallback = &ReadFrameDraws;
  Battle battle;
  BuildSprites();
  BuildTexts(battle);
  BuildHud(battle, shader);
  GameObject* eye = MakeGameObjectWithComponents("Camera", "Transform", nullptr);
  auto* camera = static_cast<Camera*>(AddComponentByClass(*eye, kCameraClassID, nullptr, nullptr));
  camera->SetOrthographic(true);
  camera->SetOrthographicSize(3.2f);
  battle.camera = eye->GetTransform();
  s_Battle = &battle;
  // The first frames start the behaviours and build every mesh once.
  for (int32_t i = 0; i < 3; ++i) {
    // Uses the same step as the timed loop, which then continues from 3/60 of a second.
    s_Now += 1.0 / 60.0;
    PlayerLoop();
  }

  benchmark::Initialize(&argc, argv);
  // An unknown flag ends the program with code 1 before any benchmark runs, though after the scene
  // has been built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
