#pragma once
// Constant-time record of which addresses are the starts of live blocks: one bit per 16-byte
// granule in a four-level table per 4 GB address region, tables created on first use and
// released when their last block goes. It never reads the memory it records, so any pointer
// can be asked about. Not locked: the owning allocator serialises every call.

#include <cstddef>
#include <cstdint>

class AllocationRegistry {
 public:
  /// Regions held inline; further ones go to a table that grows as needed, so no block is
  /// ever left untracked however widely the system spreads its addresses.
  static constexpr int kBuiltInRegions = 5;
  static constexpr size_t kLevel1Bytes = 1032;
  static constexpr size_t kLevel2Bytes = 1032;
  static constexpr size_t kLevel3Bytes = 264;
  static constexpr size_t kLeafBytes = 136;

  /// Bytes of one granule: a recorded block start is aligned to it.
  static constexpr size_t kGranuleBytes = 16;

  /// The alignment to give a block that will be recorded: the requested one raised to a power
  /// of two and to at least a granule, so that every block start is its own granule.
  static constexpr size_t BlockAlignment(size_t alignment) {
    size_t a = kGranuleBytes;
    while (a < alignment) a <<= 1;
    return a;
  }

  AllocationRegistry() = default;
  ~AllocationRegistry();
  AllocationRegistry(const AllocationRegistry&) = delete;
  AllocationRegistry& operator=(const AllocationRegistry&) = delete;

  /// Records a block start (16-byte aligned, not yet recorded). False when a table could not
  /// be obtained from the system; nothing is recorded then.
  bool Register(const void* p);
  /// Forgets a recorded block start and releases the tables it alone kept alive.
  void Unregister(const void* p);
  /// Unregister when recorded; whether it was.
  bool TryUnregister(const void* p);
  bool Contains(const void* p) const;

  /// Hides a recorded block from Contains while keeping its tables alive, so that a block being
  /// moved by the system can be restored without allocating (Restore) or dropped once its
  /// replacement is recorded (Forget).
  void Hide(const void* p);
  void Restore(const void* p);
  void Forget(const void* p);

  /// Where an address is recorded: its region's upper half, the table indices, word and bit.
  struct Path {
    uint32_t upper, i1, i2, i3, word, bit;
  };

  /// Bytes of tables currently held (bookkeeping).
  size_t GetTableBytes() const { return m_TableBytes; }
  /// Regions in use (holding tables).
  int GetRegionCount() const;

 private:
  struct Leaf {
    uint64_t count;
    uint64_t words[16];  // low 32 bits used: one bit per granule
  };
  struct Level3 {
    uint64_t count;
    Leaf* entries[32];
  };
  struct Level2 {
    uint64_t count;
    Level3* entries[128];
  };
  struct Level1 {
    uint64_t count;
    Level2* entries[128];
  };
  struct Region {
    uint32_t upper;
    Level1* table;
  };

  /// The region recording the upper half: the first built-in one is tried at once, as nearly
  /// every block of a process lies in one 4 GB region.
  Region* FindRegion(uint32_t upper) const {
    if (m_Regions[0].table && m_Regions[0].upper == upper) return const_cast<Region*>(&m_Regions[0]);
    return FindOtherRegion(upper);
  }
  Region* FindOtherRegion(uint32_t upper) const;
  /// Register's path when a table on the way is missing.
  bool RegisterCreatingTables(const void* p);
  Region* ClaimRegion(uint32_t upper);
  /// Where a block start is recorded: the table slots on its path, its leaf word and bit.
  struct Slots {
    Region* region;
    Level2** l2;
    Level3** l3;
    Leaf** leaf;
    uint64_t* word;
    uint64_t bit;
  };
  /// One walk down the tables; false when a table on the path is missing.
  [[gnu::always_inline]] inline bool Locate(const void* p, Slots& slots) const;
  /// Removes the block from every count on its path, releasing the tables left empty.
  [[gnu::always_inline]] inline void DropFromCounts(const Slots& slots);
  /// Releases the tables on the path whose counts reached 0 (the leaf's at least).
  void ReleaseEmptyTables(const Slots& slots);
  void ReleaseEmptyExtraRegions();

  // One released table of each kind is kept, already zero, for the next table of that kind:
  // a block allocated and freed alone in its address range would otherwise obtain, clear and
  // return up to four tables on every pair. Kept tables are not counted as held.
  enum TableKind { kTableLevel1, kTableLevel2, kTableLevel3, kTableLeaf, kTableKindCount };
  static constexpr size_t kTableBytes[kTableKindCount] = {kLevel1Bytes, kLevel2Bytes, kLevel3Bytes, kLeafBytes};
  template <class T>
  T* NewTable(TableKind kind);
  /// `table` must be empty (count 0, no entries), as every table is once its count is 0.
  void FreeTable(void* table, TableKind kind);
  void* m_SpareTables[kTableKindCount] = {};

  Region m_Regions[kBuiltInRegions] = {};
  Region* m_ExtraRegions = nullptr;
  int m_ExtraCount = 0;
  int m_ExtraCapacity = 0;
  size_t m_TableBytes = 0;
};
