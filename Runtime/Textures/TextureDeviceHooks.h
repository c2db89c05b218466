#pragma once
// Installs the image operations that the graphics device's uploads and read-backs call
// (conversion and software decoding), the render textures as owners of the render targets
// (RenderTexture.h) and the source of the default texture of each dimension that unbound
// shader textures bind. Runs at start-up; tests and tools that start no runtime
// call it themselves.

void InstallTextureDeviceHooks();
