#pragma once
// The animator's recorder: a list, or a ring of a fixed capacity, of frames that each hold blob
// copies of the avatar memory and the controller memory after an evaluate step and the
// recorder time of the frame; seeking picks the frame a playback restores. Main thread only.

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Core/Containers/dynamic_array.h"

namespace kinevra {
struct AvatarMemory;
struct ControllerMemory;
}  // namespace kinevra

class AvatarPlayback {
 public:
  struct Frame {
    kinevra::AvatarMemory* avatarMemory = nullptr;
    kinevra::ControllerMemory* controllerMemory = nullptr;
    float time = 0.0f;
  };
  struct SeekResult {
    const kinevra::AvatarMemory* avatarMemory = nullptr;
    const kinevra::ControllerMemory* controllerMemory = nullptr;
    float time = 0.0f;
  };

  AvatarPlayback() = default;
  virtual ~AvatarPlayback();
  AvatarPlayback(const AvatarPlayback&) = delete;
  AvatarPlayback& operator=(const AvatarPlayback&) = delete;

  /// -1: no recording possible; 0: unlimited; n > 0: a ring of n frames. Clears the frames.
  void SetCapacity(int32_t capacity);
  int32_t GetCapacity() const { return m_Capacity; }
  /// Appends or overwrites one frame; `instanceID` is the context of the failure warning.
  void Record(const kinevra::AvatarMemory& avatar, const kinevra::ControllerMemory* controller, float step,
              int32_t instanceID = 0);
  SeekResult Seek(float time);
  float CursorTime() const;
  float EndTime() const;
  void Clear();

  int32_t GetStartIndex() const { return m_Start; }
  int32_t GetEndIndex() const { return m_End; }
  int32_t GetCursorIndex() const { return m_Cursor; }
  const dynamic_array<Frame>& GetFrames() const { return m_Frames; }

 private:
  int32_t Next(int32_t i) const { return m_Capacity <= 0 ? i + 1 : (i + 1) % m_Capacity; }
  void FreeFrame(Frame& frame);

  dynamic_array<Frame> m_Frames{kMemAnimation};
  int32_t m_Capacity = -1;
  int32_t m_Start = -1;
  int32_t m_End = -1;
  int32_t m_Cursor = -1;
  kinevra::memory::KinevraAllocator m_Allocator;
};

/// A 16-aligned copy of the record as one blob from the allocator (null when it cannot hold it).
kinevra::AvatarMemory* CopyAvatarMemoryBlob(const kinevra::AvatarMemory& memory, kinevra::memory::Allocator& alloc,
                                            size_t* size = nullptr);
kinevra::ControllerMemory* CopyControllerMemoryBlob(const kinevra::ControllerMemory& memory,
                                                    kinevra::memory::Allocator& alloc, size_t* size = nullptr);
