#pragma once
// The global managers of the first start-up phase that the player core owns: the player,
// input, build and quality settings and the run-on-load method manager (the graphics settings
// are the rendering library's). They are
// the classes the start-up loads from "globalgamemanagers" (slots 0, 1, 10, 6, 11 and 19) and
// that the player's pause, focus and quit logic asks for. Their settings arrive with the
// subsystems that read them; until then each serializes nothing of its own.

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

VELTO_SETTINGS_MANAGER(PlayerSettings)
VELTO_SETTINGS_MANAGER(InputManager)
VELTO_SETTINGS_MANAGER(BuildSettings)
VELTO_SETTINGS_MANAGER(QualitySettings)
VELTO_SETTINGS_MANAGER(RuntimeInitializeOnLoadManager)

#undef VELTO_SETTINGS_MANAGER
