#pragma once
// Installs the image operations that the graphics device's uploads and read-backs call
// (conversion and software decoding) and the source of the default texture of each dimension
// that unbound shader textures bind. Runs at start-up; tests and tools that start no runtime
// call it themselves.

void InstallTextureDeviceHooks();
