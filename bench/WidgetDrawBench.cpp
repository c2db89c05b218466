// The widget draw path per frame: 2000 texture widgets (sprite quads) on two materials in one
// panel, with 1% of them moving (their draw call refilled from the transformed quads) and with
// all of them changing colour (every quad refilled, then every draw call), against writing the
// same 8000 vertices straight into one vertex buffer and uploading it to one mesh. And the
// sprite fillers: 1000 sliced texture widgets refilled every frame against writing their 36-vertex
// grids straight into one buffer, and one 2048 x 2048 tiled widget of 8 px tiles against a copy
// of its vertex bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/Texture.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/Support/BenchShaders.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
// 50 quads to a row give 40 rows, and the halves below and above kQuads / 2 take different
// textures. Four vertices a quad make the 8000 vertices of the direct version.
constexpr int32_t kQuads = 2000;
// Set once in main before the benchmarks run; MakeScreen and both panel benchmarks use it without
// a null check.
TimeManager* g_DrawTime = nullptr;

// Holds raw pointers and has no destructor, so a benchmark that calls MakeScreen must end with
// DestroyScreen.
struct WidgetScreen {
  Tarq::UIPanel* panel = nullptr;
  std::vector<Tarq::UITexture*> widgets;
};

// Builds the scene and runs a few frames on it, so that set-up cost stays out of the timed loops
// of both panel benchmarks.
WidgetScreen MakeScreen() {
  WidgetScreen screen;
  auto* panelObject = RuntimeApi::New<VE::GameObject>(MakeManagedString("Panel"));
  screen.panel = panelObject->AddComponentGeneric<Tarq::UIPanel>();
  screen.panel->Start();
  VE::Texture2D* textures[2] = {RuntimeApi::New<VE::Texture2D>(4, 4), RuntimeApi::New<VE::Texture2D>(8, 8)};
  for (int32_t i = 0; i < kQuads; ++i) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Quad"));
    object->get_transform()->SetParent(screen.panel->get_transform(), false);
    // Cells are 12 units apart and the quads 10 wide, leaving gaps of 2. Quad 0 sits at (-300,
    // -240) and quad 1999, in column 49 of row 39, at (288, 228).
    object->get_transform()->set_localPosition(
        VE::Vector3{float(i % 50) * 12.0f - 300.0f, float(i / 50) * 12.0f - 240.0f, 0.0f});
    auto* widget = object->AddComponentGeneric<Tarq::UITexture>();
    widget->set_mainTexture(textures[i < kQuads / 2 ? 0 : 1]);
    // Depth follows the same split as the texture, so the first 1000 quads sort before the rest
    // and the two textures do not alternate in depth order.
    widget->depth = i < kQuads / 2 ? 0 : 1;
    widget->SetDimensions(10, 10);
    widget->Start();
    screen.widgets.push_back(widget);
  }
  // Warm-up frames, with the clock moved on before the panels as in the timed loops, so the first
  // fill of the 2000 new widgets is not measured.
  for (int32_t i = 0; i < 3; ++i) {
    g_DrawTime->Update();
    Tarq::UIPanel::UpdateAll();
  }
  return screen;
}

// Widgets go first, then their panel, then the draw calls. The pointers in the screen are left as
// they were, so it must not be used afterwards.
void DestroyScreen(WidgetScreen& screen) {
  for (Tarq::UITexture* w : screen.widgets) VE::Object::DestroyImmediateKeepAssets(w->get_gameObject());
  VE::Object::DestroyImmediateKeepAssets(screen.panel->get_gameObject());
  Tarq::UIDrawCall::ReleaseEverything();
}

// Items are counted as all 2000 quads although only 20 move, so the rate reads per quad on screen
// and compares directly with the other two 2000-quad benchmarks.
void BM_PanelFrame_2000Quads_1PercentMoving(benchmark::State& state) {
  WidgetScreen screen = MakeScreen();
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    // Picks widgets 0, 100, ... 1900, which is 20 of 2000. They keep their row (i = 100 stays at y
    // = -216) while x steps through 0 to 6, so the position differs from that of the frame before.
    for (int32_t i = 0; i < kQuads; i += 100)
      screen.widgets[size_t(i)]->get_transform()->set_localPosition(
          VE::Vector3{float(frame % 7), float(i / 50) * 12.0f - 240.0f, 0.0f});
    g_DrawTime->Update();
    Tarq::UIPanel::UpdateAll();
  }
  // Has to come before DestroyScreen, which destroys the panel being read.
  benchmark::DoNotOptimize(screen.panel->drawCallList->size);
  state.SetItemsProcessed(state.iterations() * kQuads);
  DestroyScreen(screen);
}

void BM_PanelFrame_2000Quads_AllChanging(benchmark::State& state) {
  WidgetScreen screen = MakeScreen();
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    // Runs from 128 / 255 to 191 / 255 and wraps. Two successive frames never share a grey, even
    // at the wrap, so from the second frame on SetColor does not receive the colour it was given
    // last.
    const float grey = float(128 + frame % 64) / 255.0f;
    for (Tarq::UITexture* w : screen.widgets) w->SetColor(VE::Color{grey, grey, grey, 1.0f});
    g_DrawTime->Update();
    Tarq::UIPanel::UpdateAll();
  }
  benchmark::DoNotOptimize(screen.panel->drawCallList->size);
  state.SetItemsProcessed(state.iterations() * kQuads);
  DestroyScreen(screen);
}

// The same 8000 vertices written straight into one buffer of positions, coordinates and
// colours, uploaded to one mesh with its quad indices.
void BM_OneVertexBufferUpload_2000Quads(benchmark::State& state) {
  // The mesh and its arrays are made once, before the loop, so the timing covers writing and
  // uploading but not these allocations.
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  mesh->MarkDynamic();
  auto* positions = ManagedArrayOf<VE::Vector3>::New(kQuads * 4);
  auto* coordinates = ManagedArrayOf<VE::Vector2>::New(kQuads * 4);
  auto* colours = ManagedArrayOf<VE::Color>::New(kQuads * 4);
  auto* indices = ManagedArrayOf<int32_t>::New(kQuads * 6);
  // Two triangles a quad, sharing the diagonal from corner 0 to corner 2. Quad 1 has v = 4 and at
  // = 6, so entries 6 to 11 become 4, 5, 6, 6, 7, 4.
  for (int32_t q = 0; q < kQuads; ++q) {
    const int32_t v = q * 4;
    const int32_t at = q * 6;
    (*indices)[size_t(at)] = v, (*indices)[size_t(at + 1)] = v + 1, (*indices)[size_t(at + 2)] = v + 2;
    (*indices)[size_t(at + 3)] = v + 2, (*indices)[size_t(at + 4)] = v + 3, (*indices)[size_t(at + 5)] = v;
  }
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    const float grey = float(128 + frame % 64) / 255.0f;
    for (int32_t q = 0; q < kQuads; ++q) {
      // The lower left corner of the cell MakeScreen uses: its centre less half of the 10-unit
      // size, hence -305 and -245 in place of -300 and -240.
      const float x = float(q % 50) * 12.0f - 305.0f, y = float(q / 50) * 12.0f - 245.0f;
      // Corners run lower left, upper left, upper right, lower right. The index pattern above and
      // the texture coordinates below both rely on that order.
      const size_t v = size_t(q) * 4;
      (*positions)[v] = VE::Vector3{x, y, 0}, (*positions)[v + 1] = VE::Vector3{x, y + 10, 0};
      (*positions)[v + 2] = VE::Vector3{x + 10, y + 10, 0}, (*positions)[v + 3] = VE::Vector3{x + 10, y, 0};
      (*coordinates)[v] = VE::Vector2{0, 0}, (*coordinates)[v + 1] = VE::Vector2{0, 1};
      (*coordinates)[v + 2] = VE::Vector2{1, 1}, (*coordinates)[v + 3] = VE::Vector2{1, 0};
      for (size_t k = 0; k < 4; ++k) (*colours)[v + k] = VE::Color{grey, grey, grey, 1.0f};
    }
    // Positions are set first because the coordinates, colours and indices all refer to the
    // vertices they establish.
    mesh->set_vertices(positions);
    mesh->set_uv(coordinates);
    mesh->set_colors(colours);
    // The quads keep their topology, so the indices are uploaded only once. The frame count starts
    // again with each new mesh, so a repeated run of this function uploads them again.
    if (frame == 1) mesh->set_triangles(indices);
    // Part of the measured frame, since the positions have just been replaced.
    mesh->RecalculateBounds();
  }
  benchmark::DoNotOptimize(mesh->get_vertexCount());
  state.SetItemsProcessed(state.iterations() * kQuads);
  VE::Object::DestroyImmediateKeepAssets(mesh);
}

// --- the sprite fillers --------------------------------------------------------------------------

struct FillLists {
  // The three lists are created with the struct and reused across iterations, so growth of their
  // buffers falls mostly in the first fill.
  Tarq::TarqList<VE::Vector3>* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  Tarq::TarqList<VE::Vector2>* uvs = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
  Tarq::TarqList<VE::Color>* cols = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  // The lists are emptied together because entry n in each belongs to the same vertex. Without
  // this the fills would pile up from one iteration to the next.
  void Clear() {
    verts->Clear();
    uvs->Clear();
    cols->Clear();
  }
};

// Makes a widget with no panel and without calling Start, for timing OnFill alone. The fields are
// written directly, so whatever OnFill reads that a frame would normally work out has to be set
// here.
Tarq::UITexture* FillWidget(VE::Texture2D* texture, Tarq::UISpriteBase::Type type, int32_t w, int32_t h,
                            VE::Vector4 border) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Filled"));
  auto* widget = object->AddComponentGeneric<Tarq::UITexture>();
  widget->texture = texture;
  widget->type = type;
  widget->border = border;
  widget->width = w;
  widget->height = h;
  // Set by hand to fully opaque, as no panel update runs for this widget.
  widget->cachedFinalAlpha = 1.0f;
  return widget;
}

// Shared by the filler and its direct version; at 36 vertices a sprite one iteration writes 36000
// vertices.
constexpr int32_t kSlicedSprites = 1000;

void BM_SlicedFill_1000(benchmark::State& state) {
  VE::Texture2D* texture = RuntimeApi::New<VE::Texture2D>(32, 32);
  std::vector<Tarq::UITexture*> widgets;
  // Widths run from 40 to 47 and heights from 24 to 27, so eight sizes repeat; sprite 5 is 45 x
  // 25. The direct version repeats these formulas and must change with them.
  for (int32_t i = 0; i < kSlicedSprites; ++i)
    widgets.push_back(
        FillWidget(texture, Tarq::UISpriteBase::Type::Sliced, 40 + i % 8, 24 + i % 4, VE::Vector4{4, 4, 4, 4}));
  FillLists lists;
  for (auto _ : state) {
    lists.Clear();
    // All widgets append to the same lists, so one iteration leaves the vertices of the whole set
    // in them.
    for (Tarq::UITexture* w : widgets) w->OnFill(lists.verts, lists.uvs, lists.cols);
    benchmark::DoNotOptimize(lists.verts->buffer);
  }
  state.SetItemsProcessed(state.iterations() * kSlicedSprites);
  for (Tarq::UITexture* w : widgets) VE::Object::DestroyImmediateKeepAssets(w->get_gameObject());
}

// The same 3 x 3 grids of 36 vertices, written straight into one interleaved buffer.
void BM_SlicedQuadsDirect_1000(benchmark::State& state) {
  struct Vertex {
    float x, y, z, u, v, r, g, b, a;
  };
  // Sized for exactly 9 cells of 4 vertices per sprite. The loop below writes through a bare
  // pointer with no bounds check, so a change to the grid must change this size too.
  std::vector<Vertex> buffer(size_t(kSlicedSprites) * 36);
  for (auto _ : state) {
    Vertex* out = buffer.data();
    for (int32_t i = 0; i < kSlicedSprites; ++i) {
      const float w = float(40 + i % 8), h = float(24 + i % 4);
      // The four grid lines on each axis, with the 4-unit border inside both ends. For w = 40 the
      // xs are -20, -16, 16, 20.
      const float xs[4] = {-w / 2, -w / 2 + 4, w / 2 - 4, w / 2}, ys[4] = {-h / 2, -h / 2 + 4, h / 2 - 4, h / 2};
      // The same border in texture space: 4 of 32 texels is 0.125, and 28 of 32 is 0.875.
      const float us[4] = {0, 0.125f, 0.875f, 1}, vs[4] = {0, 0.125f, 0.875f, 1};
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
          *out++ = {xs[x], ys[y], 0, us[x], vs[y], 1, 1, 1, 1};
          *out++ = {xs[x], ys[y + 1], 0, us[x], vs[y + 1], 1, 1, 1, 1};
          *out++ = {xs[x + 1], ys[y + 1], 0, us[x + 1], vs[y + 1], 1, 1, 1, 1};
          *out++ = {xs[x + 1], ys[y], 0, us[x + 1], vs[y], 1, 1, 1, 1};
        }
    }
    // Letting the pointer escape and then clobbering memory makes the compiler treat the buffer as
    // read, so it cannot drop the writes.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSlicedSprites);
}

// 2048 / 8 gives 256 tiles a side, so one fill emits 65536 quads or 262144 vertices.
void BM_TiledFill_2048x2048_8px(benchmark::State& state) {
  Tarq::UITexture* w = FillWidget(RuntimeApi::New<VE::Texture2D>(8, 8), Tarq::UISpriteBase::Type::Tiled, 2048, 2048,
                                  VE::Vector4{0, 0, 0, 0});
  FillLists lists;
  for (auto _ : state) {
    lists.Clear();
    w->OnFill(lists.verts, lists.uvs, lists.cols);
    benchmark::DoNotOptimize(lists.verts->buffer);
  }
  // Reads the quad count from the last fill. This holds only because the lists are cleared at the
  // start of each iteration.
  state.SetItemsProcessed(state.iterations() * int64_t(lists.verts->size / 4));
  VE::Object::DestroyImmediateKeepAssets(w->get_gameObject());
}

// A copy of the same vertex bytes (positions, coordinates and colours of 65536 quads).
void BM_TiledVertexMemcpy_2048x2048_8px(benchmark::State& state) {
  const size_t vertices = size_t(256) * 256 * 4,
               bytes = vertices * (sizeof(VE::Vector3) + sizeof(VE::Vector2) + sizeof(VE::Color));
  // Both vectors are written when constructed, so their pages are already touched before the first
  // timed copy.
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(vertices / 4));
}

// Registration happens before main, but the bodies run only from RunBenchmarks, when the clock and
// shader are in place. They run in this order, with the direct versions after what they are
// compared with.
BENCHMARK(BM_SlicedFill_1000);
BENCHMARK(BM_SlicedQuadsDirect_1000);
BENCHMARK(BM_TiledFill_2048x2048_8px);
BENCHMARK(BM_TiledVertexMemcpy_2048x2048_8px);
BENCHMARK(BM_PanelFrame_2000Quads_1PercentMoving);
BENCHMARK(BM_PanelFrame_2000Quads_AllChanging);
BENCHMARK(BM_OneVertexBufferUpload_2000Quads);
}  // namespace

// The world has to start first, as the time manager is fetched from it, and the shader must be
// installed before a benchmark creates a texture widget.
int main(int argc, char** argv) {
  StartManagedBenchWorld("WidgetDrawBench", true);
  g_DrawTime = GetTimeManager();
  // The texture widget's shader.
  InstallNamedBenchShaders({Tarq::Texts::kTextureWidgetShader});
  return RunBenchmarks(argc, argv);
}
