/*
 * Runs a stored list of managed methods around the awakening of the first scene's objects.
 * InitializeClass registers two scene-load hooks; each ignores other load modes, finds the manager
 * and runs the two lists of its group through ExecuteMethods. The lists hold indices into a method
 * table, whose entries point to a class table, which in turn points to the assembly and namespace
 * names. Transfer reads these tables without checking them, so the indices are tested only at the
 * moment they are used.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
/// The load mode of the start-up load of the first scene.
constexpr int32_t kFirstSceneLoadMode = 2;
}  // namespace

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode) {}
RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

// The call order is the stored layout, so a table can't be moved or inserted without changing the
// format.
template <class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(1);
  transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
  transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
  transfer.Align();
  transfer.Transfer(m_ClassInfos, "m_ClassInfos");
  transfer.Align();
  transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
  transfer.Align();
  transfer.Transfer(m_BeforeVeltoMethodExecutionOrders, "m_BeforeVeltoMethodExecutionOrders");
  transfer.Transfer(m_AfterVeltoMethodExecutionOrders, "m_AfterVeltoMethodExecutionOrders");
  transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
  transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
  transfer.Align();
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool before) {
  // Each list is copied first: the run walks a snapshot.
  if (before) {
    ExecuteMethods(std::vector<int32_t>(m_BeforeVeltoMethodExecutionOrders));
    ExecuteMethods(std::vector<int32_t>(m_BeforeMethodExecutionOrders));
  } else {
    ExecuteMethods(std::vector<int32_t>(m_AfterVeltoMethodExecutionOrders));
    ExecuteMethods(std::vector<int32_t>(m_AfterMethodExecutionOrders));
  }
}

// Follows each index through the tables: with index 3, entry 3 of m_ClassMethodInfos gives the
// method name and, say, class 1, and entry 1 of m_ClassInfos gives the class name and the two name
// indices. A broken link skips that method alone and the rest still run.
void RuntimeInitializeOnLoadManager::ExecuteMethods(const std::vector<int32_t>& indices) {
  const size_t count = indices.size();
  for (size_t i = 0; i < count; ++i) {
    // Stored indices come from a file: one outside its table names nothing.
    const int32_t methodIndex = indices[i];
    if (methodIndex < 0 || size_t(methodIndex) >= m_ClassMethodInfos.size()) continue;
    const ClassMethodInfo& methodInfo = m_ClassMethodInfos[size_t(methodIndex)];
    if (methodInfo.m_ClassIndex < 0 || size_t(methodInfo.m_ClassIndex) >= m_ClassInfos.size()) continue;
    const ClassInfo& classInfo = m_ClassInfos[size_t(methodInfo.m_ClassIndex)];
    // The negative test comes before the cast to size_t, which would turn -1 into a huge value.
    // Both name indices must hold before either table is read.
    if (classInfo.m_AssemblyNameIndex < 0 || size_t(classInfo.m_AssemblyNameIndex) >= m_AssemblyNames.size() ||
        classInfo.m_NamespaceIndex < 0 || size_t(classInfo.m_NamespaceIndex) >= m_NamespaceNames.size())
      continue;
    ScriptingClassPtr klass = GetScriptingManager().FindClass(
        m_AssemblyNames[size_t(classInfo.m_AssemblyNameIndex)].text.c_str(),
        m_NamespaceNames[size_t(classInfo.m_NamespaceIndex)].text.c_str(), classInfo.m_ClassName.text.c_str());
    // A class or method the scripting side can't find is passed over without a message.
    if (!klass) continue;
    ScriptingMethodPtr method = ScriptingClass::FindMethod(klass, methodInfo.m_MethodName.text.c_str(), -1);
    if (!method) continue;
    ScriptingInvocation invocation;
    invocation.InitWithMethod(method);
    // Declared inside the loop, so each call starts with a null exception. The result isn't
    // examined, and the loop goes on to the next index.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
  }
}

void RuntimeInitializeOnLoadManager::InitializeClass() {
  GetEngineEventCallbacks().sceneLoadedBeforeAwake.Register(&OnSceneLoadBeforeAwake);
  GetEngineEventCallbacks().sceneLoadedAfterAwake.Register(&OnSceneLoadAfterAwake);
}

// Must name the same functions as InitializeClass, since each callback is identified by its
// address.
void RuntimeInitializeOnLoadManager::CleanupClass() {
  GetEngineEventCallbacks().sceneLoadedBeforeAwake.Unregister(&OnSceneLoadBeforeAwake);
  GetEngineEventCallbacks().sceneLoadedAfterAwake.Unregister(&OnSceneLoadAfterAwake);
}

// Without a manager in the slot the hook does nothing, so a build with no such methods needs no
// special case.
void RuntimeInitializeOnLoadManager::OnSceneLoadBeforeAwake(int32_t, AwakeFromLoadQueue&, int32_t loadMode) {
  if (loadMode != kFirstSceneLoadMode) return;
  if (RuntimeInitializeOnLoadManager* manager = FindRuntimeInitializeOnLoadManager())
    manager->ExecuteInitializeOnLoad(true);
}

// Counterpart of the hook above: passing false selects the two "After" lists.
void RuntimeInitializeOnLoadManager::OnSceneLoadAfterAwake(int32_t, AwakeFromLoadQueue&, int32_t loadMode) {
  if (loadMode != kFirstSceneLoadMode) return;
  if (RuntimeInitializeOnLoadManager* manager = FindRuntimeInitializeOnLoadManager())
    manager->ExecuteInitializeOnLoad(false);
}

RuntimeInitializeOnLoadManager* FindRuntimeInitializeOnLoadManager() {
  return dynamic_object_cast<RuntimeInitializeOnLoadManager>(FindManagerBySlot(kRuntimeInitializeOnLoadManagerSlot));
}

VELTO_INSTANTIATE_TRANSFER(RuntimeInitializeOnLoadManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(RuntimeInitializeOnLoadManager)
