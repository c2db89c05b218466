#pragma once
// The kit's stream interface and its precomputed data objects: the input workspace (the
// points of a system), the radiosity system core (which point each output texel shows), the
// probe-set core, the cluster material data, visibility bytes and the RGBX texture. Each
// container starts with a magic and a version, then a fixed header, then data blocks of an
// 8-byte header (type, platform, length) and a payload. Readers take the stream and a section
// mask; lengths and counts are checked against the bytes left before anything is allocated,
// and a failed read frees everything it made and produces nothing.

#include <cstddef>
#include <cstdint>

#include "Platform/Enlighten/GeoMemory.h"

namespace Geo {

class IGeoStream {
 public:
  virtual ~IGeoStream() = default;
  /// Elements written.
  virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
  /// Elements read.
  virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
  virtual int64_t GetPosition() = 0;
  virtual bool SetPosition(int64_t position) = 0;
  /// The second status: never set by the streams of this kit's hosts.
  virtual bool IsEof() { return false; }
  virtual bool IsOk() = 0;
  /// The length of the underlying data in bytes (-1 when unknown): readers check lengths
  /// read from the data against what is left.
  virtual int64_t GetLength() { return -1; }
};

/// Bytes from the position to the end; a huge number when the stream cannot tell.
int64_t BytesLeft(IGeoStream& stream);

/// The RGBX texture stream object: an "RTEX" form whose "BODY" chunk holds width, height, a
/// third field and width x height 32-bit texels.
class GeoRGBXTexture {
 public:
  static GeoRGBXTexture* Create();
  /// Reads the whole stream object; the argument is the mip to keep (-1 all).
  bool ReadFromStream(IGeoStream& stream, int32_t mip);
  void Release();

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  const uint32_t* GetTexels() const { return m_Texels; }

  GeoRGBXTexture() = default;
  ~GeoRGBXTexture();
  GeoRGBXTexture(const GeoRGBXTexture&) = delete;
  GeoRGBXTexture& operator=(const GeoRGBXTexture&) = delete;

 private:
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Third = 0;
  uint32_t* m_Texels = nullptr;
};

}  // namespace Geo

namespace Enlighten {

constexpr uint32_t kContainerMagic = 0xAD105174u;
constexpr uint32_t kInputWorkspaceVersion = 16;
constexpr uint32_t kRadSystemCoreVersion = 36;
constexpr uint32_t kRadProbeSetCoreVersion = 29;
constexpr uint32_t kMaterialDataVersion = 11;

/// One data block in memory; a block of length 0 or less has no payload.
struct DataBlock {
  void* data = nullptr;
  int32_t length = 0;
  uint16_t type = 0;
  uint16_t platform = 0;
};

/// One point of a system: where it is, which way it faces and its material cluster.
struct InputPoint {
  float position[3];
  float normal[3];
  int32_t cluster;
};
static_assert(sizeof(InputPoint) == 28, "points are stored as 28 bytes");

struct InputWorkspace {
  uint8_t id[16];
  /// Slot 0: the points (InputPoint records); 1-4: further sections.
  DataBlock blocks[5];
};

/// The fixed header of a system core: its id, output size and point count.
struct RadSystemCoreHeader {
  Geo::GeoGuid id;
  int32_t outputWidth;
  int32_t outputHeight;
  int32_t pointCount;
  uint8_t reserved[20];
};
static_assert(sizeof(RadSystemCoreHeader) == 48, "the core header is 48 bytes");

struct RadSystemCore {
  RadSystemCoreHeader header;
  /// Slot 0: a 32-bit point index per output texel (-1: no point); 1, 2: further sections
  /// (slot 2 is read only with mask 1); 3: unused.
  DataBlock blocks[4];
};

struct RadProbeSetCoreHeader {
  Geo::GeoGuid id;
  int32_t probeCount;
  uint8_t reserved[108];
};
static_assert(sizeof(RadProbeSetCoreHeader) == 128, "the probe-set header is 128 bytes");

struct RadProbeSetCore {
  RadProbeSetCoreHeader header;
  DataBlock blocks[6];
};

struct ClusterAlbedoWorkspaceMaterialData {
  uint8_t id[16];
  /// Slot 0: a 32-byte material key per cluster; slot 1: a default RGBA8 albedo per cluster.
  DataBlock blocks[2];
};

/// A visibility data block: its bytes in kit memory.
struct VisibilityData {
  void* data = nullptr;
  int32_t length = 0;
};

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t mask);
RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t mask);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t mask);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream);
VisibilityData* ReadVisibilityData(Geo::IGeoStream& stream);

/// Free the payloads and the object (null is ignored).
void ReleaseInputWorkspace(InputWorkspace* workspace);
void ReleaseRadSystemCore(RadSystemCore* core);
void ReleaseRadProbeSetCore(RadProbeSetCore* core);
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data);
void ReleaseVisibilityData(VisibilityData* data);

/// Output size of a core (shift 0); the albedo resolution for shift 1, which this kit keeps
/// equal to the output size. False without a core.
bool GetTextureSize(const RadSystemCore* core, int32_t shift, int32_t& width, int32_t& height);
/// The core's texel-to-point table when it covers the output size, else null.
const int32_t* GetTexelPoints(const RadSystemCore& core);

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
const InputPoint* GetInputPoints(const InputWorkspace& workspace);
/// Point i's position and normal; false when out of range.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, float position[3], float normal[3],
                                 int32_t& cluster);

}  // namespace Enlighten
