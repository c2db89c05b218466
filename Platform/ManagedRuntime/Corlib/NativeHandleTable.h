#pragma once
// Native state owned by managed objects (compiled patterns, generators): the object keeps a
// 1-based index into a table of owned pointers, and its finalizer releases the entry. The
// collector's heap holds no native pointers that it would have to know about.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class NativeHandleTable {
 public:
  uint32_t Add(std::unique_ptr<T> value) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Free.empty()) {
      const uint32_t handle = m_Free.back();
      m_Free.pop_back();
      m_Entries[handle - 1] = std::move(value);
      return handle;
    }
    m_Entries.push_back(std::move(value));
    return static_cast<uint32_t>(m_Entries.size());
  }
  /// The entry of a live handle (entries never move while they live).
  T& Get(uint32_t handle) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return *m_Entries[handle - 1];
  }
  /// Releases an entry; handle 0 is ignored.
  void Release(uint32_t handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries[handle - 1].reset();
    m_Free.push_back(handle);
  }

 private:
  std::mutex m_Mutex;
  std::vector<std::unique_ptr<T>> m_Entries;
  std::vector<uint32_t> m_Free;
};
