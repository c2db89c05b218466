#pragma once
// What the graphics device asks of the platform layer: the selected rendering API and the
// machine's memory. (The platform's graphics start-up is the host's engine bridge.)
// These are small stand-ins on this machine; the platform layer takes them over.

/// The rendering API the platform selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal, 0 before
/// selection).
int EngineGetRenderingAPI();
/// Records the platform's choice.
void EngineSetRenderingAPI(int api);

/// Physical memory in MB, read once and cached; 0 when it cannot be determined.
int GetPhysicalMemoryMB();

