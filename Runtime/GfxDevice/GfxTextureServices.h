#pragma once
// What the device layer asks of the texture subsystem: the asynchronous upload step, the
// map from render surfaces to the render textures that own them, and binding the back
// buffer as the current target. Small stand-ins until the texture subsystem provides them.

#include <cstdint>

#include "Runtime/GfxDevice/TextureIdMap.h"

class GfxDevice;

/// One step of the asynchronous texture uploads (time slice in milliseconds, buffer size).
using AsyncUploadStepFunc = void (*)(int32_t timeSliceMs, int32_t bufferSize);
void SetAsyncUploadStep(AsyncUploadStepFunc step);
/// Runs one step; false when no upload manager is registered.
bool RunAsyncUploadStep(int32_t timeSliceMs, int32_t bufferSize);

/// Render surface to owning render texture, keyed by the surface's address.
using RenderSurfaceMap = IntegerHashMap<uintptr_t, void*>;
/// Creates the process's map unless it exists (empty key all ones, deleted key all ones - 1).
void CreateRenderSurfaceMap();
void DestroyRenderSurfaceMap();
RenderSurfaceMap* GetRenderSurfaceMap();

/// Makes the back buffer the device's current target: no render texture, mip 0, no face.
void SetBackBufferActive(GfxDevice& device);
