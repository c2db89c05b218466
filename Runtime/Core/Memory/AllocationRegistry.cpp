/*
 * Records which 16-byte-aligned addresses are live blocks, one bit per address, in a sparse tree
 * that starts at a region per 4 GB and narrows through three table levels to leaves of bits.
 * Registration first tries to walk existing tables and builds the missing ones only when that
 * fails. Every table counts the blocks beneath it, which is how removal knows when to release a
 * leaf and the tables above it. Hide clears a bit but keeps the counts, so that Restore needs no
 * memory and Forget completes the removal.
 */
#include "Runtime/Core/Memory/AllocationRegistry.h"

#include <cassert>
#include <cstring>

#include "Runtime/Core/Memory/LowLevelAllocator.h"

static_assert(sizeof(void*) == 8, "the registry splits 64-bit addresses");

namespace {
using Path = AllocationRegistry::Path;

// Address 0x112345670 splits into upper 1, i1 9, i2 13, i3 2, word 11 and bit 7. The low four bits
// are dropped, so callers must rule out misaligned pointers themselves. One leaf spans 8 KB.
Path PathOf(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return Path{static_cast<uint32_t>(a >> 32),         static_cast<uint32_t>((a >> 25) & 127),
              static_cast<uint32_t>((a >> 18) & 127), static_cast<uint32_t>((a >> 13) & 31),
              static_cast<uint32_t>((a >> 9) & 15),   static_cast<uint32_t>((a >> 4) & 31)};
}

}  // namespace

template <class T>
T* AllocationRegistry::NewTable(TableKind kind) {
  static_assert(sizeof(T) <= 1032);
  const size_t bytes = kTableBytes[kind];
  // A spare is handed out without clearing. This relies on tables being freed only once their
  // entries are null or their bits are cleared.
  void* mem = m_SpareTables[kind];
  if (mem) {
    m_SpareTables[kind] = nullptr;
  } else {
    mem = LowLevelAllocator::Malloc(bytes);
    if (!mem) return nullptr;
    std::memset(mem, 0, bytes);
  }
  m_TableBytes += bytes;
  return static_cast<T*>(mem);
}

void AllocationRegistry::FreeTable(void* table, TableKind kind) {
  const size_t bytes = kTableBytes[kind];
  m_TableBytes -= bytes;
  // Keeps one empty table per kind, so a lone block registered and removed repeatedly does not
  // allocate each time. Spares are not part of m_TableBytes.
  if (!m_SpareTables[kind]) {
    m_SpareTables[kind] = table;
    return;
  }
  LowLevelAllocator::Free(table, bytes);
}

AllocationRegistry::~AllocationRegistry() {
  // Frees directly instead of through FreeTable, which would park tables as spares, and does so
  // whatever the counts say, since blocks may still be registered.
  auto release = [](Region& r) {
    if (!r.table) return;
    for (Level2* l2 : r.table->entries) {
      if (!l2) continue;
      for (Level3* l3 : l2->entries) {
        if (!l3) continue;
        for (Leaf* leaf : l3->entries)
          if (leaf) LowLevelAllocator::Free(leaf, kLeafBytes);
        LowLevelAllocator::Free(l3, kLevel3Bytes);
      }
      LowLevelAllocator::Free(l2, kLevel2Bytes);
    }
    LowLevelAllocator::Free(r.table, kLevel1Bytes);
    r.table = nullptr;
  };
  for (Region& r : m_Regions) release(r);
  for (int i = 0; i < m_ExtraCount; ++i) release(m_ExtraRegions[i]);
  if (m_ExtraRegions) LowLevelAllocator::Free(m_ExtraRegions, sizeof(Region) * m_ExtraCapacity);
  for (int kind = 0; kind < kTableKindCount; ++kind)
    if (m_SpareTables[kind]) LowLevelAllocator::Free(m_SpareTables[kind], kTableBytes[kind]);
}

AllocationRegistry::Region* AllocationRegistry::FindOtherRegion(uint32_t upper) const {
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
    // May move the array, so a Region pointer into it obtained earlier is invalid from here on.
    // Capacity goes 8, 16, 32.
    void* mem = LowLevelAllocator::Realloc(m_ExtraRegions, sizeof(Region) * capacity, sizeof(Region) * m_ExtraCapacity);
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
  // Most blocks land where a live block already keeps every table of the path: one walk down,
  // the bit and the counts.
  if (Region* region = FindRegion(path.upper)) {
    Level1* l1 = region->table;
    if (Level2* l2 = l1->entries[path.i1])
      if (Level3* l3 = l2->entries[path.i2])
        if (Leaf* leaf = l3->entries[path.i3]) {
          assert((leaf->words[path.word] & (1ull << path.bit)) == 0);
          leaf->words[path.word] |= 1ull << path.bit;
          ++leaf->count;
          ++l3->count;
          ++l2->count;
          ++l1->count;
          return true;
        }
  }
  return RegisterCreatingTables(p);
}

bool AllocationRegistry::RegisterCreatingTables(const void* p) {
  const Path path = PathOf(p);
  Region* region = ClaimRegion(path.upper);
  if (!region) return false;
  // Create the missing tables first so that a refusal leaves the registry unchanged.
  bool newL1 = false, newL2 = false, newL3 = false;
  if (!region->table) {
    region->table = NewTable<Level1>(kTableLevel1);
    if (!region->table) return false;
    newL1 = true;
  }
  Level1* l1 = region->table;
  Level2*& l2 = l1->entries[path.i1];
  if (!l2) {
    l2 = NewTable<Level2>(kTableLevel2);
    newL2 = l2 != nullptr;
  }
  Level3** l3 = l2 ? &l2->entries[path.i2] : nullptr;
  if (l3 && !*l3) {
    *l3 = NewTable<Level3>(kTableLevel3);
    newL3 = *l3 != nullptr;
  }
  Leaf** leaf = (l3 && *l3) ? &(*l3)->entries[path.i3] : nullptr;
  if (leaf && !*leaf) *leaf = NewTable<Leaf>(kTableLeaf);
  if (!leaf || !*leaf) {
    // Undone from the bottom up: each slot to be cleared lies inside the table freed next, and
    // that table must be empty before it becomes a spare.
    if (newL3) {
      FreeTable(*l3, kTableLevel3);
      *l3 = nullptr;
    }
    if (newL2) {
      FreeTable(l2, kTableLevel2);
      l2 = nullptr;
    }
    if (newL1) {
      FreeTable(region->table, kTableLevel1);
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

// Collects the parents' slots rather than the tables, so that a release can null them. Success
// means only that the leaf exists; the caller tests the bit.
inline bool AllocationRegistry::Locate(const void* p, Slots& slots) const {
  const Path path = PathOf(p);
  Region* region = FindRegion(path.upper);
  if (!region) return false;
  Level2*& l2 = region->table->entries[path.i1];
  if (!l2) return false;
  Level3*& l3 = l2->entries[path.i2];
  if (!l3) return false;
  Leaf*& leaf = l3->entries[path.i3];
  if (!leaf) return false;
  slots = Slots{region, &l2, &l3, &leaf, &leaf->words[path.word], uint64_t(1) << path.bit};
  return true;
}

bool AllocationRegistry::Contains(const void* p) const {
  // 0x1008 would otherwise share the bit of 0x1000.
  if (reinterpret_cast<uintptr_t>(p) & 15) return false;
  Slots slots{};
  return Locate(p, slots) && (*slots.word & slots.bit) != 0;
}

inline void AllocationRegistry::DropFromCounts(const Slots& slots) {
  --(*slots.leaf)->count;
  --(*slots.l3)->count;
  --(*slots.l2)->count;
  --slots.region->table->count;
  // Every table above the leaf counts the leaf's blocks too: while the leaf keeps one, all stay.
  if ((*slots.leaf)->count != 0) return;
  ReleaseEmptyTables(slots);
}

void AllocationRegistry::ReleaseEmptyTables(const Slots& slots) {
  Leaf*& leaf = *slots.leaf;
  Level3*& l3 = *slots.l3;
  Level2*& l2 = *slots.l2;
  Level1* l1 = slots.region->table;
  // Runs from leaf to root, because each reference points into the next table up and has to be
  // nulled before that table goes.
  if (leaf->count == 0) {
    FreeTable(leaf, kTableLeaf);
    leaf = nullptr;
  }
  if (l3->count == 0) {
    FreeTable(l3, kTableLevel3);
    l3 = nullptr;
  }
  if (l2->count == 0) {
    FreeTable(l2, kTableLevel2);
    l2 = nullptr;
  }
  if (l1->count == 0) {
    FreeTable(l1, kTableLevel1);
    slots.region->table = nullptr;  // the region keeps its upper half until another claims it
    // Has to come last: it may free the array that slots.region points into.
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

// Needs a registered block. With the counts unchanged its tables stay in place, so Restore finds
// the same path again.
void AllocationRegistry::Hide(const void* p) {
  Slots slots{};
  [[maybe_unused]] const bool found = Locate(p, slots);
  assert(found);
  *slots.word &= ~slots.bit;
}

void AllocationRegistry::Restore(const void* p) {
  Slots slots{};
  [[maybe_unused]] const bool found = Locate(p, slots);
  assert(found);
  *slots.word |= slots.bit;
}

// Has to follow Hide: the bit is not touched here, and a leaf freed with a bit still set would
// carry it into its reuse as a spare.
void AllocationRegistry::Forget(const void* p) {
  Slots slots{};
  [[maybe_unused]] const bool found = Locate(p, slots);
  assert(found);
  DropFromCounts(slots);
}

void AllocationRegistry::Unregister(const void* p) {
  // Called outside the assert so that the removal also happens where asserts are compiled out.
  [[maybe_unused]] const bool found = TryUnregister(p);
  assert(found);
}

bool AllocationRegistry::TryUnregister(const void* p) {
  if (reinterpret_cast<uintptr_t>(p) & 15) return false;
  Slots slots{};
  // A hidden block counts as absent here, which keeps its counts from being dropped twice.
  if (!Locate(p, slots) || (*slots.word & slots.bit) == 0) return false;
  *slots.word &= ~slots.bit;
  DropFromCounts(slots);
  return true;
}

// Goes by the presence of a table, so a region whose blocks are all hidden is still included.
int AllocationRegistry::GetRegionCount() const {
  int n = 0;
  for (const Region& r : m_Regions) n += r.table != nullptr;
  for (int i = 0; i < m_ExtraCount; ++i) n += m_ExtraRegions[i].table != nullptr;
  return n;
}
