/*
 * Expands the transfer slot macro for QualitySettings and holds nothing else.
 */
#include "Runtime/Player/SettingsManagers.h"

#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

VELTO_IMPLEMENT_TRANSFER_SLOTS(QualitySettings)
