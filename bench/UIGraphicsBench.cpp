// The managed UI's graphics: the graphic stage of the rebuild pass over 2,000 graphics whose
// vertices changed (each fills its quad through the shared vertex helper, which applies it to the
// shared mesh, and hands the mesh to its canvas renderer), against two memcpy passes over the
// same vertex and index bytes; and the event system's raycast of 10 touches over a canvas of
// 5,000 graphics through the graphic raycaster, against a brute-force loop over the same
// rectangles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/EventSystems/EventSystems.h"
#include "Managed/UI/Graphics/GraphicRaycaster.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "bench/UIGraphicsBench.h"

namespace {

namespace VE = VeltoEngine;
namespace ES = VeltoEngine::EventSystems;
namespace UIC = VeltoEngine::UI;

constexpr int32_t kDirtyGraphics = 2000;
constexpr int32_t kRaycastGraphics = 5000;
constexpr int32_t kTouches = 10;
// A quad's vertices (position 12, colour 4, two texture coordinates 16, normal 12, tangent 16
// bytes) and its six 32-bit indices.
constexpr size_t kQuadBytes = 4 * 60 + 6 * 4;

/// A screen-space canvas with `count` graphics laid out on a 100-column grid of 10 x 10 rects.
struct Board {
  ::GameObject* canvasObject = nullptr;
  VE::Canvas* canvas = nullptr;
  std::vector<UIGraphicsBench::BenchGraphic*> graphics;
  std::vector<float> rects;  // x, y, w, h per graphic, for the brute-force peer

  // Native objects come first: the canvas, then for each graphic an object with its rect, the
  // managed wrapper over it, and a BenchGraphic added through that wrapper.
  explicit Board(int32_t count) {
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas =
        static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(canvasObject->QueryComponentDerivedFrom(kCanvasClassID)));
    for (int32_t i = 0; i < count; ++i) {
      ::GameObject* object = MakeGameObjectWithComponents("Graphic", "RectTransform", "CanvasRenderer", nullptr);
      auto* rect = static_cast<::RectTransform*>(object->GetTransform());
      rect->SetParent(canvasObject->GetTransform());
      // The two anchors coincide, so the size delta is the whole size, and the zero pivot makes
      // the local position the rect's lower-left corner.
      rect->SetAnchorMin(Vector2f(0, 0));
      rect->SetAnchorMax(Vector2f(0, 0));
      rect->SetPivot(Vector2f(0, 0));
      rect->SetSizeDelta(Vector2f(10, 10));
      // Steps of 5 under a size of 10 make neighbours overlap, so most points on the board lie in
      // several rects. Graphic 250 sits at x = 50 * 5 = 250, y = 2 * 5 = 10.
      const float x = float(i % 100) * 5.0f, y = float(i / 100) * 5.0f;
      rect->SetLocalPosition(Vector3f(x, y, 0));
      auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
      graphics.push_back(static_cast<UIGraphicsBench::BenchGraphic*>(
          wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIGraphicsBench::BenchGraphic>()))));
      rects.insert(rects.end(), {x, y, 10.0f, 10.0f});
    }
    UI::CanvasManager::WillRenderCanvases();
  }
};

void BM_GraphicStageOf2000DirtyGraphics(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static board is built on the first call only and outlives it, outside the timed loop.
  static Board* board = new Board(kDirtyGraphics);
  UIC::UICanvasUpdateQueue* queue = UIC::UICanvasUpdateQueue::get_instance();
  for (auto _ : state) {
    // Marking is part of the timed work. It has to be repeated in each iteration, as a finished
    // pass leaves the graphics clean and the next one would have no vertices to rebuild.
    for (UIGraphicsBench::BenchGraphic* graphic : board->graphics) graphic->MarkVerticesDirty();
    queue->RunRebuildPass();
  }
  // Looks at the first graphic alone: a flag still set after the last pass means the loop timed
  // marking without rebuilding.
  if (board->graphics.front()->VerticesDirty()) state.SkipWithError("the pass did not rebuild");
  state.SetItemsProcessed(state.iterations() * kDirtyGraphics);
}
BENCHMARK(BM_GraphicStageOf2000DirtyGraphics);

void BM_TwoMemcpyPassesOverTheVertexBytes(benchmark::State& state) {
  // Each buffer holds 2,000 * 264 = 528,000 bytes. All three are written on construction, so the
  // loop does not pay for the first touch of their pages.
  std::vector<uint8_t> source(kDirtyGraphics * kQuadBytes, 1), staging(source.size()), mesh(source.size());
  for (auto _ : state) {
    for (int32_t i = 0; i < kDirtyGraphics; ++i) {
      // The second copy reads what the first has just written, quad by quad, so the staging bytes
      // are still warm in the cache.
      std::memcpy(staging.data() + i * kQuadBytes, source.data() + i * kQuadBytes, kQuadBytes);
      std::memcpy(mesh.data() + i * kQuadBytes, staging.data() + i * kQuadBytes, kQuadBytes);
    }
    benchmark::DoNotOptimize(mesh.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDirtyGraphics);
}
BENCHMARK(BM_TwoMemcpyPassesOverTheVertexBytes);

/// Ten touch positions spread over the board.
std::vector<VE::Vector2> TouchPoints() {
  // Touch 0 is (3, 2) and touch 9 is (444, 218); all ten stay inside the 505 x 255 area that 5,000
  // rects cover, so each lies in at least one.
  std::vector<VE::Vector2> points;
  for (int32_t t = 0; t < kTouches; ++t)
    points.push_back(VE::Vector2{3.0f + 49.0f * float(t), 2.0f + 24.0f * float(t)});
  return points;
}

struct RaycastScene {
  // Initialised before the constructor body, which adds the raycaster to this board's canvas.
  Board board{kRaycastGraphics};
  ES::EventSystem* eventSystem = nullptr;
  ES::UIPointerEventData* pointer = nullptr;
  System::Collections::Generic::List<ES::UIRaycastResult>* results = nullptr;
  RaycastScene() {
    auto* system = RuntimeApi::New<VE::GameObject>(MakeManagedString("EventSystem"));
    eventSystem =
        static_cast<ES::EventSystem*>(system->AddComponent(RuntimeApi::GetTypeObject(ClassOf<ES::EventSystem>())));
    auto* canvasWrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(board.canvasObject));
    canvasWrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::GraphicRaycaster>()));
    // Takes the event system, which therefore has to exist first. This one pointer and one result
    // list serve all raycasts, so creating them is not timed.
    pointer = RuntimeApi::New<ES::UIPointerEventData>(eventSystem);
    results = RuntimeApi::New<System::Collections::Generic::List<ES::UIRaycastResult>>();
  }
};

void BM_RaycastAllOver5000GraphicsWith10Touches(benchmark::State& state) {
  static RaycastScene* scene = new RaycastScene;
  const std::vector<VE::Vector2> points = TouchPoints();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const VE::Vector2& p : points) {
      scene->pointer->position = p;
      scene->eventSystem->RaycastAll(scene->pointer, scene->results);
      // Nothing here clears the list between touches, so the sum counts hits per raycast only
      // while RaycastAll starts each call from an empty list.
      hits += scene->results->get_Count();
    }
  }
  if (hits == 0) state.SkipWithError("nothing was hit");
  state.counters["hits_per_raycast"] = double(hits) / double(state.iterations() * kTouches);
  state.SetItemsProcessed(state.iterations() * kTouches);
}
BENCHMARK(BM_RaycastAllOver5000GraphicsWith10Touches);

/// The peer: every rectangle tested against every touch, the hits kept and ordered by index.
void BM_BruteForceRectangleLoop(benchmark::State& state) {
  std::vector<float> rects;
  // The same formula and order as Board's grid; if one changes the other must follow, or the two
  // benchmarks search different rectangles.
  for (int32_t i = 0; i < kRaycastGraphics; ++i)
    rects.insert(rects.end(), {float(i % 100) * 5.0f, float(i / 100) * 5.0f, 10.0f, 10.0f});
  const std::vector<VE::Vector2> points = TouchPoints();
  std::vector<int32_t> found;
  // None of the touches lies in more than 6 rects, so push_back does not allocate inside the timed
  // loop.
  found.reserve(16);
  int64_t hits = 0;
  for (auto _ : state) {
    for (const VE::Vector2& p : points) {
      found.clear();
      // Going from the last index down yields the hits highest index first, with no sort
      // afterwards.
      for (int32_t i = kRaycastGraphics - 1; i >= 0; --i) {
        const float* r = &rects[size_t(i) * 4];
        // Both edges count as inside. Touch 3 at (150, 74) lies in the columns starting at 140,
        // 145 and 150 and the rows starting at 65 and 70, which makes 6 hits. The ten touches give
        // 45 together, a counter of 4.5.
        if (p.x >= r[0] && p.x <= r[0] + r[2] && p.y >= r[1] && p.y <= r[1] + r[3]) found.push_back(i);
      }
      hits += int64_t(found.size());
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["hits_per_raycast"] = double(hits) / double(state.iterations() * kTouches);
  state.SetItemsProcessed(state.iterations() * kTouches);
}
BENCHMARK(BM_BruteForceRectangleLoop);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterPlayerClasses();
  UI::RegisterCanvasClasses();
  const char* arguments[] = {"UIGraphicsBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("VeltoEngine.UI.dll"),
                                RuntimeApi::OpenAssembly("UIGraphicsBench.dll")};
  // The count must match the array above, which names the bench's own image besides the two engine
  // ones.
  SetScriptingAssemblyImages(images, 3);
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  CreateScreenManager();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The boards are built inside this call, when their benchmark first runs, so all the setup above
  // has to be complete by now.
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
