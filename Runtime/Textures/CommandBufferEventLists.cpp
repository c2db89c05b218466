/*
 * Builds, copies, runs and empties the per-event command buffer lists. The free functions reach
 * the entries through GetList, and each takes the lists object itself. Release every event before
 * destroying the lists, because the destructor frees storage but leaves the references counted.
 */
#include "Runtime/Textures/CommandBufferEventLists.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Textures/RenderingCommandBuffer.h"

CommandBufferEventLists::CommandBufferEventLists(int32_t length) : m_Length(length > 0 ? length : 0) {
  if (m_Length == 0) return;
  // The allocated block holds no objects yet, so each list is constructed in place below and
  // destroyed by hand in the destructor. A length of 0 or less returns earlier with m_Lists null.
  m_Lists = static_cast<CommandBufferList*>(
      AllocateMemory(sizeof(CommandBufferList) * size_t(m_Length), kMemRenderer, alignof(CommandBufferList), "", __LINE__));
  for (int32_t i = 0; i < m_Length; ++i) new (&m_Lists[i]) CommandBufferList(kMemDynamicArray);
}

CommandBufferEventLists::CommandBufferEventLists(const CommandBufferEventLists& source)
    : CommandBufferEventLists(source.m_Length) {
  for (int32_t i = 0; i < m_Length; ++i) {
    const CommandBufferList& from = source.m_Lists[i];
    m_Lists[i].reserve(from.size());
    // The fake buffer has no recorded commands to copy: a new empty buffer of the same label.
    for (RenderingCommandBuffer* buffer : from)
      m_Lists[i].push_back(NewWithLabel<RenderingCommandBuffer>(buffer->GetMemoryLabel(), buffer->GetMemoryLabel()));
  }
}

CommandBufferEventLists::~CommandBufferEventLists() {
  for (int32_t i = m_Length - 1; i >= 0; --i) m_Lists[i].~CommandBufferList();
  if (m_Lists) FreeMemory(m_Lists, kMemRenderer);
}

// The entry pointer and count are read once, before the first buffer runs, so running a buffer
// must not change this event's list.
void ExecuteCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event, const PassContext& context) {
  const CommandBufferList& list = lists.GetList(event);
  if (list.empty()) return;
  RenderingCommandBuffer* const* entries = list.data();
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) entries[i]->Execute(context);
}

void ReleaseCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event) {
  CommandBufferList& list = lists.GetList(event);
  for (RenderingCommandBuffer* buffer : list) buffer->Release();
  // Emptied only after the loop, so no pointer stays behind whose reference was already dropped.
  list.clear_dealloc();
}

void ReleaseCommandBuffersForAllEvents(CommandBufferEventLists& lists) {
  for (int32_t i = 0; i < lists.GetLength(); ++i) ReleaseCommandBuffersForEvent(lists, i);
}

void ReleaseCommandBufferTempTextures(CommandBufferEventLists& lists) {
  for (int32_t i = 0; i < lists.GetLength(); ++i)
    for (RenderingCommandBuffer* buffer : lists.GetList(i)) buffer->ReleaseTempRenderTextures();
}
