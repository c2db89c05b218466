#pragma once
// A (pointer, 64-bit tag) pair read and written as one 16-byte unit with cmpxchg16b, the
// intrusive node link that the lock-free containers chain through, and the spin-wait hint.
//
// The tag grows on every successful change, so a stale compare-and-swap fails even when the
// same pointer comes back (ABA). Links and payload words are atomics: a stalled thread may
// still read a node that another thread has already taken and reuses.

#include <atomic>
#include <cstdint>

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "TaggedPtr needs a 64-bit target with a 128-bit compare-and-swap"
#endif
#if defined(__x86_64__) && !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "TaggedPtr needs cmpxchg16b: compile with -mcx16"
#endif

/// The processor's spin-wait hint.
inline void CpuYield() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#else
  __asm__ __volatile__("yield" ::: "memory");
#endif
}

/// The link word of an intrusive node: any record whose first member is a LockFreeNode can
/// be chained through the lock-free stack and the tagged pointer.
struct LockFreeNode {
  std::atomic<LockFreeNode*> next{nullptr};

  LockFreeNode* GetNext() const { return next.load(std::memory_order_relaxed); }
  void SetNext(LockFreeNode* n) { next.store(n, std::memory_order_relaxed); }
};

class alignas(16) TaggedPtr {
 public:
  struct Value {
    void* ptr;
    uint64_t tag;
  };

  TaggedPtr() = default;
  TaggedPtr(const TaggedPtr&) = delete;
  TaggedPtr& operator=(const TaggedPtr&) = delete;

  /// Null pointer, tag 0.
  void Clear() { Store(nullptr, 0); }
  void Store(void* ptr, uint64_t tag) {
    Value seen = Load();
    while (!CompareExchange(seen, Value{ptr, tag})) {
    }
  }
  // One half alone is an aligned 8-byte load, atomic against the 16-byte swap on this
  // hardware. ThreadSanitizer tracks ordering per address and would not connect a load of the
  // tag word with a swap of the pair, so its builds read the pair as a whole.
#if defined(__SANITIZE_THREAD__)
  void* LoadPtr() const { return Load().ptr; }
  uint64_t LoadTag() const { return Load().tag; }
#else
  void* LoadPtr() const { return reinterpret_cast<void*>(__atomic_load_n(&m_Words[0], __ATOMIC_ACQUIRE)); }
  uint64_t LoadTag() const { return __atomic_load_n(&m_Words[1], __ATOMIC_ACQUIRE); }
#endif
  /// Both halves as one unit (a compare-and-swap of the value with itself).
  Value Load() const {
    Word w = __sync_val_compare_and_swap(Bits(), Word(0), Word(0));
    return Unpack(w);
  }
  /// The pair becomes (null, newTag); returns the old pointer.
  void* ExchangeClear(uint64_t newTag) {
    Value seen = Load();
    while (!CompareExchange(seen, Value{nullptr, newTag})) {
    }
    return seen.ptr;
  }
  /// When the pair still is (expectedPtr, expectedTag), it becomes (null, expectedTag + 1)
  /// and the pointer is returned; otherwise null.
  void* TakeIfUnchanged(void* expectedPtr, uint64_t expectedTag) {
    if (!expectedPtr) return nullptr;
    Value expected{expectedPtr, expectedTag};
    return CompareExchange(expected, Value{nullptr, expectedTag + 1}) ? expectedPtr : nullptr;
  }
  /// Puts the chain first..last in front of the pair's list as long as the tag equals
  /// expectedTag (the tag is kept). False, with nothing changed, once the tag differs.
  bool PushIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag) {
    Value seen = Load();
    while (seen.tag == expectedTag) {
      last->SetNext(static_cast<LockFreeNode*>(seen.ptr));
      if (CompareExchange(seen, Value{first, expectedTag})) return true;
    }
    return false;
  }
  /// Full-barrier compare-and-swap of both halves; on failure `expected` receives the value seen.
  bool CompareExchange(Value& expected, Value desired) {
    Word want = Pack(expected);
    Word got = __sync_val_compare_and_swap(Bits(), want, Pack(desired));
    if (got == want) return true;
    expected = Unpack(got);
    return false;
  }

 private:
  __extension__ typedef unsigned __int128 Word;
  typedef Word __attribute__((may_alias)) AliasedWord;

  AliasedWord* Bits() const { return reinterpret_cast<AliasedWord*>(const_cast<uint64_t*>(m_Words)); }
  static Word Pack(Value v) { return Word(reinterpret_cast<uintptr_t>(v.ptr)) | (Word(v.tag) << 64); }
  static Value Unpack(Word w) { return Value{reinterpret_cast<void*>(uintptr_t(uint64_t(w))), uint64_t(w >> 64)}; }

  // Pointer in the low word, tag in the high word.
  uint64_t m_Words[2] = {0, 0};
};
static_assert(sizeof(TaggedPtr) == 16 && alignof(TaggedPtr) == 16);
