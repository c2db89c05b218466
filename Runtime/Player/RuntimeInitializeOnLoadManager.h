#pragma once
// The run-on-load method manager (class 300, manager slot 19): managed static methods the
// build lists to run when the first scene loads, one group just before its objects are
// awakened and one just after; in each group the engine's classes run before the game's.
// Read from the global managers and never changed at run time.

#include <cstdint>
#include <vector>

#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"

class AwakeFromLoadQueue;

class RuntimeInitializeOnLoadManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)

 public:
  struct ClassInfo {
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    AlignedString m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsVeltoClass = false;
    static const char* GetTypeString() { return "ClassInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
  };
  struct ClassMethodInfo {
    int32_t m_ClassIndex = 0;
    AlignedString m_MethodName;
    int32_t m_OrderNumber = 0;
    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
  };

  RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);
  ~RuntimeInitializeOnLoadManager() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Runs the engine list of the group, then the game list.
  void ExecuteInitializeOnLoad(bool before);
  /// Runs the methods the indices name, in order; an index outside the tables is skipped.
  void ExecuteMethods(const std::vector<int32_t>& indices);

  static void InitializeClass();
  static void CleanupClass();
  /// The scene-load hooks: only the start-up load of the first scene (mode 2) runs a group.
  static void OnSceneLoadBeforeAwake(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t loadMode);
  static void OnSceneLoadAfterAwake(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t loadMode);

  std::vector<AlignedString> m_AssemblyNames;
  std::vector<AlignedString> m_NamespaceNames;
  std::vector<ClassInfo> m_ClassInfos;
  std::vector<ClassMethodInfo> m_ClassMethodInfos;
  std::vector<int32_t> m_BeforeVeltoMethodExecutionOrders;
  std::vector<int32_t> m_AfterVeltoMethodExecutionOrders;
  std::vector<int32_t> m_BeforeMethodExecutionOrders;
  std::vector<int32_t> m_AfterMethodExecutionOrders;
};

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
  transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
  transfer.Align();
  transfer.Transfer(m_ClassName, "m_ClassName");
  transfer.Align();
  transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
  transfer.Transfer(m_MethodIndex, "m_MethodIndex");
  transfer.Align();
  transfer.Transfer(m_IsVeltoClass, "m_IsVeltoClass");
  transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_ClassIndex, "m_ClassIndex");
  transfer.Transfer(m_MethodName, "m_MethodName");
  transfer.Align();
  transfer.Transfer(m_OrderNumber, "m_OrderNumber");
  transfer.Align();
}

/// The manager in slot 19, or null.
RuntimeInitializeOnLoadManager* FindRuntimeInitializeOnLoadManager();
