#include "tests/Runtime/Animation/AnimatorTestSupport.h"

#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

VELTO_IMPLEMENT_TRANSFER_SLOTS(TestController)
VELTO_IMPLEMENT_TRANSFER_SLOTS(TestAvatar)
