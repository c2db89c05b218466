#pragma once
// The capabilities the Metal device reports: fixed values, the system device's name and its
// sample counts, and a video memory derived from the physical memory.

struct GpuCapabilities;
class MTLDevice;

/// Fills the record once the system device is known; prints
/// "Initializing Metal device caps: <name>".
void InitMetalDeviceCaps(GpuCapabilities& caps, MTLDevice& system);
/// The video memory the record reports for a physical memory: the memory in MB rounded up to a
/// power of two, divided by 4 (0 when unknown).
float MetalVideoMemoryMB(int physicalMemoryMB);
