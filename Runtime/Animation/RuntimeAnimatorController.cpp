/*
 * Gives the abstract controller class its serialization entry points and its place in the class
 * list. Transfer hands straight on to the base class, so the class stores no fields of its own,
 * and RegisterRuntimeAnimatorControllerClass adds the class implementation.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode) {}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

template <class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

VELTO_INSTANTIATE_TRANSFER(RuntimeAnimatorController)
VELTO_IMPLEMENT_TRANSFER_SLOTS(RuntimeAnimatorController)

void RegisterRuntimeAnimatorControllerClass() {
  AddClassImplementation(MakeClassImplementation<RuntimeAnimatorController>(nullptr, nullptr, nullptr));
}
