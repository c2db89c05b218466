#pragma once
// Helpers for the memory tests: an allocator that records what reaches it and can be told to
// fail, installed in a custom label slot for the duration of a test.

#include <cstdlib>
#include <set>
#include <string>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

class RecordingAllocator : public BaseAllocator {
 public:
  RecordingAllocator() : BaseAllocator("RECORDING") {}
  ~RecordingAllocator() override {
    for (void* p : m_Blocks) std::free(p);
  }

  void* Allocate(size_t size, size_t alignment) override {
    m_LastSize = size;
    m_LastAlignment = alignment;
    if (m_Fail) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) return nullptr;
    m_Blocks.insert(p);
    return p;
  }
  void* Reallocate(void* p, size_t size, size_t alignment) override {
    m_LastSize = size;
    m_LastAlignment = alignment;
    if (m_Fail) return nullptr;
    void* n = Allocate(size, alignment);
    Deallocate(p);
    return n;
  }
  void Deallocate(void* p) override {
    m_Blocks.erase(p);
    std::free(p);
  }
  bool Contains(const void* p) const override { return m_Blocks.count(const_cast<void*>(p)) != 0; }
  size_t GetPtrSize(const void*) const override { return m_LastSize; }
  size_t GetAllocatedMemorySize() const override { return m_ReportedAllocated; }
  size_t GetReservedMemorySize() const override { return m_ReportedReserved; }

  bool m_Fail = false;
  size_t m_LastSize = 0;
  size_t m_LastAlignment = 0;
  size_t m_ReportedAllocated = 0;
  size_t m_ReportedReserved = 0;
  std::set<void*> m_Blocks;
};

/// Puts a RecordingAllocator into a custom slot and takes it out again.
class CustomLabelScope {
 public:
  CustomLabelScope() : m_Label(GetMemoryManager().AddCustomAllocator(&m_Allocator)) {}
  ~CustomLabelScope() { GetMemoryManager().RemoveCustomAllocator(m_Label); }
  CustomLabelScope(const CustomLabelScope&) = delete;
  CustomLabelScope& operator=(const CustomLabelScope&) = delete;

  MemoryLabel Label() const { return m_Label; }
  RecordingAllocator& Allocator() { return m_Allocator; }

 private:
  RecordingAllocator m_Allocator;
  MemoryLabel m_Label;
};

/// Whether a console line carries the message (the log system may append position lines).
inline bool StartsWith(const std::string& line, const std::string& message) { return line.rfind(message, 0) == 0; }

inline const char* OwnerName(const void* p) {
  BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
  return owner ? owner->GetName() : "none";
}

inline BaseAllocator* AllocatorNamed(const char* name) {
  MemoryManager& manager = GetMemoryManager();
  for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    if (std::string(manager.GetAllocatorAt(i)->GetName()) == name) return manager.GetAllocatorAt(i);
  return nullptr;
}
