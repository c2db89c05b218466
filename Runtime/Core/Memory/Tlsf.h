#pragma once
// Two-level segregated fit heap over one caller-provided memory block: constant-time
// allocation and free inside a fixed pool. The control structure sits at the start of
// the block; the rest is the pool. Not thread-safe: the owner locks around it.

#include <cstddef>

/// Opaque handle of one pool's control structure (the start of the pool's memory).
using TlsfControl = void*;

/// Bytes of the control structure at the start of a pool.
constexpr size_t kTlsfControlSize = 6536;
/// Control structure plus the two block headers of the first block and the end sentinel.
constexpr size_t kTlsfPoolOverhead = 6552;
/// The smallest memory block that holds a pool with one minimal block.
constexpr size_t kTlsfMinPoolSize = 6576;
/// Smallest and (exclusive) largest block sizes a pool can hand out.
constexpr size_t kTlsfMinBlockSize = 24;
constexpr size_t kTlsfMaxBlockSize = size_t(1) << 32;

/// Creates a pool over `bytes` of memory at `memory` (8-byte aligned). Prints a console line
/// and returns null when the memory cannot hold one minimal block, or when it reaches the
/// largest block size.
TlsfControl TlsfCreate(void* memory, size_t bytes);

/// Allocates `size` bytes at the 8-byte base alignment; null when no free block fits.
void* TlsfMalloc(TlsfControl control, size_t size);
/// Allocates `size` bytes aligned to `alignment` (a power of two); null when nothing fits.
void* TlsfMemalign(TlsfControl control, size_t alignment, size_t size);
/// Frees a block of this pool; null is ignored.
void TlsfFree(TlsfControl control, void* p);
/// Resizes a block, in place when its address meets `alignment` and the block (with a free
/// physical successor) is large enough; otherwise moves it. Null allocates, size 0 frees
/// (and returns null). On failure returns null and the old block stays valid.
void* TlsfRealloc(TlsfControl control, void* p, size_t alignment, size_t size);

/// Usable size of a used block; 0 for null.
size_t TlsfBlockSize(const void* p);

/// 0 when the pool's lists, bitmaps and block chain agree; negative otherwise.
int TlsfCheck(TlsfControl control);

/// Called for every block of the pool, in address order.
using TlsfWalker = void (*)(void* p, size_t size, bool used, void* userData);
/// Visits every block of the pool; answers the number of physical-chain faults found.
int TlsfWalkHeap(TlsfControl control, TlsfWalker walker, void* userData);
