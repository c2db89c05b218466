/*
 * Parses serialized lighting data from a stream into heap objects and gives access to the results.
 * The four block containers share one path: ReadContainer checks the head, builds the object,
 * reads its fixed header and hands the blocks to ReadPlannedBlocks, steered by a plan table per
 * type. The texture and the visibility data have parsers of their own. Memory comes from the
 * installed allocator, and each object goes back through its matching release function.
 */
#include "Platform/Enlighten/GeoContainers.h"

#include <cstring>
#include <limits>

namespace Geo {

// An unknown length answers the maximum, so length checks pass and only a short Read reveals
// truncated data. A position past the end answers 0, not a negative number.
int64_t BytesLeft(IGeoStream& stream) {
  const int64_t length = stream.GetLength();
  if (length < 0) return std::numeric_limits<int64_t>::max();
  const int64_t left = length - stream.GetPosition();
  return left < 0 ? 0 : left;
}

namespace {
constexpr const char kTextureLabel[] = "GeoRGBXTexture";
constexpr const char kTexelsLabel[] = "GeoRGBXTexture texels";

bool ReadU32(IGeoStream& stream, uint32_t& value) { return stream.Read(&value, 4, 1) == 1; }
}  // namespace

GeoRGBXTexture* GeoRGBXTexture::Create() { return GeoNew<GeoRGBXTexture>(kTextureLabel); }

GeoRGBXTexture::~GeoRGBXTexture() { GeoFree(m_Texels, kTexelsLabel); }

void GeoRGBXTexture::Release() { GeoDelete(this, kTextureLabel); }

// Returns at the first BODY chunk; a form that ends without one fails when the next chunk head
// cannot be read.
bool GeoRGBXTexture::ReadFromStream(IGeoStream& stream, int32_t /*mip*/) {
  char form[4];
  uint32_t formSize = 0;
  char kind[4];
  if (stream.Read(form, 1, 4) != 4 || std::memcmp(form, "FORM", 4) != 0 || !ReadU32(stream, formSize) ||
      stream.Read(kind, 1, 4) != 4 || std::memcmp(kind, "RTEX", 4) != 0)
    return false;
  // Chunks until the body; others are skipped.
  for (;;) {
    char chunk[4];
    uint32_t chunkSize = 0;
    if (stream.Read(chunk, 1, 4) != 4 || !ReadU32(stream, chunkSize)) return false;
    if (int64_t(chunkSize) > BytesLeft(stream)) return false;
    if (std::memcmp(chunk, "BODY", 4) != 0) {
      stream.SetPosition(stream.GetPosition() + int64_t(chunkSize));
      continue;
    }
    uint32_t width = 0, height = 0, third = 0;
    if (chunkSize < 12 || !ReadU32(stream, width) || !ReadU32(stream, height) || !ReadU32(stream, third)) return false;
    const uint64_t texels = uint64_t(width) * uint64_t(height);
    // With both sides at most 0x7fffffff the byte count fits 64 bits. A 4 x 2 image needs 32
    // bytes, so its chunk must hold at least 44; the 12 are the three fields, and the size test
    // above keeps the subtraction from wrapping.
    if (width > 0x7fffffffu || height > 0x7fffffffu || texels * 4 > uint64_t(chunkSize) - 12 ||
        int64_t(texels * 4) > BytesLeft(stream))
      return false;
    uint32_t* data = nullptr;
    if (texels > 0) {
      data = static_cast<uint32_t*>(GeoAlloc(size_t(texels) * 4, 16, kTexelsLabel));
      if (!data || stream.Read(data, 4, size_t(texels)) != texels) {
        GeoFree(data, kTexelsLabel);
        return false;
      }
    }
    // The old texels go only once the new ones are complete, so a failure above leaves the
    // previous image intact.
    GeoFree(m_Texels, kTexelsLabel);
    m_Texels = data;
    m_Width = int32_t(width);
    m_Height = int32_t(height);
    m_Third = int32_t(third);
    return stream.IsOk();
  }
}

}  // namespace Geo

namespace Enlighten {
namespace {

constexpr const char kPayloadLabel[] = "DataBlock payload";

bool ReadHead(Geo::IGeoStream& stream, uint32_t version) {
  uint32_t magic = 0, stored = 0;
  if (stream.Read(&magic, 4, 1) != 1 || magic != kContainerMagic) return false;
  return stream.Read(&stored, 4, 1) == 1 && stored == version;
}

void FreeBlock(DataBlock& block) {
  Geo::GeoFree(block.data, kPayloadLabel);
  block = DataBlock();
}

/// Reads one block into `block`, or skips it (header read, position moved past the payload).
/// A read payload longer than what is left fails without allocating.
bool ReadBlock(Geo::IGeoStream& stream, DataBlock* block) {
  uint16_t type = 0, platform = 0;
  int32_t length = 0;
  if (stream.Read(&type, 2, 1) != 1 || stream.Read(&platform, 2, 1) != 1 || stream.Read(&length, 4, 1) != 1)
    return false;
  if (!block) {
    if (length > 0) stream.SetPosition(stream.GetPosition() + int64_t(length));
    return true;
  }
  block->type = type;
  block->platform = platform;
  block->length = length;
  // Null until the allocation succeeds, so ReadContainer can free the block whichever step fails,
  // including a payload cut short.
  block->data = nullptr;
  if (length <= 0) return true;
  if (int64_t(length) > Geo::BytesLeft(stream)) return false;
  block->data = Geo::GeoAlloc(size_t(length), 16, kPayloadLabel);
  if (!block->data) return false;
  return stream.Read(block->data, 1, size_t(length)) == size_t(length);
}

template <class T, size_t N>
void FreeBlocks(DataBlock (&blocks)[N]) {
  for (DataBlock& block : blocks) FreeBlock(block);
}

/// Reads the blocks in file order: entry i goes to slot[i] when its mask bit is in `mask`
/// (mask bit 0: always), else it is skipped.
struct BlockPlan {
  int32_t slot;      // -1: always skipped
  uint32_t maskBit;  // 0: always read
};

template <size_t N, size_t M>
bool ReadPlannedBlocks(Geo::IGeoStream& stream, DataBlock (&blocks)[N], const BlockPlan (&plan)[M], uint32_t mask) {
  for (const BlockPlan& entry : plan) {
    // With mask 4 the system core plan fills slots 0 and 1 and skips its third block, whose bit is
    // 1; mask 5 reads all three. Slots left out keep their null data and zero length.
    const bool read = entry.slot >= 0 && (entry.maskBit == 0 || (mask & entry.maskBit) != 0);
    if (!ReadBlock(stream, read ? &blocks[entry.slot] : nullptr)) return false;
  }
  return stream.IsOk();
}

// The first headerSize bytes of the object are overwritten from the stream, so T must begin with
// its header or id in stored layout and have an array named blocks. The callbacks are plain
// function pointers, so the lambdas passed cannot capture.
template <class T>
T* ReadContainer(Geo::IGeoStream& stream, uint32_t version, const char* label, size_t headerSize,
                 bool (*readBlocks)(Geo::IGeoStream&, T&, uint32_t), uint32_t mask, void (*preset)(T&)) {
  if (!ReadHead(stream, version)) return nullptr;
  T* object = Geo::GeoNew<T>(label);
  if (!object) return nullptr;
  preset(*object);
  // The fixed header is the object's first member.
  const bool ok = stream.Read(reinterpret_cast<uint8_t*>(object), 1, headerSize) == headerSize &&
                  readBlocks(stream, *object, mask) && stream.IsOk();
  if (!ok) {
    // Blocks read before the failure are freed here; slots never reached hold null and are
    // ignored.
    FreeBlocks<T>(object->blocks);
    Geo::GeoDelete(object, label);
    return nullptr;
  }
  return object;
}

constexpr const char kInputWorkspaceLabel[] = "InputWorkspace";
constexpr const char kRadSystemCoreLabel[] = "RadSystemCore";
constexpr const char kRadProbeSetCoreLabel[] = "RadProbeSetCore";
constexpr const char kMaterialDataLabel[] = "ClusterAlbedoWorkspaceMaterialData";
constexpr const char kVisibilityLabel[] = "visLength 16";

// Rows stand in file order, one per stored block, as slot and mask bit. Dropping or moving a row
// would send later blocks to the wrong slots. Mask 30 (2 + 4 + 8 + 16) loads all five here.
constexpr BlockPlan kInputWorkspacePlan[] = {{0, 0}, {1, 2}, {2, 4}, {3, 8}, {4, 16}};
constexpr BlockPlan kRadSystemCorePlan[] = {{0, 0}, {1, 4}, {2, 1}};
// Bits do not follow slot order: the third block needs bit 8 and lands in slot 1, the fourth needs
// bit 2 and lands in slot 2. The second is passed over whatever the mask.
constexpr BlockPlan kRadProbeSetCorePlan[] = {{0, 1}, {-1, 0}, {1, 8}, {2, 2}, {3, 4}, {4, 16}};
// The first stored block is dropped, so the second and third become slots 0 and 1. No row has a
// mask bit, which is why the reader passes mask 0.
constexpr BlockPlan kMaterialDataPlan[] = {{-1, 0}, {0, 0}, {1, 0}};

}  // namespace

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t mask) {
  return ReadContainer<InputWorkspace>(
      stream, kInputWorkspaceVersion, kInputWorkspaceLabel, sizeof(InputWorkspace::id),
      [](Geo::IGeoStream& s, InputWorkspace& o, uint32_t m) {
        return ReadPlannedBlocks(s, o.blocks, kInputWorkspacePlan, m);
      },
      mask, [](InputWorkspace& o) { std::memset(o.id, 0xff, sizeof(o.id)); });
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t mask) {
  return ReadContainer<RadSystemCore>(
      stream, kRadSystemCoreVersion, kRadSystemCoreLabel, sizeof(RadSystemCoreHeader),
      [](Geo::IGeoStream& s, RadSystemCore& o, uint32_t m) {
        return ReadPlannedBlocks(s, o.blocks, kRadSystemCorePlan, m);
      },
      mask, [](RadSystemCore& o) { o.header = {}; });
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t mask) {
  return ReadContainer<RadProbeSetCore>(
      stream, kRadProbeSetCoreVersion, kRadProbeSetCoreLabel, sizeof(RadProbeSetCoreHeader),
      [](Geo::IGeoStream& s, RadProbeSetCore& o, uint32_t m) {
        return ReadPlannedBlocks(s, o.blocks, kRadProbeSetCorePlan, m);
      },
      mask, [](RadProbeSetCore& o) { o.header = {}; });
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream) {
  return ReadContainer<ClusterAlbedoWorkspaceMaterialData>(
      stream, kMaterialDataVersion, kMaterialDataLabel, sizeof(ClusterAlbedoWorkspaceMaterialData::id),
      [](Geo::IGeoStream& s, ClusterAlbedoWorkspaceMaterialData& o, uint32_t m) {
        return ReadPlannedBlocks(s, o.blocks, kMaterialDataPlan, m);
      },
      0, [](ClusterAlbedoWorkspaceMaterialData& o) { std::memset(o.id, 0xff, sizeof(o.id)); });
}

// No magic or version here, just a length and its bytes. Length 0 yields a valid object with null
// data, while a null result means failure.
VisibilityData* ReadVisibilityData(Geo::IGeoStream& stream) {
  int32_t length = 0;
  if (stream.Read(&length, 4, 1) != 1 || length < 0 || int64_t(length) > Geo::BytesLeft(stream)) return nullptr;
  VisibilityData* data = Geo::GeoNew<VisibilityData>(kVisibilityLabel);
  if (!data) return nullptr;
  data->length = length;
  if (length > 0) {
    data->data = Geo::GeoAlloc(size_t(length), 16, kVisibilityLabel);
    if (!data->data || stream.Read(data->data, 1, size_t(length)) != size_t(length)) {
      ReleaseVisibilityData(data);
      return nullptr;
    }
  }
  if (!stream.IsOk()) {
    ReleaseVisibilityData(data);
    return nullptr;
  }
  return data;
}

// Destroying a DataBlock does not free its payload, so the payloads must go before the object that
// holds their pointers.
void ReleaseInputWorkspace(InputWorkspace* workspace) {
  if (!workspace) return;
  FreeBlocks<InputWorkspace>(workspace->blocks);
  Geo::GeoDelete(workspace, kInputWorkspaceLabel);
}
void ReleaseRadSystemCore(RadSystemCore* core) {
  if (!core) return;
  FreeBlocks<RadSystemCore>(core->blocks);
  Geo::GeoDelete(core, kRadSystemCoreLabel);
}
void ReleaseRadProbeSetCore(RadProbeSetCore* core) {
  if (!core) return;
  FreeBlocks<RadProbeSetCore>(core->blocks);
  Geo::GeoDelete(core, kRadProbeSetCoreLabel);
}
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data) {
  if (!data) return;
  FreeBlocks<ClusterAlbedoWorkspaceMaterialData>(data->blocks);
  Geo::GeoDelete(data, kMaterialDataLabel);
}
void ReleaseVisibilityData(VisibilityData* data) {
  if (!data) return;
  Geo::GeoFree(data->data, kVisibilityLabel);
  Geo::GeoDelete(data, kVisibilityLabel);
}

bool GetTextureSize(const RadSystemCore* core, int32_t /*shift*/, int32_t& width, int32_t& height) {
  if (!core) return false;
  // Negative stored sizes are reported as 0; without a core the outputs stay as they were.
  width = core->header.outputWidth > 0 ? core->header.outputWidth : 0;
  height = core->header.outputHeight > 0 ? core->header.outputHeight : 0;
  return true;
}

const int32_t* GetTexelPoints(const RadSystemCore& core) {
  const int64_t texels = int64_t(core.header.outputWidth) * int64_t(core.header.outputHeight);
  // Two negative sizes would multiply to a positive count, so the signs are tested separately.
  if (core.header.outputWidth <= 0 || core.header.outputHeight <= 0) return nullptr;
  // A 64 x 32 output needs 8192 bytes of table. Entries are returned as stored, so test for -1
  // before indexing points with one.
  if (!core.blocks[0].data || int64_t(core.blocks[0].length) < texels * 4) return nullptr;
  return static_cast<const int32_t*>(core.blocks[0].data);
}

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace) {
  if (!workspace || !workspace->blocks[0].data) return 0;
  // Rounds down: 60 bytes give two points and the last 4 bytes are ignored.
  return workspace->blocks[0].length / int32_t(sizeof(InputPoint));
}

const InputPoint* GetInputPoints(const InputWorkspace& workspace) {
  return static_cast<const InputPoint*>(workspace.blocks[0].data);
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, float position[3], float normal[3],
                                 int32_t& cluster) {
  // A null workspace counts as 0 points, so this test also guards the dereference below. Outputs
  // are written only on success.
  if (index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace)) return false;
  const InputPoint& point = GetInputPoints(*workspace)[index];
  std::memcpy(position, point.position, sizeof(point.position));
  std::memcpy(normal, point.normal, sizeof(point.normal));
  cluster = point.cluster;
  return true;
}

}  // namespace Enlighten
