/*
 * Records blob copies of avatar and controller memory as timed frames and finds the frame for a
 * requested time. SetCapacity comes first, since the default capacity of -1 refuses recording;
 * Record then advances the cursor and the end index, and Seek moves the cursor to the frame it
 * picks. Start, end and cursor are -1 while nothing is recorded. The frames own their blocks, so a
 * result of Seek lasts until its frame is overwritten or cleared.
 */
#include "Runtime/Animation/AvatarPlayback.h"

#include <cstring>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Core/Logging/Log.h"

using namespace kinevra;

namespace {

template <class T, class Write>
T* CopyBlob(const T& record, memory::Allocator& alloc, size_t* size, Write write) {
  OffsetBlobWriter::Buffer blob;
  write(record, blob);
  void* block = alloc.Allocate(blob.size(), 16);
  if (!block) return nullptr;
  std::memcpy(block, blob.data(), blob.size());
  if (size) *size = blob.size();
  return static_cast<T*>(block);
}

}  // namespace

AvatarMemory* CopyAvatarMemoryBlob(const AvatarMemory& m, memory::Allocator& alloc, size_t* size) {
  return CopyBlob(m, alloc, size,
                  [](const AvatarMemory& r, OffsetBlobWriter::Buffer& b) { WriteAvatarMemoryBlob(r, b); });
}

ControllerMemory* CopyControllerMemoryBlob(const ControllerMemory& m, memory::Allocator& alloc, size_t* size) {
  return CopyBlob(m, alloc, size,
                  [](const ControllerMemory& r, OffsetBlobWriter::Buffer& b) { WriteControllerMemoryBlob(r, b); });
}

AvatarPlayback::~AvatarPlayback() { Clear(); }

void AvatarPlayback::FreeFrame(Frame& f) {
  m_Allocator.Deallocate(f.avatarMemory);
  m_Allocator.Deallocate(f.controllerMemory);
  f = Frame{};
}

void AvatarPlayback::Clear() {
  for (Frame& f : m_Frames) FreeFrame(f);
  m_Frames.clear();
  m_Start = m_End = m_Cursor = -1;
}

void AvatarPlayback::SetCapacity(int32_t capacity) {
  Clear();
  m_Capacity = capacity < -1 ? -1 : capacity;
  if (m_Capacity > 0) m_Frames.resize_initialized(size_t(m_Capacity), Frame{});
}

void AvatarPlayback::Record(const AvatarMemory& avatar, const ControllerMemory* controller, float step,
                            int32_t instanceID) {
  if (m_Capacity == -1) {
    WarningStringObject("Could not record Animator. Frame allocation has failed.", instanceID);
    return;
  }
  Frame f;
  // The first frame is at time 0 whatever its step; a later one adds the step to the cursor
  // frame's time.
  f.time = m_Start == -1 ? 0.0f : m_Frames[size_t(m_Cursor)].time + step;
  f.avatarMemory = CopyAvatarMemoryBlob(avatar, m_Allocator);
  if (controller) f.controllerMemory = CopyControllerMemoryBlob(*controller, m_Allocator);
  const int32_t b = Next(m_Cursor);
  // In a full ring the oldest frame gives way: with 3 slots and start 0, the fourth frame goes to
  // slot 0 and the start moves to 1.
  if (b == m_Start || m_Start == -1) m_Start = Next(m_Start);
  m_End = b;
  m_Cursor = b;
  if (m_Capacity <= 0) {
    m_Frames.push_back(f);
  } else {
    FreeFrame(m_Frames[size_t(b)]);
    m_Frames[size_t(b)] = f;
  }
}

AvatarPlayback::SeekResult AvatarPlayback::Seek(float time) {
  if (m_Start == -1) return {};
  int32_t chosen = m_End;
  // Picks the last frame not later than the time: with frames at 0, 0.1 and 0.2, a time of 0.15
  // gives the one at 0.1.
  for (int32_t i = m_Start, previous = -1;; previous = i, i = Next(i)) {
    if (m_Frames[size_t(i)].time > time) {
      chosen = previous == -1 ? m_Start : previous;
      break;
    }
    if (i == m_End) break;
  }
  m_Cursor = chosen;
  const Frame& f = m_Frames[size_t(chosen)];
  return {f.avatarMemory, f.controllerMemory, f.time};
}

float AvatarPlayback::CursorTime() const { return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_Cursor)].time; }

float AvatarPlayback::EndTime() const { return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_End)].time; }
