#pragma once
// The kit's memory: every kit object and every buffer handed to the kit goes through the one
// installed allocator, with a label text naming what it is. AnsiAllocator is the plain
// allocator over aligned malloc; it counts live blocks by label so that a host can check
// that everything went back. Thread-safe (the kit allocates on its worker threads too).

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Geo {

class IGeoMemory {
 public:
  virtual ~IGeoMemory() = default;
  /// Null when the memory is exhausted; alignment is a power of two.
  virtual void* Allocate(size_t size, size_t alignment, const char* sourceText, int32_t line, const char* label) = 0;
  /// Null is ignored.
  virtual void Free(void* pointer, const char* sourceText, int32_t line, const char* label) = 0;
};

class AnsiAllocator : public IGeoMemory {
 public:
  void* Allocate(size_t size, size_t alignment, const char* sourceText, int32_t line, const char* label) override;
  void Free(void* pointer, const char* sourceText, int32_t line, const char* label) override;

  /// Blocks allocated and not yet freed.
  int64_t GetLiveCount() const;
  /// Live blocks allocated under one label text.
  int64_t GetLiveCount(const char* label) const;
  /// Live blocks by the label they were allocated with.
  std::map<std::string, int64_t> GetLiveCountsByLabel() const;

 private:
  mutable std::mutex m_Mutex;
  // Live blocks with the label entry they count under (an entry goes with its last block).
  std::unordered_map<void*, const std::string*> m_Labels;
  std::map<std::string, int64_t, std::less<>> m_Counts;
};

/// Installs the kit's allocator (null removes it); the caller keeps ownership.
void SetMemoryAllocator(IGeoMemory* allocator);
IGeoMemory* GetMemoryAllocator();

/// Through the installed allocator; null when none is installed or it is exhausted.
void* GeoAlloc(size_t size, size_t alignment, const char* label);
void GeoFree(void* pointer, const char* label);

/// Builds a kit object in kit memory; null when the allocation failed.
template <class T, class... Args>
T* GeoNew(const char* label, Args&&... args) {
  void* memory = GeoAlloc(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label);
  return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T>
void GeoDelete(T* object, const char* label) {
  if (!object) return;
  object->~T();
  GeoFree(object, label);
}

/// The 16-byte identifiers of kit systems, probe sets, lights and environments.
struct GeoGuid {
  uint64_t a = 0;
  uint64_t b = 0;
  friend bool operator==(const GeoGuid& x, const GeoGuid& y) { return x.a == y.a && x.b == y.b; }
  friend bool operator<(const GeoGuid& x, const GeoGuid& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
};

}  // namespace Geo
