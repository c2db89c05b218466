#include "Runtime/Scripting/GameBehaviour.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

/// The managed instance is the secondary block of the behaviour's type tree, so the managed
/// fields' byte offsets point into it.
bool ManagedInstanceBlock(Object& object, const void** base, int32_t* size) {
  // By the virtual class id: an object made on the loading thread has no class bits until it
  // is registered.
  GameBehaviour* behaviour =
      IsDerivedFrom(object.GetClassID(), kGameBehaviourClassID) ? static_cast<GameBehaviour*>(&object) : nullptr;
  ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
  if (!instance) return false;
  *base = instance;
  *size = ScriptingClass::GetInstanceSize(behaviour->GetScriptClass());
  return true;
}

}  // namespace

GameBehaviour::GameBehaviour(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
GameBehaviour::~GameBehaviour() = default;

bool GameBehaviour::NeedsTypeTreeComparison(const Object&) const { return true; }

ScriptingObjectPtr GameBehaviour::GetInstance() const { return GetCachedScriptingObject(); }

void GameBehaviour::SetInstance(ScriptingObjectPtr instance) {
  if (GetCachedScriptingObject()) SetCachedScriptingObject(nullptr);
  m_Class = instance ? ScriptingObject::GetClass(instance) : nullptr;
  m_TransferCache = GetScriptTransferCacheRecord(m_Class);
  if (instance) BindScriptingWrapper(instance, *this);
}

void GameBehaviour::SetScriptClass(ScriptingClassPtr klass) {
  ScriptingObjectPtr instance = klass ? ScriptingObject::New(klass) : nullptr;
  if (instance) ScriptingObject::RunDefaultConstructor(instance);
  SetInstance(instance);
}

template <class TransferFunction>
void GameBehaviour::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Script, "m_Script");
  transfer.Transfer(m_Name, "m_Name");
  transfer.Align();
  ScriptingObjectPtr instance = GetInstance();
  if (!instance) return;
  if constexpr (TransferFunction::IsWriting()) {
    TransferScriptingObjectWrite(transfer, instance, m_Class, m_TransferCache);
  } else if constexpr (TransferFunction::IsTypeTreeBuild()) {
    TransferScriptingObjectGenerateTypeTree(transfer, instance, m_Class, m_TransferCache);
  } else if constexpr (TransferFunction::IsRemapTransfer()) {
    TransferScriptingObjectRemapPPtrs(transfer, instance, m_Class, m_TransferCache);
  } else if constexpr (TransferFunction::IsSafeRead()) {
    TransferScriptingObjectSafeRead(transfer, instance, m_Class, m_TransferCache);
  } else if constexpr (TransferFunction::IsSwappedRead()) {
    TransferScriptingObjectReadSwapped(transfer, instance, m_Class);
  } else if constexpr (TransferFunction::IsReading()) {
    TransferScriptingObjectRead(transfer, instance, m_Class, m_TransferCache);
  }
}

VELTO_INSTANTIATE_TRANSFER(GameBehaviour)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GameBehaviour)

void RegisterScriptingClasses() {
  AddClassImplementation(MakeClassImplementation<GameBehaviour>(nullptr, nullptr, nullptr));
  SetManagedInstanceBlockQuery(&ManagedInstanceBlock);
}
