// The managed UI's automatic layout: a vertical group of 1,000 rows, each a horizontal group of
// four cells with layout elements, laid out through the rebuild pass once with one leaf changed
// per frame and once with every leaf changed (either way the layout root is rebuilt whole:
// sizes collected per axis, the rows placed, then their cells, horizontally then vertically),
// against a plain walk over the same node arrays computing the same totals, sizes and places.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Layout/UILayoutGroups.h"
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

namespace {

namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;

constexpr int32_t kRows = 1000;
constexpr int32_t kCells = 4;
constexpr float kWidth = 400, kSpacing = 2;
// Each cell: 10 / 80 / 1 wide and 10 / 20 / 0 high (at least / preferred / flexible).
constexpr float kMinWidth = 10, kPreferredWidth = 80, kFlexibleWidth = 1, kMinHeight = 10, kPreferredHeight = 20;

::GameObject* g_Canvas = nullptr;

template <class T>
T* AddTo(::GameObject* object) {
  auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  return static_cast<T*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
}

::RectTransform* RectUnder(::GameObject* parent, float w, float h) {
  ::GameObject* object = MakeGameObjectWithComponents("Node", "RectTransform", nullptr);
  auto* rect = static_cast<::RectTransform*>(object->GetTransform());
  rect->SetParent(parent->GetTransform(), 0);
  rect->SetAnchorMin(Vector2f(0, 1));
  rect->SetAnchorMax(Vector2f(0, 1));
  rect->SetPivot(Vector2f(0, 1));
  rect->SetSizeDelta(Vector2f(w, h));
  return rect;
}

struct LayoutBoard {
  std::vector<UIC::LayoutElement*> leaves;
  ::RectTransform* lastCell = nullptr;
  LayoutBoard() {
    ::RectTransform* column = RectUnder(g_Canvas, kWidth, float(kRows) * kPreferredHeight);
    auto* vertical = AddTo<UIC::VerticalLayoutGroup>(&column->GetGameObject());
    vertical->set_childForceExpandHeight(false);
    for (int32_t r = 0; r < kRows; ++r) {
      ::RectTransform* row = RectUnder(&column->GetGameObject(), 0, 0);
      AddTo<UIC::HorizontalLayoutGroup>(&row->GetGameObject())->set_spacing(kSpacing);
      for (int32_t c = 0; c < kCells; ++c) {
        lastCell = RectUnder(&row->GetGameObject(), 0, 0);
        auto* element = AddTo<UIC::LayoutElement>(&lastCell->GetGameObject());
        element->set_minWidth(kMinWidth);
        element->set_preferredWidth(kPreferredWidth);
        element->set_flexibleWidth(kFlexibleWidth);
        element->set_minHeight(kMinHeight);
        element->set_preferredHeight(kPreferredHeight);
        leaves.push_back(element);
      }
    }
    UIC::UICanvasUpdateQueue::get_instance()->RunRebuildPass();
  }
};

LayoutBoard* Board() {
  static LayoutBoard* board = new LayoutBoard;
  return board;
}

/// The last cell is laid out where the groups put it: right of three others, its row below
/// all the others.
bool LaidOut(const LayoutBoard& board) {
  const auto* row = static_cast<const ::RectTransform*>(board.lastCell->GetParent());
  return board.lastCell->GetAnchoredPosition().x > 3 * kMinWidth &&
         row->GetAnchoredPosition().y < -float(kRows - 2) * kMinHeight;
}

void BM_LayoutPassOneDirtyLeafOf1000Rows(benchmark::State& state) {
  LayoutBoard* board = Board();
  UIC::UICanvasUpdateQueue* queue = UIC::UICanvasUpdateQueue::get_instance();
  int64_t frame = 0;
  for (auto _ : state) {
    UIC::LayoutElement* leaf = board->leaves[size_t(frame++ * 7919 % int64_t(board->leaves.size()))];
    leaf->set_preferredWidth(leaf->get_preferredWidth() == kPreferredWidth ? kPreferredWidth + 1 : kPreferredWidth);
    queue->RunRebuildPass();
  }
  if (!LaidOut(*board)) state.SkipWithError("the groups did not place the cells");
  state.SetItemsProcessed(state.iterations() * kRows * kCells);
}
BENCHMARK(BM_LayoutPassOneDirtyLeafOf1000Rows)->Unit(benchmark::kMicrosecond);

void BM_LayoutPassAllDirtyOf1000Rows(benchmark::State& state) {
  LayoutBoard* board = Board();
  UIC::UICanvasUpdateQueue* queue = UIC::UICanvasUpdateQueue::get_instance();
  float width = kPreferredWidth;
  for (auto _ : state) {
    width = width == kPreferredWidth ? kPreferredWidth + 1 : kPreferredWidth;
    for (UIC::LayoutElement* leaf : board->leaves) leaf->set_preferredWidth(width);
    queue->RunRebuildPass();
  }
  if (!LaidOut(*board)) state.SkipWithError("the groups did not place the cells");
  state.SetItemsProcessed(state.iterations() * kRows * kCells);
}
BENCHMARK(BM_LayoutPassAllDirtyOf1000Rows)->Unit(benchmark::kMicrosecond);

/// The peer: the same nodes as flat arrays (each cell's minimum, preferred and flexible size on
/// each axis), their totals per row and for the column, and every row's and cell's size and
/// place worked out as the groups do (between minimum and preferred, then the flexible share).
void BM_PlainWalkOverTheNodeArrays(benchmark::State& state) {
  struct Axis {
    float min, preferred, flexible;
  };
  std::vector<Axis> cellX(size_t(kRows) * kCells, Axis{kMinWidth, kPreferredWidth, kFlexibleWidth});
  std::vector<Axis> cellY(size_t(kRows) * kCells, Axis{kMinHeight, kPreferredHeight, 0});
  std::vector<float> cellPos(size_t(kRows) * kCells * 2), cellSize(size_t(kRows) * kCells * 2);
  std::vector<Axis> rowX(kRows), rowY(kRows);
  std::vector<float> rowPos(size_t(kRows) * 2), rowSize(size_t(kRows) * 2);
  // A linear placement along an axis: positions and sizes of n children from pos0 on.
  auto place = [](const Axis* children, int32_t n, float spacing, float size, const Axis& total, float* pos, float* out,
                  int32_t stride) {
    const float lerp = total.min != total.preferred
                           ? std::clamp((size - total.min) / (total.preferred - total.min), 0.0f, 1.0f)
                           : 0.0f;
    const float extra = size > total.preferred && total.flexible > 0 ? (size - total.preferred) / total.flexible : 0.0f;
    float at = 0;
    for (int32_t i = 0; i < n; ++i) {
      const float s = children[i].min + (children[i].preferred - children[i].min) * lerp + children[i].flexible * extra;
      pos[i * stride] = at;
      out[i * stride] = s;
      at += s + spacing;
    }
  };
  for (auto _ : state) {
    // Horizontally: each row's totals along, the column's across, then rows and cells placed.
    Axis column{0, 0, 0};
    for (int32_t r = 0; r < kRows; ++r) {
      Axis t{-kSpacing, -kSpacing, 0};
      for (int32_t c = 0; c < kCells; ++c) {
        const Axis& a = cellX[size_t(r * kCells + c)];
        t.min += a.min + kSpacing;
        t.preferred += a.preferred + kSpacing;
        t.flexible += a.flexible;
      }
      t.preferred = std::max(t.min, t.preferred);
      rowX[size_t(r)] = t;
      column = Axis{std::max(column.min, t.min), std::max(column.preferred, t.preferred),
                    std::max(column.flexible, t.flexible)};
    }
    for (int32_t r = 0; r < kRows; ++r) {
      rowPos[size_t(r) * 2] = 0;
      rowSize[size_t(r) * 2] =
          std::clamp(kWidth, rowX[size_t(r)].min, rowX[size_t(r)].flexible > 0 ? kWidth : rowX[size_t(r)].preferred);
      place(&cellX[size_t(r * kCells)], kCells, kSpacing, rowSize[size_t(r) * 2], rowX[size_t(r)],
            &cellPos[size_t(r * kCells) * 2], &cellSize[size_t(r * kCells) * 2], 2);
    }
    // Vertically: each row's height across its cells, the column's total along, then placed.
    Axis total{0, 0, 0};
    for (int32_t r = 0; r < kRows; ++r) {
      Axis t{0, 0, 0};
      for (int32_t c = 0; c < kCells; ++c) {
        const Axis& a = cellY[size_t(r * kCells + c)];
        t = Axis{std::max(t.min, a.min), std::max(t.preferred, a.preferred), std::max(t.flexible, a.flexible)};
      }
      rowY[size_t(r)] = t;
      total.min += t.min;
      total.preferred += t.preferred;
      total.flexible += t.flexible;
    }
    place(rowY.data(), kRows, 0, float(kRows) * kPreferredHeight, total, &rowPos[1], &rowSize[1], 2);
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kCells; ++c) {
        const size_t i = size_t(r * kCells + c) * 2 + 1;
        cellSize[i] = std::clamp(rowSize[size_t(r) * 2 + 1], cellY[i / 2].min, cellY[i / 2].preferred);
        cellPos[i] = 0;
      }
    benchmark::DoNotOptimize(cellPos.data());
    benchmark::DoNotOptimize(cellSize.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCells);
}
BENCHMARK(BM_PlainWalkOverTheNodeArrays)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterPlayerClasses();
  UI::RegisterCanvasClasses();
  const char* arguments[] = {"UILayoutBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("VeltoEngine.UI.dll")};
  SetScriptingAssemblyImages(images, 2);
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  CreateScreenManager();
  g_Canvas = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
  static_cast<UI::Canvas*>(g_Canvas->QueryComponentDerivedFrom(kCanvasClassID))
      ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
