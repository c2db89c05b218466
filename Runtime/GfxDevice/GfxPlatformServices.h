#pragma once
// What the graphics device asks of the platform layer and the player: the selected
// rendering API, the machine's processors and memory, and the platform's graphics start-up.
// These are small stand-ins on this machine; the platform layer takes them over.

/// The rendering API the platform selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal, 0 before
/// selection).
int EngineGetRenderingAPI();
/// Records the platform's choice.
void EngineSetRenderingAPI(int api);

/// Physical memory in MB, read once and cached; 0 when it cannot be determined.
int GetPhysicalMemoryMB();

/// Number of processors (at least 1).
int GetGfxProcessorCount();

/// The platform's graphics start-up: starts the device with flags 0 (plus the null-device flag
/// when the command line holds "-null-gfx-device"); on failure logs "gfx device intialization
/// failed" and ends the process with exit status 1.
void EngineInitGraphics();
