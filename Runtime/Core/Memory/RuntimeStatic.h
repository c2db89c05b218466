#pragma once
// A global object that lives on the heap under a memory label instead of in static storage,
// created and destroyed through the start-up and shutdown callback table so that it exists only
// while the memory manager is set up.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

enum RuntimeStaticMode : int {
  /// Created at once, when the record is initialised.
  kRuntimeStaticCreateNow = 0,
  /// Created when the start-up callbacks run.
  kRuntimeStaticCreateAtStartup = 1,
  /// Created by its owner on demand (CreateIfAbsent); only destroyed by the table.
  kRuntimeStaticCreateOnDemand = 2,
};

template <class T>
class RuntimeStatic {
 public:
  static constexpr size_t kNameCapacity = 32;

  /// Static-initialisation form: the label and alignment, then Initialize with the names.
  RuntimeStatic(MemoryLabel label, size_t alignment, const char* areaName, const char* objectName,
                RuntimeStaticMode mode, int order = 0)
      : m_Label(label), m_Alignment(alignment) {
    Initialize(areaName, objectName, mode, order);
  }
  RuntimeStatic(const RuntimeStatic&) = delete;
  RuntimeStatic& operator=(const RuntimeStatic&) = delete;

  /// Stores the names (null: empty; at most 31 characters kept), creates the object now for
  /// mode 0, and registers creation (mode 1 only) and destruction with the start-up table.
  void Initialize(const char* areaName, const char* objectName, RuntimeStaticMode mode, int order) {
    CopyName(m_AreaName, areaName);
    CopyName(m_ObjectName, objectName);
    if (mode == kRuntimeStaticCreateNow) Create();
    AddStartupCallbacks(mode == kRuntimeStaticCreateAtStartup ? &InitializeCallback : nullptr, &CleanupCallback, order,
                        this);
  }

  void Create() {
    void* memory = AllocateMemory(sizeof(T), m_Label, m_Alignment, "", 0);
    m_Object = new (memory) T();
  }
  void CreateIfAbsent() {
    if (!m_Object) Create();
  }
  void Destroy() {
    if (!m_Object) return;
    m_Object->~T();
    FreeMemory(m_Object, m_Label);
    m_Object = nullptr;
  }

  T* Get() const { return m_Object; }
  T& operator*() const { return *m_Object; }
  T* operator->() const { return m_Object; }
  bool IsCreated() const { return m_Object != nullptr; }
  MemoryLabel GetLabel() const { return m_Label; }
  const char* GetAreaName() const { return m_AreaName; }
  const char* GetObjectName() const { return m_ObjectName; }

 private:
  static void CopyName(char (&destination)[kNameCapacity], const char* name) {
    const size_t length = name ? strnlen(name, kNameCapacity - 1) : 0;
    if (length) std::memcpy(destination, name, length);
    destination[length] = '\0';
  }
  static void InitializeCallback(void* record) { static_cast<RuntimeStatic*>(record)->CreateIfAbsent(); }
  static void CleanupCallback(void* record) { static_cast<RuntimeStatic*>(record)->Destroy(); }

  T* m_Object = nullptr;
  MemoryLabel m_Label;
  uint64_t m_Alignment;
  char m_AreaName[kNameCapacity] = {};
  char m_ObjectName[kNameCapacity] = {};
};
