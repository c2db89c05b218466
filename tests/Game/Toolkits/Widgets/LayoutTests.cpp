// The grid's fixed cells (fill directions, cell snapping, pivots, hidden and removed children,
// springs, the legacy sorted flag, sorting) and the table's measured rows and columns (heights,
// column widths, margins, hidden children, its request and late update).
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

#include <vector>

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIGrid;
using Tarq::UITable;
using Tarq::UIWidget;

// Arranges children under grids and tables and compares the local positions that result, with x
// growing to the right and rows running towards negative y. Grid cells have a fixed size, so bare
// objects serve as children; a table measures its children, so each of its cells carries a texture
// widget of known size. An arrangement is started by Reposition, by Start, or by a request that
// enables the component until its next Update (grid) or LateUpdate (table). The helpers leave the
// arranging to the test, which sets the options first.
class LayoutTest : public DrawingTest {
 protected:
  VE::GameObject* NewObject(const char* name, VE::Transform* parent = nullptr) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    if (parent) object->get_transform()->SetParent(parent, false);
    return object;
  }
  // The cells share one name and start at the same place, so the expected positions come from the
  // arrangement alone. A `perLine` of 0 means one endless line.
  UIGrid* NewGrid(int32_t children, UIGrid::Arrangement arrangement, int32_t perLine) {
    UIGrid* grid = NewObject("Grid")->AddComponentGeneric<UIGrid>();
    grid->arrangement = arrangement;
    grid->maxPerLine = perLine;
    for (int32_t i = 0; i < children; ++i) NewObject("Cell", grid->get_transform());
    return grid;
  }
  // Indexes the transform's own children, not the grid's collected list: hidden children count
  // here, and sorting does not change the index.
  static VE::Vector3 At(VE::Transform* parent, int32_t i) { return parent->GetChild(i)->get_localPosition(); }
  // Compares x and y of the first children only, as many as `want` lists; z and further children
  // go unchecked.
  static void ExpectAt(VE::Transform* parent, std::initializer_list<VE::Vector2> want) {
    int32_t i = 0;
    for (VE::Vector2 p : want) {
      EXPECT_FLOAT_EQ(At(parent, i).x, p.x) << "child " << i;
      EXPECT_FLOAT_EQ(At(parent, i).y, p.y) << "child " << i;
      ++i;
    }
  }
  /// A table child of `w` x `h` (one centred texture widget on the child itself).
  VE::Transform* NewCell(UITable* table, int32_t w, int32_t h, const char* name = "Row") {
    Tarq::UITexture* widget = NewTexture(table->get_transform(), NewTexture2D(2, 2), 0, w, h);
    // Named afterwards because the alphabetic sorting compares the names of the objects.
    widget->get_gameObject()->set_name(S(name));
    return widget->get_transform();
  }
  UITable* NewTable(int32_t columns) {
    UITable* table = NewObject("Table")->AddComponentGeneric<UITable>();
    table->columns = columns;
    return table;
  }
};

// With three per line, child 3 starts the second row at (0, -200). With two per line in the
// vertical grid, child 2 starts the second column at (200, 0).
TEST_F(LayoutTest, GridFillsRowsOrColumnsOfFixedCells) {
  UIGrid* horizontal = NewGrid(5, UIGrid::Arrangement::Horizontal, 3);
  horizontal->Reposition();
  ExpectAt(horizontal->get_transform(), {{0, 0}, {200, 0}, {400, 0}, {0, -200}, {200, -200}});
  UIGrid* vertical = NewGrid(3, UIGrid::Arrangement::Vertical, 2);
  vertical->Reposition();
  ExpectAt(vertical->get_transform(), {{0, 0}, {0, -200}, {200, 0}});
  UIGrid* endless = NewGrid(3, UIGrid::Arrangement::Horizontal, 0);
  endless->cellWidth = 50.0f;
  endless->Reposition();
  ExpectAt(endless->get_transform(), {{0, 0}, {50, 0}, {100, 0}});
}

// The block spans 400 x 200 between the first and last cell positions, so each child moves by
// (-200, +100): child 4 goes from (200, -200) to (0, -100). The short last row is not centred on
// its own.
TEST_F(LayoutTest, GridCentrePivotShiftsTheBlockByHalfItsSpan) {
  UIGrid* grid = NewGrid(5, UIGrid::Arrangement::Horizontal, 3);
  grid->pivot = UIWidget::Pivot::Center;
  grid->Reposition();
  ExpectAt(grid->get_transform(), {{-200, 100}, {0, 100}, {200, 100}, {-200, -100}, {0, -100}});
}

TEST_F(LayoutTest, CellSnapRoundsHalvesToEvenAndNeverSorts) {
  UIGrid* grid = NewGrid(2, UIGrid::Arrangement::CellSnap, 0);
  // Sorting by x would put child 1 first, so the unchanged order at the end shows that snapping
  // ignores this setting.
  grid->sorting = UIGrid::Sorting::Horizontal;
  VE::Transform* t = grid->get_transform();
  // In cells of 200 this is (1.5, -1.25): x goes to the even 2 and so to 400, y to -1 and so to
  // -200. The z of 7 must pass through untouched.
  t->GetChild(0)->set_localPosition(VE::Vector3{300, -250, 7});
  // 0.5 and 0.45 cells both end at 0, the first because halves go to the even neighbour.
  t->GetChild(1)->set_localPosition(VE::Vector3{100, 90, 0});
  grid->Reposition();
  EXPECT_EQ(At(t, 0).x, 400.0f);
  EXPECT_EQ(At(t, 0).y, -200.0f) << "-1.25 cells";
  EXPECT_EQ(At(t, 0).z, 7.0f);
  EXPECT_EQ(At(t, 1).x, 0.0f);
  EXPECT_EQ(At(t, 1).y, 0.0f);
  EXPECT_EQ(grid->CollectChildren()->get_Item(0), t->GetChild(0)) << "child order kept";
}

TEST_F(LayoutTest, HiddenChildrenTakeNoCellButShiftWithThePivot) {
  UIGrid* grid = NewGrid(3, UIGrid::Arrangement::Horizontal, 0);
  grid->hideInactive = true;
  grid->pivot = UIWidget::Pivot::Left;
  VE::Transform* t = grid->get_transform();
  t->GetChild(1)->get_gameObject()->SetActive(false);
  // An odd position that no cell has, so any move of the hidden child can be seen.
  t->GetChild(1)->set_localPosition(VE::Vector3{7, 7, 0});
  grid->Reposition();
  EXPECT_EQ(grid->CollectChildren()->get_Count(), 2);
  // Left pivot: fy = lerp(0, 0, 0.5) = 0, fx = 0.
  EXPECT_EQ(At(t, 2).x, 200.0f);
  EXPECT_EQ(At(t, 1).x, 7.0f);
  grid->pivot = UIWidget::Pivot::Right;  // fx = lerp(0, 200, 1)
  // The two visible cells span 200, so the Right pivot takes 200 from x: 7 becomes -193 and 200
  // becomes 0.
  grid->Reposition();
  EXPECT_EQ(At(t, 1).x, -193.0f) << "the hidden one is shifted too";
  EXPECT_EQ(At(t, 2).x, 0.0f);
}

TEST_F(LayoutTest, RemovedChildLeavesAGapThatTheOthersClose) {
  UIGrid* grid = NewGrid(3, UIGrid::Arrangement::Horizontal, 0);
  VE::Transform* t = grid->get_transform();
  grid->Reposition();
  VE::Transform* middle = t->GetChild(1);
  // Removing only arranges the remaining children; the removed one keeps its parent and is
  // collected again by the next call that gathers the children.
  EXPECT_TRUE(grid->RemoveChild(middle));
  EXPECT_EQ(At(t, 2).x, 200.0f);
  EXPECT_EQ(middle->get_localPosition().x, 200.0f) << "stays until the next full arrangement";
  EXPECT_EQ(middle->get_parent(), t);
  EXPECT_FALSE(grid->RemoveChild(NewObject("Stranger")->get_transform()));
  // The index is 2 and not 1, because the removed child still has its parent and is counted again.
  EXPECT_EQ(grid->GetIndex(t->GetChild(2)), 2);
  EXPECT_EQ(grid->GetChild(3), nullptr);
  EXPECT_EQ(grid->GetChild(-1), nullptr);
  VE::Transform* added = NewObject("Added")->get_transform();
  // The new child lands in cell 3, at 3 x 200 = 600: the child removed before takes its cell again
  // in this arrangement.
  grid->AddChild(added);
  EXPECT_EQ(added->get_parent(), t);
  EXPECT_EQ(added->get_localPosition().x, 600.0f);
}

TEST_F(LayoutTest, SmoothGridSpringsOnlyChildrenThatAreNotAlmostThere) {
  UIGrid* grid = NewGrid(2, UIGrid::Arrangement::Horizontal, 0);
  grid->animateSmoothly = true;
  VE::Transform* t = grid->get_transform();
  // Half the distance below which a child is placed at once; a spring here would move it by an
  // invisible amount.
  t->GetChild(0)->set_localPosition(VE::Vector3{0.005f, 0, 0});
  grid->Reposition();
  EXPECT_EQ(At(t, 0).x, 0.0f) << "within 0.01 units: placed";
  EXPECT_FALSE(VE::Present(t->GetChild(0)->get_gameObject()->GetComponentGeneric<Tarq::SpringPosition>()));
  auto* spring = t->GetChild(1)->get_gameObject()->GetComponentGeneric<Tarq::SpringPosition>();
  ASSERT_TRUE(VE::Present(spring));
  EXPECT_EQ(spring->targetPosition.x, 200.0f);
  EXPECT_EQ(spring->strength, 15.0f);
  EXPECT_TRUE(spring->useUnscaledTime);
  EXPECT_TRUE(spring->refreshScrollView);
  // The spring has only been given its target. The child moves when the spring runs, which this
  // test does not let happen.
  EXPECT_EQ(At(t, 1).x, 0.0f);
  grid->pivot = UIWidget::Pivot::Right;
  // The same spring component gets the new target, 200 - 200 = 0; the pointer taken before stays
  // in use.
  grid->Reposition();
  EXPECT_EQ(spring->targetPosition.x, 0.0f) << "a sprung child's target takes the pivot shift";
}

TEST_F(LayoutTest, StartArrangesWithoutAnimationAndRequestsWaitForUpdate) {
  UIGrid* grid = NewGrid(2, UIGrid::Arrangement::Horizontal, 0);
  grid->animateSmoothly = true;
  // Start switches the animation off for its own arrangement and back on afterwards, so a list
  // does not slide into place when it first appears.
  grid->Start();
  EXPECT_TRUE(grid->initDone);
  EXPECT_TRUE(grid->animateSmoothly) << "restored";
  EXPECT_FALSE(grid->get_enabled());
  EXPECT_EQ(At(grid->get_transform(), 1).x, 200.0f) << "placed, not sprung";
  // The width changes so that the waiting arrangement can be told from the one already made, and
  // the animation goes off so that Update places the child instead of springing it.
  grid->cellWidth = 10.0f;
  grid->animateSmoothly = false;
  // A request only enables the component; the positions stay until Update, which arranges once and
  // disables it again.
  grid->set_repositionNow(true);
  EXPECT_TRUE(grid->get_enabled());
  EXPECT_EQ(At(grid->get_transform(), 1).x, 200.0f);
  grid->Update();
  EXPECT_EQ(At(grid->get_transform(), 1).x, 10.0f);
  EXPECT_FALSE(grid->get_enabled());
  // Withdrawing a request must not enable the grid.
  grid->set_repositionNow(false);
  EXPECT_FALSE(grid->get_enabled());
}

TEST_F(LayoutTest, GridSortsAndTheLegacyFlagTurnsIntoAlphabetic) {
  UIGrid* grid = NewGrid(0, UIGrid::Arrangement::Horizontal, 0);
  VE::Transform* t = grid->get_transform();
  // Ordinal order: upper case before lower case, whatever the machine's language.
  for (const char* name : {"b", "B", "a"}) NewObject(name, t);
  // The old flag is read by Reposition, which changes it into the Alphabetic setting and clears
  // it, so later arrangements go by `sorting` alone.
  grid->sorted = true;
  int32_t calls = 0;
  grid->onReposition = System::MakeCallableDelegate<UIGrid::OnReposition>([&calls] { ++calls; });
  grid->Reposition();
  EXPECT_FALSE(grid->sorted);
  EXPECT_EQ(grid->sorting, UIGrid::Sorting::Alphabetic);
  EXPECT_EQ(calls, 1);
  // Sorting orders the collected list only. The transform keeps its children as they were created:
  // b, B, a.
  auto* list = grid->CollectChildren();
  ASSERT_EQ(list->get_Count(), 3);
  EXPECT_EQ(Text(list->get_Item(0)->get_name()), "B");
  EXPECT_EQ(Text(list->get_Item(1)->get_name()), "a");
  EXPECT_EQ(Text(list->get_Item(2)->get_name()), "b");
  EXPECT_EQ(list->get_Item(0)->get_localPosition().x, 0.0f);
  EXPECT_EQ(list->get_Item(2)->get_localPosition().x, 400.0f);
  grid->sorting = UIGrid::Sorting::Vertical;
  // By creation order this puts b at -5, B at 5 and a at 0, so the list from the top down is B, a,
  // b.
  t->GetChild(0)->set_localPosition(VE::Vector3{0, -5, 0});
  t->GetChild(1)->set_localPosition(VE::Vector3{0, 5, 0});
  t->GetChild(2)->set_localPosition(VE::Vector3{0, 0, 0});
  list = grid->CollectChildren();
  EXPECT_EQ(Text(list->get_Item(0)->get_name()), "B") << "higher first";
  EXPECT_EQ(Text(list->get_Item(2)->get_name()), "b");
  grid->sorting = UIGrid::Sorting::Custom;
  // The negated name comparison reverses the order to b, a, B, which none of the sortings above
  // gives.
  grid->onCustomSort = System::MakeCallableDelegate<System::Comparison<VE::Transform*>>(
      [](VE::Transform* a, VE::Transform* b) { return -UIGrid::SortByName(a, b); });
  EXPECT_EQ(Text(grid->CollectChildren()->get_Item(0)->get_name()), "b");
}

// The tops lie at 0, -20 and -60, and half of each height is added on the way down: -10, -40, -70.
// Every x is 50, half the width of 100, as the left edges stand at 0.
TEST_F(LayoutTest, TableStacksRowsByTheirHeights) {
  UITable* table = NewTable(1);
  for (int32_t h : {20, 40, 20}) NewCell(table, 100, h);
  table->Reposition();
  ExpectAt(table->get_transform(), {{50, -10}, {50, -40}, {50, -70}});
  // Rows now take 30, 50 and 30, so their tops are 0, -30 and -80. The second row's centre is -30
  // - 5 - 20 = -55.
  table->cellMargin = VE::Vector2{5, 5};
  table->Reposition();
  // 5 to the right, 10 between the rows (each row 5 above and below).
  ExpectAt(table->get_transform(), {{55, -15}, {55, -55}, {55, -95}});
  table->cellMargin = VE::Vector2{0, 0};
  // The same distances run upwards from 0. The margin is cleared first so that the numbers match
  // the first arrangement with the sign turned.
  table->direction = UITable::Direction::Up;
  table->Reposition();
  ExpectAt(table->get_transform(), {{50, 10}, {50, 40}, {50, 70}});
}

// The rows hold widths 50, 100 and 80, 30, so the first column is 80 wide, set by its second row.
// A cell's position is its centre, so half its width is subtracted to get the left edge.
TEST_F(LayoutTest, TableColumnsAreAsWideAsTheirWidestCell) {
  UITable* table = NewTable(2);
  for (int32_t w : {50, 100, 80, 30}) NewCell(table, w, 20);
  table->Reposition();
  VE::Transform* t = table->get_transform();
  // Left edges: the second column starts at 80 on both rows.
  EXPECT_FLOAT_EQ(At(t, 1).x - 50.0f, 80.0f);
  EXPECT_FLOAT_EQ(At(t, 3).x - 15.0f, 80.0f);
  EXPECT_FLOAT_EQ(At(t, 0).x, 25.0f);
  EXPECT_FLOAT_EQ(At(t, 2).x, 40.0f);
  EXPECT_FLOAT_EQ(At(t, 2).y, -30.0f);
  // The 50 wide cell moves to the right edge of its column of 80, which puts its centre at 55.
  table->cellAlignment = UIWidget::Pivot::TopRight;
  table->Reposition();
  EXPECT_FLOAT_EQ(At(t, 0).x + 25.0f, 80.0f) << "right-aligned in its column";
}

TEST_F(LayoutTest, TableSkipsHiddenChildrenAndAppliesItsPivot) {
  UITable* table = NewTable(1);
  NewCell(table, 100, 20);
  // At 40 high, this cell would push the last one down to -70 if it were counted.
  NewCell(table, 100, 40)->get_gameObject()->SetActive(false);
  NewCell(table, 100, 20);
  table->Reposition();
  VE::Transform* t = table->get_transform();
  EXPECT_FLOAT_EQ(At(t, 2).y, -30.0f) << "the inactive one took no cell";
  EXPECT_EQ(table->GetChildList()->get_Count(), 2);
  table->pivot = UIWidget::Pivot::Center;
  table->Reposition();
  // The visible block is 100 x 40: shifted by (-50, +20).
  EXPECT_FLOAT_EQ(At(t, 0).x, 0.0f);
  EXPECT_FLOAT_EQ(At(t, 0).y, 10.0f);
  EXPECT_FLOAT_EQ(At(t, 2).y, -10.0f);
}

TEST_F(LayoutTest, TableLaysOutOnceInTheLateUpdateAfterRequests) {
  UITable* table = NewTable(1);
  VE::Transform* row = NewCell(table, 100, 20, "b");
  NewCell(table, 100, 20, "a");
  // The child "b" was created first, so its place in the second row can only come from the
  // sorting.
  table->sorting = UITable::Sorting::Alphabetic;
  table->Start();
  EXPECT_TRUE(table->initialised);
  EXPECT_FALSE(table->get_enabled());
  EXPECT_FLOAT_EQ(row->get_localPosition().y, -30.0f) << "a first";
  int32_t calls = 0;
  // Attached after Start, whose own arrangement must not be counted.
  table->onReposition = System::MakeCallableDelegate<UITable::RepositionCallback>([&calls] { ++calls; });
  // Two requests before one late update merge into a single arrangement, and the second late
  // update finds no request left.
  table->SetRepositionNow(true);
  table->SetRepositionNow(true);
  EXPECT_TRUE(table->get_enabled());
  table->LateUpdate();
  table->LateUpdate();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(table->get_enabled());
  EXPECT_FALSE(table->repositionRequested);
}

}  // namespace
}  // namespace widget_toolkit_tests
