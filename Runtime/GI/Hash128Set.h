#pragma once
// A set of 128-bit hashes kept as an array that is sorted and de-duplicated lazily, with a
// combined hash over its sorted members (SpookyHash chained member by member from seeds 0, 0;
// 0, 0 for the empty set), so that two sets compare by one hash. Elements are hashes or
// (hash, id) pairs ordered, de-duplicated and combined by their hash alone. Main thread.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/SpookyV2.h"

inline const Hash128& Hash128SetKey(const Hash128& element) { return element; }
inline const Hash128& Hash128SetKey(const std::pair<Hash128, Hash128>& element) { return element.first; }

template <class Element>
class BasicHash128Set {
 public:
  explicit BasicHash128Set(MemoryLabel label = kMemDefault) : m_Elements(label) {}

  void Append(const Element& element) {
    m_Elements.push_back(element);
    MarkChanged();
  }
  void Remove(const Hash128& hash) {
    Sort();
    auto it = LowerBound(hash);
    if (it == m_Elements.end() || !(Hash128SetKey(*it) == hash)) return;
    *it = m_Elements.back();
    m_Elements.pop_back();
    MarkChanged();
  }
  void Clear() {
    m_Elements.clear_dealloc();
    MarkChanged();
  }
  bool Contains(const Hash128& hash) {
    Sort();
    auto it = LowerBound(hash);
    return it != m_Elements.end() && Hash128SetKey(*it) == hash;
  }
  /// The sorted members.
  const dynamic_array<Element>& Elements() {
    Sort();
    return m_Elements;
  }
  size_t size() {
    Sort();
    return m_Elements.size();
  }
  const Hash128& GetCombinedHash() {
    if (m_HashStale) {
      Sort();
      uint64_t seed1 = 0, seed2 = 0;
      for (const Element& element : m_Elements) SpookyHash::Hash128(Hash128SetKey(element).Bytes(), 16, &seed1, &seed2);
      m_CombinedHash = Hash128(seed1, seed2);
      m_HashStale = false;
    }
    return m_CombinedHash;
  }
  template <class Other>
  bool Equals(BasicHash128Set<Other>& other) {
    return GetCombinedHash() == other.GetCombinedHash();
  }
  bool IsSortPending() const { return m_SortPending; }

 private:
  void MarkChanged() {
    m_SortPending = true;
    m_HashStale = true;
  }
  void Sort() {
    if (!m_SortPending) return;
    m_SortPending = false;
    if (m_Elements.size() < 2) return;
    auto less = [](const Element& a, const Element& b) { return Hash128SetKey(a) < Hash128SetKey(b); };
    std::sort(m_Elements.begin(), m_Elements.end(), less);
    auto same = [](const Element& a, const Element& b) { return Hash128SetKey(a) == Hash128SetKey(b); };
    m_Elements.resize_initialized(size_t(std::unique(m_Elements.begin(), m_Elements.end(), same) - m_Elements.begin()));
  }
  Element* LowerBound(const Hash128& hash) {
    return std::lower_bound(m_Elements.begin(), m_Elements.end(), hash,
                            [](const Element& a, const Hash128& h) { return Hash128SetKey(a) < h; });
  }

  dynamic_array<Element> m_Elements;
  bool m_SortPending = false;
  Hash128 m_CombinedHash;
  bool m_HashStale = false;
};

using Hash128Set = BasicHash128Set<Hash128>;

/// The members only in `wanted` go to toAdd, those only in `current` to toRemove (each list of
/// its set's elements); nothing when the combined hashes match. Returns the total length of
/// both lists.
template <class A, class B>
size_t Hash128SetDifference(BasicHash128Set<A>& current, BasicHash128Set<B>& wanted, dynamic_array<B>& toAdd,
                            dynamic_array<A>& toRemove) {
  if (current.GetCombinedHash() == wanted.GetCombinedHash()) return 0;
  const auto& have = current.Elements();
  const auto& want = wanted.Elements();
  size_t i = 0, j = 0;
  while (i < have.size() || j < want.size()) {
    if (j == want.size() || (i < have.size() && Hash128SetKey(have[i]) < Hash128SetKey(want[j]))) {
      toRemove.push_back(have[i++]);
    } else if (i == have.size() || Hash128SetKey(want[j]) < Hash128SetKey(have[i])) {
      toAdd.push_back(want[j++]);
    } else {
      ++i, ++j;
    }
  }
  return toAdd.size() + toRemove.size();
}
