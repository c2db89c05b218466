/*
 * Routes the kit's allocations through one installed allocator and supplies a counting one.
 * GeoAlloc and GeoFree look the allocator up on each call, so it must stay installed until the
 * last block it gave out is freed. AnsiAllocator keeps two linked tables under one mutex: each
 * live pointer refers to the label entry it counts under.
 */
#include "Platform/Enlighten/GeoMemory.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace Geo {
namespace {
std::atomic<IGeoMemory*> s_Allocator{nullptr};
}

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char* /*sourceText*/, int32_t /*line*/,
                              const char* label) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  // aligned_alloc wants a multiple of the alignment.
  const size_t rounded = (size + alignment - 1) / alignment * alignment;
  // A size near the maximum wraps to a small number in the rounding and is refused. Normally 20
  // bytes at alignment 16 become 32.
  if (rounded < size) return nullptr;
  void* pointer = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
  if (!pointer) return nullptr;
  std::lock_guard<std::mutex> lock(m_Mutex);
  const std::string_view text = label ? label : "";
  auto count = m_Counts.find(text);
  if (count == m_Counts.end()) count = m_Counts.emplace(std::string(text), 0).first;
  ++count->second;
  // Map nodes do not move, so this key address holds until the count drops to 0 and the entry is
  // erased.
  m_Labels[pointer] = &count->first;
  return pointer;
}

void AnsiAllocator::Free(void* pointer, const char* /*sourceText*/, int32_t /*line*/, const char* /*label*/) {
  if (!pointer) return;
  {
    // The record goes before the memory: once freed, the address could be handed to another
    // thread, whose new record would then be erased.
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Labels.find(pointer);
    if (it != m_Labels.end()) {
      auto count = m_Counts.find(*it->second);
      m_Labels.erase(it);
      if (count != m_Counts.end() && --count->second == 0) m_Counts.erase(count);
    }
  }
  std::free(pointer);
}

int64_t AnsiAllocator::GetLiveCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return int64_t(m_Labels.size());
}

int64_t AnsiAllocator::GetLiveCount(const char* label) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Counts.find(std::string_view(label ? label : ""));
  return it == m_Counts.end() ? 0 : it->second;
}

std::map<std::string, int64_t> AnsiAllocator::GetLiveCountsByLabel() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return std::map<std::string, int64_t>(m_Counts.begin(), m_Counts.end());
}

void SetMemoryAllocator(IGeoMemory* allocator) { s_Allocator.store(allocator); }
IGeoMemory* GetMemoryAllocator() { return s_Allocator.load(); }

void* GeoAlloc(size_t size, size_t alignment, const char* label) {
  IGeoMemory* allocator = s_Allocator.load();
  return allocator ? allocator->Allocate(size, alignment, __FILE__, __LINE__, label) : nullptr;
}

void GeoFree(void* pointer, const char* label) {
  if (!pointer) return;
  if (IGeoMemory* allocator = s_Allocator.load()) allocator->Free(pointer, __FILE__, __LINE__, label);
}

}  // namespace Geo
