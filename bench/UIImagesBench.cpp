// The managed UI's images: the graphic stage of the rebuild pass over 2,000 sliced images whose
// vertices changed, 500 of them with an outline (each builds its nine quads through the shared
// vertex helper, the outlined ones read back as a triangle stream and written five times over,
// then applied to the shared mesh and handed to its canvas renderer), against two memcpy passes
// over the same vertex and index bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Managed/Engine/GameObject.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Graphics/UIImage.h"
#include "Managed/UI/Graphics/UIMeshEffects.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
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

namespace {

namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;

constexpr int32_t kImages = 2000;
// Must divide kImages evenly: 2000 / 500 = 4 makes every fourth image outlined, and both Board and
// the memcpy peer derive their choice from that quotient.
constexpr int32_t kOutlined = 500;
// A vertex of the vertex helper's streams: position 12, colour 4, two texture coordinates 16,
// normal 12, tangent 16 bytes; indices are 32-bit.
constexpr size_t kVertexBytes = 60;
// A sliced image: nine quads, 36 vertices and 54 indices; outlined, its 54 triangle-stream
// vertices five times over, one index each.
constexpr size_t kSlicedBytes = 36 * kVertexBytes + 54 * 4;
// That is 270 * 64 = 17,280 bytes, against 36 * 60 + 54 * 4 = 2,376 for an image without an
// outline.
constexpr size_t kOutlinedBytes = 5 * 54 * (kVertexBytes + 4);

struct Board {
  std::vector<UIC::Image*> images;

  Board() {
    // One sprite is set up completely before the images, which all share its single wrapper.
    auto* sprite =
        static_cast<::Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->ResetToDefaults();
    sprite->SetRect(Rectf{0, 0, 32, 32});
    // Borders of 8 leave a 16 x 16 middle in the 32 x 32 rect, so none of the sprite's nine parts
    // is empty; the 36-vertex check after the timed loop counts on all nine.
    sprite->SetBorder(Vector4f(8, 8, 8, 8));
    sprite->GetRenderData().textureRect = Rectf{0, 0, 32, 32};
    auto* frame = static_cast<VE::Sprite*>(GetOrCreateScriptingWrapper(sprite));
    ::GameObject* canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    for (int32_t i = 0; i < kImages; ++i) {
      ::GameObject* object = MakeGameObjectWithComponents("Image", "RectTransform", "CanvasRenderer", nullptr);
      auto* rect = static_cast<::RectTransform*>(object->GetTransform());
      rect->SetParent(canvasObject->GetTransform());
      rect->SetAnchorMin(Vector2f(0, 0));
      rect->SetAnchorMax(Vector2f(0, 0));
      rect->SetPivot(Vector2f(0, 0));
      rect->SetSizeDelta(Vector2f(40, 30));
      // Fifty images to a row, 10 apart both ways: image 1999 lands at (490, 390).
      rect->SetLocalPosition(Vector3f(float(i % 50) * 10.0f, float(i / 50) * 10.0f, 0));
      auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
      auto* image = static_cast<UIC::Image*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::Image>())));
      image->set_sprite(frame);
      image->set_type(UIC::UIImageType::Sliced);
      // Picks images 0, 4, 8 and so on up to 1996. The last image, 1999, stays without an outline
      // (1999 % 4 = 3), which the vertex count check relies on.
      if (i % (kImages / kOutlined) == 0) wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::Outline>()));
      images.push_back(image);
    }
    UI::CanvasManager::WillRenderCanvases();
  }
};

void BM_RebuildOf2000SlicedImages500Outlined(benchmark::State& state) {
  // The 2,000 images are built once, on the first call, and before the loop that starts the timer.
  static Board* board = new Board;
  UIC::UICanvasUpdateQueue* queue = UIC::UICanvasUpdateQueue::get_instance();
  for (auto _ : state) {
    for (UIC::Image* image : board->images) image->MarkVerticesDirty();
    queue->RunRebuildPass();
  }
  if (board->images.front()->VerticesDirty()) state.SkipWithError("the pass did not rebuild");
  // The mesh is shared, so it holds what the last rebuilt image wrote: 9 * 4 = 36 vertices for a
  // plain sliced one, where an outlined one would leave 5 * 54 = 270. An outline must therefore
  // not fall on the image rebuilt last.
  if (UIC::UIGraphic::get_sharedMesh()->get_vertexCount() != 36) state.SkipWithError("the last image is not sliced");
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_RebuildOf2000SlicedImages500Outlined);

void BM_TwoMemcpyPassesOverTheSlicedVertexBytes(benchmark::State& state) {
  std::vector<size_t> sizes;
  // The same test as in Board, so large and small blocks follow each other in the order of the
  // images.
  for (int32_t i = 0; i < kImages; ++i) sizes.push_back(i % (kImages / kOutlined) == 0 ? kOutlinedBytes : kSlicedBytes);
  size_t total = 0;
  for (size_t s : sizes) total += s;
  // Each buffer takes 500 * 17,280 + 1,500 * 2,376 = 12,204,000 bytes.
  std::vector<uint8_t> source(total, 1), staging(total), mesh(total);
  for (auto _ : state) {
    // The blocks differ in size, so the offset is carried along instead of computed from an index,
    // and it starts over in each iteration.
    size_t at = 0;
    for (size_t s : sizes) {
      std::memcpy(staging.data() + at, source.data() + at, s);
      std::memcpy(mesh.data() + at, staging.data() + at, s);
      at += s;
    }
    // Together these make the compiler treat the copied bytes as read; without them it could drop
    // the copies.
    benchmark::DoNotOptimize(mesh.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_TwoMemcpyPassesOverTheSlicedVertexBytes);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterPlayerClasses();
  UI::RegisterCanvasClasses();
  const char* arguments[] = {"UIImagesBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("VeltoEngine.UI.dll")};
  SetScriptingAssemblyImages(images, 2);
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // The tag manager is created by hand, given its defaults and put in its slot before the
  // benchmarks make their first game object.
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  CreateScreenManager();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows; anything left over ends the run with 1 before a
  // board is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
