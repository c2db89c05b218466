#pragma once
// The render paths' one way of running a camera's command buffers of an event: with the pass's
// global values, nothing when the camera has no lists.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"

inline void ExecuteCameraEvent(Camera& camera, int32_t event, ShaderPropertySheet& globals) {
  if (CommandBufferLists* lists = camera.GetCommandBufferLists())
    lists->Execute(event, globals, camera.GetInstanceID());
}
