/*
 * Sorts the battle's units into a grid of cells and answers which occupied cells lie along the
 * rows or around a unit. Insert links each unit into its cell's list for its side and stores
 * column and row on the unit, which both queries read. Query results are cached until Clear, so
 * Clear has to run before Rebuild takes new positions; otherwise units are linked twice and old
 * answers remain. List nodes are recycled through static stacks shared by all grids, each guarded
 * by its own lock, while a grid's own data has no lock.
 */
#include "Game/Battle/BattlefieldGrid.h"

#include <cmath>
#include <mutex>

#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;
using System::Collections::Generic::Stack;

namespace {
// One lock per node pool, held for one take or give back.
std::mutex& UnitNodeLock() {
  static std::mutex lock;
  return lock;
}
std::mutex& CellNodeLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Created on first use without locking here, so callers hold UnitNodeLock around the call.
Stack<GridUnitNode*>* BattlefieldGrid::SpareUnitNodes() {
  if (!s_SpareUnitNodes) s_SpareUnitNodes = RuntimeApi::New<Stack<GridUnitNode*>>();
  return s_SpareUnitNodes;
}

Stack<GridCellNode*>* BattlefieldGrid::SpareCellNodes() {
  if (!s_SpareCellNodes) s_SpareCellNodes = RuntimeApi::New<Stack<GridCellNode*>>();
  return s_SpareCellNodes;
}

// Cells are stored column by column: column 2, row 1 is at 2 * kRows + 1, and GetCell uses the
// same formula. Neighbours are linked within a row only, which is how RowTargets walks sideways.
void BattlefieldGrid::Init() {
  cells = ManagedArrayOf<BattlefieldGridCell*>::New(kColumns * kRows);
  for (int32_t r = 0; r < kRows; ++r) {
    BattlefieldGridCell* left = nullptr;
    for (int32_t c = 0; c < kColumns; ++c) {
      auto* cell = RuntimeApi::New<BattlefieldGridCell>();
      cell->column = c;
      cell->row = r;
      cell->leftNeighbour = left;
      if (left) left->rightNeighbour = cell;
      cells->Data()[size_t(c * kRows + r)] = cell;
      left = cell;
    }
  }
  unitNodes = RuntimeApi::New<List<GridUnitNode*>>(kNodeListCapacity);
  cellNodes = RuntimeApi::New<List<GridCellNode*>>(kNodeListCapacity);
  firstSideRows = RuntimeApi::New<Dictionary<int32_t, GridCellNode*>>();
  secondSideRows = RuntimeApi::New<Dictionary<int32_t, GridCellNode*>>();
  neighbourhoods = RuntimeApi::New<Dictionary<BattlefieldGridCell*, GridCellNode*>>();
}

BattlefieldGridCell* BattlefieldGrid::GetCell(int32_t column, int32_t row) {
  if (!cells) Init();  // a grid made without the singleton's initialisation
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) RuntimeApi::RaiseIndexOutOfRangeException();
  return cells->Data()[size_t(column * kRows + row)];
}

void BattlefieldGrid::Insert(BattleUnit* unit, bool firstSide) {
  if (!VE::Present(unit)) RuntimeApi::RaiseNullReferenceException();
  const VE::Vector3 at = unit->get_transform()->get_position();
  PositionToCell(at.x, at.y, unit->column, unit->row);
  GridUnitNode* node = nullptr;
  {
    std::lock_guard<std::mutex> hold(UnitNodeLock());
    if (SpareUnitNodes()->get_Count() > 0) node = SpareUnitNodes()->Pop();
  }
  if (!node) node = RuntimeApi::New<GridUnitNode>();
  node->unit = unit;
  // GetCell must come before unitNodes is used: on a grid not yet initialised it creates that
  // list.
  BattlefieldGridCell* cell = GetCell(unit->column, unit->row);
  GridUnitNode*& head = firstSide ? cell->firstSideHead : cell->secondSideHead;
  // New units go in front, so a cell lists its units in reverse order of insertion.
  node->next = head;
  head = node;
  unitNodes->Add(node);
}

void BattlefieldGrid::Rebuild(List<BattleUnit*>* firstSideUnits, List<BattleUnit*>* secondSideUnits) {
  if (firstSideUnits)
    for (int32_t i = 0; i < firstSideUnits->get_Count(); ++i) Insert(firstSideUnits->get_Item(i), true);
  if (secondSideUnits)
    for (int32_t i = 0; i < secondSideUnits->get_Count(); ++i) Insert(secondSideUnits->get_Item(i), false);
}

// Returns the nodes to the shared stacks and empties the cells, but keeps the cells and their
// links. Lists handed out by the queries end here, because their nodes may be reused at once.
void BattlefieldGrid::Clear() {
  if (!cells) Init();
  {
    std::lock_guard<std::mutex> hold(UnitNodeLock());
    for (int32_t i = 0; i < unitNodes->get_Count(); ++i) {
      GridUnitNode* node = unitNodes->get_Item(i);
      node->next = nullptr;
      // A spare node must not keep its unit alive.
      node->unit = nullptr;
      SpareUnitNodes()->Push(node);
    }
  }
  unitNodes->Clear();
  {
    std::lock_guard<std::mutex> hold(CellNodeLock());
    for (int32_t i = 0; i < cellNodes->get_Count(); ++i) {
      GridCellNode* node = cellNodes->get_Item(i);
      node->next = nullptr;
      node->cell = nullptr;
      SpareCellNodes()->Push(node);
    }
  }
  cellNodes->Clear();
  firstSideRows->Clear();
  secondSideRows->Clear();
  neighbourhoods->Clear();
  for (size_t i = 0; i < cells->GetLength(); ++i) {
    cells->Data()[i]->firstSideHead = nullptr;
    cells->Data()[i]->secondSideHead = nullptr;
  }
}

GridCellNode* BattlefieldGrid::PushCellNode(GridCellNode* head, BattlefieldGridCell* cell) {
  GridCellNode* node = nullptr;
  {
    std::lock_guard<std::mutex> hold(CellNodeLock());
    if (SpareCellNodes()->get_Count() > 0) node = SpareCellNodes()->Pop();
  }
  if (!node) node = RuntimeApi::New<GridCellNode>();
  node->cell = cell;
  node->next = head;
  // Recorded so that Clear can take the node back.
  cellNodes->Add(node);
  return node;
}

// For each row, collects the nearest occupied cell at or right of the unit's column and the
// nearest one to its left, so at most two per row. With units in columns 1, 2, 5 and 6 and the
// unit in column 3, that gives 5 and 2. firstSide names the side looked for.
GridCellNode* BattlefieldGrid::RowTargets(BattleUnit* unit, bool firstSide) {
  if (!VE::Present(unit)) RuntimeApi::RaiseNullReferenceException();
  if (!cells) Init();
  Dictionary<int32_t, GridCellNode*>* cache = firstSide ? firstSideRows : secondSideRows;
  const int32_t c = unit->column;
  GridCellNode* head = nullptr;
  // The column alone is the key, as every row is searched whatever the unit's own row. An empty
  // result is cached too and comes back as null.
  if (cache->TryGetValue(c, head)) return head;
  for (int32_t r = 0; r < kRows; ++r) {
    BattlefieldGridCell* start = GetCell(c, r);
    for (BattlefieldGridCell* cell = start; cell; cell = cell->rightNeighbour)
      if (cell->HasUnits(firstSide)) {
        head = PushCellNode(head, cell);
        break;
      }
    for (BattlefieldGridCell* cell = start->leftNeighbour; cell; cell = cell->leftNeighbour)
      if (cell->HasUnits(firstSide)) {
        head = PushCellNode(head, cell);
        break;
      }
  }
  cache->set_Item(c, head);
  return head;
}

GridCellNode* BattlefieldGrid::Neighbourhood(BattleUnit* unit) {
  if (!VE::Present(unit)) RuntimeApi::RaiseNullReferenceException();
  BattlefieldGridCell* centre = GetCell(unit->column, unit->row);  // initialises a bare grid
  GridCellNode* head = nullptr;
  if (neighbourhoods->TryGetValue(centre, head)) return head;
  // Covers the unit's cell and the eight around it, with units of either side; in a corner of the
  // grid only four cells remain.
  for (int32_t c = unit->column - 1; c <= unit->column + 1; ++c) {
    if (c < 0 || c >= kColumns) continue;
    for (int32_t r = unit->row - 1; r <= unit->row + 1; ++r) {
      if (r < 0 || r >= kRows) continue;
      BattlefieldGridCell* cell = GetCell(c, r);
      if (cell->HasUnits(true) || cell->HasUnits(false)) head = PushCellNode(head, cell);
    }
  }
  neighbourhoods->set_Item(centre, head);
  return head;
}
}  // namespace Game
