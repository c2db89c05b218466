#pragma once
// The reader entry for fuzzing the GI data files: the first byte picks one of the eight
// kinds (input workspace, visibility, material data, system core, RGBX texture, chart map,
// probe-set core, probe positions), the rest is read as that file with the loader's mask.
// Everything a read makes is released again. True when the read returned without harm.

#include <cstddef>
#include <cstdint>

#include "Platform/Enlighten/GeoContainers.h"
#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/GI/GIDataFiles.h"
#include "tests/Platform/Enlighten/MemoryGeoStream.h"

inline bool FuzzGIDataRead(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  Geo::AnsiAllocator allocator;
  Geo::IGeoMemory* previous = Geo::GetMemoryAllocator();
  Geo::SetMemoryAllocator(&allocator);
  MemoryGeoStream stream(data + 1, size - 1);
  switch (data[0] % 8) {
    case 0: Enlighten::ReleaseInputWorkspace(Enlighten::ReadInputWorkspace(stream, kInputWorkspaceLoadMask)); break;
    case 1: Enlighten::ReleaseVisibilityData(Enlighten::ReadVisibilityData(stream)); break;
    case 2:
      Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream));
      break;
    case 3: Enlighten::ReleaseRadSystemCore(Enlighten::ReadRadSystemCore(stream, kRadSystemCoreLoadMask)); break;
    case 4: {
      Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
      texture->ReadFromStream(stream, -1);
      texture->Release();
      break;
    }
    case 5: {
      GIChartMap* map = CreateGIChartMap();
      ReadChartMap(*map, stream);
      DestroyGIChartMap(map);
      break;
    }
    case 6: Enlighten::ReleaseRadProbeSetCore(Enlighten::ReadRadProbeSetCore(stream, kRadProbeSetCoreLoadMask)); break;
    default: {
      ProbeSetPositions* positions = CreateProbeSetPositions();
      ReadProbeSetPositions(*positions, stream);
      DestroyProbeSetPositions(positions);
      break;
    }
  }
  const bool clean = allocator.GetLiveCount() == 0;
  Geo::SetMemoryAllocator(previous);
  return clean;
}
