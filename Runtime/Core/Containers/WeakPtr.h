#pragma once
// Weak references: the owner of an object keeps a small shared block that points back at
// it; weak references hold counted references to the block and read the target through
// it. When the owner goes away it clears the target, so every weak reference reads null.
// Whoever releases the block last frees it under the label it was allocated with.

#include <atomic>
#include <cstdint>
#include <new>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/MemoryManager.h"

class WeakPtrSharedData {
 public:
  explicit WeakPtrSharedData(MemoryLabel label) : m_RefCount(1), m_Label(label) {}
  virtual ~WeakPtrSharedData() = default;
  WeakPtrSharedData(const WeakPtrSharedData&) = delete;
  WeakPtrSharedData& operator=(const WeakPtrSharedData&) = delete;

  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
  /// Drops one reference; the last one destroys the block and frees it.
  void Release() {
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      const MemoryLabel label = m_Label;
      this->~WeakPtrSharedData();
      FreeMemory(this, label);
    }
  }
  int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
  MemoryLabel GetMemoryLabel() const { return m_Label; }

 private:
  std::atomic<int32_t> m_RefCount;
  MemoryLabel m_Label;
};

template <class T>
class WeakPtr {
 public:
  /// The shared block of one target; the owner creates it and clears it on destruction.
  class SharedData final : public WeakPtrSharedData {
   public:
    SharedData(MemoryLabel label, T* target) : WeakPtrSharedData(label), m_Target(target) {}
    T* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

    /// A block for `target` under `label`, holding the owner's reference.
    static SharedData* Create(MemoryLabel label, T* target) {
      void* memory = AllocateMemory(sizeof(SharedData), label, 16, "", __LINE__);
      return new (memory) SharedData(label, target);
    }

   private:
    std::atomic<T*> m_Target;
  };

  WeakPtr() = default;
  explicit WeakPtr(SharedData* data) : m_Data(data) {
    if (m_Data) m_Data->AddRef();
  }
  WeakPtr(const WeakPtr& o) : WeakPtr(o.m_Data) {}
  WeakPtr(WeakPtr&& o) noexcept : m_Data(o.m_Data) { o.m_Data = nullptr; }
  WeakPtr& operator=(const WeakPtr& o) {
    if (o.m_Data) o.m_Data->AddRef();
    Reset();
    m_Data = o.m_Data;
    return *this;
  }
  WeakPtr& operator=(WeakPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      m_Data = o.m_Data;
      o.m_Data = nullptr;
    }
    return *this;
  }
  ~WeakPtr() { Reset(); }

  /// The target, or null once its owner is gone.
  T* Get() const { return m_Data ? m_Data->GetTarget() : nullptr; }
  bool IsAlive() const { return Get() != nullptr; }
  void Reset() {
    if (m_Data) m_Data->Release();
    m_Data = nullptr;
  }

 private:
  SharedData* m_Data = nullptr;
};

/// Embedded in an object that hands out weak references to itself: creates the shared
/// block with the object and clears and releases it when the object is destroyed.
template <class T>
class WeakPtrTarget {
 public:
  WeakPtrTarget(MemoryLabel label, T* self) : m_Data(WeakPtr<T>::SharedData::Create(label, self)) {}
  ~WeakPtrTarget() {
    m_Data->ClearTarget();
    m_Data->Release();
  }
  WeakPtrTarget(const WeakPtrTarget&) = delete;
  WeakPtrTarget& operator=(const WeakPtrTarget&) = delete;

  WeakPtr<T> GetWeakPtr() const { return WeakPtr<T>(m_Data); }

 private:
  typename WeakPtr<T>::SharedData* m_Data;
};
