// A scroll view over 1000 texture widgets in a soft-clipped panel, dragged every frame: the view
// moves its transform and shifts the panel's clip offset back, then the panels' pass checks
// every widget's visibility (no quad is refilled while the content only slides under the clip),
// against writing the same 1000 quads straight into one vertex buffer and uploading it each frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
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
constexpr int32_t kItems = 1000;
// Null until main sets it after starting the world; the scroll benchmark uses it without a check,
// so it must be set before the benchmarks run.
TimeManager* g_ScrollTime = nullptr;

// Builds the view, rows and bar anew on each call and destroys them at the end, so repeated calls
// by the library start from the same layout. Awake and Start are called by hand, in the order the
// setup needs.
void BM_ScrollViewDragFrame_1000Widgets(benchmark::State& state) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("View"));
  auto* panel = object->AddComponentGeneric<Tarq::UIPanel>();
  panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 400.0f, 600.0f});
  panel->Start();
  auto* view = object->AddComponentGeneric<Tarq::UIScrollView>();
  view->Awake();
  view->movement = Tarq::UIScrollView::Movement::Vertical;
  VE::Texture2D* texture = RuntimeApi::New<VE::Texture2D>(4, 4);
  std::vector<VE::GameObject*> items;
  for (int32_t i = 0; i < kItems; ++i) {
    auto* item = RuntimeApi::New<VE::GameObject>(MakeManagedString("Row"));
    item->get_transform()->SetParent(panel->get_transform(), false);
    // Four columns 100 apart and 250 rows 24 apart: item 5 lands at x = -50, y = 256, and the last
    // row at y = -5696, so the content is far taller than the clip region.
    item->get_transform()->set_localPosition(
        VE::Vector3{float(i % 4) * 100.0f - 150.0f, 280.0f - float(i / 4) * 24.0f, 0.0f});
    auto* widget = item->AddComponentGeneric<Tarq::UITexture>();
    widget->set_mainTexture(texture);
    widget->SetDimensions(90, 20);
    widget->Start();
    items.push_back(item);
  }
  auto* bar = RuntimeApi::New<VE::GameObject>(MakeManagedString("Bar"))->AddComponentGeneric<Tarq::UIScrollBar>();
  bar->fillDirection = Tarq::UIProgressBar::FillDirection::TopToBottom;
  bar->Start();
  // Assigned before the view's Start, so the bar is already in place when that runs.
  view->verticalScrollBar = bar;
  view->Start();
  // Three untimed frames take the first passes over the new widgets out of the measurement.
  for (int32_t i = 0; i < 3; ++i) {
    g_ScrollTime->Update();
    Tarq::UIPanel::UpdateAll();
  }
  // Counts frames to pick the direction: 500 steps of 3 move the content 1500 units one way, the
  // next 500 bring it back to where it began.
  int32_t frame = 0;
  for (auto _ : state) {
    // Up and back within the content, 3 units a frame.
    const float step = (frame++ / 500) % 2 == 0 ? 3.0f : -3.0f;
    view->MoveRelative(VE::Vector3{0.0f, step, 0.0f});
    // The same order as in the warm-up: the clock moves on first, then the panels' pass runs.
    g_ScrollTime->Update();
    Tarq::UIPanel::UpdateAll();
  }
  benchmark::DoNotOptimize(bar->GetValue());
  state.SetItemsProcessed(state.iterations() * kItems);
  // Rows are destroyed while their parent still exists, so no pointer in items is used after the
  // parent's destruction. The bar has its own root object and needs its own call; the draw calls
  // are released last.
  for (VE::GameObject* item : items) VE::Object::DestroyImmediateKeepAssets(item);
  VE::Object::DestroyImmediateKeepAssets(bar->get_gameObject());
  VE::Object::DestroyImmediateKeepAssets(object);
  Tarq::UIDrawCall::ReleaseEverything();
}

// The same 1000 quads written straight into one buffer of positions, coordinates and colours,
// shifted by the frame's scroll, and uploaded to one mesh with their quad indices.
void BM_OneVertexBufferUpload_1000Quads(benchmark::State& state) {
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  mesh->MarkDynamic();
  auto* positions = ManagedArrayOf<VE::Vector3>::New(kItems * 4);
  auto* coordinates = ManagedArrayOf<VE::Vector2>::New(kItems * 4);
  auto* colours = ManagedArrayOf<VE::Color>::New(kItems * 4);
  auto* indices = ManagedArrayOf<int32_t>::New(kItems * 6);
  for (int32_t q = 0; q < kItems; ++q) {
    // Two triangles share the diagonal from v to v + 2: quad 1 starts at vertex 4 and gets 4, 5, 6
    // and 6, 7, 4. These never change, so they are written once, ahead of the loop.
    const int32_t v = q * 4, at = q * 6;
    (*indices)[size_t(at)] = v, (*indices)[size_t(at + 1)] = v + 1, (*indices)[size_t(at + 2)] = v + 2;
    (*indices)[size_t(at + 3)] = v + 2, (*indices)[size_t(at + 4)] = v + 3, (*indices)[size_t(at + 5)] = v;
  }
  int32_t frame = 0;
  float scroll = 0.0f;
  for (auto _ : state) {
    // Same scroll pattern as the view's drag, but accumulated here because the positions are
    // rebuilt from scratch each frame.
    scroll += (frame++ / 500) % 2 == 0 ? 3.0f : -3.0f;
    for (int32_t q = 0; q < kItems; ++q) {
      // The lower left corner, which is the row's position less half of 90 by 20: quad 5 spans x
      // from -95 to -5 and, before scrolling, y from 246 to 266, centred on -50, 256 like item 5.
      const float x = float(q % 4) * 100.0f - 195.0f, y = 270.0f - float(q / 4) * 24.0f + scroll;
      const size_t v = size_t(q) * 4;
      (*positions)[v] = VE::Vector3{x, y, 0}, (*positions)[v + 1] = VE::Vector3{x, y + 20, 0};
      (*positions)[v + 2] = VE::Vector3{x + 90, y + 20, 0}, (*positions)[v + 3] = VE::Vector3{x + 90, y, 0};
      (*coordinates)[v] = VE::Vector2{0, 0}, (*coordinates)[v + 1] = VE::Vector2{0, 1};
      (*coordinates)[v + 2] = VE::Vector2{1, 1}, (*coordinates)[v + 3] = VE::Vector2{1, 0};
      for (size_t k = 0; k < 4; ++k) (*colours)[v + k] = VE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    }
    mesh->set_vertices(positions);
    mesh->set_uv(coordinates);
    mesh->set_colors(colours);
    // The counter was already raised above, so 1 means the first iteration. The indices go in
    // after the vertices they refer to, and later frames keep them because the vertex count stays
    // the same.
    if (frame == 1) mesh->set_triangles(indices);
    // Repeated each frame because the scroll has moved every vertex.
    mesh->RecalculateBounds();
  }
  benchmark::DoNotOptimize(mesh->get_vertexCount());
  state.SetItemsProcessed(state.iterations() * kItems);
  VE::Object::DestroyImmediateKeepAssets(mesh);
}

BENCHMARK(BM_ScrollViewDragFrame_1000Widgets);
BENCHMARK(BM_OneVertexBufferUpload_1000Quads);
}  // namespace

int main(int argc, char** argv) {
  StartManagedBenchWorld("ScrollViewBench", true);
  // Fetched only once the world is started, and before any benchmark runs.
  g_ScrollTime = GetTimeManager();
  // The texture widget's shader and its soft-clip variants.
  const std::string base = Tarq::Texts::kTextureWidgetShader;
  // Ends up with five names: the base shader, then the prefixed ones numbered 1 to 4. All are
  // installed before the run, since the widgets are created inside the benchmark.
  std::vector<std::string> names = {base};
  for (int i = 1; i <= 4; ++i)
    names.push_back(std::string(Tarq::Texts::kHiddenShaderPrefix) + base + " " + std::to_string(i));
  InstallNamedBenchShaders(names);
  return RunBenchmarks(argc, argv);
}
