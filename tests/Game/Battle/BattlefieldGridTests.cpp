// The battlefield grid: cells of positions, insertion, and the two cached queries.
#include <gtest/gtest.h>

#include <vector>

#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/BattlefieldGrid.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace {
using namespace game_battle_tests;
namespace VE = VeltoEngine;

// The grid is one shared instance, so it is cleared before and after each test; otherwise units
// and cached queries would carry over into the next one.
class BattlefieldGridTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Game::BattlefieldGrid::GetInstance()->Clear();
  }
  void TearDown() override {
    Game::BattlefieldGrid::GetInstance()->Clear();
    BattleTest::TearDown();
  }
  static Game::BattleUnit* UnitAt(float x, float y) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Unit"));
    object->get_transform()->set_position(VE::Vector3{x, y, 0});
    return object->AddComponentGeneric<Game::BattleUnit>();
  }
  // The cell centre of a column and row.
  static float CentreX(int column) { return (float(column - 26) + 0.5f) * 0.36f; }
  // Cells are 0.36 wide and high, and row 12 begins at y 0. The added half keeps positions off the
  // cell edges, where rounding could pick a neighbour: row 3 gives -8.5 x 0.36 = -3.06.
  static float CentreY(int row) { return (float(row - 12) + 0.5f) * 0.36f; }
  // Follows the nodes in link order, so comparing the result checks the order of the list as well
  // as its cells.
  static std::vector<std::pair<int, int>> Cells(Game::GridCellNode* node) {
    std::vector<std::pair<int, int>> out;
    for (; node; node = node->next) out.emplace_back(node->cell->column, node->cell->row);
    return out;
  }
};

// A column is floor(x / 0.36) + 26, held within 0 to 51. For -0.01 the floor is -1 and the column
// 25, where cutting off the fraction would give 26; -20 gives -30 and is held at 0.
TEST_F(BattlefieldGridTest, PositionsFallInFlooredClampedCells) {
  const struct {
    float x;
    int column;
  } columns[] = {{-9.3f, 0}, {-20.0f, 0}, {-0.01f, 25}, {0.0f, 26}, {9.35f, 51}, {20.0f, 51}};
  const struct {
    float y;
    int row;
  } rows[] = {{-4.3f, 0}, {0.0f, 12}, {4.31f, 23}, {-100.0f, 0}, {100.0f, 23}};
  for (const auto& c : columns) {
    int column = -1, row = -1;
    Game::BattlefieldGrid::PositionToCell(c.x, 0.0f, column, row);
    EXPECT_EQ(column, c.column) << "x " << c.x;
  }
  for (const auto& r : rows) {
    int column = -1, row = -1;
    Game::BattlefieldGrid::PositionToCell(0.0f, r.y, column, row);
    EXPECT_EQ(row, r.row) << "y " << r.y;
  }
  int column = -1, row = -1;
  // Neither value fits an int, so a plain conversion would have no defined result. NaN is expected
  // in the last column and the huge negative in the first row.
  Game::BattlefieldGrid::PositionToCell(std::nanf(""), -1e30f, column, row);
  EXPECT_EQ(column, 51) << "a position that is no number stays inside the grid";
  EXPECT_EQ(row, 0);
}

TEST_F(BattlefieldGridTest, TheCellsOfARowAreLinkedLeftToRight) {
  Game::BattlefieldGrid* grid = Game::BattlefieldGrid::GetInstance();
  EXPECT_EQ(grid->GetCell(0, 5)->leftNeighbour, nullptr);
  EXPECT_EQ(grid->GetCell(51, 5)->rightNeighbour, nullptr);
  EXPECT_EQ(grid->GetCell(10, 5)->rightNeighbour, grid->GetCell(11, 5));
  EXPECT_EQ(grid->GetCell(11, 5)->leftNeighbour, grid->GetCell(10, 5));
  // Columns run from 0 to 51 and rows from 0 to 23. GetCell throws outside them, while
  // PositionToCell moves a position to the border.
  EXPECT_THROW(grid->GetCell(52, 0), ManagedException);
  EXPECT_THROW(grid->GetCell(0, -1), ManagedException);
  auto* bare = RuntimeApi::New<Game::BattlefieldGrid>();
  bare->Clear();  // builds its cells first
  EXPECT_EQ(bare->GetCell(51, 23)->column, 51);
}

TEST_F(BattlefieldGridTest, InsertWritesTheCellAndRowTargetsFindTheNearestOnEachSide) {
  Game::BattlefieldGrid* grid = Game::BattlefieldGrid::GetInstance();
  Game::BattleUnit* seeker = UnitAt(CentreX(20), CentreY(3));
  // The flag picks the side, true for the first; the seeker itself stands on the second.
  grid->Insert(seeker, false);
  EXPECT_EQ(seeker->column, 20);
  EXPECT_EQ(seeker->row, 3);
  // First side: row 3 holds units at columns 20 (the seeker's own column), 30 and 10; row 7 one at 5.
  for (int column : {20, 30, 10}) grid->Insert(UnitAt(CentreX(column), CentreY(3)), true);
  grid->Insert(UnitAt(CentreX(5), CentreY(7)), true);
  Game::GridCellNode* found = grid->RowTargets(seeker, true);
  // A row gives at most the nearest unit on each side of the seeker. Its own column counts towards
  // the right, so 20 hides 30, and 10 is the nearest on the left. Row 7 adds only column 5. New
  // finds go to the front of the list.
  EXPECT_EQ(Cells(found), (std::vector<std::pair<int, int>>{{5, 7}, {10, 3}, {20, 3}})) << "last found first";
  grid->Insert(UnitAt(CentreX(40), CentreY(9)), true);
  // The new unit in row 9 would be a target, so getting the same node back shows that no new
  // search was made.
  EXPECT_EQ(grid->RowTargets(seeker, true), found) << "cached until the next clear";
  // Each side is cached separately, and the seeker finds itself here, as a query does not leave
  // out the unit that asks.
  EXPECT_EQ(Cells(grid->RowTargets(seeker, false)), (std::vector<std::pair<int, int>>{{20, 3}})) << "the second side";
  grid->Clear();
  EXPECT_EQ(grid->RowTargets(seeker, true), nullptr) << "cleared cells are empty";
}

TEST_F(BattlefieldGridTest, NeighbourhoodLooksAtTheBlockAroundTheCell) {
  Game::BattlefieldGrid* grid = Game::BattlefieldGrid::GetInstance();
  auto* first = RuntimeApi::New<System::Collections::Generic::List<Game::BattleUnit*>>();
  auto* second = RuntimeApi::New<System::Collections::Generic::List<Game::BattleUnit*>>();
  // Far outside the field, so it is held in the corner cell and its block is cut off on two sides.
  Game::BattleUnit* corner = UnitAt(-20.0f, -20.0f);
  first->Add(corner);
  first->Add(UnitAt(CentreX(1), CentreY(1)));
  second->Add(UnitAt(CentreX(0), CentreY(1)));
  // The block reaches one cell each way, and column 2 is two away from column 0.
  second->Add(UnitAt(CentreX(2), CentreY(0)));  // outside the corner's block
  grid->Rebuild(first, second);
  EXPECT_EQ(corner->column, 0);
  EXPECT_EQ(corner->row, 0);
  // Units from both lists appear, the asking unit included, again with the last found first.
  EXPECT_EQ(Cells(grid->Neighbourhood(corner)), (std::vector<std::pair<int, int>>{{1, 1}, {0, 1}, {0, 0}}));
}
}  // namespace
