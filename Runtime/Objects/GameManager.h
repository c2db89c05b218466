#pragma once
// Game managers: the singleton engine objects behind project-wide settings and services, and
// the manager table of 27 slots they live in (0-22 the global managers loaded at start-up,
// 23-26 the managers of the active scene). Every subsystem fetches its manager by slot.
// The table is main-thread only and takes no lock.

#include <cstdint>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"

class GameManager : public Object {
  VELTO_DECLARE_OBJECT_CLASS(GameManager, Object)

 public:
  GameManager(MemoryLabel label, ObjectCreationMode mode);
  ~GameManager() override;

  /// Clears every manager-table slot that holds this manager.
  void OnBeforeDestroy() override;

  // Operations appended after Object's.
  virtual bool IsManagerQuery() const;
  /// Run when the player quits.
  virtual void OnQuit();
  /// Run every frame on the managers of slots 13 and 14.
  virtual void OnFrameUpdate();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }
};

/// Base of the global managers; a manager's name is its class name.
class GlobalGameManager : public GameManager {
  VELTO_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)

 public:
  GlobalGameManager(MemoryLabel label, ObjectCreationMode mode);
  ~GlobalGameManager() override;
  const char* GetName() const override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Object::Transfer(transfer);
  }
};

/// Base of the per-scene managers; a manager's name is its class name.
class LevelGameManager : public GameManager {
  VELTO_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)

 public:
  LevelGameManager(MemoryLabel label, ObjectCreationMode mode);
  ~LevelGameManager() override;
  const char* GetName() const override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Object::Transfer(transfer);
  }
};

// --- the manager table ---------------------------------------------------------------------------

enum ManagerSlot : int32_t {
  kPlayerSettingsSlot = 0,
  kInputManagerSlot = 1,
  kTagManagerSlot = 2,
  kAudioManagerSlot = 3,
  kScriptMapperSlot = 4,
  kAssemblyManagerSlot = 5,
  kGraphicsSettingsSlot = 6,
  kTimeManagerSlot = 7,
  kDelayedCallManagerSlot = 8,
  kPhysicsManagerSlot = 9,
  kBuildSettingsSlot = 10,
  kQualitySettingsSlot = 11,
  kResourceManagerSlot = 12,
  kNetworkManagerSlot = 13,
  kMasterServerInterfaceSlot = 14,
  kNavMeshAreasSlot = 15,
  kPhysics2DSettingsSlot = 16,
  kVeltoAdsSettingsSlot = 17,
  kClusterInputManagerSlot = 18,
  kRuntimeInitializeOnLoadManagerSlot = 19,
  kCloudWebServicesManagerSlot = 20,
  kVeltoAnalyticsManagerSlot = 21,
  kVeltoConnectSettingsSlot = 22,
  kSceneSettingsSlot = 23,
  kRenderSettingsSlot = 24,
  kLightmapSettingsSlot = 25,
  kNavMeshSettingsSlot = 26,
  kManagerSlotCount = 27,
  kFirstLevelManagerSlot = 23,
};

struct ManagerTable {
  GameManager* managers[kManagerSlotCount];
  /// The class each slot expects (-1 when the class is not in the build).
  int32_t classIDs[kManagerSlotCount];
};

ManagerTable& GetManagerTable();
/// Sets every slot's expected class id from its class name (-1 when not in the build).
void InitializeManagerTable();
/// The name of the class a slot expects ("" outside 0-26).
const char* GetManagerSlotClassName(int32_t slot);
/// The manager of the slot, or null (also for slots outside 0-26).
GameManager* GetManagerBySlot(int32_t slot);
/// The same lookup, for callers that expect the slot may be empty.
GameManager* FindManagerBySlot(int32_t slot);
bool HasManagerInSlot(int32_t slot);
void SetManagerInSlot(int32_t slot, GameManager* manager);
