#pragma once
// The engine's growable array: storage under a memory label, growth by doubling (minimum
// 1), and optional wrapping of external storage that the array neither frees nor
// reallocates (the top bit of the capacity marks it).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"

template <class T, size_t Align = alignof(T)>
class dynamic_array {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = size_t;

  explicit dynamic_array(MemoryLabel label = kMemDynamicArray) : m_Label(label) {}
  dynamic_array(size_t n, const T& fill, MemoryLabel label = kMemDynamicArray) : m_Label(label) {
    resize_initialized(n, fill);
  }
  /// `dynamic_array<int> a{kMemLabel}` would be a one-element list holding the label's number;
  /// it is refused at compile time (write `dynamic_array<int> a(kMemLabel)`).
  template <class U = T>
  requires std::is_arithmetic_v<U> dynamic_array(std::initializer_list<decltype(kMemDefault)>)
  = delete;
  dynamic_array(std::initializer_list<T> items, MemoryLabel label = kMemDynamicArray) : m_Label(label) {
    reserve(items.size());
    for (const T& v : items) push_back(v);
  }
  dynamic_array(const dynamic_array& o) : m_Label(o.m_Label) { assign(o.begin(), o.end()); }
  dynamic_array(dynamic_array&& o) noexcept
      : m_Data(o.m_Data), m_Label(o.m_Label), m_Size(o.m_Size), m_Capacity(o.m_Capacity) {
    o.m_Data = nullptr;
    o.m_Size = 0;
    o.m_Capacity = 0;
  }
  dynamic_array& operator=(const dynamic_array& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  dynamic_array& operator=(dynamic_array&& o) noexcept {
    if (this != &o) {
      clear_dealloc();
      m_Data = o.m_Data;
      m_Label = o.m_Label;
      m_Size = o.m_Size;
      m_Capacity = o.m_Capacity;
      o.m_Data = nullptr;
      o.m_Size = 0;
      o.m_Capacity = 0;
    }
    return *this;
  }
  ~dynamic_array() { clear_dealloc(); }

  /// Wraps external storage holding `size` live elements and room for `capacity`.
  void assign_external(T* data, size_t size, size_t capacity) {
    clear_dealloc();
    m_Data = data;
    m_Size = size;
    m_Capacity = capacity | kExternalBit;
  }
  void assign_external(T* begin, T* end) { assign_external(begin, size_t(end - begin), size_t(end - begin)); }

  template <class It>
  void assign(It first, It last) {
    clear();
    reserve(size_t(last - first));
    for (; first != last; ++first) new (m_Data + m_Size++) T(*first);
  }

  T& push_back(const T& v) { return emplace_back(v); }
  T& push_back(T&& v) { return emplace_back(std::move(v)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    if (capacity() < m_Size + 1) grow_for(m_Size + 1);
    T* slot = new (m_Data + m_Size) T(std::forward<A>(args)...);
    ++m_Size;
    return *slot;
  }
  void pop_back() { m_Data[--m_Size].~T(); }

  void reserve(size_t n) {
    if (capacity() >= n) return;
    reallocate(n);
  }
  void resize_initialized(size_t n, const T& fill = T(), bool doubleOnGrow = false) {
    if (n > capacity()) {
      size_t twice = capacity() * 2;
      reserve(doubleOnGrow && n < twice ? twice : n);
    }
    if (n >= m_Size) {
      // One fill over the new range: a per-element loop that bumps m_Size cannot be vectorised
      // for byte elements, whose stores may alias the size.
      std::uninitialized_fill(m_Data + m_Size, m_Data + n, fill);
      m_Size = n;
    } else {
      // Shrinking: the tail is destroyed last to first.
      for (size_t i = m_Size; i > n; --i) m_Data[i - 1].~T();
      m_Size = n;
    }
  }
  /// Resizes without initialising new elements (trivial element types only).
  void resize_uninitialized(size_t n, bool doubleOnGrow = false) {
    static_assert(std::is_trivially_copyable_v<T>, "resize_uninitialized needs a trivial type");
    if (n > capacity()) {
      size_t twice = capacity() * 2;
      reserve(doubleOnGrow && n < twice ? twice : n);
    }
    m_Size = n;
  }
  void shrink_to_fit() {
    if (owns_data() && capacity() != m_Size) reallocate(m_Size);
  }

  iterator insert(iterator pos, const T& v) {
    size_t index = size_t(pos - m_Data);
    T copy(v);
    emplace_back(std::move(copy));
    for (size_t i = m_Size - 1; i > index; --i) std::swap(m_Data[i], m_Data[i - 1]);
    return m_Data + index;
  }
  iterator erase(iterator pos) { return erase(pos, pos + 1); }
  iterator erase(iterator first, iterator last) {
    size_t count = size_t(last - first);
    iterator end_ = m_Data + m_Size;
    for (iterator it = first; it + count < end_; ++it) *it = std::move(*(it + count));
    for (size_t i = 0; i < count; ++i) m_Data[--m_Size].~T();
    return first;
  }
  /// Removes an element by moving the last one into its place (order not kept).
  void erase_swap_back(iterator pos) {
    if (pos != m_Data + m_Size - 1) *pos = std::move(m_Data[m_Size - 1]);
    pop_back();
  }

  void clear() {
    // Elements without a destructor are not visited (a cleared pixel buffer has millions).
    if constexpr (std::is_trivially_destructible_v<T>)
      m_Size = 0;
    else
      while (m_Size) m_Data[--m_Size].~T();
  }
  /// Destroys the elements and releases owned storage.
  void clear_dealloc() {
    clear();
    if (owns_data() && m_Data) FreeMemory(m_Data, m_Label);
    m_Data = nullptr;
    m_Capacity = 0;
  }
  void swap(dynamic_array& o) noexcept {
    std::swap(m_Data, o.m_Data);
    std::swap(m_Label, o.m_Label);
    std::swap(m_Size, o.m_Size);
    std::swap(m_Capacity, o.m_Capacity);
  }

  size_t size() const { return m_Size; }
  bool empty() const { return m_Size == 0; }
  size_t capacity() const { return m_Capacity & ~kExternalBit; }
  bool owns_data() const { return (m_Capacity & kExternalBit) == 0; }
  MemoryLabel get_memory_label() const { return m_Label; }
  void set_memory_label(MemoryLabel label) { m_Label = label; }

  T* data() { return m_Data; }
  const T* data() const { return m_Data; }
  T& operator[](size_t i) { return m_Data[i]; }
  const T& operator[](size_t i) const { return m_Data[i]; }
  T& front() { return m_Data[0]; }
  const T& front() const { return m_Data[0]; }
  T& back() { return m_Data[m_Size - 1]; }
  const T& back() const { return m_Data[m_Size - 1]; }
  iterator begin() { return m_Data; }
  iterator end() { return m_Data + m_Size; }
  const_iterator begin() const { return m_Data; }
  const_iterator end() const { return m_Data + m_Size; }

 private:
  static constexpr uint64_t kExternalBit = uint64_t(1) << 63;
  static constexpr size_t kAlign = Align < 4 ? 4 : Align;

  void grow_for(size_t needed) {
    size_t cap = capacity() * 2;
    if (cap < 1) cap = 1;
    reserve(cap < needed ? needed : cap);
  }

  void reallocate(size_t n) {
    T* fresh;
    if (owns_data() && std::is_trivially_copyable_v<T>) {
      fresh = static_cast<T*>(ReallocateMemory(m_Data, n * sizeof(T), kAlign, m_Label, 0, "", 0));
    } else {
      fresh = static_cast<T*>(AllocateMemory(n * sizeof(T), m_Label, kAlign, "", 0));
      for (size_t i = 0; i < m_Size; ++i) {
        new (fresh + i) T(std::move(m_Data[i]));
        m_Data[i].~T();
      }
      if (owns_data() && m_Data) FreeMemory(m_Data, m_Label);
    }
    m_Data = fresh;
    m_Capacity = n;
  }

  T* m_Data = nullptr;
  MemoryLabel m_Label;
  uint64_t m_Size = 0;
  uint64_t m_Capacity = 0;
};
