#include "Runtime/Files/GlobalManagers.h"

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TypeInfo.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

namespace {

/// Loads object slot + 1 of the file and stores it in the slot when it is a manager of the
/// slot's class (storing nothing else keeps typed getters from seeing a wrong class).
GameManager* LoadManagerIntoSlot(PersistentManager& manager, const char* path, int32_t slot) {
  int32_t expected = GetManagerTable().classIDs[slot];
  Object* object = PPtrDereference(manager.InstanceIDFromPathAndLocalID(path, slot + 1));
  GameManager* loaded = object && expected != -1 && IsDerivedFrom(object->GetClassID(), expected)
                            ? static_cast<GameManager*>(object)
                            : nullptr;
  SetManagerInSlot(slot, loaded);
  return loaded;
}

/// Every reference an object holds, in transfer order.
class ReferenceCollector : public GenerateIDFunctor {
 public:
  explicit ReferenceCollector(dynamic_array<int32_t>& ids) : m_IDs(ids) {}
  int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override {
    if (instanceID != 0) m_IDs.push_back(instanceID);
    return instanceID;
  }

 private:
  dynamic_array<int32_t>& m_IDs;
};

bool IsListedAndBuildable(PersistentManager& manager, const char* path, int32_t slot) {
  if (manager.GetSerializedClassIDForPath(path, slot + 1) < 0) return false;
  const TypeInfo* type = FindTypeInfo(GetManagerTable().classIDs[slot]);
  return type && type->factory;
}

CoreString FailedToLoadManager(int32_t slot) {
  int32_t expected = GetManagerTable().classIDs[slot];
  return CoreString(FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or "
                                 "built with mismatching\r\neditor and platform support versions.",
                                 expected == -1 ? "" : ClassIDToName(expected), slot)
                        .c_str());
}

}  // namespace

CoreString LoadGlobalManagersNoGraphics(const char* path) {
  PersistentManager* manager = GetPersistentManager();
  static constexpr int32_t kFirstPhaseSlots[] = {kPlayerSettingsSlot,  kInputManagerSlot,
                                                 kBuildSettingsSlot,   kGraphicsSettingsSlot,
                                                 kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};
  for (int32_t slot : kFirstPhaseSlots) {
    if (manager && LoadManagerIntoSlot(*manager, path, slot)) continue;
    return FailedToLoadManager(slot);
  }
  return CoreString();
}

CoreString LoadGlobalManagersGraphics(const char* path, const char* assetPath, int32_t slotMask) {
  PersistentManager* manager = GetPersistentManager();
  if (!manager) return CoreString("PreloadData is missing. It should always be there.");
  for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot) {
    if (!((uint32_t(slotMask) >> slot) & 1u) || GetManagerTable().classIDs[slot] == -1) continue;
    // A manager the file does not have, or of a class the build cannot make yet, stays
    // missing; one the build could make but the file cannot give (a damaged object, another
    // class) is a corrupt file, not a manager to run without.
    if (!LoadManagerIntoSlot(*manager, path, slot) && IsListedAndBuildable(*manager, path, slot))
      return FailedToLoadManager(slot);
  }

  Object* preload = PPtrDereference(manager->InstanceIDFromPathAndLocalID(assetPath, 1));
  if (!preload || !IsDerivedFrom(preload->GetClassID(), kPreloadDataClassID))
    return CoreString("PreloadData is missing. It should always be there.");
  dynamic_array<int32_t> assets(kMemTempAlloc);
  ReferenceCollector collector(assets);
  PPtrRemapTransfer transfer(0, false);
  transfer.SetGenerateIDFunctor(&collector);
  preload->TransferRemapPPtrs(transfer);
  manager->LoadObjectsBatch(assets.data(), int32_t(assets.size()), nullptr);

  if (manager->LoadFileCompletely(assetPath, nullptr, nullptr, -1, false, nullptr) != 0)
    return CoreString("PlayerInitEngineGraphics: Loading game manager assets failed");
  manager->IntegrateAllQueued();
  manager->ReserveInstanceIDs();
  return CoreString();
}
