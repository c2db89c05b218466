#pragma once
// The command buffers a camera (23 events) or a light (4 events) attaches to fixed points of
// its rendering: one list per event, each entry owning one counted reference. The holder runs
// an event's buffers at its attachment point, hands their temporaries back after rendering and
// releases every list at cleanup. No checks of the event index: holders pass constants.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class RenderingCommandBuffer;
struct PassContext;

using CommandBufferList = dynamic_array<RenderingCommandBuffer*>;

class CommandBufferEventLists {
 public:
  /// `length` empty lists labelled "DynamicArray", in one block.
  explicit CommandBufferEventLists(int32_t length);
  /// Each list sized like its source, each buffer a copy of its own (reference count 1).
  CommandBufferEventLists(const CommandBufferEventLists& source);
  /// Frees each list's owned storage, last first, then the array; drops no references.
  ~CommandBufferEventLists();
  CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

  int32_t GetLength() const { return m_Length; }
  CommandBufferList& GetList(int32_t event) { return m_Lists[event]; }
  const CommandBufferList& GetList(int32_t event) const { return m_Lists[event]; }

 private:
  CommandBufferList* m_Lists = nullptr;
  int32_t m_Length = 0;
};

/// Runs every buffer of the event in list order with the same pass context.
void ExecuteCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event, const PassContext& context);
/// Drops each entry's reference and empties the list (freeing storage it owns).
void ReleaseCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event);
/// ReleaseCommandBuffersForEvent for every event from 0.
void ReleaseCommandBuffersForAllEvents(CommandBufferEventLists& lists);
/// Hands back to the pool the temporaries every buffer still holds; the buffers stay.
void ReleaseCommandBufferTempTextures(CommandBufferEventLists& lists);
