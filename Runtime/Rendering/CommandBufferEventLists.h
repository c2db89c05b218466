#pragma once
// The command buffers a camera (23 events) or a light (4 events) attaches to fixed points of
// its rendering: one list per event, each entry owning one counted reference. The holder runs
// an event's buffers at its attachment point, hands their temporaries back after rendering and
// releases every list at cleanup. Event indices out of range run and release nothing.
//
// CameraCommandBuffers is the camera's CommandBufferLists over these lists; the rendering
// side installs it as the camera services' factory (InstallCameraCommandBuffers).

#include <cstdint>

#include "Runtime/Camera/CameraServices.h"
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
void ExecuteCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event, PassContext& context);
/// Drops each entry's reference and empties the list (freeing storage it owns).
void ReleaseCommandBuffersForEvent(CommandBufferEventLists& lists, int32_t event);
/// ReleaseCommandBuffersForEvent for every event from 0.
void ReleaseCommandBuffersForAllEvents(CommandBufferEventLists& lists);
/// Hands back to the pool the temporaries every buffer still holds; the buffers stay.
void ReleaseCommandBufferTempTextures(CommandBufferEventLists& lists);

/// A camera's command buffers: Execute runs an event's buffers against the shared pass context
/// holding the camera's global values, and writes the globals the buffers set back.
class CameraCommandBuffers : public CommandBufferLists {
 public:
  explicit CameraCommandBuffers(int32_t eventCount) : m_Lists(eventCount) {}
  ~CameraCommandBuffers() override;
  void RemoveAll() override { ReleaseCommandBuffersForAllEvents(m_Lists); }
  void CleanupAfterExecution() override { ReleaseCommandBufferTempTextures(m_Lists); }
  void Execute(int32_t event, ShaderPropertySheet& globals, int32_t cameraID) override;

  CommandBufferEventLists& GetEventLists() { return m_Lists; }
  /// Appends the buffer to the event's list, taking over the caller's reference.
  void Add(int32_t event, RenderingCommandBuffer* buffer);

 private:
  CommandBufferEventLists m_Lists;
};

/// Makes cameras create CameraCommandBuffers (engine start-up) / stop doing so (clean-up).
void InstallCameraCommandBuffers();
void UninstallCameraCommandBuffers();
