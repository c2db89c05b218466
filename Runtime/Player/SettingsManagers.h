#pragma once
// Global managers of the first start-up phase whose settings arrive with the subsystems that read
// them (the quality settings and the run-on-load method manager, slots 11 and 19); until then each
// serializes nothing of its own. The player, input and build settings have their own headers.

#include "Runtime/Objects/GameManager.h"

#define VELTO_SETTINGS_MANAGER(ClassName)                                                          \
  class ClassName : public GlobalGameManager {                                                     \
    VELTO_DECLARE_OBJECT_CLASS(ClassName, GlobalGameManager)                                       \
                                                                                                   \
   public:                                                                                         \
    ClassName(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}      \
    template <class TransferFunction>                                                              \
    void Transfer(TransferFunction& transfer) {                                                    \
      Super::Transfer(transfer);                                                                   \
    }                                                                                              \
  };

VELTO_SETTINGS_MANAGER(QualitySettings)
VELTO_SETTINGS_MANAGER(RuntimeInitializeOnLoadManager)

#undef VELTO_SETTINGS_MANAGER
