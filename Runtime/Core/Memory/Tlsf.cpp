// Two-level segregated fit heap (Masmano, Ripoll, Crespo, Real). Free blocks sit in
// 25 size classes of 32 lists each; two bitmaps find the first non-empty list at or
// above a request in constant time. Physically adjacent free blocks are always merged.
#include "Runtime/Core/Memory/Tlsf.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VELTO_TLSF_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VELTO_TLSF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VELTO_TLSF_POISON(p, n) ((void)(p), (void)(n))
#define VELTO_TLSF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The free-list operations are inlined into their callers: an allocation or a free makes
// several of them, and as calls they were about a tenth of a batch's time.
#define VELTO_TLSF_LIST_OP inline __attribute__((always_inline))

namespace {

constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 32;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// Bit 0 of the size: this block is free. Bit 1: the physical previous block is free.
constexpr size_t kFreeBit = 1;
// Both flags fit in the size word because block sizes are multiples of 8, which leaves the low
// three bits clear.
constexpr size_t kPrevFreeBit = 2;

// The previous-block link is only valid while that block is free; it occupies the last
// word of the previous block's payload. The free-list links only exist in free blocks.
struct TlsfBlock {
  TlsfBlock* prevPhys;
  size_t size;
  TlsfBlock* nextFree;
  TlsfBlock* prevFree;
};

// A used block costs the size word; its payload starts after prevPhys and size.
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(TlsfBlock, size) + sizeof(size_t);
// Smallest split remainder: a header plus the smallest block.
constexpr size_t kMinSplit = sizeof(TlsfBlock);

// Lives at the start of the caller's memory. Bit fl of flBitmap is set exactly when slBitmap[fl]
// is non-zero, and bit sl of slBitmap[fl] exactly when blocks[fl][sl] is a real block; the search
// relies on both.
struct Control {
  TlsfBlock nullBlock;  // ends every free list
  uint32_t flBitmap;
  uint32_t slBitmap[kFlIndexCount];
  TlsfBlock* blocks[kFlIndexCount][kSlIndexCount];
};

static_assert(sizeof(Control) == kTlsfControlSize, "control layout");
static_assert(kTlsfPoolOverhead == kTlsfControlSize + 2 * kBlockHeaderOverhead, "pool overhead");
static_assert(kTlsfMinPoolSize == kTlsfPoolOverhead + kTlsfMinBlockSize, "smallest pool");
static_assert(kTlsfMinBlockSize == sizeof(TlsfBlock) - sizeof(TlsfBlock*), "smallest block");
static_assert(kSmallBlockSize == 256, "class 0 covers sizes below 256");

inline int Fls(size_t v) { return v ? 63 - __builtin_clzll(static_cast<unsigned long long>(v)) : -1; }
inline int Ffs(uint32_t v) { return v ? __builtin_ctz(v) : -1; }

inline size_t BlockSize(const TlsfBlock* b) { return b->size & ~(kFreeBit | kPrevFreeBit); }
inline void SetBlockSize(TlsfBlock* b, size_t s) { b->size = s | (b->size & (kFreeBit | kPrevFreeBit)); }
inline bool IsLast(const TlsfBlock* b) { return BlockSize(b) == 0; }
inline bool IsFree(const TlsfBlock* b) { return (b->size & kFreeBit) != 0; }
inline void SetFree(TlsfBlock* b) { b->size |= kFreeBit; }
inline void SetUsed(TlsfBlock* b) { b->size &= ~kFreeBit; }
inline bool IsPrevFree(const TlsfBlock* b) { return (b->size & kPrevFreeBit) != 0; }
inline void SetPrevFree(TlsfBlock* b) { b->size |= kPrevFreeBit; }
inline void SetPrevUsed(TlsfBlock* b) { b->size &= ~kPrevFreeBit; }

inline char* ToPtr(const TlsfBlock* b) {
  return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset;
}
inline TlsfBlock* FromPtr(const void* p) {
  return reinterpret_cast<TlsfBlock*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockStartOffset);
}
inline TlsfBlock* OffsetToBlock(const void* p, ptrdiff_t offset) {
  return reinterpret_cast<TlsfBlock*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
}
// The step stops 8 bytes short of the payload's end because the next header's prevPhys overlaps
// this payload's last word. A block at 1000 with size 24 has its payload at 1016, and the next
// header starts at 1016 + 24 - 8 = 1032.
inline TlsfBlock* BlockNext(const TlsfBlock* b) {
  return OffsetToBlock(ToPtr(b), static_cast<ptrdiff_t>(BlockSize(b) - kBlockHeaderOverhead));
}
inline TlsfBlock* BlockPrev(const TlsfBlock* b) {
  assert(IsPrevFree(b));
  return b->prevPhys;
}
inline TlsfBlock* LinkNext(TlsfBlock* b) {
  TlsfBlock* next = BlockNext(b);
  next->prevPhys = b;
  return next;
}
// Writes the back link into the last word of b's own payload, so user data there is lost. b's size
// must already be final, since it locates the neighbour.
inline void MarkAsFree(TlsfBlock* b) {
  TlsfBlock* next = LinkNext(b);
  SetPrevFree(next);
  SetFree(b);
}
inline void MarkAsUsed(TlsfBlock* b) {
  SetPrevUsed(BlockNext(b));
  SetUsed(b);
}

inline size_t AlignUp(size_t x, size_t a) { return (x + (a - 1)) & ~(a - 1); }
inline size_t AlignDown(size_t x, size_t a) { return x - (x & (a - 1)); }
inline char* AlignPtr(const void* p, size_t a) {
  uintptr_t v = (reinterpret_cast<uintptr_t>(p) + (a - 1)) & ~(uintptr_t(a) - 1);
  return reinterpret_cast<char*>(v);
}

// Size a request occupies; 0 when it cannot be served (empty or too large).
inline size_t AdjustRequestSize(size_t size, size_t align) {
  // These tests come before the rounding so that the sum in AlignUp cannot overflow. With 8-byte
  // alignment, size 5 becomes 8 and is then raised to the 24-byte minimum, while size 30 becomes
  // 32.
  if (size == 0 || size >= kTlsfMaxBlockSize || align >= kTlsfMaxBlockSize) return 0;
  size_t aligned = AlignUp(size, align);
  if (aligned >= kTlsfMaxBlockSize) return 0;
  return aligned < kTlsfMinBlockSize ? kTlsfMinBlockSize : aligned;
}

// Class 0 steps by 8 bytes; above it, each power of two is a class cut into 32 equal lists. For
// 1000, fl is 9, the list is (1000 >> 4) ^ 32 = 30 and the class is 9 - 7 = 2, so that list holds
// 992 to 1007.
inline void MappingInsert(size_t size, int* fli, int* sli) {
  if (size < kSmallBlockSize) {
    *fli = 0;
    *sli = static_cast<int>(size / (kSmallBlockSize / kSlIndexCount));
  } else {
    int fl = Fls(size);
    *sli = static_cast<int>((size >> (fl - kSlIndexCountLog2)) ^ (size_t(1) << kSlIndexCountLog2));
    *fli = fl - (kFlIndexShift - 1);
  }
}

// Rounds the request up to the next list boundary so any block of the list found fits.
inline void MappingSearch(size_t size, int* fli, int* sli) {
  // For 1000 this adds 15, and 1015 maps to list 31 (1008 to 1023); list 30 could yield a block of
  // only 992 bytes. Sizes below 32 are skipped because the shift count could be negative, and
  // class 0 lists are exact for multiples of 8 anyway.
  if (size >= (size_t(1) << kSlIndexCountLog2)) {
    size += (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
  }
  MappingInsert(size, fli, sli);
}

// Free blocks keep their payload poisoned (all but the list links and the word that the
// next block uses as its back link) so stray use of freed pool memory is caught.
inline void PoisonFreeBlock(TlsfBlock* b) {
  size_t size = BlockSize(b);
  if (size > kTlsfMinBlockSize) VELTO_TLSF_POISON(ToPtr(b) + 2 * sizeof(void*), size - kTlsfMinBlockSize);
}
inline void UnpoisonBlock(TlsfBlock* b) { VELTO_TLSF_UNPOISON(ToPtr(b), BlockSize(b)); }

// Looks first in the requested class at lists sl and up, then in the lowest larger class that has
// a block, where any list will do. fli and sli are updated to the list found, which the caller
// needs to unlink the block.
TlsfBlock* SearchSuitableBlock(Control* c, int* fli, int* sli) {
  int fl = *fli;
  int sl = *sli;
  uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
  if (!slMap) {
    uint32_t flMap = c->flBitmap & (~0u << (fl + 1));
    if (!flMap) return nullptr;
    fl = Ffs(flMap);
    *fli = fl;
    slMap = c->slBitmap[fl];
  }
  assert(slMap && "second level bitmap is null");
  sl = Ffs(slMap);
  *sli = sl;
  return c->blocks[fl][sl];
}

VELTO_TLSF_LIST_OP void RemoveFreeBlock(Control* c, TlsfBlock* b, int fl, int sl) {
  TlsfBlock* prev = b->prevFree;
  TlsfBlock* next = b->nextFree;
  // At either end of the list the neighbour is nullBlock, so both writes are valid without a test.
  next->prevFree = prev;
  prev->nextFree = next;
  if (c->blocks[fl][sl] == b) {
    c->blocks[fl][sl] = next;
    if (next == &c->nullBlock) {
      c->slBitmap[fl] &= ~(1u << sl);
      // The class bit goes only with its last list. Clearing it sooner would hide the remaining
      // blocks, and leaving it set would send the search to an empty class.
      if (!c->slBitmap[fl]) c->flBitmap &= ~(1u << fl);
    }
  }
  UnpoisonBlock(b);
}

VELTO_TLSF_LIST_OP void InsertFreeBlock(Control* c, TlsfBlock* b, int fl, int sl) {
  TlsfBlock* current = c->blocks[fl][sl];
  b->nextFree = current;
  b->prevFree = &c->nullBlock;
  current->prevFree = b;
  c->blocks[fl][sl] = b;
  c->flBitmap |= 1u << fl;
  c->slBitmap[fl] |= 1u << sl;
  PoisonFreeBlock(b);
}

// Finds the list from the block's current size, so it must run before that size changes; MergePrev
// and MergeNext therefore unlink before they absorb.
VELTO_TLSF_LIST_OP void BlockRemove(Control* c, TlsfBlock* b) {
  int fl, sl;
  MappingInsert(BlockSize(b), &fl, &sl);
  RemoveFreeBlock(c, b, fl, sl);
}

VELTO_TLSF_LIST_OP void BlockInsert(Control* c, TlsfBlock* b) {
  int fl, sl;
  MappingInsert(BlockSize(b), &fl, &sl);
  InsertFreeBlock(c, b, fl, sl);
}

// A block of 64 asked for 32 splits, since 64 >= 32 + 32, and leaves 64 - 32 - 8 = 24 bytes. A
// block of 56 stays whole, as its remainder would fall below the minimum.
inline bool CanSplit(const TlsfBlock* b, size_t size) { return BlockSize(b) >= kMinSplit + size; }

// Splits b after `size` payload bytes; the remainder is marked free (not inserted).
TlsfBlock* Split(TlsfBlock* b, size_t size) {
  TlsfBlock* remaining = OffsetToBlock(ToPtr(b), static_cast<ptrdiff_t>(size - kBlockHeaderOverhead));
  size_t remainSize = BlockSize(b) - (size + kBlockHeaderOverhead);
  // This plain store clears both flag bits, so each caller sets the previous-free bit to suit b.
  // It has to precede MarkAsFree, which uses the size to reach the following block.
  remaining->size = remainSize;
  SetBlockSize(b, size);
  MarkAsFree(remaining);
  return remaining;
}

TlsfBlock* Absorb(TlsfBlock* prev, TlsfBlock* b) {
  // Adding to the raw word keeps prev's flags, as the sum is a multiple of 8. The absorbed size
  // word becomes payload, so 40 and 80 merge into 128.
  prev->size += BlockSize(b) + kBlockHeaderOverhead;
  LinkNext(prev);
  return prev;
}

TlsfBlock* MergePrev(Control* c, TlsfBlock* b) {
  if (IsPrevFree(b)) {
    TlsfBlock* prev = BlockPrev(b);
    BlockRemove(c, prev);
    b = Absorb(prev, b);
  }
  return b;
}

TlsfBlock* MergeNext(Control* c, TlsfBlock* b) {
  TlsfBlock* next = BlockNext(b);
  // The end sentinel is marked used, so merging stops at the end of the pool.
  if (IsFree(next)) {
    BlockRemove(c, next);
    b = Absorb(b, next);
  }
  return b;
}

// b is still marked free here, so the remainder records a free predecessor until PrepareUsed marks
// b used. No merge is needed, because the neighbours of a listed free block are in use.
void TrimFree(Control* c, TlsfBlock* b, size_t size) {
  if (CanSplit(b, size)) {
    TlsfBlock* remaining = Split(b, size);
    LinkNext(b);
    SetPrevFree(remaining);
    BlockInsert(c, remaining);
  }
}

void TrimUsed(Control* c, TlsfBlock* b, size_t size) {
  if (CanSplit(b, size)) {
    TlsfBlock* remaining = Split(b, size);
    SetPrevUsed(remaining);
    // The block after a used one may be free, so the remainder must join it or two free blocks
    // would lie side by side.
    remaining = MergeNext(c, remaining);
    BlockInsert(c, remaining);
  }
}

// Splits a leading gap of `size` bytes off b as a free block; returns the trailing part.
TlsfBlock* TrimFreeLeading(Control* c, TlsfBlock* b, size_t size) {
  TlsfBlock* remaining = b;
  if (CanSplit(b, size)) {
    // The gap also holds the trailing part's size word, so b keeps 8 bytes less and the returned
    // payload starts exactly `size` bytes after b's. A 32-byte gap leaves b the minimum of 24.
    remaining = Split(b, size - kBlockHeaderOverhead);
    SetPrevFree(remaining);
    LinkNext(b);
    BlockInsert(c, b);
  }
  return remaining;
}

TlsfBlock* LocateFree(Control* c, size_t size) {
  if (!size) return nullptr;
  int fl = 0, sl = 0;
  MappingSearch(size, &fl, &sl);
  // Rounding up can carry a size just under 2^32 into class 25, one past the end of the tables.
  if (fl >= kFlIndexCount) return nullptr;
  TlsfBlock* b = SearchSuitableBlock(c, &fl, &sl);
  if (!b || b == &c->nullBlock) return nullptr;
  assert(BlockSize(b) >= size);
  RemoveFreeBlock(c, b, fl, sl);
  return b;
}

void* PrepareUsed(Control* c, TlsfBlock* b, size_t size) {
  if (!b) return nullptr;
  assert(size && "size must be non-zero");
  // Trimming comes first because MarkAsUsed must clear the previous-free bit in the block that
  // ends up next to b, which is the remainder when b was split.
  TrimFree(c, b, size);
  MarkAsUsed(b);
  return ToPtr(b);
}

}  // namespace

TlsfControl TlsfCreate(void* memory, size_t bytes) {
  if (bytes < kTlsfMinPoolSize) {
    PrintLog("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kTlsfMinPoolSize));
    return nullptr;
  }
  // The smallest accepted size, 6576, leaves 6576 - 6552 = 24 bytes, one minimal block. Tail bytes
  // beyond a multiple of 8 go unused.
  size_t poolBytes = AlignDown(bytes - kTlsfPoolOverhead, kAlignSize);
  if (poolBytes >= kTlsfMaxBlockSize) {
    PrintLog("tlsf_create: Pool size must be below %llu bytes.\n",
             static_cast<unsigned long long>(kTlsfMaxBlockSize + kTlsfPoolOverhead));
    return nullptr;
  }
  assert((reinterpret_cast<uintptr_t>(memory) & (kAlignSize - 1)) == 0 && "pool memory must be 8-byte aligned");

  Control* c = static_cast<Control*>(memory);
  c->nullBlock.prevPhys = nullptr;
  c->nullBlock.size = 0;
  c->nullBlock.nextFree = &c->nullBlock;
  c->nullBlock.prevFree = &c->nullBlock;
  c->flBitmap = 0;
  for (int i = 0; i < kFlIndexCount; ++i) {
    c->slBitmap[i] = 0;
    for (int j = 0; j < kSlIndexCount; ++j) c->blocks[i][j] = &c->nullBlock;
  }

  // The first block's back link would overlap the control structure; it is never used
  // because the block is marked as having a used predecessor.
  char* pool = static_cast<char*>(memory) + kTlsfControlSize;
  TlsfBlock* b = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
  b->size = poolBytes | kFreeBit;
  // LinkNext reaches the sentinel through the size stored just above. The sentinel's zero size
  // ends TlsfWalkHeap.
  TlsfBlock* sentinel = LinkNext(b);
  sentinel->size = kPrevFreeBit;  // size 0, used
  BlockInsert(c, b);
  return c;
}

void* TlsfMalloc(TlsfControl control, size_t size) {
  Control* c = static_cast<Control*>(control);
  // An unservable size becomes 0 here, which LocateFree turns into null and PrepareUsed passes on.
  size_t adjust = AdjustRequestSize(size, kAlignSize);
  return PrepareUsed(c, LocateFree(c, adjust), adjust);
}

void* TlsfMemalign(TlsfControl control, size_t alignment, size_t size) {
  Control* c = static_cast<Control*>(control);
  if (alignment < kAlignSize) alignment = kAlignSize;
  assert((alignment & (alignment - 1)) == 0 && "alignment must be a power of two");
  size_t adjust = AdjustRequestSize(size, kAlignSize);
  if (!adjust) return nullptr;
  if (alignment <= kAlignSize) return PrepareUsed(c, LocateFree(c, adjust), adjust);

  // Room for the block, a whole alignment step and a gap that can stand as a free block.
  const size_t gapMinimum = sizeof(TlsfBlock);
  if (alignment >= kTlsfMaxBlockSize) return nullptr;
  // For 100 bytes at alignment 64, adjust is 104 and 104 + 64 + 32 = 200 rounds up to 256. That
  // covers the worst placement, and PrepareUsed trims what is left over.
  size_t sizeWithGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
  TlsfBlock* b = LocateFree(c, sizeWithGap);
  if (!b) return nullptr;

  char* ptr = ToPtr(b);
  char* aligned = AlignPtr(ptr, alignment);
  size_t gap = static_cast<size_t>(aligned - ptr);
  // A gap under 32 bytes cannot stand as a free block, so the address moves on by at least one
  // alignment step. At alignment 64, a payload 40 bytes past a boundary has a gap of 24, which
  // grows to 88.
  if (gap && gap < gapMinimum) {
    size_t gapRemain = gapMinimum - gap;
    size_t offset = gapRemain > alignment ? gapRemain : alignment;
    aligned = AlignPtr(aligned + offset, alignment);
    gap = static_cast<size_t>(aligned - ptr);
  }
  if (gap) b = TrimFreeLeading(c, b, gap);
  return PrepareUsed(c, b, adjust);
}

void TlsfFree(TlsfControl control, void* p) {
  if (!p) return;
  Control* c = static_cast<Control*>(control);
  TlsfBlock* b = FromPtr(p);
  assert(!IsFree(b) && "block already marked as free");
  // Marking first sets the flags and back link that the merges rely on. The block enters a list
  // only after both merges, because its final size selects the list.
  MarkAsFree(b);
  b = MergePrev(c, b);
  b = MergeNext(c, b);
  BlockInsert(c, b);
}

void* TlsfRealloc(TlsfControl control, void* p, size_t alignment, size_t size) {
  Control* c = static_cast<Control*>(control);
  if (p && size == 0) {
    TlsfFree(control, p);
    return nullptr;
  }
  if (!p) return TlsfMemalign(control, alignment, size);
  if (alignment < kAlignSize) alignment = kAlignSize;

  TlsfBlock* b = FromPtr(p);
  TlsfBlock* next = BlockNext(b);
  const size_t curSize = BlockSize(b);
  // Only meaningful when next is free. A block of 64 followed by a free 56 can grow in place to 64
  // + 56 + 8 = 128 bytes.
  const size_t combined = curSize + BlockSize(next) + kBlockHeaderOverhead;
  const size_t adjust = AdjustRequestSize(size, kAlignSize);
  if (!adjust) return nullptr;

  bool alignedInPlace = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
  if (!alignedInPlace || (adjust > curSize && (!IsFree(next) || adjust > combined))) {
    void* moved = TlsfMemalign(control, alignment, size);
    if (moved) {
      // The old block is still allocated here, so the two ranges cannot overlap. It is freed only
      // once the copy is done, which keeps it intact when no new block was found.
      memcpy(moved, p, curSize < size ? curSize : size);
      TlsfFree(control, p);
    }
    return moved;
  }
  if (adjust > curSize) {
    MergeNext(c, b);
    // The block behind the absorbed one still records a free predecessor, and this clears that
    // bit. b itself was in use all along and keeps its address.
    MarkAsUsed(b);
  }
  // Serves both shrinking and growing: whatever exceeds the request returns to the lists if it is
  // large enough to split off.
  TrimUsed(c, b, adjust);
  return p;
}

// This is the rounded size, which can exceed the request: a 5-byte allocation reports 24.
size_t TlsfBlockSize(const void* p) { return p ? BlockSize(FromPtr(p)) : 0; }

int TlsfCheck(TlsfControl control) {
  Control* c = static_cast<Control*>(control);
  int status = 0;
  // Each broken rule lowers the status by one, so the result also tells how many tests failed.
  auto insist = [&status](bool ok) {
    if (!ok) --status;
  };
  for (int i = 0; i < kFlIndexCount; ++i) {
    for (int j = 0; j < kSlIndexCount; ++j) {
      const uint32_t flMap = c->flBitmap & (1u << i);
      const uint32_t slList = c->slBitmap[i];
      const uint32_t slMap = slList & (1u << j);
      TlsfBlock* b = c->blocks[i][j];
      if (!flMap) insist(!slMap);
      if (!slMap) {
        insist(b == &c->nullBlock);
        continue;
      }
      insist(slList != 0);
      insist(b != &c->nullBlock);
      while (b != &c->nullBlock) {
        insist(IsFree(b));
        // Merging on every free leaves no two free blocks adjacent, so both neighbours of a listed
        // block must be in use.
        insist(!IsPrevFree(b));
        insist(!IsFree(BlockNext(b)));
        insist(IsPrevFree(BlockNext(b)));
        insist(BlockSize(b) >= kTlsfMinBlockSize);
        int fli, sli;
        MappingInsert(BlockSize(b), &fli, &sli);
        insist(fli == i && sli == j);
        b = b->nextFree;
      }
    }
  }
  return status;
}

int TlsfWalkHeap(TlsfControl control, TlsfWalker walker, void* userData) {
  char* pool = static_cast<char*>(control) + kTlsfControlSize;
  TlsfBlock* b = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
  int faults = 0;
  while (!IsLast(b)) {
    if (walker) walker(ToPtr(b), BlockSize(b), !IsFree(b), userData);
    // The successor is read after the walker returns, so a walker must not allocate or free in
    // this pool while the walk runs.
    TlsfBlock* next = BlockNext(b);
    if (IsPrevFree(next) != IsFree(b)) ++faults;
    // The back link is tested only behind a free block; behind a used one that word is user
    // payload.
    if (IsFree(b) && next->prevPhys != b) ++faults;
    b = next;
  }
  return faults;
}
