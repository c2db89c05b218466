#include "Runtime/Core/Memory/AllocationRegistry.h"

#include <cassert>
#include <cstring>

#include "Runtime/Core/Memory/LowLevelAllocator.h"

static_assert(sizeof(void*) == 8, "the registry splits 64-bit addresses");

namespace {
struct Path {
  uint32_t upper, i1, i2, i3, word, bit;
};

Path PathOf(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return Path{static_cast<uint32_t>(a >> 32),         static_cast<uint32_t>((a >> 25) & 127),
              static_cast<uint32_t>((a >> 18) & 127), static_cast<uint32_t>((a >> 13) & 31),
              static_cast<uint32_t>((a >> 9) & 15),   static_cast<uint32_t>((a >> 4) & 31)};
}

template <class T>
T* NewTable(size_t bytes, size_t& total) {
  static_assert(sizeof(T) <= 1032);
  void* mem = LowLevelAllocator::Malloc(bytes);
  if (!mem) return nullptr;
  std::memset(mem, 0, bytes);
  total += bytes;
  return static_cast<T*>(mem);
}

template <class T>
void FreeTable(T* table, size_t bytes, size_t& total) {
  LowLevelAllocator::Free(table, bytes);
  total -= bytes;
}
}  // namespace

AllocationRegistry::~AllocationRegistry() {
  auto release = [this](Region& r) {
    if (!r.table) return;
    for (Level2* l2 : r.table->entries) {
      if (!l2) continue;
      for (Level3* l3 : l2->entries) {
        if (!l3) continue;
        for (Leaf* leaf : l3->entries)
          if (leaf) FreeTable(leaf, kLeafBytes, m_TableBytes);
        FreeTable(l3, kLevel3Bytes, m_TableBytes);
      }
      FreeTable(l2, kLevel2Bytes, m_TableBytes);
    }
    FreeTable(r.table, kLevel1Bytes, m_TableBytes);
    r.table = nullptr;
  };
  for (Region& r : m_Regions) release(r);
  for (int i = 0; i < m_ExtraCount; ++i) release(m_ExtraRegions[i]);
  if (m_ExtraRegions) LowLevelAllocator::Free(m_ExtraRegions, sizeof(Region) * m_ExtraCapacity);
}

AllocationRegistry::Region* AllocationRegistry::FindRegion(uint32_t upper) const {
  // Every region is matched by its recorded upper half, addresses below 4 GB (upper half 0)
  // included, so two regions never alias.
  for (const Region& r : m_Regions)
    if (r.table && r.upper == upper) return const_cast<Region*>(&r);
  for (int i = 0; i < m_ExtraCount; ++i)
    if (m_ExtraRegions[i].table && m_ExtraRegions[i].upper == upper) return &m_ExtraRegions[i];
  return nullptr;
}

AllocationRegistry::Region* AllocationRegistry::ClaimRegion(uint32_t upper) {
  if (Region* r = FindRegion(upper)) return r;
  for (Region& r : m_Regions)
    if (!r.table) {
      r.upper = upper;
      return &r;
    }
  for (int i = 0; i < m_ExtraCount; ++i)
    if (!m_ExtraRegions[i].table) {
      m_ExtraRegions[i].upper = upper;
      return &m_ExtraRegions[i];
    }
  // All regions hold blocks: grow the extra table rather than lose track of the block.
  if (m_ExtraCount == m_ExtraCapacity) {
    const int capacity = m_ExtraCapacity ? m_ExtraCapacity * 2 : 8;
    void* mem = LowLevelAllocator::Realloc(m_ExtraRegions, sizeof(Region) * capacity,
                                           sizeof(Region) * m_ExtraCapacity);
    if (!mem) return nullptr;
    m_TableBytes += sizeof(Region) * (capacity - m_ExtraCapacity);
    m_ExtraRegions = static_cast<Region*>(mem);
    m_ExtraCapacity = capacity;
  }
  Region& r = m_ExtraRegions[m_ExtraCount++];
  r = Region{upper, nullptr};
  return &r;
}

bool AllocationRegistry::Register(const void* p) {
  assert((reinterpret_cast<uintptr_t>(p) & 15) == 0);
  const Path path = PathOf(p);
  Region* region = ClaimRegion(path.upper);
  if (!region) return false;
  // Create the missing tables first so that a refusal leaves the registry unchanged.
  bool newL1 = false, newL2 = false, newL3 = false;
  if (!region->table) {
    region->table = NewTable<Level1>(kLevel1Bytes, m_TableBytes);
    if (!region->table) return false;
    newL1 = true;
  }
  Level1* l1 = region->table;
  Level2*& l2 = l1->entries[path.i1];
  if (!l2) {
    l2 = NewTable<Level2>(kLevel2Bytes, m_TableBytes);
    newL2 = l2 != nullptr;
  }
  Level3** l3 = l2 ? &l2->entries[path.i2] : nullptr;
  if (l3 && !*l3) {
    *l3 = NewTable<Level3>(kLevel3Bytes, m_TableBytes);
    newL3 = *l3 != nullptr;
  }
  Leaf** leaf = (l3 && *l3) ? &(*l3)->entries[path.i3] : nullptr;
  if (leaf && !*leaf) *leaf = NewTable<Leaf>(kLeafBytes, m_TableBytes);
  if (!leaf || !*leaf) {
    if (newL3) {
      FreeTable(*l3, kLevel3Bytes, m_TableBytes);
      *l3 = nullptr;
    }
    if (newL2) {
      FreeTable(l2, kLevel2Bytes, m_TableBytes);
      l2 = nullptr;
    }
    if (newL1) {
      FreeTable(region->table, kLevel1Bytes, m_TableBytes);
      region->table = nullptr;
    }
    return false;
  }
  assert(((*leaf)->words[path.word] & (1ull << path.bit)) == 0);
  (*leaf)->words[path.word] |= 1ull << path.bit;
  ++(*leaf)->count;
  ++(*l3)->count;
  ++l2->count;
  ++l1->count;
  return true;
}

AllocationRegistry::Leaf* AllocationRegistry::FindLeaf(const void* p) const {
  const Path path = PathOf(p);
  const Region* region = FindRegion(path.upper);
  if (!region) return nullptr;
  const Level2* l2 = region->table->entries[path.i1];
  if (!l2) return nullptr;
  const Level3* l3 = l2->entries[path.i2];
  if (!l3) return nullptr;
  return l3->entries[path.i3];
}

bool AllocationRegistry::Contains(const void* p) const {
  if (reinterpret_cast<uintptr_t>(p) & 15) return false;
  const Leaf* leaf = FindLeaf(p);
  if (!leaf) return false;
  const Path path = PathOf(p);
  return (leaf->words[path.word] >> path.bit) & 1;
}

void AllocationRegistry::AdjustCounts(const void* p, int delta) {
  const Path path = PathOf(p);
  Region* region = FindRegion(path.upper);
  assert(region);
  Level1* l1 = region->table;
  Level2*& l2 = l1->entries[path.i1];
  Level3*& l3 = l2->entries[path.i2];
  Leaf*& leaf = l3->entries[path.i3];
  leaf->count += delta;
  l3->count += delta;
  l2->count += delta;
  l1->count += delta;
  if (delta > 0) return;
  if (leaf->count == 0) {
    FreeTable(leaf, kLeafBytes, m_TableBytes);
    leaf = nullptr;
  }
  if (l3->count == 0) {
    FreeTable(l3, kLevel3Bytes, m_TableBytes);
    l3 = nullptr;
  }
  if (l2->count == 0) {
    FreeTable(l2, kLevel2Bytes, m_TableBytes);
    l2 = nullptr;
  }
  if (l1->count == 0) {
    FreeTable(l1, kLevel1Bytes, m_TableBytes);
    region->table = nullptr;  // the region keeps its upper half until another claims it
    ReleaseEmptyExtraRegions();
  }
}

void AllocationRegistry::ReleaseEmptyExtraRegions() {
  if (!m_ExtraRegions) return;
  for (int i = 0; i < m_ExtraCount; ++i)
    if (m_ExtraRegions[i].table) return;
  LowLevelAllocator::Free(m_ExtraRegions, sizeof(Region) * m_ExtraCapacity);
  m_TableBytes -= sizeof(Region) * m_ExtraCapacity;
  m_ExtraRegions = nullptr;
  m_ExtraCount = m_ExtraCapacity = 0;
}

void AllocationRegistry::Hide(const void* p) {
  Leaf* leaf = FindLeaf(p);
  assert(leaf);
  const Path path = PathOf(p);
  leaf->words[path.word] &= ~(1ull << path.bit);
}

void AllocationRegistry::Restore(const void* p) {
  Leaf* leaf = FindLeaf(p);
  assert(leaf);
  const Path path = PathOf(p);
  leaf->words[path.word] |= 1ull << path.bit;
}

void AllocationRegistry::Forget(const void* p) { AdjustCounts(p, -1); }

void AllocationRegistry::Unregister(const void* p) {
  Hide(p);
  AdjustCounts(p, -1);
}

bool AllocationRegistry::TryUnregister(const void* p) {
  if (!Contains(p)) return false;
  Unregister(p);
  return true;
}

int AllocationRegistry::GetRegionCount() const {
  int n = 0;
  for (const Region& r : m_Regions) n += r.table != nullptr;
  for (int i = 0; i < m_ExtraCount; ++i) n += m_ExtraRegions[i].table != nullptr;
  return n;
}
