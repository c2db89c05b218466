/*
 * Serves one thread's requests from a single buffer, each block behind a header that links to the
 * block below and holds its size and a freed flag. m_Top is the highest block not yet reclaimed,
 * and new blocks start behind it. What does not fit goes to the overflow allocator, with the bytes
 * and their peak counted here. InBuffer decides for a pointer which side it belongs to.
 * FrameMaintenance turns the peak into a larger buffer, but only once both sides are empty,
 * because blocks cannot move.
 */
#include "Runtime/Core/Memory/StackAllocator.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace {
// The alignment must be a power of two, since the mask clears the low bits: 37 with alignment 16
// becomes 52 and then 48.
uintptr_t RoundUp(uintptr_t value, size_t alignment) {
  return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}
// Overflow allocators take the memory manager's alignments: at least 16, a multiple of 16.
size_t OverflowAlignment(size_t alignment) { return ((alignment - 1) | 15) + 1; }
}  // namespace

StackAllocator::StackAllocator(size_t size, MemoryLabel overflowLabel, const char* name)
    : BaseAllocator(name), m_OverflowLabel(overflowLabel) {
  m_Buffer = static_cast<char*>(LowLevelAllocator::Malloc(size));
  if (m_Buffer) m_Size = size;  // without a buffer every request overflows
  m_BytesReserved = m_Size;
}

StackAllocator::~StackAllocator() {
  if (m_Buffer) LowLevelAllocator::Free(m_Buffer, m_Size);
}

BaseAllocator* StackAllocator::OverflowAllocator() const { return GetMemoryManager().GetAllocator(m_OverflowLabel); }

void* StackAllocator::Allocate(size_t size, size_t alignment) {
  if (alignment < alignof(Header)) alignment = alignof(Header);
  if (m_Buffer && size < m_Size) {
    // The header takes the last 16 bytes of this room, so the caller's pointer keeps the
    // alignment: for 16 the room is 16 bytes, for 64 it is 64.
    const size_t headerRoom = RoundUp(kHeaderSize, alignment);
    const uintptr_t candidate = RoundUp(reinterpret_cast<uintptr_t>(FreePosition()), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Buffer) + m_Size;
    // Testing candidate < end first keeps the unsigned subtraction from wrapping. A request of 100
    // bytes at alignment 16 needs 128 bytes from the candidate: 116 rounded up.
    if (candidate < end && end - candidate >= RoundUp(size + headerRoom, alignment)) {
      char* p = reinterpret_cast<char*>(candidate + headerRoom);
      Header* header = HeaderOf(p);
      header->previous = m_Top;
      // Doubling leaves bit 0 clear for the freed flag: 100 is stored as 200 and becomes 201 when
      // freed.
      header->sizeWord = static_cast<uint64_t>(size) * 2;
      m_Top = p;
      RegisterAllocation(size, kHeaderSize);
      return p;
    }
  }
  BaseAllocator* overflow = OverflowAllocator();
  void* p = overflow->Allocate(size, OverflowAlignment(alignment));
  if (!p) return nullptr;
  // Counts the overflow allocator's own size, not the requested one, because Deallocate subtracts
  // the same figure; only then does the sum return to 0, which FrameMaintenance waits for.
  m_OverflowBytes += static_cast<int64_t>(overflow->GetPtrSize(p));
  if (m_OverflowBytes > m_OverflowPeak) m_OverflowPeak = m_OverflowBytes;
  return p;
}

void StackAllocator::Deallocate(void* p) {
  if (!p) return;
  if (!InBuffer(p)) {
    BaseAllocator* overflow = OverflowAllocator();
    m_OverflowBytes -= static_cast<int64_t>(overflow->GetPtrSize(p));
    overflow->Deallocate(p);
    return;
  }
  Header* header = HeaderOf(p);
  RegisterDeallocation(SizeOf(p), kHeaderSize);
  header->sizeWord |= 1;
  // With A, B and C stacked, freeing B only flags it; freeing C then pops both C and B and leaves
  // A on top.
  if (p != m_Top) return;  // its space returns with the blocks above it
  while (m_Top && (HeaderOf(m_Top)->sizeWord & 1)) m_Top = HeaderOf(m_Top)->previous;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment) {
  if (!p) return Allocate(size, alignment);
  if (alignment < alignof(Header)) alignment = alignof(Header);
  if (!InBuffer(p)) {
    BaseAllocator* overflow = OverflowAllocator();
    const size_t oldSize = overflow->GetPtrSize(p);
    void* n = overflow->Reallocate(p, size, OverflowAlignment(alignment));
    if (!n) return nullptr;
    m_OverflowBytes += static_cast<int64_t>(overflow->GetPtrSize(n)) - static_cast<int64_t>(oldSize);
    if (m_OverflowBytes > m_OverflowPeak) m_OverflowPeak = m_OverflowBytes;
    return n;
  }
  const size_t oldSize = SizeOf(p);
  const bool isTop = p == m_Top;
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  const uintptr_t end = reinterpret_cast<uintptr_t>(m_Buffer) + m_Size;
  const uintptr_t freeStart = RoundUp(reinterpret_cast<uintptr_t>(FreePosition()), alignment);
  const size_t spaceLeft = freeStart < end ? end - freeStart : 0;
  // A block stays in place when it shrinks or is on top, if its address suits the alignment. For
  // the top block the free space starts behind its own bytes, so 100 bytes with 50 left can grow
  // to 149; the comparison is strict.
  if ((oldSize >= size || isTop) && (address & (alignment - 1)) == 0 && oldSize + spaceLeft > size) {
    HeaderOf(p)->sizeWord = static_cast<uint64_t>(size) * 2;
    RegisterDeallocation(oldSize, 0);  // the pair keeps the count and moves the bytes
    RegisterAllocation(size, 0);
    return p;
  }
  // The old block is freed only after the copy, so on failure it stays valid and unchanged.
  void* n = Allocate(size, alignment);
  if (!n) return nullptr;
  std::memcpy(n, p, oldSize < size ? oldSize : size);
  Deallocate(p);
  return n;
}

bool StackAllocator::Contains(const void* p) const {
  if (p && p == m_Top) return true;
  // While no block is on the stack, an address in the buffer is not claimed here and the overflow
  // allocator answers.
  if (m_Top && InBuffer(p)) return true;
  return OverflowAllocator()->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const {
  if (InBuffer(p)) return SizeOf(p);
  return OverflowAllocator()->GetPtrSize(p);
}

size_t StackAllocator::GrownSize(size_t needed) {
  constexpr size_t kMegabyte = 1048576;
  if (needed <= 2 * kMegabyte) {
    // Doubles from 1, so 5000 gives 8192; above 2 MB whole megabytes are used, so 2.5 MB gives 3
    // MB.
    size_t size = 1;
    while (size < needed) size <<= 1;
    return size;
  }
  return (needed + kMegabyte - 1) / kMegabyte * kMegabyte;
}

void StackAllocator::FrameMaintenance(bool) {
  // Live blocks would be left pointing into the released buffer, and a peak of 0 means nothing has
  // overflowed since the last growth.
  if (m_Top || m_OverflowBytes != 0 || m_OverflowPeak <= 0) return;
  // A 65536-byte buffer with a peak of 10000 needs 75536 and grows to 131072.
  const size_t newSize = GrownSize(static_cast<size_t>(m_OverflowPeak) + m_Size);
  char* buffer = static_cast<char*>(LowLevelAllocator::Malloc(newSize));
  if (!buffer) return;  // keep the old buffer; try again next frame
  if (m_Buffer) LowLevelAllocator::Free(m_Buffer, m_Size);
  m_Buffer = buffer;
  m_Size = newSize;
  m_BytesReserved = newSize;
  m_OverflowBytes = 0;
  m_OverflowPeak = 0;
}

bool StackAllocator::SetBufferSize(size_t size) {
  if (m_Top) {
    ErrorString("The temporary allocator of a thread can only be resized while nothing is allocated from it.");
    return false;
  }
  if (size == m_Size) return true;
  void* buffer = LowLevelAllocator::Realloc(m_Buffer, size, m_Size);
  // A null result is accepted for size 0: every later request then goes to the overflow allocator.
  if (!buffer && size != 0) return false;
  m_Buffer = static_cast<char*>(buffer);
  m_Size = size;
  m_BytesReserved = size;
  return true;
}
