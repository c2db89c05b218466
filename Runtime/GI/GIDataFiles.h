#pragma once
// The precomputed global-illumination data files of a scene: one file per data kind per data
// hash inside the scene's GI data folder ("ab/ab<32 hex digits>.<kind>[.<platform tag>]"),
// the buffered stream the kit's readers read them through, and the eight loaders. A file
// missing under an "archive:/" folder is looked for once more under the folder's grandparent
// "Lightmaps". Failures log one error and leave nothing allocated. Runs on the thread that
// loads a scene's GI data; nothing here locks.

#include <cstdint>

#include "Platform/Enlighten/GeoContainers.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"

class FileHandle;

/// One chart identifier per texel of a system's albedo render.
struct GIChartMap {
  uint32_t* values = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};
GIChartMap* CreateGIChartMap();
void DestroyGIChartMap(GIChartMap* map);

struct ProbeSetPosition {
  float x, y, z, w;
};
struct ProbeSetPositions {
  dynamic_array<ProbeSetPosition> positions = dynamic_array<ProbeSetPosition>(kMemDynamicArray);
};
ProbeSetPositions* CreateProbeSetPositions();
void DestroyProbeSetPositions(ProbeSetPositions* positions);

/// The kit's stream over an open file, with a 4096-byte window refilled at 4096-aligned
/// offsets; reads that do not fit the window's block go straight to the file.
class VeltoGeoStream : public Geo::IGeoStream {
 public:
  explicit VeltoGeoStream(FileHandle& file);
  /// Writes back a window that was written to (the file belongs to the caller).
  ~VeltoGeoStream() override { FlushWindow(); }
  size_t Write(const void* source, size_t elementSize, size_t count) override;
  size_t Read(void* destination, size_t elementSize, size_t count) override;
  int64_t GetPosition() override { return int64_t(m_Position); }
  bool SetPosition(int64_t position) override;
  bool IsEof() override { return m_SecondStatus; }
  bool IsOk() override { return m_Ok; }
  int64_t GetLength() override;

  static constexpr uint64_t kWindowSize = 4096;

 private:
  bool FlushWindow();

  FileHandle& m_File;
  bool m_Ok = true;
  bool m_SecondStatus = false;
  uint64_t m_Position = 0;
  uint64_t m_WindowStart = 0;
  uint64_t m_WindowLength = 0;
  bool m_WindowDirty = false;
  int64_t m_Length = -2;  // -2: not asked yet
  uint8_t m_Window[kWindowSize];
};

/// "neo" for -1 (this platform); "ref", "sse", "nil", "ps3", "nil", "neo" for 0-5; else "nil".
const char* GetEnlightenPlatformTag(int32_t platformIndex);
const char* GetInputWorkspacePlatformTag(const Enlighten::InputWorkspace* workspace);
const char* GetRadSystemCorePlatformTag(const Enlighten::RadSystemCore* core);
const char* GetRadProbeSetCorePlatformTag(const Enlighten::RadProbeSetCore* core);

/// "ab/ab...(32 digits).<extension>"; the extension may carry its tag ("iws.neo").
CoreString GetGIDataRelativePath(const Hash128& hash, const char* extension);
/// Folder joined with the relative path, made absolute unless the folder already is.
CoreString MakeGIDataFilePath(const char* folder, const char* relativePath);
/// Opens for reading, retrying once under "<grandparent>/Lightmaps" for "archive:/" folders.
bool OpenGIDataFile(FileHandle& file, const char* folder, const char* relativePath);

/// Readers of the engine's own kinds.
bool ReadChartMap(GIChartMap& map, Geo::IGeoStream& stream);
bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoStream& stream);

/// The loaders: true when the file opened and its object was made and stored in `out`.
bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash);
bool LoadVisibilityDataFile(Enlighten::VisibilityData*& out, const char* folder, const Hash128& hash);
bool LoadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder,
                                    const Hash128& hash);
bool LoadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash);
bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& hash);
bool LoadChartMapFile(GIChartMap*& out, const char* folder, const Hash128& hash);
bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash);
bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const char* folder, const Hash128& hash);

/// The section masks the loaders pass.
constexpr uint32_t kInputWorkspaceLoadMask = 0xffffffffu;
constexpr uint32_t kRadSystemCoreLoadMask = 4;
constexpr uint32_t kRadProbeSetCoreLoadMask = 0xffffffffu;
