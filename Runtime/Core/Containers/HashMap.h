#pragma once
// Open-addressing hash map over one flat bucket array, for hot lookups. One key value is
// reserved to mark empty buckets (set_empty_key must be called before use) and, when
// erasing is needed, another to mark erased ones (set_deleted_key). Sizes are powers of
// two of at least 32 buckets; collisions probe triangularly (i + 1, i + 3, i + 6, ...).
// The table grows when it would become more than half full and shrinks on the next
// insertion after erasures leave it less than a fifth full.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"

template <class Key, class Value, class Hash = std::hash<Key>, class KeyEqual = std::equal_to<Key>>
class hash_map {
 public:
  using key_type = Key;
  using mapped_type = Value;
  using value_type = std::pair<Key, Value>;
  using size_type = size_t;

  static constexpr size_t kMinBuckets = 32;

  template <bool Const>
  class basic_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = hash_map::value_type;
    using difference_type = ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    basic_iterator() = default;
    basic_iterator(const hash_map* map, pointer pos, pointer end) : m_Map(map), m_Pos(pos), m_End(end) { Skip(); }
    template <bool C = Const, class = std::enable_if_t<C>>
    basic_iterator(const basic_iterator<false>& o) : m_Map(o.m_Map), m_Pos(o.m_Pos), m_End(o.m_End) {}

    reference operator*() const { return *m_Pos; }
    pointer operator->() const { return m_Pos; }
    basic_iterator& operator++() {
      ++m_Pos;
      Skip();
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.m_Pos == b.m_Pos; }
    friend bool operator!=(const basic_iterator& a, const basic_iterator& b) { return a.m_Pos != b.m_Pos; }

   private:
    friend class hash_map;
    template <bool>
    friend class basic_iterator;
    void Skip() {
      while (m_Pos != m_End && (m_Map->IsEmptyBucket(*m_Pos) || m_Map->IsDeletedBucket(*m_Pos))) ++m_Pos;
    }
    const hash_map* m_Map = nullptr;
    pointer m_Pos = nullptr;
    pointer m_End = nullptr;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;

  explicit hash_map(size_t expectedSize = 0, MemoryLabel label = kMemSTL, const Hash& hash = Hash(),
                    const KeyEqual& equal = KeyEqual())
      : m_Hash(hash), m_Equal(equal), m_Label(label) {
    m_NumBuckets = expectedSize == 0 ? kMinBuckets : MinSize(expectedSize, 0);
    ResetThresholds();
  }

  hash_map(const hash_map& other, size_t minBuckets = 0)
      : m_UseDeleted(other.m_UseDeleted),
        m_UseEmpty(other.m_UseEmpty),
        m_DeletedBucket(other.m_DeletedBucket),
        m_EmptyBucket(other.m_EmptyBucket),
        m_Hash(other.m_Hash),
        m_Equal(other.m_Equal),
        m_Label(other.m_Label) {
    m_NumBuckets = kMinBuckets;
    ResetThresholds();
    CopyFrom(other, minBuckets);
  }
  hash_map& operator=(const hash_map& other) {
    if (this != &other) {
      hash_map copy(other);
      swap(copy);
    }
    return *this;
  }
  hash_map(hash_map&& other) noexcept : hash_map(0, other.m_Label) { swap(other); }
  hash_map& operator=(hash_map&& other) noexcept {
    if (this != &other) {
      hash_map empty(0, other.m_Label);
      swap(empty);
      swap(other);
    }
    return *this;
  }
  ~hash_map() { FreeTable(m_Table, m_NumBuckets); }

  /// Reserves `key` for empty buckets and creates the table. Call once, before anything else.
  void set_empty_key(const Key& key) {
    assert(!m_UseEmpty && "the empty key can be set only once");
    assert(!(m_UseDeleted && m_Equal(key, m_DeletedBucket.first)) && "empty and deleted keys must differ");
    m_UseEmpty = true;
    m_EmptyBucket = value_type(key, Value());
    m_Table = NewTable(m_NumBuckets);
  }
  /// Reserves `key` for erased buckets, which enables erase. Existing tombstones are
  /// squeezed out first, so that a changed deleted key cannot leave stale ones behind.
  void set_deleted_key(const Key& key) {
    assert(!(m_UseEmpty && m_Equal(key, m_EmptyBucket.first)) && "empty and deleted keys must differ");
    SquashDeleted();
    m_UseDeleted = true;
    m_DeletedBucket = value_type(key, Value());
  }
  const Key& empty_key() const { return m_EmptyBucket.first; }
  const Key& deleted_key() const { return m_DeletedBucket.first; }

  iterator begin() { return iterator(this, m_Table, m_Table + TableSize()); }
  iterator end() { return iterator(this, m_Table + TableSize(), m_Table + TableSize()); }
  const_iterator begin() const { return const_iterator(this, m_Table, m_Table + TableSize()); }
  const_iterator end() const { return const_iterator(this, m_Table + TableSize(), m_Table + TableSize()); }

  size_t size() const { return static_cast<size_t>(m_NumElements - m_NumDeleted); }
  bool empty() const { return size() == 0; }
  size_t bucket_count() const { return static_cast<size_t>(m_NumBuckets); }

  iterator find(const Key& key) {
    if (size() == 0) return end();
    Position p = FindPosition(key);
    return p.found == kNoBucket ? end() : iterator(this, m_Table + p.found, m_Table + TableSize());
  }
  const_iterator find(const Key& key) const {
    if (size() == 0) return end();
    Position p = FindPosition(key);
    return p.found == kNoBucket ? end() : const_iterator(this, m_Table + p.found, m_Table + TableSize());
  }
  size_t count(const Key& key) const { return find(key) == end() ? 0 : 1; }
  /// Starts fetching the first bucket that a lookup of `key` reads, so that a lookup a little
  /// later finds it in cache; changes nothing. Always inlined: GCC deems an out-of-line
  /// function that only prefetches free of effects and drops the call altogether.
  [[gnu::always_inline]] void prefetch(const Key& key) const {
    if (m_Table) __builtin_prefetch(m_Table + (m_Hash(key) & (static_cast<size_t>(m_NumBuckets) - 1)));
  }

  /// Writes make(entry) for every live entry for which keep(entry) holds into `out`, in bucket
  /// order, and answers how many were written. Quicker than the iterators over a sparse table:
  /// every bucket is written to the next place and only the count tells whether it stays, so
  /// no branch depends on whether a bucket is live. `out` needs room for size() + 1 items.
  template <class T, class Make, class Keep>
  size_t gather(T* out, Make&& make, Keep&& keep) const {
    const Key emptyKey = m_EmptyBucket.first;
    const Key deletedKey = m_DeletedBucket.first;
    const bool useDeleted = m_UseDeleted && m_NumDeleted > 0;
    size_t written = 0;
    for (size_t i = 0, n = TableSize(); i < n; ++i) {
      const value_type& bucket = m_Table[i];
      const bool live = !m_Equal(emptyKey, bucket.first) && !(useDeleted && m_Equal(deletedKey, bucket.first));
      out[written] = make(bucket);
      written += size_t(live && keep(bucket));
    }
    return written;
  }

  /// Inserts when the key is absent; an existing entry is left unchanged. The reserved
  /// keys cannot be inserted.
  std::pair<iterator, bool> insert(const value_type& entry) {
    if (!CheckInsertableKey(entry.first)) return {end(), false};
    ResizeDelta(1, 0);
    return InsertNoResize(entry);
  }
  std::pair<iterator, bool> insert(const Key& key, const Value& value) { return insert(value_type(key, value)); }

  /// The value of `key`, inserted as Value() first when absent.
  Value& operator[](const Key& key) {
    iterator it = find(key);
    if (it != end()) return it->second;
    return insert(value_type(key, Value())).first->second;
  }

  /// Turns the entry into a tombstone; needs a deleted key. Returns the number erased.
  size_t erase(const Key& key) {
    iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  void erase(iterator it) {
    assert(m_UseDeleted && "set_deleted_key must be called before erase");
    if (!m_UseDeleted || it == end()) return;
    *it.m_Pos = m_DeletedBucket;
    ++m_NumDeleted;
    m_ConsiderShrink = true;
  }

  /// Back to 32 empty buckets.
  void clear() {
    FreeTable(m_Table, m_NumBuckets);
    m_Table = nullptr;
    m_NumBuckets = kMinBuckets;
    ResetThresholds();
    if (m_UseEmpty) m_Table = NewTable(m_NumBuckets);
    m_NumElements = 0;
    m_NumDeleted = 0;
    m_ConsiderShrink = false;
  }

  /// Makes room for `count` live entries without further growth.
  void reserve(size_t count) {
    if (count > size()) ResizeDelta(count - size(), 0);
  }

  void swap(hash_map& o) noexcept {
    using std::swap;
    swap(m_NumDeleted, o.m_NumDeleted);
    swap(m_UseDeleted, o.m_UseDeleted);
    swap(m_UseEmpty, o.m_UseEmpty);
    swap(m_DeletedBucket, o.m_DeletedBucket);
    swap(m_EmptyBucket, o.m_EmptyBucket);
    swap(m_Table, o.m_Table);
    swap(m_NumBuckets, o.m_NumBuckets);
    swap(m_NumElements, o.m_NumElements);
    swap(m_Hash, o.m_Hash);
    swap(m_Equal, o.m_Equal);
    swap(m_Label, o.m_Label);
    ResetThresholds();
    o.ResetThresholds();
  }

 private:
  static constexpr size_t kNoBucket = ~size_t(0);
  struct Position {
    size_t found;   // bucket holding the key, or kNoBucket
    size_t insert;  // where the key would go, when not found
  };

  size_t TableSize() const { return m_Table ? static_cast<size_t>(m_NumBuckets) : 0; }

  bool IsEmptyBucket(const value_type& b) const { return m_Equal(m_EmptyBucket.first, b.first); }
  bool IsDeletedBucket(const value_type& b) const {
    return m_UseDeleted && m_NumDeleted > 0 && m_Equal(m_DeletedBucket.first, b.first);
  }

  bool CheckInsertableKey(const Key& key) const {
    assert(m_UseEmpty && "set_empty_key must be called before inserting");
    if (!m_UseEmpty || m_Equal(key, m_EmptyBucket.first) || (m_UseDeleted && m_Equal(key, m_DeletedBucket.first))) {
      ErrorString("hash_map: cannot insert a reserved key");
      return false;
    }
    return true;
  }

  void ResetThresholds() {
    m_EnlargeThreshold = static_cast<uint64_t>(static_cast<float>(m_NumBuckets) * 0.5f);
    m_ShrinkThreshold = static_cast<uint64_t>(static_cast<float>(m_NumBuckets) * 0.2f);
    m_ConsiderShrink = false;
  }

  // Smallest power of two of at least 32 buckets and minBuckets that is more than twice
  // the number of elements.
  static size_t MinSize(size_t elements, size_t minBuckets) {
    size_t size = kMinBuckets;
    while (size < minBuckets || size / 2 <= elements) size *= 2;
    return size;
  }

  value_type* NewTable(size_t buckets) const {
    const size_t alignment = alignof(value_type) < 16 ? 16 : alignof(value_type);
    auto* table =
        static_cast<value_type*>(AllocateMemory(buckets * sizeof(value_type), m_Label, alignment, "", __LINE__));
    for (size_t i = 0; i < buckets; ++i) new (table + i) value_type(m_EmptyBucket);
    return table;
  }
  void FreeTable(value_type* table, uint64_t buckets) const {
    if (!table) return;
    for (uint64_t i = 0; i < buckets; ++i) table[i].~value_type();
    FreeMemory(table, m_Label);
  }

  Position FindPosition(const Key& key) const {
    const size_t mask = static_cast<size_t>(m_NumBuckets) - 1;
    size_t i = m_Hash(key) & mask;
    size_t insertAt = kNoBucket;
    for (size_t probes = 1;; ++probes) {
      const value_type& b = m_Table[i];
      if (IsEmptyBucket(b)) return {kNoBucket, insertAt == kNoBucket ? i : insertAt};
      if (IsDeletedBucket(b)) {
        if (insertAt == kNoBucket) insertAt = i;
      } else if (m_Equal(key, b.first)) {
        return {i, kNoBucket};
      }
      i = (i + probes) & mask;
    }
  }

  std::pair<iterator, bool> InsertNoResize(const value_type& entry) {
    Position p = FindPosition(entry.first);
    if (p.found != kNoBucket) return {iterator(this, m_Table + p.found, m_Table + TableSize()), false};
    if (IsDeletedBucket(m_Table[p.insert]))
      --m_NumDeleted;
    else
      ++m_NumElements;
    m_Table[p.insert] = entry;
    return {iterator(this, m_Table + p.insert, m_Table + TableSize()), true};
  }

  // Grows (or, after erasures, shrinks) so that `delta` more entries fit.
  void ResizeDelta(size_t delta, size_t minBuckets) {
    if (m_ConsiderShrink) MaybeShrink();
    const uint64_t needed = m_NumElements + delta;
    if (minBuckets < m_NumBuckets && needed <= m_EnlargeThreshold) return;
    const size_t grown = MinSize(static_cast<size_t>(needed), minBuckets);
    if (m_NumBuckets >= grown) return;
    Rebuild(MinSize(static_cast<size_t>(needed - m_NumDeleted), minBuckets));
  }

  void MaybeShrink() {
    const uint64_t live = m_NumElements - m_NumDeleted;
    if (live < m_ShrinkThreshold && m_NumBuckets > kMinBuckets) {
      uint64_t target = m_NumBuckets / 2;
      while (target > kMinBuckets && static_cast<float>(live) < static_cast<float>(target) * 0.2f) target /= 2;
      Rebuild(static_cast<size_t>(target));
    }
    m_ConsiderShrink = false;
  }

  // Copies the live entries into a fresh table of at least `buckets` and swaps it in.
  void Rebuild(size_t buckets) {
    hash_map fresh(*this, buckets);
    swap(fresh);
  }

  void SquashDeleted() {
    if (m_NumDeleted > 0) Rebuild(0);
  }

  void CopyFrom(const hash_map& other, size_t minBuckets) {
    m_NumBuckets = MinSize(other.size(), minBuckets);
    ResetThresholds();
    m_NumElements = 0;
    m_NumDeleted = 0;
    if (!m_UseEmpty) return;
    m_Table = NewTable(static_cast<size_t>(m_NumBuckets));
    const size_t mask = static_cast<size_t>(m_NumBuckets) - 1;
    for (const value_type& entry : other) {
      size_t i = m_Hash(entry.first) & mask;
      for (size_t probes = 1; !IsEmptyBucket(m_Table[i]); ++probes) i = (i + probes) & mask;
      m_Table[i] = entry;
      ++m_NumElements;
    }
  }

  uint64_t m_NumDeleted = 0;
  bool m_UseDeleted = false;
  bool m_UseEmpty = false;
  value_type m_DeletedBucket{};
  value_type m_EmptyBucket{};
  value_type* m_Table = nullptr;
  uint64_t m_NumBuckets = kMinBuckets;
  uint64_t m_NumElements = 0;
  uint64_t m_ShrinkThreshold = 0;
  uint64_t m_EnlargeThreshold = 0;
  bool m_ConsiderShrink = false;
  Hash m_Hash;
  KeyEqual m_Equal;
  MemoryLabel m_Label;
};
