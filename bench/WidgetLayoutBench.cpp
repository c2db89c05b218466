// The widget toolkit's layouts and long lists: a grid and a table repositioning 500 children
// against plain loops computing the same cells from the same cell size or the same measured
// bounds; and one flung frame of a wrapping list recycling 10 rows over 1000 data indices
// against the same fling over a table of 1000 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "Game/Toolkits/Widgets/Interaction/UIWrapContent.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
// 500 children at 20 a line fill exactly 25 lines.
constexpr int32_t kChildren = 500;
constexpr int32_t kPerLine = 20;
constexpr float kCell = 64.0f;

// Passing false to SetParent keeps the child's local transform, so a new object starts at its
// parent's origin.
VE::GameObject* NewObject(const char* name, VE::Transform* parent = nullptr) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  if (parent) object->get_transform()->SetParent(parent, false);
  return object;
}

void BM_GridReposition_500(benchmark::State& state) {
  Tarq::UIGrid* grid = NewObject("Grid")->AddComponentGeneric<Tarq::UIGrid>();
  grid->cellWidth = kCell;
  grid->cellHeight = kCell;
  grid->maxPerLine = kPerLine;
  // A centred pivot needs the full extent of the grid before cells can be shifted, which is why
  // the plain version makes a second pass.
  grid->pivot = Tarq::UIWidget::Pivot::Center;
  for (int32_t i = 0; i < kChildren; ++i) NewObject("Cell", grid->get_transform());
  for (auto _ : state) grid->Reposition();
  benchmark::DoNotOptimize(grid->get_transform()->GetChild(kChildren - 1)->get_localPosition());
}

void BM_PlainGridCells_500(benchmark::State& state) {
  std::vector<VE::Vector3> cells(kChildren);
  for (auto _ : state) {
    int32_t x = 0, y = 0, maxX = 0, maxY = 0;
    for (VE::Vector3& c : cells) {
      // Rows grow downwards, so y is negated: child 20 starts the second line at (0, -64).
      c = VE::Vector3{kCell * float(x), -kCell * float(y), 0.0f};
      maxX = x > maxX ? x : maxX;
      maxY = y > maxY ? y : maxY;
      if (++x >= kPerLine) x = 0, ++y;
    }
    // Half the extent between the first and last cells: 19 * 64 / 2 = 608 across and -24 * 64 / 2
    // = -768 down. After the shift the corner cells lie at (-608, 768) and (608, -768).
    const float fx = float(maxX) * kCell * 0.5f, fy = -float(maxY) * kCell * 0.5f;
    for (VE::Vector3& c : cells) c.x -= fx, c.y -= fy;
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
}

void BM_TableReposition_500(benchmark::State& state) {
  Tarq::UITable* table = NewObject("Table")->AddComponentGeneric<Tarq::UITable>();
  table->columns = kPerLine;
  for (int32_t i = 0; i < kChildren; ++i) {
    auto* widget = NewObject("Row", table->get_transform())->AddComponentGeneric<Tarq::UIWidget>();
    // Sizes vary so that columns and rows must be measured: widths 40 to 64, heights 20 to 44.
    // Child 13 is 64 x 38. The plain version repeats these formulas and must stay in step.
    widget->SetDimensions(40 + i % 7 * 4, 20 + i % 5 * 6);
  }
  for (auto _ : state) table->Reposition();
  benchmark::DoNotOptimize(table->get_transform()->GetChild(kChildren - 1)->get_localPosition());
}

// The table's placement from the same measured bounds (each cell's box, then its column's and
// its row's), in plain C++.
void BM_PlainTableCells_500(benchmark::State& state) {
  struct Box {
    float minX, minY, maxX, maxY;
  };
  std::vector<Box> cells(kChildren);
  for (int32_t i = 0; i < kChildren; ++i) {
    // Half sizes, as each box is centred on its own origin.
    const float w = float(40 + i % 7 * 4) * 0.5f, h = float(20 + i % 5 * 6) * 0.5f;
    cells[size_t(i)] = Box{-w, -h, w, h};
  }
  // The extra line makes room for a partly filled last one. With 500 children the division is
  // exact, so 25 of the 26 entries are used.
  const int32_t lines = kChildren / kPerLine + 1;
  std::vector<Box> cols(kPerLine), rows(static_cast<size_t>(lines));
  std::vector<VE::Vector2> out(kChildren);
  for (auto _ : state) {
    // First pass: the column and row boxes must be complete before a cell can be placed, so
    // placement waits for the second loop.
    for (int32_t i = 0; i < kChildren; ++i) {
      const Box& b = cells[size_t(i)];
      Box& c = cols[size_t(i % kPerLine)];
      Box& r = rows[size_t(i / kPerLine)];
      // The first cell of a column replaces its box and later ones widen it. Merging from the
      // start would mix in boxes left from the previous iteration; the row test below does the
      // same.
      if (i < kPerLine)
        c = b;
      else
        c = Box{std::min(c.minX, b.minX), std::min(c.minY, b.minY), std::max(c.maxX, b.maxX), std::max(c.maxY, b.maxY)};
      if (i % kPerLine == 0)
        r = b;
      else
        r = Box{std::min(r.minX, b.minX), std::min(r.minY, b.minY), std::max(r.maxX, b.maxX), std::max(r.maxY, b.maxY)};
    }
    float xOffset = 0.0f, yOffset = 0.0f;
    for (int32_t i = 0; i < kChildren; ++i) {
      const Box& b = cells[size_t(i)];
      const Box& c = cols[size_t(i % kPerLine)];
      const Box& r = rows[size_t(i / kPerLine)];
      const float ex = (b.maxX - b.minX) * 0.5f, ey = (b.maxY - b.minY) * 0.5f;
      // For these centred boxes this reduces to x = xOffset + ex and y = -yOffset + ey - row
      // height, which rests the cell on the bottom of its row. Cell 1 is 44 x 26 in a row 44 high,
      // after a column 64 wide, so it lands at (86, -31).
      out[size_t(i)] = VE::Vector2{xOffset + ex - (b.minX + ex),
                                   -yOffset - ey - (b.minY + ey) + (b.maxY - b.minY) - (r.maxY - r.minY)};
      xOffset += c.maxX - c.minX;
      // After the last cell of a line, x returns to the left edge and y moves on by that row's
      // full height.
      if ((i + 1) % kPerLine == 0) xOffset = 0.0f, yOffset += r.maxY - r.minY;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

/// A vertical view over a 300 x 400 clipped window.
Tarq::UIScrollView* NewView() {
  // The panel is started and clipped before the scroll view joins the same object and is woken.
  auto* panel = NewObject("View")->AddComponentGeneric<Tarq::UIPanel>();
  panel->Start();
  panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 300.0f, 400.0f});
  auto* view = panel->get_gameObject()->AddComponentGeneric<Tarq::UIScrollView>();
  view->Awake();
  view->movement = Tarq::UIScrollView::Movement::Vertical;
  // Leaves the content free to move past the panel's edges, so a long fling is not pulled back.
  view->restrictWithinPanel = false;
  return view;
}

/// One frame of a fling: the view is given momentum again and moves its panel.
void Fling(Tarq::UIScrollView* view, float& direction, int32_t& frames) {
  // Turns round every 400 frames so the content swings back and forth instead of drifting off for
  // good. The caller owns both counters, so they last from frame to frame.
  if (++frames % 400 == 0) direction = -direction;
  // Set afresh each frame, so the speed does not die away however many iterations run.
  view->SetCurrentMomentum(VE::Vector3{0.0f, 6.0f * direction, 0.0f});
  // A fixed step keeps the motion independent of how fast the benchmark runs.
  view->AdvanceBy(1.0f / 60.0f);
}

void BM_WrapContentFling_10Of1000(benchmark::State& state) {
  Tarq::UIScrollView* view = NewView();
  auto* wrap = NewObject("Rows", view->get_transform())->AddComponentGeneric<Tarq::UIWrapContent>();
  // Rows are 36 high with a 4-unit gap, so ten of them span 400 units, the height of the window.
  wrap->itemSize = 40;
  // Both ends count, so -999 to 0 makes 1000 indices.
  wrap->minIndex = -999;
  wrap->maxIndex = 0;
  for (int32_t i = 0; i < 10; ++i) {
    auto* widget = NewObject("Row", wrap->get_transform())->AddComponentGeneric<Tarq::UIWidget>();
    widget->SetDimensions(280, 36);
  }
  int64_t recycled = 0;
  // Installed before Start so that calls made from there are counted too. The total is reported
  // beside the time; a count that stays low shows that few rows were recycled in the run.
  wrap->onInitializeItem = System::MakeCallableDelegate<Tarq::UIWrapContent::InitializeItem>(
      [&recycled](VE::GameObject*, int32_t, int32_t) { ++recycled; });
  wrap->Start();
  float direction = 1.0f;
  int32_t frames = 0;
  for (auto _ : state) Fling(view, direction, frames);
  state.counters["recycled"] = double(recycled);
}

void BM_TableFling_1000Rows(benchmark::State& state) {
  Tarq::UIScrollView* view = NewView();
  auto* table = NewObject("Rows", view->get_transform())->AddComponentGeneric<Tarq::UITable>();
  table->columns = 1;
  // All 1000 rows exist as widgets here, the same size as the recycled ones, so the difference in
  // time comes from how the list is held.
  for (int32_t i = 0; i < 1000; ++i) {
    auto* widget = NewObject("Row", table->get_transform())->AddComponentGeneric<Tarq::UIWidget>();
    widget->SetDimensions(280, 36);
  }
  // Laid out once before timing, so the loop measures only the fling.
  table->Reposition();
  float direction = 1.0f;
  int32_t frames = 0;
  for (auto _ : state) Fling(view, direction, frames);
}

}  // namespace

BENCHMARK(BM_GridReposition_500);
BENCHMARK(BM_PlainGridCells_500);
BENCHMARK(BM_TableReposition_500);
BENCHMARK(BM_PlainTableCells_500);
BENCHMARK(BM_WrapContentFling_10Of1000);
BENCHMARK(BM_TableFling_1000Rows);

// The managed world has to be running before a benchmark body creates its objects.
int main(int argc, char** argv) {
  StartManagedBenchWorld("WidgetLayoutBench", true);
  return RunBenchmarks(argc, argv);
}
