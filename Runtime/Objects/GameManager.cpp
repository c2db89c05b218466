/*
 * Holds the process-wide table that gives each slot number a class id and a manager instance.
 * InitializeManagerTable fills in the class ids from the slot names, SetManagerInSlot enters
 * instances, and a manager's OnBeforeDestroy takes it out again so that lookups stop finding it.
 * Lookups accept any slot number and answer null, or an empty name, outside the range.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

ManagerTable g_ManagerTable = {};

// The macro drops the slot argument, so an entry's position in ManagerSlots.inc decides its index
// here and must match its slot number.
const char* const kManagerSlotNames[kManagerSlotCount] = {
#define VELTO_MANAGER_SLOT(slot, name) name,
#include "Runtime/Objects/ManagerSlots.inc"
#undef VELTO_MANAGER_SLOT
};

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kManagerSlotCount; }

}  // namespace

GameManager::GameManager(MemoryLabel label, ObjectCreationMode) : Object(label) {}
GameManager::~GameManager() = default;

void GameManager::OnBeforeDestroy() {
  // A manager does not know its slot, so the whole table is searched; an override has to call this
  // base version or the table keeps a dangling pointer.
  for (GameManager*& manager : g_ManagerTable.managers)
    if (manager == this) manager = nullptr;
}

bool GameManager::IsManagerQuery() const { return true; }
void GameManager::OnQuit() {}
void GameManager::OnFrameUpdate() {}

GlobalGameManager::GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
GlobalGameManager::~GlobalGameManager() = default;
const char* GlobalGameManager::GetName() const { return GetClassName(); }

LevelGameManager::LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
LevelGameManager::~LevelGameManager() = default;
const char* LevelGameManager::GetName() const { return GetClassName(); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(GameManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GlobalGameManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(LevelGameManager)
VELTO_IMPLEMENT_OBJECT_CLASS(GameManager, nullptr, nullptr, nullptr)
VELTO_IMPLEMENT_OBJECT_CLASS(GlobalGameManager, nullptr, nullptr, nullptr)
VELTO_IMPLEMENT_OBJECT_CLASS(LevelGameManager, nullptr, nullptr, nullptr)

ManagerTable& GetManagerTable() { return g_ManagerTable; }

void InitializeManagerTable() {
  // Resets the class ids alone; managers already entered stay in place.
  for (int32_t& classID : g_ManagerTable.classIDs) classID = -1;
  for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    g_ManagerTable.classIDs[slot] = ClassNameToID(kManagerSlotNames[slot]);
}

const char* GetManagerSlotClassName(int32_t slot) { return IsSlot(slot) ? kManagerSlotNames[slot] : ""; }
GameManager* GetManagerBySlot(int32_t slot) { return IsSlot(slot) ? g_ManagerTable.managers[slot] : nullptr; }
GameManager* FindManagerBySlot(int32_t slot) { return GetManagerBySlot(slot); }
bool HasManagerInSlot(int32_t slot) { return GetManagerBySlot(slot) != nullptr; }
void SetManagerInSlot(int32_t slot, GameManager* manager) {
  // A manager already in the slot is replaced without being destroyed, and a slot out of range is
  // ignored.
  if (IsSlot(slot)) g_ManagerTable.managers[slot] = manager;
}
