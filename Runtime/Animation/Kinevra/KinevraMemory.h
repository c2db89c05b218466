#pragma once
// The allocator interface of the animation runtime: every record and array it creates comes
// from one of these and goes back to the same one.

#include <cstddef>
#include <cstdint>
#include <new>

namespace kinevra::memory {

class Allocator {
 public:
  virtual ~Allocator() = default;
  virtual void* Allocate(size_t size, size_t alignment) = 0;
  virtual void Deallocate(void* p) = 0;

  /// count zero-initialised elements of T (null for count 0).
  template <class T>
  T* ConstructArray(size_t count, size_t alignment = alignof(T)) {
    if (count == 0) return nullptr;
    void* p = Allocate(sizeof(T) * count, alignment);
    if (!p) return nullptr;
    T* t = static_cast<T*>(p);
    for (size_t i = 0; i < count; ++i) new (t + i) T{};
    return t;
  }
  template <class T>
  T* Construct(size_t alignment = alignof(T)) {
    void* p = Allocate(sizeof(T), alignment);
    return p ? new (p) T{} : nullptr;
  }
};

/// Draws from the engine memory manager under the label "Animation".
class KinevraAllocator final : public Allocator {
 public:
  void* Allocate(size_t size, size_t alignment) override;
  void Deallocate(void* p) override;
};

/// Hands out a fixed buffer front to back and never frees; null once the buffer is used up.
class InPlaceAllocator final : public Allocator {
 public:
  InPlaceAllocator(void* buffer, size_t size) : m_Begin(static_cast<uint8_t*>(buffer)), m_Size(size) {}
  void* Allocate(size_t size, size_t alignment) override;
  void Deallocate(void*) override {}
  size_t Used() const { return m_Used; }

 private:
  uint8_t* m_Begin;
  size_t m_Size;
  size_t m_Used = 0;
};

}  // namespace kinevra::memory
