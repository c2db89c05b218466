/*
 * Stores command buffers in one list per event and replays, cleans up or releases them by event
 * index. CommandBufferEventLists owns only the list storage; the references are dropped by the
 * release functions, which an owner has to call before destroying it. CameraCommandBuffers does so
 * in its destructor and adds the exchange of global values around a replay. Cameras reach it
 * through the factory that InstallCameraCommandBuffers registers.
 */
#include "Runtime/Rendering/CommandBufferEventLists.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"

// A negative length counts as 0. No block is then allocated, and the loops over m_Length do
// nothing.
CommandBufferEventLists::CommandBufferEventLists(int32_t length) : m_Length(length > 0 ? length : 0) {
  if (m_Length == 0) return;
  m_Lists = static_cast<CommandBufferList*>(AllocateMemory(sizeof(CommandBufferList) * size_t(m_Length), kMemRenderer,
                                                           alignof(CommandBufferList), "", __LINE__));
  // The block is raw memory, so each list is constructed in place; the destructor has to destroy
  // them by hand for the same reason.
  for (int32_t i = 0; i < m_Length; ++i) new (&m_Lists[i]) CommandBufferList(kMemDynamicArray);
}

// The delegated constructor builds the empty lists first. Null entries stay null, so each buffer
// keeps its position in the copy.
CommandBufferEventLists::CommandBufferEventLists(const CommandBufferEventLists& source)
    : CommandBufferEventLists(source.m_Length) {
  for (int32_t i = 0; i < m_Length; ++i) {
    const CommandBufferList& from = source.m_Lists[i];
    m_Lists[i].resize_initialized(from.size(), nullptr);
    for (size_t j = 0; j < from.size(); ++j)
      if (RenderingCommandBuffer* buffer = from[j])
        m_Lists[i][j] =
            NewWithLabel<RenderingCommandBuffer>(buffer->GetMemoryLabel(), buffer->GetMemoryLabel(), *buffer);
  }
}

CommandBufferEventLists::~CommandBufferEventLists() {
  // Entries are plain pointers, so destroying a list leaves their reference counts alone.
  for (int32_t i = m_Length - 1; i >= 0; --i) m_Lists[i].~CommandBufferList();
  if (m_Lists) FreeMemory(m_Lists, kMemRenderer);
}

void ExecuteCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event, PassContext& context) {
  if (event < 0 || event >= lists.GetLength()) return;
  const CommandBufferList& list = lists.GetList(event);
  // By index: a buffer may not change the list, but the entries are read afresh each time.
  for (size_t i = 0; i < list.size(); ++i)
    if (RenderingCommandBuffer* buffer = list[i]) buffer->Execute(context);
}

void ReleaseCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event) {
  if (event < 0 || event >= lists.GetLength()) return;
  CommandBufferList& list = lists.GetList(event);
  for (RenderingCommandBuffer* buffer : list)
    if (buffer) buffer->Release();
  // Emptied after the releases, so a second call for the event finds nothing to release twice.
  list.clear_dealloc();
}

void ReleaseCommandBuffersForAllEvents(CommandBufferEventLists& lists) {
  for (int32_t i = 0; i < lists.GetLength(); ++i) ReleaseCommandBuffersForEvent(lists, i);
}

void ReleaseCommandBufferTempTextures(CommandBufferEventLists& lists) {
  for (int32_t i = 0; i < lists.GetLength(); ++i)
    for (RenderingCommandBuffer* buffer : lists.GetList(i))
      if (buffer) buffer->ReleaseTemporaries();
}

// Runs before m_Lists is destroyed, the last moment at which the references can still be reached.
CameraCommandBuffers::~CameraCommandBuffers() { ReleaseCommandBuffersForAllEvents(m_Lists); }

// The caller gives up its reference in either case: for an event out of range it is released here
// instead of stored. Adding one buffer twice therefore takes two references.
void CameraCommandBuffers::Add(int32_t event, RenderingCommandBuffer* buffer) {
  if (!buffer) return;
  if (event < 0 || event >= m_Lists.GetLength()) {
    buffer->Release();
    return;
  }
  m_Lists.GetList(event).push_back(buffer);
}

void CameraCommandBuffers::Execute(int32_t event, ShaderPropertySheet& globals, int32_t /*cameraID*/) {
  // Leaving early for an empty list also saves copying the property sheets twice.
  if (event < 0 || event >= m_Lists.GetLength() || m_Lists.GetList(event).empty()) return;
  PassContext* context = GetSharedPassContext();
  // Without a shared pass context the event is skipped and the globals stay untouched.
  if (!context) return;
  // The buffers' global values stay after replay: they go back into the camera's globals.
  const bool separate = &globals != &context->properties;
  if (separate) context->properties.CopyFrom(globals);
  ExecuteCommandBuffersForEvent(m_Lists, event, *context);
  if (separate) globals.CopyFrom(context->properties);
}

namespace {
CommandBufferLists* CreateCameraCommandBuffers(int32_t eventCount) {
  return NewWithLabel<CameraCommandBuffers>(kMemRenderer, eventCount);
}
// Uses the same memory label as the creation above. The virtual destructor makes deletion through
// the base pointer release the buffers.
void DestroyCameraCommandBuffers(CommandBufferLists* lists) { DeleteWithLabel(lists, kMemRenderer); }
}  // namespace

void InstallCameraCommandBuffers() {
  CommandBufferListsFactory factory;
  factory.create = &CreateCameraCommandBuffers;
  factory.destroy = &DestroyCameraCommandBuffers;
  SetCommandBufferListsFactory(factory);
}

// Cameras destroyed after clean-up (a scene's cameras still held by the loader when the player
// ends on damaged data) still give their lists back: only the making is removed.
void UninstallCameraCommandBuffers() {
  CommandBufferListsFactory factory;
  // Only the destroy function is set, which lets existing lists be deleted after clean-up.
  factory.destroy = &DestroyCameraCommandBuffers;
  SetCommandBufferListsFactory(factory);
}
