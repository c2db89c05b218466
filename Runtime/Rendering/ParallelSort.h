#pragma once
// The one sorting procedure of the render paths' draw lists: an introspective quicksort that
// sorts in place, starts on the calling thread, hands large partitions to at most four
// job-system sub-jobs and ends with a completion job queued on the caller's fence. The
// elements must not be read until that fence has been waited for. The comparison object is
// copied into the sort state and read concurrently, so it must be read-only.
//
// Thresholds: ranges below 32 elements finish by insertion sort; a range whose depth budget
// runs out finishes by heap sort; the pivot is the median of three below 66 elements and the
// median of three medians from 66 on; the sub-job budget is floor(log2(count)) - 5, clamped to
// 0..4 (none below 64 elements, four from 512 on).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"

/// Number of sub-jobs a sort of `count` elements may start.
inline int32_t GetParallelSortMaxSubJobs(size_t count) {
  if (count < 2) return 0;
  int32_t log2 = 0;
  while ((size_t(1) << (log2 + 1)) <= count) ++log2;
  return std::clamp(log2 - 5, 0, 4);
}

namespace parallel_sort_detail {

constexpr ptrdiff_t kInsertionThreshold = 32;
constexpr ptrdiff_t kNineSampleThreshold = 66;
constexpr int32_t kSlotCount = 4;

template <class T, class Less>
struct SortState;

template <class T, class Less>
struct SortSlot {
  SortState<T, Less>* state = nullptr;
  T* first = nullptr;
  T* end = nullptr;
  ptrdiff_t budget = 0;
  JobCompletionToken fence;
};

template <class T, class Less>
struct alignas(16) SortState {
  SortSlot<T, Less> slots[kSlotCount];
  std::atomic<int32_t> nextSlot{-1};
  int32_t maxSubJobs = 0;
  JobQueue* queue = nullptr;
  Less less;
  /// Counts the sub-jobs started, when the caller asks (read after the fence).
  std::atomic<int32_t>* subJobCounter = nullptr;

  explicit SortState(const Less& comparison) : less(comparison) {}

  void Order3(T* a, T* b, T* c) {
    if (less(*b, *a)) std::swap(*a, *b);
    if (less(*c, *b)) std::swap(*b, *c);
    if (less(*b, *a)) std::swap(*a, *b);
  }

  void InsertionSort(T* first, T* end) {
    for (T* i = first + 1; i < end; ++i) {
      T value = std::move(*i);
      T* j = i;
      for (; j > first && less(value, *(j - 1)); --j) *j = std::move(*(j - 1));
      *j = std::move(value);
    }
  }

  void HeapSort(T* first, T* end) {
    std::make_heap(first, end, less);
    std::sort_heap(first, end, less);
  }

  /// Sorts one side: on a free sub-job slot when it is large enough, else here.
  void HandOff(T* first, T* end) {
    const ptrdiff_t n = end - first;
    if (n >= kInsertionThreshold && queue) {
      const int32_t slot = nextSlot.fetch_add(1, std::memory_order_seq_cst) + 1;
      if (slot >= maxSubJobs) {
        nextSlot.store(maxSubJobs, std::memory_order_seq_cst);
      } else if (slot >= 0) {
        SortSlot<T, Less>& s = slots[slot];
        s.state = this;
        s.first = first;
        s.end = end;
        s.budget = n;
        if (subJobCounter) subJobCounter->fetch_add(1, std::memory_order_relaxed);
        JobCompletionToken none;
        queue->SubmitJobAfter(s.fence, &RunSlot, &s, none);
        return;
      }
    }
    SortRange(first, end, n);
  }

  static void RunSlot(void* userData) {
    auto* slot = static_cast<SortSlot<T, Less>*>(userData);
    slot->state->SortRange(slot->first, slot->end, slot->budget);
  }

  void SortRange(T* first, T* end, ptrdiff_t budget) {
    ptrdiff_t n = end - first;
    while (budget >= 1 && n >= kInsertionThreshold) {
      T* last = end - 1;
      T* middle = first + (n - 1) / 2;
      if (n >= kNineSampleThreshold) {
        const ptrdiff_t s = (n - 1) / 8;
        Order3(first, first + s, first + 2 * s);
        Order3(middle - s, middle, middle + s);
        Order3(last - 2 * s, last - s, last);
        Order3(first + s, middle, last - s);
      } else {
        Order3(first, middle, last);
      }
      std::swap(*middle, *last);

      T* i = first;
      T* j = last - 1;
      for (;;) {
        while (i < last && less(*i, *last)) ++i;
        while (j > first && less(*last, *j)) --j;
        if (i >= j) break;
        std::swap(*i, *j);
        ++i;
        --j;
      }
      std::swap(*i, *last);

      budget = budget / 4 + budget / 2;
      const ptrdiff_t left = i - first;
      const ptrdiff_t right = end - (i + 1);
      if (left < right) {
        HandOff(first, i);
        first = i + 1;
      } else {
        HandOff(i + 1, end);
        end = i;
      }
      n = end - first;
    }
    if (n >= kInsertionThreshold)
      HeapSort(first, end);
    else if (n >= 2)
      InsertionSort(first, end);
  }

  /// Waits for every claimed slot in index order: a slot is only ever claimed by the caller or
  /// by a sub-job of a lower slot, so its fence is written once the lower ones are done.
  static void Complete(void* userData) {
    auto* state = static_cast<SortState*>(userData);
    for (int32_t i = 0; i < state->maxSubJobs; ++i) {
      if (i > state->nextSlot.load(std::memory_order_seq_cst)) break;
      if (!state->slots[i].fence.IsEmpty()) state->queue->WaitForJobCompletion(state->slots[i].fence);
    }
    DeleteWithLabel(state, kMemTempJobAlloc);
  }
};

}  // namespace parallel_sort_detail

/// Sorts [first, first + count) by `less`; returns with the completion job queued on `fence`
/// (the caller waits for it before reading). Without a queue everything runs here and the fence
/// stays empty. `subJobs`, when given, counts the sub-jobs started (complete once the fence is).
template <class T, class Less>
void ScheduleParallelSort(T* first, size_t count, const Less& less, JobCompletionToken& fence,
                          JobQueue* queue = GetJobQueue(), std::atomic<int32_t>* subJobs = nullptr) {
  using State = parallel_sort_detail::SortState<T, Less>;
  State* state = NewWithLabel<State>(kMemTempJobAlloc, less);
  state->queue = queue;
  state->maxSubJobs = queue ? GetParallelSortMaxSubJobs(count) : 0;
  state->subJobCounter = subJobs;
  state->SortRange(first, first + count, ptrdiff_t(count));
  if (queue) {
    queue->SubmitJob(fence, &State::Complete, state);
  } else {
    DeleteWithLabel(state, kMemTempJobAlloc);
  }
}
