#include "Runtime/Platform/iOS/TouchInput.h"

namespace {

struct TouchTable {
  TouchRecord touches[kMaxPublishedTouches];
  int32_t count = 0;
  bool multiTouch = true;
};

TouchTable& Table() {
  static TouchTable table;
  return table;
}

}  // namespace

int32_t GetTouchCount() { return Table().count; }

bool GetTouch(int32_t index, TouchRecord& touch) {
  const TouchTable& table = Table();
  if (index < 0 || index >= table.count) return false;
  touch = table.touches[index];
  return true;
}

bool IsMultiTouchEnabled() { return Table().multiTouch; }
void SetMultiTouchEnabled(bool enabled) { Table().multiTouch = enabled; }

void PublishTouches(const TouchRecord* touches, int32_t count) {
  TouchTable& table = Table();
  table.count = 0;
  for (int32_t i = 0; touches && i < count && i < kMaxPublishedTouches; ++i) table.touches[table.count++] = touches[i];
}

void ShutdownTouchInput() { Table().count = 0; }
