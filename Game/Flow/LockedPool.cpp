/*
 * Recycles PooledRecord objects through one shared stack guarded by a mutex: Get pops one or makes
 * a new one, and Release blanks a record before pushing it.
 */
#include "Game/Flow/LockedPool.h"

#include <mutex>

namespace Game {
namespace {
std::mutex& PoolLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

PooledRecord* LockedPool::Get() {
  {
    // The lock ends with this block, so a new record is allocated without holding it.
    std::lock_guard<std::mutex> hold(PoolLock());
    if (s_Free && s_Free->get_Count() > 0) return s_Free->Pop();
  }
  return RuntimeApi::New<PooledRecord>();
}

void LockedPool::Release(PooledRecord* record) {
  if (!record) RuntimeApi::RaiseArgumentNullException("record");
  record->number = 0;
  record->value = nullptr;
  std::lock_guard<std::mutex> hold(PoolLock());
  if (!s_Free) s_Free = RuntimeApi::New<System::Collections::Generic::Stack<PooledRecord*>>();
  s_Free->Push(record);
}
}  // namespace Game
