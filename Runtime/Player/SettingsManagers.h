#pragma once
// Global managers of the first start-up phase whose settings arrive with the subsystems that read
// them (the quality settings, slot 11); until then each serializes nothing of its own. The run-on-load
// method manager (slot 19) has its own header. The player, input and build settings have their own headers.

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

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

#undef VELTO_SETTINGS_MANAGER
