#pragma once
// The engine's record of a camera capture texture: the native texture of the camera's last
// frame, handed to the graphics device as the record's texture. The camera capture controller
// (platform layer) sets each new frame on the main thread.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct CameraCaptureTexture {
  TextureID textureId;
  /// The last frame's GL texture name or Metal texture (pointer-sized), 0 before the first.
  intptr_t nativeTexture = 0;
  /// Set by each frame; whoever shows the texture clears it.
  bool updated = false;

  /// A record with a texture id of the main device (none without a device).
  CameraCaptureTexture();
  /// Stores the native texture in the record (`userData`), marks it updated and lets the
  /// graphics device take the native texture for the record's texture id (2D).
  static void SetFrame(intptr_t nativeTexture, void* userData);
};
