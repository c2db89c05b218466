#pragma once
// Offset pointers of the animation runtime's relocatable records: a signed 64-bit distance from
// the field's own address to its target, 0 meaning null. A record tree holding only these can
// be copied as one block of bytes and used wherever it lands. Copying the field alone would
// break it, so it cannot be copied.

#include <cstddef>
#include <cstdint>

namespace kinevra {

template <class T>
class OffsetPtr {
 public:
  OffsetPtr() = default;
  OffsetPtr(const OffsetPtr&) = delete;
  OffsetPtr& operator=(const OffsetPtr&) = delete;

  T* Get() const {
    if (m_Offset == 0) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
  }
  void Set(T* target) {
    m_Offset = target ? int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this)) : 0;
  }
  OffsetPtr& operator=(T* target) {
    Set(target);
    return *this;
  }
  bool IsNull() const { return m_Offset == 0; }
  int64_t GetOffset() const { return m_Offset; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  T& operator[](size_t i) const { return Get()[i]; }

 private:
  int64_t m_Offset = 0;
};

}  // namespace kinevra
